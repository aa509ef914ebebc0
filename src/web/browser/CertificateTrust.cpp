// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CertificateTrust.h"

#include "net/TrustStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace kelvo {
namespace {

struct X509Free
{
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
struct StackFree
{
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
struct StoreFree
{
    void operator()(X509_STORE *store) const { X509_STORE_free(store); }
};
struct ContextFree
{
    void operator()(X509_STORE_CTX *context) const { X509_STORE_CTX_free(context); }
};

std::unique_ptr<X509, X509Free> toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &bytes, long(der.size())));
}

// The authorities where OpenSSL finds them for the transfers: the file, then the folders.
std::unique_ptr<X509_STORE, StoreFree> systemStore()
{
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store)
        return store;
    const QString file = TrustStore::caFile();
    if (!file.isEmpty() && QFileInfo(file).isFile())
        X509_STORE_load_file(store.get(), QFile::encodeName(file).constData());
    const QStringList dirs = TrustStore::caDirs();
    if (!dirs.isEmpty()) {
        X509_LOOKUP *lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
        for (const QString &dir : dirs) {
            if (lookup)
                X509_LOOKUP_add_dir(lookup, QFile::encodeName(dir).constData(), X509_FILETYPE_PEM);
        }
    }
    return store;
}

QString judge(const QList<QSslCertificate> &chain, const QString &host)
{
    if (chain.isEmpty())
        return QStringLiteral("no certificate");
    if (host.isEmpty())
        return QStringLiteral("no host to check the certificate for");
    const auto server = toX509(chain.first());
    std::unique_ptr<STACK_OF(X509), StackFree> others(sk_X509_new_null());
    if (!server || !others)
        return QStringLiteral("the certificate cannot be read");
    for (qsizetype i = 1; i < chain.size(); ++i) {
        if (auto certificate = toX509(chain.at(i));
            certificate && sk_X509_push(others.get(), certificate.get()) > 0)
            static_cast<void>(certificate.release()); // the stack owns it now
    }
    const auto store = systemStore();
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    if (!store || !context ||
        X509_STORE_CTX_init(context.get(), store.get(), server.get(), others.get()) != 1)
        return QStringLiteral("the store cannot be read");
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool named = QHostAddress(host).isNull()
                           ? X509_VERIFY_PARAM_set1_host(param, QUrl::toAce(host).constData(), 0)
                           : X509_VERIFY_PARAM_set1_ip_asc(param, host.toLatin1().constData());
    if (!named)
        return QStringLiteral("the host cannot be checked");
    if (X509_verify_cert(context.get()) == 1)
        return QString();
    return QString::fromLatin1(
        X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
}

} // namespace

QString storeRefusal(const QList<QSslCertificate> &chain, const QString &host)
{
    QString refusal = judge(chain, host);
    // Nothing of this judgement stays behind for the transfers' curl, which shares the queue.
    ERR_clear_error();
    return refusal;
}

} // namespace kelvo
