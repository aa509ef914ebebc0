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

void ProxyCredentialsQuestion::askForProxyCredentials(const QString &proxy, Answer answer)
{
    QMetaObject::invokeMethod(
        &m_turns,
        [this, proxy, answer = std::move(answer)] {
            m_context.messages().proxyCredentials(QApplication::activeWindow(), proxy, answer);
        },
        Qt::QueuedConnection);
}

} // namespace kelvo
