// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any bytes as what a peer sends back, read by curl on the transfer
// control's exchange (the reply held in its socket until its head is in, its header validator
// and body limit) from a loopback connection; once written whole and once in pieces. Both
// readings must agree, and a body that is reported whole must be what the framing announced.
#include "FuzzCheck.h"

#include "net/CurlExchange.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

using kelvo::CurlExchange;
using kelvo::fuzz::check;

namespace {

constexpr qint64 Limit = 4096;

struct Reading
{
    CurlExchange::Outcome outcome = CurlExchange::Outcome::Failed;
    QByteArray body;
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QList<QByteArray> lengths;
    bool chunked = false;
};

// A loopback listener that stands for the service: curl connects to it as to any peer.
struct Listener
{
    int socket = -1;
    quint16 port = 0;

    Listener()
    {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        check(socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
                  ::listen(socket, 4) == 0 &&
                  ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0,
              "a loopback listener");
        port = ntohs(address.sin_port);
    }
};

// Closes with a reset once the reading is over, so that no closed connection lingers in
// TIME_WAIT for each of the many inputs.
void closeAtOnce(int socket)
{
    const linger now{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(socket);
}

// The bytes as a peer sends them: whole, or in pieces whose sizes come from the seed; then
// the peer closes its side.
Reading read(const QByteArray &bytes, unsigned seed, bool inPieces)
{
    static const Listener listener;
    static const kelvo::CurlLibrary library; // the one this program links: curl is opened once
    CurlExchange exchange(
        *library.api(),
        {.url = QUrl(QStringLiteral("http://127.0.0.1:%1/soft.asp").arg(listener.port)),
         .bodyLimit = Limit,
         .timeoutMs = 20000});
    CURL *easy = exchange.handle();
    CURLM *multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);

    int peer = -1;
    qsizetype at = 0;
    bool closed = false;
    int running = 1;
    char request[4096];
    while (running > 0) {
        if (peer < 0) {
            peer = ::accept4(listener.socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        } else if (at < bytes.size()) {
            seed = seed * 1103515245u + 12345u;
            const qsizetype piece = inPieces ? 1 + qsizetype((seed >> 16) % 7) : bytes.size();
            const ssize_t sent = ::send(peer, bytes.constData() + at,
                                        size_t(std::min(piece, bytes.size() - at)), MSG_NOSIGNAL);
            if (sent > 0)
                at += sent;
        } else if (!closed) {
            ::shutdown(peer, SHUT_WR);
            closed = true;
        }
        while (peer >= 0 && ::recv(peer, request, sizeof request, MSG_DONTWAIT) > 0) {
            // the request, unread
        }
        // The reply's head waits in the socket until it is in; the program's event loop looks
        // at it as its bytes come, this loop at every turn.
        exchange.lookAtHeldReply();
        curl_multi_perform(multi, &running);
        if (running > 0 && (closed || peer < 0))
            curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    }
    int left = 0;
    CURLcode code = CURLE_OK;
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            code = message->data.result;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    if (peer >= 0)
        closeAtOnce(peer);

    Reading reading;
    reading.outcome = exchange.finish(code);
    reading.body = exchange.body();
    reading.status = exchange.head().statusCode();
    reading.headers = exchange.head().headers();
    reading.lengths = exchange.head().values("Content-Length");
    reading.chunked = !exchange.head().values("Transfer-Encoding").isEmpty();
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned seed = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const Reading whole = read(bytes, seed, false);
    const Reading pieces = read(bytes, seed, true);
    check(whole.outcome == pieces.outcome, "pieces and whole read alike");
    check(whole.body == pieces.body, "pieces and whole give the same body");
    for (const Reading &reading : {whole, pieces}) {
        check(reading.body.size() <= Limit, "a body never passes the limit");
        check(reading.outcome != CurlExchange::Outcome::Unreachable,
              "a connected peer was reached");
        if (reading.outcome != CurlExchange::Outcome::Answered)
            check(reading.body.isEmpty(), "only a whole reply has a body");
        if (reading.outcome != CurlExchange::Outcome::Answered)
            continue;
        check(reading.status >= 200 && reading.status <= 999, "a whole reply has a final status");
        if (!reading.chunked && !reading.lengths.isEmpty() && reading.status != 204 &&
            reading.status != 304)
            check(reading.body.size() ==
                      reading.lengths.constFirst().split(',').constFirst().trimmed().toLongLong(),
                  "a body with a length is exactly that long");
        for (const auto &[name, value] : reading.headers) {
            check(!name.isEmpty() && !name.contains(':') && !name.contains(' '),
                  "header names are tokens");
            for (const char c : value)
                check(static_cast<unsigned char>(c) >= 0x20 || c == '\t',
                      "values hold no control bytes");
        }
    }
    return 0;
}
