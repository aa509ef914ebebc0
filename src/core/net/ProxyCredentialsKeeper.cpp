// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProxyCredentialsKeeper.h"

#include "Later.h"
#include "MessagePresenter.h"
#include "NetLog.h"

#include <QMetaObject>

namespace kelvo {

ProxyCredentialsKeeper::ProxyCredentialsKeeper() = default;

// Questions still open are cancelled with their promises: who waits hears nothing.
ProxyCredentialsKeeper::~ProxyCredentialsKeeper() = default;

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

QFuture<std::optional<ProxyCredentials>> ProxyCredentialsKeeper::ask(const QString &proxy,
                                                                     Initiative initiative)
{
    Proxy &known = m_proxies[proxy];
    switch (known.answered) {
    case Answered::Given:
        // Another request's question was answered meanwhile.
        return QtFuture::makeReadyFuture(std::optional<ProxyCredentials>(known.credentials));
    case Answered::Asking:
        return known.question->future(); // the question is already on screen
    case Answered::Cancelled:
        if (initiative == Initiative::Automatic) {
            qCDebug(lcNet).noquote() << "the proxy" << proxy
                                     << "is not asked about again: the user cancelled its "
                                        "question, and this request is not the user's";
            return QtFuture::makeReadyFuture(std::optional<ProxyCredentials>());
        }
        break; // the user asks for it
    case Answered::Not:
        break;
    }
    known.answered = Answered::Asking;
    known.question = std::make_shared<Question>();
    known.question->start();
    QFuture<std::optional<ProxyCredentials>> answer = known.question->future();
    QMetaObject::invokeMethod(
        this, [this, proxy] { put(proxy); }, Qt::QueuedConnection);
    return answer;
}

void ProxyCredentialsKeeper::put(const QString &proxy)
{
    if (!m_presenter) {
        answered(proxy, std::nullopt);
        return;
    }
    // In front of the active window: the question is the run's, not one window's.
    whenReady(
        m_presenter->askForProxyCredentials(nullptr, proxy), this,
        [this, proxy](const std::optional<ProxyCredentials> &given) { answered(proxy, given); });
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
    if (const std::shared_ptr<Question> question = std::exchange(known.question, nullptr)) {
        question->addResult(answer);
        question->finish();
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
