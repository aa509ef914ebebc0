// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProxyCredentialsKeeper.h"

#include "NetLog.h"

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
    const auto it = m_proxies.constFind(proxy);
    if (it == m_proxies.cend() || it->answered != Answered::Given)
        return std::nullopt;
    return it->credentials;
}

void ProxyCredentialsKeeper::forget(const QString &proxy)
{
    const auto it = m_proxies.find(proxy);
    if (it != m_proxies.end() && it->answered == Answered::Given) {
        it->answered = Answered::Not;
        it->credentials = {};
    }
}

void ProxyCredentialsKeeper::reply(QObject *context, ProxyCredentialsProvider::Answer done,
                                   const std::optional<ProxyCredentials> &answer)
{
    QMetaObject::invokeMethod(
        context, [done = std::move(done), answer] { done(answer); }, Qt::QueuedConnection);
}

void ProxyCredentialsKeeper::ask(const QString &proxy, Initiative initiative, QObject *context,
                                 ProxyCredentialsProvider::Answer done)
{
    Proxy &known = m_proxies[proxy];
    if (known.answered == Answered::Given) {
        // Another request's question was answered meanwhile.
        reply(context, std::move(done), known.credentials);
        return;
    }
    if (known.answered == Answered::Cancelled) {
        if (initiative == Initiative::Automatic) {
            qCDebug(lcNet).noquote() << "the proxy" << proxy
                                     << "is not asked about again: the user cancelled its "
                                        "question, and this request is not the user's";
            reply(context, std::move(done), std::nullopt);
            return;
        }
        known.answered = Answered::Not; // the user asks for it
    }
    known.waiting.append({context, std::move(done)});
    if (known.waiting.size() > 1)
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
    Proxy &known = m_proxies[proxy];
    known.answered = answer ? Answered::Given : Answered::Cancelled;
    known.credentials = answer.value_or(ProxyCredentials{});
    if (!answer)
        qCWarning(lcNet).noquote()
            << "the question of the proxy" << proxy
            << "was cancelled: only a request of the user's own asks it again";
    const QList<Waiter> waiting = std::exchange(known.waiting, {});
    for (const Waiter &waiter : waiting) {
        if (waiter.context)
            reply(waiter.context.data(), waiter.done, answer);
    }
}

void ProxyCredentialsKeeper::servedWithoutCredentials(const QString &proxy)
{
    m_proxies[proxy].servedWithoutCredentials = true;
}

bool ProxyCredentialsKeeper::needsNoCredentials(const QString &proxy) const
{
    const auto it = m_proxies.constFind(proxy);
    return it != m_proxies.cend() && it->servedWithoutCredentials;
}

bool ProxyCredentialsKeeper::mayAskForPlainRequest(const QString &proxy)
{
    const auto it = m_proxies.find(proxy);
    if (it == m_proxies.end() || !it->servedWithoutCredentials)
        return true;
    if (!std::exchange(it->refusalLogged, true))
        qCWarning(lcNet).noquote()
            << "a 407 came through the proxy" << proxy
            << "after it had served requests without credentials: taken for the answer of what "
               "stands behind it, not for the proxy's question; no credentials are asked for "
               "or sent";
    return false;
}

} // namespace kelvo
