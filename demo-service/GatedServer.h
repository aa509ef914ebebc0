// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "HeaderGate.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <string_view>

namespace kelvo::demo {

// The HTTP server with its connections kept off the request threads until each request's header
// block has come in whole (HeaderGate). Whole requests then go to one of two pools: requests that
// hash a password wait for the small hashing pool, all others (pages, heartbeats) are served by
// the larger one and never queue behind a hash.
class GatedServer : public httplib::Server
{
public:
    struct Limits
    {
        std::chrono::milliseconds headerTime{5000}; // for each request's header block
        std::chrono::milliseconds keepAlive{1000};  // for the first byte of a further request
        std::size_t headerSize = 64 * 1024;
        std::chrono::milliseconds writeTime{5000}; // for each write of an answer
        std::size_t requestThreads = 8;
        std::size_t hashingThreads = 2;
    };
    // Whether the request with this target hashes a password.
    using Hashes = std::function<bool(std::string_view target)>;

    // oversizeAnswer: the whole response to a header block that reaches its size limit without
    // its end, sent without a request thread.
    GatedServer(const Limits &limits, Hashes hashes, std::string oversizeAnswer);
    ~GatedServer() override;

    // Answers every request that the library could read; exact routing is the handler's own.
    // A connection whose request the library refused (malformed, over-long) is closed after the
    // library's answer, since the rest of its bytes cannot be trusted to start a request; so is one
    // whose request announced a body, which is never read. A request whose end is in doubt
    // (header lines that could be split more than one way or that are no fields, Content-Length
    // values that differ or are no length) is refused with 400 before the handler sees it, and
    // its connection closed.
    void setRequestHandler(Handler handler);
    // After a bind: room in the listen queue for bursts of new connections (the library asks
    // for 5).
    void widenListenQueue();

private:
    class InlineQueue;

    bool process_and_close_socket(socket_t sock) override;
    void dispatch(PendingConnection connection);
    void serve(PendingConnection connection);
    void drain();

    const Limits m_limits;
    const Hashes m_hashes;
    std::atomic<bool> m_stopping = false;
    httplib::ThreadPool m_requests;
    httplib::ThreadPool m_hashing;
    HeaderGate m_gate;
    std::once_flag m_drained;
};

// The target of the request line at the start of a header block ("GET /x?y HTTP/1.1").
std::string_view requestTarget(std::string_view headerBlock);

} // namespace kelvo::demo
