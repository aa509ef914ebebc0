// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "ProxyCredentials.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace kelvo {

// The credentials the user gave for each proxy, kept in memory for this run and never
// written anywhere. A question goes to the provider once per proxy, however many transfers
// wait for its answer.
class KELVO_CORE_EXPORT ProxyCredentialsKeeper
{
public:
    ProxyCredentialsKeeper();
    ~ProxyCredentialsKeeper();

    void setProvider(std::unique_ptr<ProxyCredentialsProvider> provider);

    std::optional<ProxyCredentials> known(const QString &proxy) const;
    // The proxies ("host:port") whose credentials are known.
    QStringList knownProxies() const { return m_known.keys(); }
    // The proxy refused them: the next transfer asks again.
    void forget(const QString &proxy);
    // done gets the answer from the event loop, never from inside ask(), and not at all once
    // context is gone.
    void ask(const QString &proxy, QObject *context, ProxyCredentialsProvider::Answer done);

private:
    struct Waiter
    {
        QPointer<QObject> context;
        ProxyCredentialsProvider::Answer done;
    };
    void answered(const QString &proxy, const std::optional<ProxyCredentials> &answer);

    std::unique_ptr<ProxyCredentialsProvider> m_provider;
    QHash<QString, ProxyCredentials> m_known;
    QHash<QString, QList<Waiter>> m_waiting;
    // Lets an answer that comes after this keeper has gone fall on nothing.
    std::shared_ptr<ProxyCredentialsKeeper *> m_self;
};

} // namespace kelvo
