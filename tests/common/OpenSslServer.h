// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "TestCertificates.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelvo::test {

// A loopback HTTPS peer that serves whatever certificate it is given, as a careless or hostile
// server does: OpenSSL's own (openssl s_server) at security level 0, where a peer of Qt's
// would refuse to load a weak key or signature at all. It serves the files it is given, one
// connection at a time, and tells which it served.
class OpenSslServer
{
public:
    OpenSslServer() = default;
    ~OpenSslServer();
    OpenSslServer(const OpenSslServer &) = delete;
    OpenSslServer &operator=(const OpenSslServer &) = delete;

    // Before start(): the body served for GET /name.
    bool setFile(const QString &name, const QByteArray &body);
    bool start(const TestCertificates::Served &served);
    QString baseUrl() const; // "https://127.0.0.1:PORT/"
    // How many times the file has been served so far.
    int served(const QString &name);
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace kelvo::test
