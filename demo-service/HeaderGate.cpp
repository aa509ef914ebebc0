// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "HeaderGate.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kelvo::demo {
namespace {

constexpr const char *BlockEnd = "\r\n\r\n";

void closeSocket(int socket)
{
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

} // namespace

HeaderGate::HeaderGate(const Limits &limits, Ready ready, std::string oversizeAnswer)
    : m_limits(limits), m_ready(std::move(ready)), m_oversizeAnswer(std::move(oversizeAnswer)),
      m_epoll(::epoll_create1(EPOLL_CLOEXEC)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    m_thread = std::thread([this] { run(); });
}

HeaderGate::~HeaderGate()
{
    stop();
    ::close(m_wake);
    ::close(m_epoll);
}

std::chrono::steady_clock::time_point HeaderGate::Waiting::due() const
{
    return connection.readAhead.empty() ? std::min(deadline, idleDeadline) : deadline;
}

bool HeaderGate::holdsHeaderBlock(const std::string &bytes)
{
    return bytes.find(BlockEnd) != std::string::npos;
}

bool HeaderGate::oversize(const std::string &bytes) const
{
    return bytes.size() >= m_limits.size && !holdsHeaderBlock(bytes);
}

// Answered here, on the thread that read the block: a request thread would only wait for the
// rest of it. The answer fits the socket's buffer; whatever does not go now is dropped.
void HeaderGate::refuseOversize(int socket) const
{
    [[maybe_unused]] const ssize_t sent = ::send(
        socket, m_oversizeAnswer.data(), m_oversizeAnswer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    closeSocket(socket);
}

void HeaderGate::admit(PendingConnection connection)
{
    if (m_stopped) {
        closeSocket(connection.socket);
        return;
    }
    if (oversize(connection.readAhead)) {
        refuseOversize(connection.socket);
        return;
    }
    if (holdsHeaderBlock(connection.readAhead)) {
        m_ready(std::move(connection));
        return;
    }
    const int socket = connection.socket;
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    const auto now = std::chrono::steady_clock::now();
    const bool idle = connection.served > 0 && connection.readAhead.empty();
    const auto deadline = now + m_limits.time;
    std::lock_guard lock(m_mutex);
    m_waiting[socket] = {std::move(connection), deadline, idle ? now + m_limits.idle : deadline};
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = socket;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &event) != 0) {
        m_waiting.erase(socket);
        closeSocket(socket);
        return;
    }
    // The thread may be asleep until a later deadline than this one.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void HeaderGate::stop()
{
    if (m_stopped.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    for (const auto &[socket, waiting] : m_waiting)
        closeSocket(socket);
    m_waiting.clear();
}

std::size_t HeaderGate::shed(std::size_t count)
{
    std::lock_guard lock(m_mutex);
    // Every connection's deadline is its time limit after it was admitted.
    std::vector<std::pair<std::chrono::steady_clock::time_point, int>> byAge;
    byAge.reserve(m_waiting.size());
    for (const auto &[socket, waiting] : m_waiting)
        byAge.emplace_back(waiting.deadline, socket);
    count = std::min(count, byAge.size());
    std::nth_element(byAge.begin(), byAge.begin() + static_cast<std::ptrdiff_t>(count),
                     byAge.end());
    for (std::size_t i = 0; i < count; ++i) {
        const int socket = byAge[i].second;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
        closeSocket(socket);
        m_waiting.erase(socket);
    }
    return count;
}

void HeaderGate::run()
{
    std::vector<epoll_event> events(64);
    while (!m_stopped) {
        const int timeoutMs = closeExpired();
        const int count =
            ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), timeoutMs);
        for (int i = 0; i < count && !m_stopped; ++i) {
            if (events[i].data.fd == m_wake) {
                std::uint64_t value;
                [[maybe_unused]] const ssize_t got = ::read(m_wake, &value, sizeof value);
            } else {
                receive(events[i].data.fd);
            }
        }
    }
}

// Closes the connections past their deadline; the wait until the next deadline, in ms.
int HeaderGate::closeExpired()
{
    const auto now = std::chrono::steady_clock::now();
    auto next = now + std::chrono::seconds(1);
    std::lock_guard lock(m_mutex);
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const auto due = it->second.due();
        if (due <= now) {
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
            closeSocket(it->first);
            it = m_waiting.erase(it);
            continue;
        }
        next = std::min(next, due);
        ++it;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

void HeaderGate::receive(int socket)
{
    PendingConnection ready;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_waiting.find(socket);
        if (found == m_waiting.end())
            return;
        std::string &bytes = found->second.connection.readAhead;
        bool ended = false;
        char buffer[4096];
        while (bytes.size() < m_limits.size) {
            const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                bytes.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            ended = true; // closed by the peer, or broken
            break;
        }
        const bool whole = holdsHeaderBlock(bytes);
        const bool tooLarge = oversize(bytes);
        if (!whole && !tooLarge && !ended)
            return;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
        if (tooLarge) {
            refuseOversize(socket);
            m_waiting.erase(found);
            return;
        }
        if (!whole && bytes.empty()) {
            closeSocket(socket);
            m_waiting.erase(found);
            return;
        }
        // A request cut short by the peer's end is still answered (with 400 when it is broken).
        ready = std::move(found->second.connection);
        m_waiting.erase(found);
    }
    m_ready(std::move(ready));
}

} // namespace kelvo::demo
