// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kelvo {

struct ProxyCredentials
{
    QString user;
    QString password;
};

// Whose a request is. The user's own (a click on 登录 or 注册, a menu choice, 重试, F5) may put
// a proxy's question again after the user cancelled it; one the program sends by itself (the
// heartbeat, the quit notice, a view's retry of its own, a page's own reload) may not.
enum class Initiative
{
    User,
    Automatic,
};

// How a box gives its answer to a proxy's question: once, with nothing when the user
// cancelled.
using ProxyCredentialsAnswer = std::function<void(std::optional<ProxyCredentials>)>;

// A question whose answer a box gives through a callback: the future finishes with the first
// answer given. Dropped unanswered, the future is cancelled.
KELVO_CORE_EXPORT
std::pair<QFuture<std::optional<ProxyCredentials>>, ProxyCredentialsAnswer>
openProxyCredentialsQuestion();

} // namespace kelvo
