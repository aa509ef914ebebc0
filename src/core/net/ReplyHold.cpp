// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ReplyHold.h"

#include "NetLog.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace kelvo {
namespace {

// The numeric address and port of one end of a connected socket.
bool endOf(int (*name)(int, sockaddr *, socklen_t *), curl_socket_t socket, QByteArray &address,
           int &port)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (name(socket, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&storage);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    } else {
        return false;
    }
    address = text;
    return true;
}

bool peerHasEnded(curl_socket_t socket)
{
    pollfd entry{socket, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

} // namespace

ReplyHold::ReplyHold(const CurlApi &api, CURL *curl, qint64 bodyLimit)
    : m_api(api), m_curl(curl), m_bodyLimit(bodyLimit)
{}

ReplyHold::~ReplyHold()
{
    if (m_watch) {
        m_watch->setEnabled(false);
        m_watch->disconnect();
        m_watch->deleteLater();
    }
}

void ReplyHold::socketMade(curl_socket_t socket)
{
    m_sockets.append(socket);
    // Waiting from here on: curl 7.88 reads once whatever is there right after it is told to
    // wait (curl_easy_pause marks the connection readable), and here that is before anything can
    // have come. Told again, or when the request goes, it does nothing.
    if (m_api.easyPause(m_curl, CURLPAUSE_RECV) != CURLE_OK)
        qCWarning(lcNet) << "curl would not wait with a reply: it is read unheld";
}

void ReplyHold::requestGoes(int localPort, const char *peerAddress, int peerPort)
{
    // Of the sockets made (one per address tried, and again when a reply asked for
    // credentials), the one that connects these two ends. A number closed since may have been
    // reused, but not for these two ends.
    for (const curl_socket_t socket : std::as_const(m_sockets)) {
        QByteArray address;
        int local = -1;
        int peer = -1;
        if (endOf(::getsockname, socket, address, local) && local == localPort &&
            endOf(::getpeername, socket, address, peer) && peer == peerPort &&
            address == peerAddress) {
            hold(socket);
            return;
        }
    }
    qCWarning(lcNet) << "the connection of a transfer was not found: its reply is read unheld";
    m_api.easyPause(m_curl, CURLPAUSE_CONT);
}

void ReplyHold::hold(curl_socket_t socket)
{
    // Already waiting on a new connection; on one used again (after a reply that asked for
    // credentials) from here.
    if (m_api.easyPause(m_curl, CURLPAUSE_RECV) != CURLE_OK) {
        qCWarning(lcNet) << "curl would not wait with a reply: it is read unheld";
        return;
    }
    m_held = socket;
    m_judge.emplace(m_bodyLimit);
    m_judged = 0;
    if (m_watched) {
        m_watch = new QSocketNotifier(socket, QSocketNotifier::Read);
        QObject::connect(m_watch, &QSocketNotifier::activated, m_watch, [this] { look(); });
    }
}

bool ReplyHold::look()
{
    if (m_held == CURL_SOCKET_BAD)
        return true;
    // Every head together is held to HeadLimit: one byte more shows it passed.
    m_peeked.resize(HeaderValidator::HeadLimit + 1);
    ssize_t got;
    do {
        got = ::recv(m_held, m_peeked.data(), size_t(m_peeked.size()), MSG_PEEK | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        release(); // a broken connection, which curl reports itself
        return true;
    }
    const bool ended = got == 0 || peerHasEnded(m_held);
    const QByteArrayView bytes(m_peeked.constData(), std::max<ssize_t>(got, 0));
    using Verdict = HeaderValidator::Verdict;
    while (m_verdict == Verdict::Continue && !m_judge->complete()) {
        const qsizetype end = bytes.sliced(m_judged).indexOf('\n');
        if (end < 0)
            break;
        const Verdict verdict = m_judge->line(bytes.sliced(m_judged, end + 1));
        m_judged += end + 1;
        if (verdict != Verdict::Continue) {
            m_verdict = verdict;
            m_brokenRule = m_judge->brokenRule();
        }
    }
    if (m_verdict == Verdict::Continue && !m_judge->complete() &&
        bytes.size() > HeaderValidator::HeadLimit) {
        m_verdict = m_judge->statusSeen() ? Verdict::Malformed : Verdict::NotHttp;
        m_brokenRule = "a head past 64 KiB";
    }
    if (m_verdict != Verdict::Continue || m_judge->complete() || ended) {
        release();
        return true;
    }
    // Readable again only once more bytes (or the end) have come.
    setLowWater(int(bytes.size()) + 1);
    return false;
}

void ReplyHold::setLowWater(int bytes)
{
    ::setsockopt(m_held, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

void ReplyHold::release()
{
    setLowWater(1);
    m_held = CURL_SOCKET_BAD;
    m_judge.reset();
    if (m_watch) {
        // Its own signal may be running: off at once, gone later.
        m_watch->setEnabled(false);
        m_watch->disconnect();
        m_watch->deleteLater();
        m_watch = nullptr;
    }
    // curl reads from here on, or ends at once when the head was refused.
    m_api.easyPause(m_curl, CURLPAUSE_CONT);
}

} // namespace kelvo
