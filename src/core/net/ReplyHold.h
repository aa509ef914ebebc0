// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "CurlLibrary.h"
#include "HeaderValidator.h"

#include <QByteArray>
#include <QList>

#include <curl/curl.h>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace kelvo {

// Keeps curl from reading a reply on a plain connection until its head (any interim heads and
// the final one) lies whole in the socket, and judges that head by the bytes the peer sent.
// curl 7.88 drops the rest of a read after a NUL byte that starts a line, so the lines it hands
// over would depend on how the bytes fell into its reads: a NUL before a status line or a
// field could vanish, or take the head with it. Held this way, what the head holds decides,
// and curl only ever reads a head that passed. An encrypted reply cannot be read in the socket
// and is not held.
class ReplyHold
{
public:
    ReplyHold(const CurlApi &api, CURL *curl, qint64 bodyLimit);
    ~ReplyHold();
    ReplyHold(const ReplyHold &) = delete;
    ReplyHold &operator=(const ReplyHold &) = delete;

    // From curl's callbacks: a socket made for a connection (curl waits from here on); the
    // request about to go out on the connection from localPort to the peer (curl's names for
    // both ends).
    void socketMade(curl_socket_t socket);
    void requestGoes(int localPort, const char *peerAddress, int peerPort);

    // The held socket is watched from the event loop; otherwise whoever drives curl calls look()
    // as it goes.
    void watchFromEventLoop() { m_watched = true; }
    // Looks at what waits in the socket and lets curl read once the head is whole, breaks a
    // rule, passes its limit, or the peer has ended. True when nothing is held.
    bool look();

    // What the head broke, once judged: Continue while it passed or was not judged.
    HeaderValidator::Verdict verdict() const { return m_verdict; }
    const char *brokenRule() const { return m_brokenRule; }

private:
    void hold(curl_socket_t socket);
    void release();
    void setLowWater(int bytes);

    const CurlApi &m_api;
    CURL *m_curl;
    const qint64 m_bodyLimit;
    QList<curl_socket_t> m_sockets; // made for this handle, possibly closed since
    curl_socket_t m_held = CURL_SOCKET_BAD;
    std::optional<HeaderValidator> m_judge; // of the held reply's head, as it lies in the socket
    qsizetype m_judged = 0;                 // bytes of whole lines the judge has seen
    QByteArray m_peeked;
    bool m_watched = false;
    QSocketNotifier *m_watch = nullptr;
    HeaderValidator::Verdict m_verdict = HeaderValidator::Verdict::Continue;
    const char *m_brokenRule = "";
};

} // namespace kelvo
