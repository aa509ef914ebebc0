// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "OpenSslServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

namespace kelvo::test {
namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

OpenSslServer::~OpenSslServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool OpenSslServer::setFile(const QString &name, const QByteArray &body)
{
    return m_dir.isValid() && write(m_dir.filePath(name), body);
}

bool OpenSslServer::start(const TestCertificates::Served &served)
{
    if (!m_dir.isValid() ||
        !write(m_dir.filePath(QStringLiteral("server.pem")), served.certificate.toPem()) ||
        !write(m_dir.filePath(QStringLiteral("server.key")), served.key.toPem())) {
        m_error = QStringLiteral("the server's files cannot be written");
        return false;
    }
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0: the system picks one, and the server says which ("ACCEPT 127.0.0.1:PORT").
    m_process.start(QStringLiteral("openssl"),
                    {"s_server", "-accept", "127.0.0.1:0", "-cert", "server.pem", "-key",
                     "server.key", "-cipher", "DEFAULT:@SECLEVEL=0", "-WWW"});
    static const QRegularExpression accept(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
        m_output += m_process.readAll();
        const QRegularExpressionMatch match = accept.match(QString::fromLatin1(m_output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return true;
        }
    }
    m_error = QStringLiteral("openssl s_server did not start: ") +
              QString::fromLocal8Bit(m_output + m_process.readAll()) + m_process.errorString();
    return false;
}

QString OpenSslServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_port);
}

int OpenSslServer::served(const QString &name)
{
    // It names each file as it opens it, before the reply goes.
    m_process.waitForReadyRead(200);
    m_output += m_process.readAll();
    return int(m_output.count("FILE:" + name.toLocal8Bit() + '\n'));
}

} // namespace kelvo::test
