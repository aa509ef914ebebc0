// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RedirectServer.h"

namespace kelvo::test {

RedirectServer::RedirectServer(QObject *parent) : QObject(parent)
{
    // No routes: every request comes here, whatever its path.
    m_server.setMissingHandler(
        [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            ++m_requests;
            responder.writeStatusLine(QHttpServerResponder::StatusCode(m_status));
            responder.writeHeader("Location", locationFor(request.url()));
            responder.writeHeader("Content-Length", "0");
            responder.writeBody(QByteArray());
        });
}

bool RedirectServer::listen()
{
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QString RedirectServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QByteArray RedirectServer::locationFor(const QUrl &url) const
{
    // The path and query asked for, as they came.
    QByteArray asked = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    switch (m_target) {
    case Target::SamePath:
        return asked;
    case Target::LongerPath:
        return asked + (asked.contains('?') ? "x" : "?x");
    case Target::Fixed:
        return m_fixed;
    }
    return asked;
}

} // namespace kelvo::test
