// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProxyCredentials.h"

#include <QPromise>

#include <memory>

namespace kelvo {

std::pair<QFuture<std::optional<ProxyCredentials>>, ProxyCredentialsAnswer>
openProxyCredentialsQuestion()
{
    auto promise = std::make_shared<QPromise<std::optional<ProxyCredentials>>>();
    promise->start();
    QFuture<std::optional<ProxyCredentials>> future = promise->future();
    return {future, [promise](std::optional<ProxyCredentials> answer) {
                if (promise->future().isFinished())
                    return;
                promise->addResult(std::move(answer));
                promise->finish();
            }};
}

} // namespace kelvo
