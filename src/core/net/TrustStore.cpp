// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TrustStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSet>
#include <QUrl>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace kelvo {
namespace {

QString fromEnvOr(const char *variable, const char *builtIn)
{
    // Set but empty counts as set, as it does for OpenSSL: it then names nothing usable.
    if (qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    return QString::fromLocal8Bit(builtIn);
}

} // namespace

QString TrustStore::caFile()
{
    return fromEnvOr(X509_get_default_cert_file_env(), X509_get_default_cert_file());
}

QStringList TrustStore::caDirs()
{
    return fromEnvOr(X509_get_default_cert_dir_env(), X509_get_default_cert_dir())
        .split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QList<QSslCertificate> TrustStore::certificates()
{
    QList<QSslCertificate> all;
    QSet<QByteArray> seen;
    const auto add = [&](const QList<QSslCertificate> &found) {
        for (const QSslCertificate &certificate : found) {
            if (!certificate.isNull() && !seen.contains(certificate.digest())) {
                seen.insert(certificate.digest());
                all.append(certificate);
            }
        }
    };
    const QString file = caFile();
    if (!file.isEmpty() && QFileInfo(file).isFile())
        add(QSslCertificate::fromPath(file, QSsl::Pem));
    for (const QString &dir : caDirs()) {
        const QFileInfoList entries =
            QDir(dir).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &entry : entries)
            add(QSslCertificate::fromPath(entry.filePath(), QSsl::Pem));
    }
    return all;
}

bool TrustStore::applyServerRule(X509_VERIFY_PARAM_st *param, const QString &host)
{
    if (!param || host.isEmpty())
        return false;
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM_set_auth_level(
        param, std::max(X509_VERIFY_PARAM_get_auth_level(param), SecurityLevel));
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT |
                                               X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address as the URL writes it, IPv6 in brackets, is checked as an address.
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    if (!QHostAddress(bare).isNull())
        return X509_VERIFY_PARAM_set1_ip_asc(param, bare.toLatin1().constData()) == 1;
    const QByteArray name = QUrl::toAce(bare);
    return !name.isEmpty() && X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1;
}

} // namespace kelvo
