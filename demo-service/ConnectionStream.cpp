// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ConnectionStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace kelvo::demo {
namespace {

using Getter = int (*)(int, sockaddr *, socklen_t *);

// The getter chooses the end of the connection: getpeername for the remote one, getsockname for
// the local one. If it fails, or the family is neither IPv4 nor IPv6, ip is left empty and port is
// -1.
void addressOf(int socket, Getter getter, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = -1;
    if (getter(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        // The port is in network byte order: the bytes 1F 90 become 8080 on any host.
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

} // namespace

ConnectionStream::ConnectionStream(int socket, std::string readAhead, TimePoint readDeadline,
                                   std::chrono::milliseconds writeLimit)
    : m_socket(socket), m_readAhead(std::move(readAhead)), m_readDeadline(readDeadline),
      m_writeLimit(writeLimit)
{}

bool ConnectionStream::waitFor(short events, int timeoutMs) const
{
    pollfd entry{m_socket, events, 0};
    int rc;
    do {
        rc = ::poll(&entry, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    // Also true when poll reports only an error or a hang-up; the recv or send that follows then
    // tells which.
    return rc > 0;
}

int ConnectionStream::msUntilDeadline() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_readDeadline - std::chrono::steady_clock::now());
    // Never negative, because poll takes a negative time-out as "wait for ever". Fractions are cut
    // off, so 0.9 ms left already counts as 0.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool ConnectionStream::is_readable() const
{
    return m_used < m_readAhead.size() || waitFor(POLLIN, msUntilDeadline());
}

bool ConnectionStream::is_writable() const
{
    return waitFor(POLLOUT, static_cast<int>(m_writeLimit.count()));
}

ssize_t ConnectionStream::read(char *ptr, size_t size)
{
    // Read-ahead bytes go out first and are never mixed with socket bytes in one call. With 10
    // bytes held, 4 used and a size of 8, this returns the remaining 6; the next call reaches the
    // socket.
    if (m_used < m_readAhead.size()) {
        const std::size_t count = std::min(size, m_readAhead.size() - m_used);
        std::memcpy(ptr, m_readAhead.data() + m_used, count);
        m_used += count;
        return static_cast<ssize_t>(count);
    }
    for (;;) {
        const ssize_t got = ::recv(m_socket, ptr, size, MSG_DONTWAIT);
        // Zero is passed on as well: the peer has closed its side.
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        // The whole request shares one deadline, however the bytes trickle in.
        const int left = msUntilDeadline();
        if (left == 0 || !waitFor(POLLIN, left))
            return -1;
    }
}

// Returns the full size or -1, so a failure after a partial send does not say how much went out.
// Each wait gets the whole m_writeLimit again: it bounds one stall, not the total time.
ssize_t ConnectionStream::write(const char *ptr, size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would by default end the process.
        const ssize_t rc = ::send(m_socket, ptr + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (rc >= 0) {
            sent += static_cast<std::size_t>(rc);
            continue;
        }
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            !waitFor(POLLOUT, static_cast<int>(m_writeLimit.count())))
            return -1;
    }
    return static_cast<ssize_t>(sent);
}

void ConnectionStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    addressOf(m_socket, ::getpeername, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    addressOf(m_socket, ::getsockname, ip, port);
}

std::string ConnectionStream::takeReadAhead()
{
    std::string rest = m_readAhead.substr(m_used);
    m_readAhead.clear();
    // Reset together with the buffer: an offset beyond the emptied string would make substr throw
    // on a second call.
    m_used = 0;
    return rest;
}

} // namespace kelvo::demo
