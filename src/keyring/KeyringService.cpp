// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// GLib names a member "signals", which Qt defines as a keyword: its headers come first.
#include <libsecret/secret.h>

#include "KeyringService.h"

#include <mutex>
#include <string>

extern "C" {
struct KelvoKeyringService
{
    SecretService parent;
};
struct KelvoKeyringServiceClass
{
    SecretServiceClass parent_class;
};
}

G_DEFINE_TYPE(KelvoKeyringService, kelvo_keyring_service, SECRET_TYPE_SERVICE)

namespace kelvo::keyringservice {
namespace {

GQuark listenerQuark()
{
    static const GQuark quark = g_quark_from_static_string("kelvo-prompt-listener");
    return quark;
}

PromptListener *listenerOf(SecretService *service)
{
    return static_cast<PromptListener *>(g_object_get_qdata(G_OBJECT(service), listenerQuark()));
}

// libsecret runs the prompt (Prompt, then its Completed signal; Dismiss when the wait is
// cancelled). Its own service does the same, but Debian 12's libsecret (0.20.5) mishandles a
// dismissed prompt, which gives no answer and no error: its service ends the task with an error
// that is none, so that the call that prompted never completes, and its callers read the
// missing answer. Here a dismissed prompt ends in an error, which every caller passes on.
void promptPerformed(GObject *source, GAsyncResult *result, gpointer data)
{
    GTask *task = G_TASK(data);
    GError *error = nullptr;
    GVariant *answer = secret_prompt_perform_finish(SECRET_PROMPT(source), result, &error);
    if (PromptListener *listener = listenerOf(SECRET_SERVICE(g_task_get_source_object(task))))
        listener->promptEnded(answer != nullptr);
    if (answer)
        g_task_return_pointer(task, answer, GDestroyNotify(g_variant_unref));
    else if (error)
        g_task_return_error(task, error);
    else
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "the prompt was dismissed");
    g_object_unref(task);
}

void promptAsync(SecretService *self, SecretPrompt *prompt, const GVariantType *returnType,
                 GCancellable *cancellable, GAsyncReadyCallback callback, gpointer userData)
{
    GTask *task = g_task_new(self, cancellable, callback, userData);
    g_task_set_source_tag(task, reinterpret_cast<gpointer>(promptAsync));
    QByteArray window;
    if (PromptListener *listener = listenerOf(self)) {
        listener->promptRequested(prompt);
        window = listener->promptWindow();
    }
    // Without a window the keyring centres its prompt on the screen, as nobody's.
    secret_prompt_perform(prompt, window.isEmpty() ? nullptr : window.constData(), returnType,
                          cancellable, promptPerformed, task);
}

GVariant *promptFinish(SecretService *, GAsyncResult *result, GError **error)
{
    return static_cast<GVariant *>(g_task_propagate_pointer(G_TASK(result), error));
}

} // namespace

GType serviceType()
{
    return kelvo_keyring_service_get_type();
}

void setPromptListener(SecretService *service, PromptListener *listener)
{
    g_object_set_qdata(G_OBJECT(service), listenerQuark(), listener);
}

// Shared with GDBus's thread, which runs the filter.
struct PromptShownWatch::State
{
    std::mutex mutex;
    std::string path;
    guint32 serial = 0; // of the Prompt call, once it went out
    bool watching = true;
    QObject *receiver = nullptr; // alive while watching
    std::function<void()> shown; // used in the receiver's thread only
};

namespace {

using SharedState = std::shared_ptr<PromptShownWatch::State>;

GDBusMessage *filterMessage(GDBusConnection *, GDBusMessage *message, gboolean incoming,
                            gpointer data)
{
    const SharedState &state = *static_cast<SharedState *>(data);
    const std::lock_guard lock(state->mutex);
    if (!state->watching)
        return message;
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (!incoming && type == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_member(message), "Prompt") == 0 &&
        g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.Secret.Prompt") == 0 &&
        g_strcmp0(g_dbus_message_get_path(message), state->path.c_str()) == 0) {
        state->serial = g_dbus_message_get_serial(message);
    } else if (incoming && state->serial != 0 && type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN &&
               g_dbus_message_get_reply_serial(message) == state->serial) {
        state->serial = 0;
        if (state->receiver) {
            SharedState keep = state;
            // Qt drops the call should the receiver go before it runs.
            QMetaObject::invokeMethod(
                state->receiver,
                [keep] {
                    if (keep->watching && keep->shown)
                        keep->shown();
                },
                Qt::QueuedConnection);
        }
    }
    return message;
}

void freeState(gpointer data)
{
    delete static_cast<SharedState *>(data);
}

} // namespace

PromptShownWatch::PromptShownWatch(GDBusConnection *connection, SecretPrompt *prompt,
                                   QObject *receiver, std::function<void()> shown)
    : m_connection(G_DBUS_CONNECTION(g_object_ref(connection))), m_state(std::make_shared<State>())
{
    m_state->path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(prompt));
    m_state->receiver = receiver;
    m_state->shown = std::move(shown);
    // Installed before libsecret sends the call, so that its serial is seen.
    m_filter = g_dbus_connection_add_filter(m_connection, filterMessage, new SharedState(m_state),
                                            freeState);
}

PromptShownWatch::~PromptShownWatch()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->watching = false;
    }
    g_dbus_connection_remove_filter(m_connection, m_filter);
    g_object_unref(m_connection);
}

} // namespace kelvo::keyringservice

static void kelvo_keyring_service_init(KelvoKeyringService *) {}

static void kelvo_keyring_service_class_init(KelvoKeyringServiceClass *klass)
{
    SecretServiceClass *service = SECRET_SERVICE_CLASS(klass);
    service->prompt_async = kelvo::keyringservice::promptAsync;
    service->prompt_finish = kelvo::keyringservice::promptFinish;
}
