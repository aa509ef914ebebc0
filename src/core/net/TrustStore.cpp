// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TrustStore.h"

#include "LibraryFolders.h"
#include "NetLog.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QUrl>

#include <openssl/opensslv.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include <dlfcn.h>

#include <type_traits>

namespace kelvo {
namespace {

// What the trust store needs of OpenSSL's libcrypto: its built-in places and the calls that set
// the server rule. Opened when first asked for (a transfer nears, or the browser judges a
// certificate), so that it stays out of the start; libcurl brings the same library to the
// transfers. One table for the process, made once and never changed: it names calls of a library
// that, once mapped, stays for the run, and its callers (curl's handshake, the browser's
// judgement, the transfers' set-up) share nothing else that could own it.
struct CryptoCalls
{
    decltype(&X509_get_default_cert_file) file = nullptr;
    decltype(&X509_get_default_cert_file_env) fileVariable = nullptr;
    decltype(&X509_get_default_cert_dir) dir = nullptr;
    decltype(&X509_get_default_cert_dir_env) dirVariable = nullptr;
    decltype(&X509_VERIFY_PARAM_set_purpose) setPurpose = nullptr;
    decltype(&X509_VERIFY_PARAM_get_auth_level) authLevel = nullptr;
    decltype(&X509_VERIFY_PARAM_set_auth_level) setAuthLevel = nullptr;
    decltype(&X509_VERIFY_PARAM_set_hostflags) setHostFlags = nullptr;
    decltype(&X509_VERIFY_PARAM_set1_ip_asc) setAddress = nullptr;
    decltype(&X509_VERIFY_PARAM_set1_host) setHost = nullptr;
};

QList<QByteArray> cryptoFolders()
{
    return systemLibraryFolders(KELVO_CRYPTO_LIBDIR);
}

CryptoCalls loadCrypto()
{
    const QByteArray soname = "libcrypto.so." + QByteArray::number(OPENSSL_VERSION_MAJOR);
    void *library = nullptr;
    QByteArray firstError;
    for (const QByteArray &folder : cryptoFolders()) {
        // Kept for the run, as the transfers' libcurl keeps it.
        library = dlopen(folder + '/' + soname, RTLD_LAZY | RTLD_LOCAL);
        if (library)
            break;
        if (firstError.isEmpty())
            firstError = dlerror();
    }
    if (!library) {
        qCWarning(lcNet, "OpenSSL's calls are missing, so no authority is trusted: %s",
                  firstError.constData());
        return {};
    }
    CryptoCalls found;
    bool all = true;
    const auto resolve = [library, &all](auto &function, const char *name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        all = all && function;
    };
    resolve(found.file, "X509_get_default_cert_file");
    resolve(found.fileVariable, "X509_get_default_cert_file_env");
    resolve(found.dir, "X509_get_default_cert_dir");
    resolve(found.dirVariable, "X509_get_default_cert_dir_env");
    resolve(found.setPurpose, "X509_VERIFY_PARAM_set_purpose");
    resolve(found.authLevel, "X509_VERIFY_PARAM_get_auth_level");
    resolve(found.setAuthLevel, "X509_VERIFY_PARAM_set_auth_level");
    resolve(found.setHostFlags, "X509_VERIFY_PARAM_set_hostflags");
    resolve(found.setAddress, "X509_VERIFY_PARAM_set1_ip_asc");
    resolve(found.setHost, "X509_VERIFY_PARAM_set1_host");
    if (!all) {
        qCWarning(lcNet, "OpenSSL's calls are missing, so no authority is trusted: %s lacks some",
                  soname.constData());
        return {};
    }
    return found;
}

// nullptr when libcrypto or one of its calls is missing (said once).
const CryptoCalls *crypto()
{
    static const CryptoCalls calls = loadCrypto();
    return calls.file ? &calls : nullptr;
}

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
    const CryptoCalls *openSsl = crypto();
    return openSsl ? fromEnvOr(openSsl->fileVariable(), openSsl->file()) : QString();
}

QStringList TrustStore::caDirs()
{
    const CryptoCalls *openSsl = crypto();
    if (!openSsl)
        return {};
    return fromEnvOr(openSsl->dirVariable(), openSsl->dir())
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
    const CryptoCalls *openSsl = crypto();
    if (!openSsl || !param || host.isEmpty())
        return false;
    openSsl->setPurpose(param, X509_PURPOSE_SSL_SERVER);
    openSsl->setAuthLevel(param, std::max(openSsl->authLevel(param), SecurityLevel));
    openSsl->setHostFlags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT |
                                     X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address as the URL writes it, IPv6 in brackets, is checked as an address.
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    if (!QHostAddress(bare).isNull())
        return openSsl->setAddress(param, bare.toLatin1().constData()) == 1;
    const QByteArray name = QUrl::toAce(bare);
    return !name.isEmpty() && openSsl->setHost(param, name.constData(), 0) == 1;
}

} // namespace kelvo
