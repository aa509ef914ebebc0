// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TrustStore.h"

#include "NetLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <openssl/opensslv.h>
#include <openssl/x509.h>

#include <dlfcn.h>

#include <type_traits>

namespace kelvo {
namespace {

// OpenSSL's built-in places, from its libcrypto, opened when first asked for: libcurl brings
// the same library to the transfers, and the browser its own, so it stays out of the start.
struct OpenSslDefaults
{
    decltype(&X509_get_default_cert_file) file = nullptr;
    decltype(&X509_get_default_cert_file_env) fileVariable = nullptr;
    decltype(&X509_get_default_cert_dir) dir = nullptr;
    decltype(&X509_get_default_cert_dir_env) dirVariable = nullptr;
};

const OpenSslDefaults *openSslDefaults()
{
    static const OpenSslDefaults loaded = [] {
        OpenSslDefaults found;
        const QByteArray soname = "libcrypto.so." + QByteArray::number(OPENSSL_VERSION_MAJOR);
        // Kept for the run, as the transfers' libcurl keeps it.
        void *library = dlopen(soname.constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            qCWarning(lcNet, "OpenSSL's trusted authorities stay unknown: %s", dlerror());
            return found;
        }
        const auto resolve = [library](auto &function, const char *name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        };
        resolve(found.file, "X509_get_default_cert_file");
        resolve(found.fileVariable, "X509_get_default_cert_file_env");
        resolve(found.dir, "X509_get_default_cert_dir");
        resolve(found.dirVariable, "X509_get_default_cert_dir_env");
        if (!found.file || !found.fileVariable || !found.dir || !found.dirVariable) {
            qCWarning(lcNet, "OpenSSL's trusted authorities stay unknown: %s lacks its defaults",
                      soname.constData());
            found = {};
        }
        return found;
    }();
    return loaded.file ? &loaded : nullptr;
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
    const OpenSslDefaults *openSsl = openSslDefaults();
    return openSsl ? fromEnvOr(openSsl->fileVariable(), openSsl->file()) : QString();
}

QStringList TrustStore::caDirs()
{
    const OpenSslDefaults *openSsl = openSslDefaults();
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

} // namespace kelvo
