// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "Accounts.h"
#include "Query.h"
#include "Sessions.h"

#include <optional>
#include <string>

namespace kelvo::demo {

// The reply of the account endpoint: a short text, and a new session after a sign-in.
struct SoftReply
{
    int status = 200;
    std::string text;
    std::optional<std::string> sessionToken;
};

// "soft.asp": the actions login, reg and lasttime named by the key "do".
class SoftEndpoint
{
public:
    SoftEndpoint(Accounts &accounts, Sessions &sessions, bool signupClosed)
        : m_accounts(accounts), m_sessions(sessions), m_signupClosed(signupClosed)
    {}

    // sessionToken: the session cookie's value the request carried, if any.
    SoftReply handle(const Query &query, const std::optional<std::string> &sessionToken);

private:
    SoftReply login(const Query &query);
    SoftReply reg(const Query &query);
    SoftReply lasttime(const Query &query, const std::optional<std::string> &sessionToken);

    Accounts &m_accounts;
    Sessions &m_sessions;
    bool m_signupClosed;
};

} // namespace kelvo::demo
