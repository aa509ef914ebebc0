// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ServiceProbe.h"

#include "net/Gbk.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

namespace kelvo::test {

QString HttpReply::text() const
{
    return gbk::decode(body);
}

HttpReply httpGet(const QString &url, const QByteArray &cookie, const QByteArray &userAgent)
{
    static QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded(url.toLatin1()));
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    if (!userAgent.isEmpty())
        request.setRawHeader("User-Agent", userAgent);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply out;
    if (reply->isFinished()) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.arrived = out.status != 0;
        out.contentType = reply->rawHeader("Content-Type");
        for (const auto &[name, value] : reply->rawHeaderPairs()) {
            if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                out.setCookies << value;
        }
        out.body = reply->readAll();
    } else {
        reply->abort();
    }
    reply->deleteLater();
    return out;
}

QByteArray sessionCookie(const HttpReply &reply)
{
    for (const QByteArray &header : reply.setCookies) {
        QByteArray pair = header.split(';').value(0).trimmed();
        if (pair.startsWith("KELVOSESSION="))
            return pair;
    }
    return {};
}

QString softAddress(const QString &root, const QList<QueryPair> &pairs)
{
    QString address = root + QStringLiteral("soft.asp");
    for (qsizetype i = 0; i < pairs.size(); ++i)
        address += (i == 0 ? u'?' : u'&') + pairs[i].key + u'=' + EncodeQueryValue(pairs[i].value);
    return address;
}

QByteArray rawExchange(quint16 port, const QByteArray &request, int timeoutMs,
                       bool *closedByService)
{
    if (closedByService)
        *closedByService = false;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(timeoutMs);
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(100))
            received += socket.readAll();
    }
    received += socket.readAll();
    if (closedByService)
        *closedByService = socket.state() != QAbstractSocket::ConnectedState;
    return received;
}

} // namespace kelvo::test
