// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProxyCredentialsQuestion.h"

#include "AppContext.h"
#include "MessagePresenter.h"

#include <QApplication>
#include <QMetaObject>

namespace kelvo {

ProxyCredentialsQuestion::ProxyCredentialsQuestion(AppContext &context) : m_context(context) {}

ProxyCredentialsQuestion::~ProxyCredentialsQuestion() = default;

QFuture<std::optional<ProxyCredentials>>
ProxyCredentialsQuestion::askForProxyCredentials(const QString &proxy)
{
    auto [question, answer] = openProxyCredentialsQuestion();
    QMetaObject::invokeMethod(
        this,
        [this, proxy, answer = std::move(answer)] {
            m_context.messages().proxyCredentials(QApplication::activeWindow(), proxy, answer);
        },
        Qt::QueuedConnection);
    return question;
}

} // namespace kelvo
