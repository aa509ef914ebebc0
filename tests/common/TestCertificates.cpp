// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TestCertificates.h"

#include "net/TrustStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

namespace kelvo::test {
namespace {

const QString GoodNames =
    QStringLiteral("DNS:localhost,IP:127.0.0.1,IP:::1,DNS:") + TestCertificates::ServiceHost;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestCertificates::~TestCertificates()
{
    if (!m_installed)
        return;
    if (m_hadFile)
        qputenv("SSL_CERT_FILE", m_oldFile);
    else
        qunsetenv("SSL_CERT_FILE");
}

bool TestCertificates::run(const QStringList &arguments, QByteArray *output)
{
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) +
                  QStringLiteral(": ") + QString::fromLocal8Bit(openssl.readAll()) +
                  openssl.errorString();
        return false;
    }
    if (output)
        *output = openssl.readAll();
    return true;
}

bool TestCertificates::makeAuthority(const QString &name, const QString &commonName)
{
    return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "3650", "-subj",
                "/CN=" + commonName, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TestCertificates::sign(const QString &name, const Leaf &leaf)
{
    const QString key = name + QStringLiteral(".key");
    const QString request = name + QStringLiteral(".csr");
    const QString ext = name + QStringLiteral(".ext");
    QFile extensions(m_dir.filePath(ext));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                     "extendedKeyUsage=serverAuth\n");
    if (!leaf.names.isEmpty())
        extensions.write("subjectAltName=" + leaf.names.toLatin1() + "\n");
    extensions.close();
    const QString commonName = leaf.commonName.isEmpty() ? name : leaf.commonName;
    if (!run(QStringList{"req", "-new", "-newkey"} + leaf.newKey +
             QStringList{"-nodes", "-keyout", key, "-out", request, "-subj", "/CN=" + commonName}))
        return false;
    const QString authority = leaf.authority;
    if (!leaf.expired) {
        return run({"x509", "-req", "-in", request, "-CA", authority + ".pem", "-CAkey",
                    authority + ".key", "-set_serial", QString::number(qHash(name) & 0xffffff),
                    "-days", "3650", leaf.digest, "-extfile", ext, "-out", name + ".pem"});
    }
    // x509 takes no dates of its own; the ca command does.
    QFile config(m_dir.filePath(QStringLiteral("ca.cnf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("[ca]\ndefault_ca=own\n[own]\ndatabase=index.txt\nnew_certs_dir=.\n"
                 "serial=serial\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
                 "[any]\ncommonName=supplied\n");
    config.close();
    QFile(m_dir.filePath(QStringLiteral("index.txt"))).open(QIODevice::WriteOnly);
    QFile serial(m_dir.filePath(QStringLiteral("serial")));
    if (!serial.open(QIODevice::WriteOnly))
        return false;
    serial.write("1000\n");
    serial.close();
    return run({"ca", "-batch", "-config", "ca.cnf", "-cert", authority + ".pem", "-keyfile",
                authority + ".key", "-startdate", "20000101000000Z", "-enddate", "20010101000000Z",
                "-extfile", ext, "-in", request, "-out", name + ".pem", "-notext"});
}

TestCertificates::Served TestCertificates::load(const QString &name, QSsl::KeyAlgorithm key) const
{
    return {QSslCertificate(readAll(m_dir.filePath(name + ".pem")), QSsl::Pem),
            QSslKey(readAll(m_dir.filePath(name + ".key")), key, QSsl::Pem)};
}

bool TestCertificates::make()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!makeAuthority(QStringLiteral("ca"), QStringLiteral("Kelvo test authority")) ||
        !makeAuthority(QStringLiteral("otherca"), QStringLiteral("Kelvo other test authority")))
        return false;
    if (!sign(QStringLiteral("trusted"), {.names = GoodNames}) ||
        !sign(QStringLiteral("wrongname"), {.names = QStringLiteral("DNS:other.kelvo.invalid")}) ||
        !sign(QStringLiteral("expired"), {.names = GoodNames, .expired = true}) ||
        !sign(QStringLiteral("cnonly"), {.commonName = QStringLiteral("127.0.0.1")}) ||
        !sign(QStringLiteral("rsa1024"), {.names = GoodNames, .newKey = {"rsa:1024"}}) ||
        !sign(QStringLiteral("sha1"), {.names = GoodNames, .digest = QStringLiteral("-sha1")}) ||
        !sign(QStringLiteral("fromother"),
              {.names = GoodNames, .authority = QStringLiteral("otherca")}))
        return false;
    if (!run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", "selfsigned.key", "-out", "selfsigned.pem", "-days", "3650", "-subj",
              "/CN=localhost", "-addext", "subjectAltName=" + GoodNames}))
        return false;
    m_authority = QSslCertificate(readAll(m_dir.filePath(QStringLiteral("ca.pem"))), QSsl::Pem);
    m_trusted = load(QStringLiteral("trusted"));
    m_expired = load(QStringLiteral("expired"));
    m_wrongName = load(QStringLiteral("wrongname"));
    m_selfSigned = load(QStringLiteral("selfsigned"));
    m_nameOnlyInCommonName = load(QStringLiteral("cnonly"));
    m_rsa1024 = load(QStringLiteral("rsa1024"), QSsl::Rsa);
    m_sha1Signed = load(QStringLiteral("sha1"));
    m_fromOtherAuthority = load(QStringLiteral("fromother"));
    m_otherAuthority =
        QSslCertificate(readAll(m_dir.filePath(QStringLiteral("otherca.pem"))), QSsl::Pem);

    QByteArray hash;
    if (!run({"x509", "-hash", "-noout", "-in", "ca.pem"}, &hash) ||
        !QDir(m_dir.path()).mkpath(QStringLiteral("hashed")) ||
        !QFile::copy(m_dir.filePath(QStringLiteral("ca.pem")),
                     hashedFolder() + QLatin1Char('/') + QString::fromLatin1(hash.trimmed()) +
                         QStringLiteral(".0")))
        return false;

    // The system's roots as OpenSSL finds them now, and the test's authority after them.
    QFile bundle(bundlePath());
    if (!bundle.open(QIODevice::WriteOnly))
        return false;
    const QString systemFile = TrustStore::caFile();
    if (!systemFile.isEmpty())
        bundle.write(readAll(systemFile));
    bundle.write("\n" + m_authority.toPem());
    bundle.close();
    for (const Served &served :
         {m_trusted, m_expired, m_wrongName, m_selfSigned, m_nameOnlyInCommonName, m_rsa1024,
          m_sha1Signed, m_fromOtherAuthority}) {
        if (served.certificate.isNull() || served.key.isNull()) {
            m_error = QStringLiteral("a certificate or key made does not load");
            return false;
        }
    }
    return !m_authority.isNull() && !m_otherAuthority.isNull();
}

bool TestCertificates::trustOtherAuthorityInUserNssDatabase()
{
    const QString home = QDir::homePath();
    const passwd *user = ::getpwuid(::getuid());
    if (home.isEmpty() || (user && QDir(QFile::decodeName(user->pw_dir)) == QDir(home))) {
        m_error = QStringLiteral("HOME is the user's own: no NSS database is touched there");
        return false;
    }
    const QString folder = home + QStringLiteral("/.pki/nssdb");
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot make ") + folder;
        return false;
    }
    const QString database = QStringLiteral("sql:") + folder;
    const auto certutil = [this](const QStringList &arguments) {
        QProcess command;
        command.setProcessChannelMode(QProcess::MergedChannels);
        command.start(QStringLiteral("certutil"), arguments);
        if (command.waitForFinished(60000) && command.exitStatus() == QProcess::NormalExit &&
            command.exitCode() == 0)
            return true;
        m_error = QStringLiteral("certutil ") + arguments.join(QLatin1Char(' ')) +
                  QStringLiteral(": ") + QString::fromLocal8Bit(command.readAll()) +
                  command.errorString();
        return false;
    };
    if (!QFileInfo::exists(folder + QStringLiteral("/cert9.db")) &&
        !certutil({"-N", "-d", database, "--empty-password"}))
        return false;
    // "C,,": an authority trusted to issue servers' certificates.
    return certutil({"-A", "-n", "Kelvo other test authority", "-t", "C,,", "-i",
                     m_dir.filePath(QStringLiteral("otherca.pem")), "-d", database});
}

void TestCertificates::install()
{
    if (!m_installed) {
        m_hadFile = qEnvironmentVariableIsSet("SSL_CERT_FILE");
        m_oldFile = qgetenv("SSL_CERT_FILE");
        m_installed = true;
    }
    qputenv("SSL_CERT_FILE", QFile::encodeName(bundlePath()));
}

} // namespace kelvo::test
