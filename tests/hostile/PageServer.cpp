// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageServer.h"

namespace kelvo::test {

PageServer::PageServer(QObject *parent) : QObject(parent)
{
    // No routes: every request comes here, whatever its path.
    m_server.setMissingHandler(
        [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            const QByteArray path = request.url().path(QUrl::FullyEncoded).mid(1).toUtf8();
            ++m_counts[path];
            responder.write(m_pages.value(path, "<html><body></body></html>"),
                            "text/html; charset=gbk");
        });
}

bool PageServer::listen()
{
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

QString PageServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

int PageServer::requestCount() const
{
    int total = 0;
    for (const int n : m_counts)
        total += n;
    return total;
}

} // namespace kelvo::test
