// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDBusVirtualObject>
#include <QString>

#include <functional>

namespace kelvo::keyringtest {

// A Secret Service that takes every call and never answers: a keyring that is locked behind a
// prompt nobody sees, or one that is still starting.
class SilentSecretService : public QDBusVirtualObject
{
public:
    ~SilentSecretService() override;
    // Takes the service's name on the bus at address (a private session bus).
    bool serveOn(const QString &busAddress);
    int calls() const { return m_calls; }
    // Runs when the first call comes in (the keyring has been asked).
    void onFirstCall(std::function<void()> hook) { m_firstCall = std::move(hook); }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override;

private:
    bool m_connected = false;
    int m_calls = 0;
    std::function<void()> m_firstCall;
};

} // namespace kelvo::keyringtest
