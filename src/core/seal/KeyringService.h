// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

// libsecret's types, without its headers in ours.
// NOLINTBEGIN(bugprone-reserved-identifier): the struct tags are GLib's and libsecret's own.
using GDBusConnection = struct _GDBusConnection;
using SecretPrompt = struct _SecretPrompt;
using SecretService = struct _SecretService;
// NOLINTEND(bugprone-reserved-identifier)
using GType = unsigned long;

namespace kelvo::keyringservice {

// What one conversation with the keyring hears of the prompts libsecret runs for it.
class PromptListener
{
public:
    // The keyring asks the user (unlock, a new keyring's password, consent to an item);
    // libsecret is about to have the keyring show that prompt.
    virtual void promptRequested(SecretPrompt *prompt) = 0;
    // The prompt is over: answered, or dismissed by the user, by the keyring or by us.
    virtual void promptEnded(bool answered) = 0;
    // The window the prompt is to stand over, as the keyring takes it (Prompt's window-id);
    // empty for none.
    virtual QByteArray promptWindow() const = 0;

protected:
    ~PromptListener() = default;
};

// The type to open the Secret Service with (secret_service_open): libsecret's own, whose
// prompts libsecret runs as ever (its SecretPrompt), telling the service's listener of each.
GType serviceType();
// The listener of a service of that type; nullptr stops telling.
void setPromptListener(SecretService *service, PromptListener *listener);

// Tells when the keyring has shown one prompt: when it answers libsecret's Prompt call, which
// it does once the prompt is on the screen. The bus is watched from GDBus's own thread; shown
// runs in receiver's thread, and never once this watch is gone.
class PromptShownWatch
{
public:
    PromptShownWatch(GDBusConnection *connection, SecretPrompt *prompt, QObject *receiver,
                     std::function<void()> shown);
    ~PromptShownWatch();
    PromptShownWatch(const PromptShownWatch &) = delete;
    PromptShownWatch &operator=(const PromptShownWatch &) = delete;

    struct State;

private:
    GDBusConnection *m_connection;
    unsigned m_filter;
    std::shared_ptr<State> m_state;
};

} // namespace kelvo::keyringservice
