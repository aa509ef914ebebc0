// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProxyCredentialsKeeper.h"

#include <QMetaObject>

namespace kelvo {

ProxyCredentialsKeeper::ProxyCredentialsKeeper()
    : m_self(std::make_shared<ProxyCredentialsKeeper *>(this))
{}

ProxyCredentialsKeeper::~ProxyCredentialsKeeper()
{
    *m_self = nullptr;
}

void ProxyCredentialsKeeper::setProvider(std::unique_ptr<ProxyCredentialsProvider> provider)
{
    m_provider = std::move(provider);
}

std::optional<ProxyCredentials> ProxyCredentialsKeeper::known(const QString &proxy) const
{
    const auto it = m_known.constFind(proxy);
    if (it == m_known.cend())
        return std::nullopt;
    return *it;
}

void ProxyCredentialsKeeper::forget(const QString &proxy)
{
    m_known.remove(proxy);
}

void ProxyCredentialsKeeper::ask(const QString &proxy, QObject *context,
                                 ProxyCredentialsProvider::Answer done)
{
    if (const auto given = known(proxy)) {
        // Another transfer's question was answered meanwhile.
        QMetaObject::invokeMethod(
            context, [done, answer = *given] { done(answer); }, Qt::QueuedConnection);
        return;
    }
    QList<Waiter> &waiting = m_waiting[proxy];
    waiting.append({context, std::move(done)});
    if (waiting.size() > 1)
        return; // the question is already on screen
    if (!m_provider) {
        answered(proxy, std::nullopt);
        return;
    }
    const std::weak_ptr<ProxyCredentialsKeeper *> self = m_self;
    m_provider->askForProxyCredentials(
        proxy, [self, proxy](const std::optional<ProxyCredentials> &answer) {
            const auto keeper = self.lock();
            if (keeper && *keeper)
                (*keeper)->answered(proxy, answer);
        });
}

void ProxyCredentialsKeeper::answered(const QString &proxy,
                                      const std::optional<ProxyCredentials> &answer)
{
    if (answer)
        m_known.insert(proxy, *answer);
    const QList<Waiter> waiting = m_waiting.take(proxy);
    for (const Waiter &waiter : waiting) {
        if (!waiter.context)
            continue;
        QMetaObject::invokeMethod(
            waiter.context.data(), [done = waiter.done, answer] { done(answer); },
            Qt::QueuedConnection);
    }
}

} // namespace kelvo
