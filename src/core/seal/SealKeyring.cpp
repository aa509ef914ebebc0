// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// GLib names a member "signals", which Qt defines as a keyword: its headers come first.
#include <libsecret/secret.h>

#include "SealKeyring.h"

#include "KeyringLog.h"

#include <sodium.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <cstring>

namespace kelvo {
namespace {

using Guard = QPointer<SealKeyring>;
constexpr size_t KeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;

// QtKeychain's schema for the Secret Service. libsecret adds the schema's name to the item's
// attributes as "xdg:schema" and matches it in searches, as QtKeychain did.
const SecretSchema &keySchema()
{
    static const SecretSchema schema = {"org.qt.keychain",
                                        SECRET_SCHEMA_NONE,
                                        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return schema;
}

// The item of ours: QtKeychain's attributes for binary data kept as base64 text.
GHashTable *keyAttributes()
{
    return secret_attributes_build(&keySchema(), "server", "kelvo", "user", "password-seal-key",
                                   "type", "base64", nullptr);
}

constexpr char Label[] = "kelvo";
constexpr char ContentType[] = "text/plain";

QString messageOf(GError *error)
{
    QString text = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return text;
}

} // namespace

SealKeyring *SealKeyring::alive(void *guard)
{
    const std::unique_ptr<Guard> owned(static_cast<Guard *>(guard));
    SealKeyring *self = owned->data();
    return self && !self->m_done ? self : nullptr;
}

QString SealKeyring::unreachable()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return QStringLiteral("the keyring is asked from the application's thread only");
    // libsecret's answers arrive through GLib's default main context: only Qt's GLib event
    // dispatcher runs it (QT_NO_GLIB=1 turns that off).
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return QStringLiteral("Qt's event loop does not run GLib's, where libsecret answers");
    GMainContext *context = g_main_context_ref_thread_default();
    const bool defaultContext = context == g_main_context_default();
    g_main_context_unref(context);
    if (!defaultContext)
        return QStringLiteral("Qt's event loop runs a GLib context other than libsecret's");
    // GLib would look for a bus by starting dbus-launch, which blocks: a session without a bus
    // has no keyring anyway.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        if (!g_dbus_is_supported_address(address.constData(), nullptr))
            return QStringLiteral("the session bus address is not one to connect to");
    } else {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
            return QStringLiteral("there is no session bus");
    }
    return {};
}

std::unique_ptr<SealKeyring> SealKeyring::lookUp(unsigned char *out, int answerMs)
{
    return std::unique_ptr<SealKeyring>(new SealKeyring(Task::LookUp, out, nullptr, answerMs));
}

std::unique_ptr<SealKeyring> SealKeyring::store(const unsigned char *key, int answerMs)
{
    return std::unique_ptr<SealKeyring>(new SealKeyring(Task::Store, nullptr, key, answerMs));
}

SealKeyring::SealKeyring(Task task, unsigned char *out, const unsigned char *key, int answerMs)
    : m_task(task), m_out(out), m_key(key), m_answerMs(answerMs), m_cancellable(g_cancellable_new())
{
    routeLibsecretLog();
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(answerMs);
    connect(&m_answerTimer, &QTimer::timeout, this, &SealKeyring::timedOut);
}

SealKeyring::~SealKeyring()
{
    if (!m_done) {
        // libsecret dismisses a prompt on the screen when its wait is cancelled. The process
        // may be ending: the Dismiss goes out before the conversation is let go.
        g_cancellable_cancel(m_cancellable);
        if (m_bus)
            g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }
    letGo();
    g_clear_object(&m_bus);
    g_object_unref(m_cancellable);
}

void SealKeyring::start()
{
    m_answerTimer.start();
    // libsecret talks on the session bus's shared connection, which is made here.
    g_bus_get(G_BUS_TYPE_SESSION, m_cancellable, &SealKeyring::connected, new Guard(this));
}

void SealKeyring::connected(GObject *, GAsyncResult *result, void *data)
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_finish(result, &error);
    SealKeyring *self = alive(data);
    if (!self) {
        g_clear_object(&bus);
        g_clear_error(&error);
        return;
    }
    if (!bus) {
        self->fail("cannot be reached", messageOf(error));
        return;
    }
    // GLib would end the whole program when the session bus goes.
    g_dbus_connection_set_exit_on_close(bus, false);
    self->m_bus = bus;
    // A service of its own, whose prompts this conversation hears of; libsecret's shared one
    // would tell nobody.
    secret_service_open(keyringservice::serviceType(), nullptr, SECRET_SERVICE_NONE,
                        self->m_cancellable, &SealKeyring::opened, new Guard(self));
}

void SealKeyring::opened(GObject *, GAsyncResult *result, void *data)
{
    GError *error = nullptr;
    SecretService *service = secret_service_open_finish(result, &error);
    SealKeyring *self = alive(data);
    if (!self) {
        g_clear_object(&service);
        g_clear_error(&error);
        return;
    }
    if (!service) {
        self->fail("cannot be reached", messageOf(error));
        return;
    }
    self->m_service = service;
    keyringservice::setPromptListener(service, self);
    GHashTable *attributes = keyAttributes();
    if (self->m_task == Task::LookUp) {
        secret_service_lookup(service, &keySchema(), attributes, self->m_cancellable,
                              &SealKeyring::lookedUp, new Guard(self));
    } else {
        const size_t textSize = sodium_base64_encoded_len(KeyBytes, sodium_base64_VARIANT_ORIGINAL);
        auto *text = static_cast<char *>(sodium_malloc(textSize));
        sodium_bin2base64(text, textSize, self->m_key, KeyBytes, sodium_base64_VARIANT_ORIGINAL);
        // libsecret wipes nothing it is given: the text is freed, and wiped, by libsodium.
        SecretValue *value =
            secret_value_new_full(text, gssize(textSize - 1), ContentType, sodium_free);
        secret_service_store(service, &keySchema(), attributes, SECRET_COLLECTION_DEFAULT, Label,
                             value, self->m_cancellable, &SealKeyring::stored, new Guard(self));
        secret_value_unref(value);
    }
    g_hash_table_unref(attributes);
}

void SealKeyring::lookedUp(GObject *source, GAsyncResult *result, void *data)
{
    GError *error = nullptr;
    SecretValue *value = secret_service_lookup_finish(SECRET_SERVICE(source), result, &error);
    SealKeyring *self = alive(data);
    if (!self) {
        if (value)
            secret_value_unref(value);
        g_clear_error(&error);
        return;
    }
    if (error) {
        self->fail("did not look the seal key up", messageOf(error));
        return;
    }
    if (!value) {
        qCDebug(lcKeyring, "the keyring holds no seal key yet");
        self->finish(Answer::Missing);
        return;
    }
    qCDebug(lcKeyring, "keyring session: %s",
            secret_service_get_session_algorithms(self->m_service));
    gsize size = 0;
    const gchar *text = secret_value_get(value, &size);
    unsigned char key[KeyBytes];
    size_t keySize = 0;
    const bool decoded = sodium_base642bin(key, KeyBytes, text, size, nullptr, &keySize, nullptr,
                                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
                         keySize == KeyBytes;
    secret_value_unref(value);
    if (decoded)
        std::memcpy(self->m_out, key, KeyBytes);
    sodium_memzero(key, KeyBytes);
    if (!decoded) {
        // Somebody else's value under our name: a fresh key replaces it.
        qCWarning(lcKeyring, "the keyring's item for the seal key holds no key; a fresh one "
                             "replaces it");
        self->finish(Answer::Missing);
        return;
    }
    qCDebug(lcKeyring, "found the seal key in the keyring");
    self->finish(Answer::Found);
}

void SealKeyring::stored(GObject *source, GAsyncResult *result, void *data)
{
    GError *error = nullptr;
    const bool ok = secret_service_store_finish(SECRET_SERVICE(source), result, &error) != FALSE;
    SealKeyring *self = alive(data);
    if (!self) {
        g_clear_error(&error);
        return;
    }
    if (!ok) {
        self->fail("did not store the seal key", messageOf(error));
        return;
    }
    qCDebug(lcKeyring, "keyring session: %s",
            secret_service_get_session_algorithms(self->m_service));
    qCDebug(lcKeyring, "stored a fresh seal key in the keyring");
    self->finish(Answer::Stored);
}

void SealKeyring::promptRequested(SecretPrompt *prompt)
{
    // Until the keyring has shown it, the prompt is one more answer it owes in time.
    qCDebug(lcKeyring, "the keyring asks the user");
    m_promptWatch = std::make_unique<keyringservice::PromptShownWatch>(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(prompt)), prompt, this, [this] { promptShown(); });
}

void SealKeyring::promptShown()
{
    if (m_done)
        return;
    qCDebug(lcKeyring, "the keyring's prompt shows: waiting for the user");
    m_answerTimer.stop();
}

void SealKeyring::promptEnded(bool answered)
{
    m_promptWatch.reset();
    qCDebug(lcKeyring,
            answered ? "the keyring's prompt was answered" : "the keyring's prompt was dismissed");
    // However long the user took, the keyring gets its usual time for the steps after.
    if (!m_done)
        m_answerTimer.start();
}

void SealKeyring::timedOut()
{
    if (m_done)
        return;
    g_cancellable_cancel(m_cancellable);
    fail(m_promptWatch ? "did not show its prompt" : "did not answer",
         QStringLiteral("no answer within %1 ms").arg(m_answerMs));
}

void SealKeyring::fail(const char *what, const QString &why)
{
    qCWarning(lcKeyring, "the keyring %s (%s): the seal key file is used instead", what,
              qUtf8Printable(why));
    finish(Answer::NoKeyring);
}

void SealKeyring::finish(Answer answer)
{
    if (m_done)
        return;
    m_done = true;
    m_answerTimer.stop();
    letGo();
    emit finished(answer);
}

void SealKeyring::letGo()
{
    m_promptWatch.reset();
    if (m_service) {
        keyringservice::setPromptListener(m_service, nullptr);
        g_clear_object(&m_service);
    }
}

} // namespace kelvo
