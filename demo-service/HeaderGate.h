// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace kelvo::demo {

// A connection between two requests: its socket, the bytes already read, and how many requests it
// has carried.
struct PendingConnection
{
    int socket = -1;
    std::string readAhead;
    std::size_t served = 0;
};

// Where connections wait, taking no request thread, until the header block of their next request
// has come in whole. A connection whose block has not arrived within the time limit is closed,
// however steadily its bytes trickle; one kept open after an answer is closed sooner, after the
// idle limit, if it sends nothing. One whose block reaches the size limit without its end gets
// the answer given for it (431) and is closed at once. One thread watches every waiting socket
// (epoll).
class HeaderGate
{
public:
    struct Limits
    {
        std::chrono::milliseconds time;
        std::chrono::milliseconds idle;
        std::size_t size;
    };
    using Ready = std::function<void(PendingConnection)>;
    // oversizeAnswer: the whole response to a header block past the size limit.
    HeaderGate(const Limits &limits, Ready ready, std::string oversizeAnswer);
    ~HeaderGate();
    HeaderGate(const HeaderGate &) = delete;
    HeaderGate &operator=(const HeaderGate &) = delete;

    // Takes the socket. Ready is called (on the gate's thread, or on this one when the block is
    // already there) once the block is whole or the peer has stopped sending.
    void admit(PendingConnection connection);
    // Closes every waiting connection, and every one admitted later.
    void stop();
    // Closes up to count of the connections that have waited longest, unanswered: room for
    // newer ones when open files run short. Returns how many it closed.
    std::size_t shed(std::size_t count);

    // Whether the bytes hold a whole header block.
    static bool holdsHeaderBlock(const std::string &bytes);

private:
    struct Waiting
    {
        PendingConnection connection;
        std::chrono::steady_clock::time_point deadline;
        std::chrono::steady_clock::time_point idleDeadline;
        std::chrono::steady_clock::time_point due() const;
    };
    void run();
    void receive(int socket);
    int closeExpired();
    bool oversize(const std::string &bytes) const;
    void refuseOversize(int socket) const;

    const Limits m_limits;
    const Ready m_ready;
    const std::string m_oversizeAnswer;
    int m_epoll = -1;
    int m_wake = -1;
    std::atomic<bool> m_stopped = false;
    std::mutex m_mutex;
    std::unordered_map<int, Waiting> m_waiting;
    std::thread m_thread;
};

} // namespace kelvo::demo
