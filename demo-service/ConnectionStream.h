// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <httplib.h>
#include <string>

namespace kelvo::demo {

// One request's view of a connection for the HTTP library: first the bytes that were read ahead,
// then the socket, with a deadline for all reading and a time-out for each write. The socket is
// non-blocking; waits are polls.
class ConnectionStream final : public httplib::Stream
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    ConnectionStream(int socket, std::string readAhead, TimePoint readDeadline,
                     std::chrono::milliseconds writeLimit);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_socket; }

    // Bytes read ahead and not used by the request: the start of the next one.
    std::string takeReadAhead();

private:
    bool waitFor(short events, int timeoutMs) const;
    int msUntilDeadline() const;

    int m_socket;
    std::string m_readAhead;
    std::size_t m_used = 0;
    TimePoint m_readDeadline;
    std::chrono::milliseconds m_writeLimit;
};

} // namespace kelvo::demo
