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

// Asks the user for a proxy's user name and password: a box of the windows', or a test's.
// Held by the network session; with none, a proxy that asks gets nothing.
class KELVO_CORE_EXPORT ProxyCredentialsProvider
{
public:
    // How a box gives its answer: once, with nothing when the user cancelled.
    using Answer = std::function<void(std::optional<ProxyCredentials>)>;

    // Out of line: the one vtable and type of this interface live in the library.
    virtual ~ProxyCredentialsProvider();
    // proxy: "host:port" as the settings name it. The answer comes later, or is there already;
    // nothing when the user cancelled.
    virtual QFuture<std::optional<ProxyCredentials>>
    askForProxyCredentials(const QString &proxy) = 0;
};

// A question whose answer a box gives through a callback: the future finishes with the first
// answer given. Dropped unanswered, the future is cancelled.
KELVO_CORE_EXPORT
    std::pair<QFuture<std::optional<ProxyCredentials>>, ProxyCredentialsProvider::Answer>
    openProxyCredentialsQuestion();

} // namespace kelvo
