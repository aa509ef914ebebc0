// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kelvo::test {

// An authority of the test's own and the server certificates it signs, made with the openssl
// command when the test starts (elliptic-curve keys: quick to make). install() makes the
// system's store trust the authority for this process, as OpenSSL reads it: SSL_CERT_FILE
// names a bundle of the system's roots and the test's authority.
class TestCertificates
{
public:
    struct Served
    {
        QSslCertificate certificate;
        QSslKey key;
    };

    // The name a service is reached by through a proxy (the proxies send every host to this
    // machine); the good certificates hold it beside localhost and the loopback addresses.
    static constexpr const char *ServiceHost = "service.kelvo.invalid";

    bool make();
    // Points SSL_CERT_FILE at the bundle; the variable is put back by the destructor.
    void install();
    ~TestCertificates();

    Served trusted() const { return m_trusted; }       // from the authority, the right names
    Served expired() const { return m_expired; }       // from the authority, 2000 to 2001
    Served wrongName() const { return m_wrongName; }   // from the authority, another host
    Served selfSigned() const { return m_selfSigned; } // from no authority anyone trusts
    // From the authority, each short of the rule in one way: the names only in the subject's
    // CN (no subjectAltName), an RSA key of 1024 bits, a SHA-1 signature.
    Served nameOnlyInCommonName() const { return m_nameOnlyInCommonName; }
    Served rsa1024() const { return m_rsa1024; }
    Served sha1Signed() const { return m_sha1Signed; }
    // From a second authority, which no store of OpenSSL's holds.
    Served fromOtherAuthority() const { return m_fromOtherAuthority; }
    QSslCertificate otherAuthority() const { return m_otherAuthority; }
    // Trusts the second authority for servers in the NSS database under $HOME (certutil), as
    // a user's browser set-up would. Refuses a HOME that is the user's own.
    bool trustOtherAuthorityInUserNssDatabase();
    QSslCertificate authority() const { return m_authority; }
    QString bundlePath() const { return m_dir.filePath(QStringLiteral("bundle.pem")); }
    // A folder that holds the authority alone, under its subject hash as OpenSSL finds it.
    QString hashedFolder() const { return m_dir.filePath(QStringLiteral("hashed")); }
    // Why make() failed: the command and what it said.
    QString error() const { return m_error; }

private:
    bool run(const QStringList &arguments, QByteArray *output = nullptr);
    struct Leaf
    {
        QString names; // subjectAltName; empty for none
        QString commonName;
        QStringList newKey{"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"};
        QString digest = QStringLiteral("-sha256");
        bool expired = false;
        QString authority = QStringLiteral("ca");
    };
    bool sign(const QString &name, const Leaf &leaf);
    bool makeAuthority(const QString &name, const QString &commonName);
    Served load(const QString &name, QSsl::KeyAlgorithm key = QSsl::Ec) const;

    QTemporaryDir m_dir;
    QString m_error;
    Served m_trusted, m_expired, m_wrongName, m_selfSigned;
    Served m_nameOnlyInCommonName, m_rsa1024, m_sha1Signed, m_fromOtherAuthority;
    QSslCertificate m_authority, m_otherAuthority;
    bool m_installed = false;
    bool m_hadFile = false;
    QByteArray m_oldFile;
};

} // namespace kelvo::test
