// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CertificateTrust.h"

#include "BrowserLogging.h"
#include "net/TrustStore.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <mutex>
#include <vector>

// NSS names a member "slots", which Qt keeps as a keyword.
#pragma push_macro("slots")
#undef slots
#include <nss.h>
#include <pk11pub.h>
#include <secmod.h>

namespace {

std::vector<PK11SlotInfo *> slotsOf(const SECMODModule &module)
{
    return std::vector<PK11SlotInfo *>(module.slots, module.slots + module.slotCount);
}

} // namespace
#pragma pop_macro("slots")

namespace kelvo {
namespace {

// Chromium's own spelling of its built-in authorities' module, which NSS then hands back as the
// module already loaded.
const char BuiltInRoots[] = "name=\"Root Certs\" library=\"libnssckbi.so\"";

void keepNssTrustEmpty()
{
    // NSS starts once: started here without a database, Chromium's own start with ~/.pki/nssdb
    // later finds it started, and the user's database is never opened.
    if (NSS_IsInitialized()) {
        qCWarning(lcBrowser) << "NSS was started before the client: the authorities of the "
                                "user's NSS database may count in the browser";
    } else if (NSS_NoDB_Init(nullptr) != SECSuccess) {
        qCWarning(lcBrowser) << "NSS could not be started without a database; the browser "
                                "may trust the authorities of the user's NSS database";
        return;
    }
    // NSS takes the description as writable text.
    std::vector<char> description(std::begin(BuiltInRoots), std::end(BuiltInRoots));
    SECMODModule *roots = SECMOD_LoadUserModule(description.data(), nullptr, PR_FALSE);
    if (!roots || !roots->loaded) {
        // Not there for Chromium either.
        qCDebug(lcBrowser) << "NSS has no built-in authorities here";
        if (roots)
            SECMOD_DestroyModule(roots);
        return;
    }
    // A slot switched off is never searched: its authorities vouch for nobody.
    bool off = true;
    for (PK11SlotInfo *slot : slotsOf(*roots))
        off = PK11_UserDisableSlot(slot) && PK11_IsDisabled(slot) && off;
    if (!off)
        qCWarning(lcBrowser) << "NSS's built-in authorities could not be switched off; the "
                                "browser may trust them";
    SECMOD_DestroyModule(roots); // the module stays loaded, as NSS's list holds it
}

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
    // The transfers' rule, as their handshake applies it.
    if (!TrustStore::applyServerRule(X509_STORE_CTX_get0_param(context.get()), host))
        return QStringLiteral("the host cannot be checked");
    if (X509_verify_cert(context.get()) == 1)
        return QString();
    return QString::fromLatin1(
        X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
}

} // namespace

void keepBrowserTrustToTheStore()
{
    static std::once_flag once;
    std::call_once(once, keepNssTrustEmpty);
}

QString storeRefusal(const QList<QSslCertificate> &chain, const QString &host)
{
    QString refusal = judge(chain, host);
    // Nothing of this judgement stays behind for the transfers' curl, which shares the queue.
    ERR_clear_error();
    return refusal;
}

} // namespace kelvo
