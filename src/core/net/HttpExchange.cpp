// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "HttpExchange.h"

#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>

namespace kelvo {
namespace {

constexpr qint64 ReadChunk = 16 * 1024;

bool isHttpProxy(const QNetworkProxy &proxy)
{
    return proxy.type() == QNetworkProxy::HttpProxy ||
           proxy.type() == QNetworkProxy::HttpCachingProxy;
}

quint16 defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

} // namespace

HttpExchange::HttpExchange(const QUrl &url, const QByteArray &cookieHeader, qint64 bodyLimit,
                           QObject *parent)
    : QObject(parent), m_url(url), m_cookieHeader(cookieHeader), m_parser(bodyLimit)
{}

HttpExchange::~HttpExchange()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QByteArray HttpExchange::requestBytes(const QUrl &url, const QByteArray &cookieHeader,
                                      const QNetworkProxy &proxy)
{
    // A plain request goes to an HTTP proxy naming the whole address.
    const bool absoluteForm = url.scheme() != QLatin1String("https") && isHttpProxy(proxy);
    const QUrl plain = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    QByteArray target = absoluteForm ? plain.toEncoded()
                                     : plain.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    if (target.isEmpty() || target.startsWith('?'))
        target.prepend('/');
    QByteArray request = "GET " + target +
                         " HTTP/1.1\r\nHost: " + plain.authority(QUrl::FullyEncoded).toLatin1() +
                         "\r\nUser-Agent: Mozilla/5.0\r\n"
                         // Asked for none, a compressed reply arrives as the bytes sent and
                         // is judged by them and by the size limit.
                         "Accept-Encoding: identity\r\n";
    if (absoluteForm && !proxy.user().isEmpty()) {
        // The proxy's own credentials (a tunnel for https gets them from the socket).
        request += "Proxy-Authorization: Basic " +
                   (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64() +
                   "\r\n";
    }
    if (!cookieHeader.isEmpty())
        request += "Cookie: " + cookieHeader + "\r\n";
    request += "Connection: close\r\n\r\n";
    return request;
}

void HttpExchange::start()
{
    const bool secure = m_url.scheme() == QLatin1String("https");
    // The system's proxy settings, through Qt's own query: it never sends a request for this
    // machine (localhost, a loopback address) to a proxy.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(m_url));
    m_proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));

    m_socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpExchange::onClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A peer that closes, or resets, after answering has ended its reply; before any
        // answer the transfer failed.
        if (m_received)
            onClosed();
        else
            finish(Outcome::Failed);
    });

    QString host = m_url.host();
    quint16 port = quint16(m_url.port(defaultPort(m_url)));
    if (!secure && isHttpProxy(m_proxy)) {
        // A plain request goes to the proxy itself, naming the whole address.
        host = m_proxy.hostName();
        port = m_proxy.port();
        m_socket->setProxy(QNetworkProxy::NoProxy);
    } else {
        m_socket->setProxy(m_proxy);
    }
    if (secure) {
        auto *tls = static_cast<QSslSocket *>(m_socket);
        connect(tls, &QSslSocket::encrypted, this, &HttpExchange::onConnected);
        tls->connectToHostEncrypted(host, port);
    } else {
        connect(m_socket, &QTcpSocket::connected, this, &HttpExchange::onConnected);
        m_socket->connectToHost(host, port);
    }
}

void HttpExchange::abort()
{
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = Outcome::Aborted;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpExchange::onConnected()
{
    m_socket->write(requestBytes(m_url, m_cookieHeader, m_proxy));
}

void HttpExchange::onReadyRead()
{
    while (m_outcome == Outcome::Running && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(ReadChunk);
        if (bytes.isEmpty())
            break;
        m_received = true;
        m_parser.feed(bytes);
        if (m_parser.finished())
            onClosed();
    }
}

void HttpExchange::onClosed()
{
    if (m_outcome != Outcome::Running)
        return;
    if (m_socket->bytesAvailable() > 0 && !m_parser.finished()) {
        m_received = true;
        m_parser.feed(m_socket->readAll());
    }
    m_parser.endOfStream();
    switch (m_parser.state()) {
    case HttpReplyParser::State::Done:
        finish(Outcome::Answered);
        break;
    case HttpReplyParser::State::NotHttp:
        finish(m_received ? Outcome::NotHttp : Outcome::Failed);
        break;
    case HttpReplyParser::State::Malformed:
        finish(Outcome::Malformed);
        break;
    case HttpReplyParser::State::TooLarge:
        finish(Outcome::TooLarge);
        break;
    default:
        finish(Outcome::Truncated);
        break;
    }
}

void HttpExchange::finish(Outcome outcome)
{
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = outcome;
    // Nothing more is read: the rest of an oversized or broken reply stays with the peer.
    m_socket->disconnect(this);
    m_socket->abort();
    QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
}

} // namespace kelvo
