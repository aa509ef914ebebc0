// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SoftEndpoint.h"

namespace kelvo::demo {
namespace {

// Anything longer than two characters reads as a server error to the client.
SoftReply storeFailure()
{
    return {500, "error: account store unavailable", std::nullopt};
}

SoftReply no()
{
    return {200, "no", std::nullopt};
}

std::string trimBlanks(const std::string &text)
{
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

} // namespace

SoftReply SoftEndpoint::handle(const Query &query, const std::optional<std::string> &sessionToken)
{
    const std::optional<std::string> action = query.bytes("do");
    if (action == "login")
        return login(query);
    if (action == "reg")
        return reg(query);
    if (action == "lasttime")
        return lasttime(query, sessionToken);
    return {400, "error: unknown action", std::nullopt};
}

SoftReply SoftEndpoint::login(const Query &query)
{
    const std::optional<std::string> name = query.text("uname");
    const std::optional<std::string> password = query.text("upass");
    if (!name || !password)
        return no();
    switch (m_accounts.signIn(*name, *password)) {
    case Accounts::SignInOutcome::Accepted:
        return {200, "ok", m_sessions.open(*name)};
    case Accounts::SignInOutcome::Refused:
        return no();
    case Accounts::SignInOutcome::Failed:
        break;
    }
    return storeFailure();
}

SoftReply SoftEndpoint::reg(const Query &query)
{
    if (m_signupClosed)
        return {200, "pp", std::nullopt};
    const std::optional<std::string> name = query.text("uname");
    const std::optional<std::string> password = query.text("upass");
    const std::optional<std::string> contact = query.text("uinfo");
    if (!name || !password || !contact)
        return no();
    switch (m_accounts.signUp(*name, *password, *contact)) {
    case Accounts::SignUpOutcome::Created:
        return {200, "ok", std::nullopt};
    case Accounts::SignUpOutcome::Taken:
    // "no" is what the sign-up window reads as a taken name, so the user chooses again.
    case Accounts::SignUpOutcome::Refused:
        return no();
    case Accounts::SignUpOutcome::Failed:
        break;
    }
    return storeFailure();
}

SoftReply SoftEndpoint::lasttime(const Query &query, const std::optional<std::string> &sessionToken)
{
    const std::optional<std::string> name = query.text("uname");
    if (!name)
        return no();
    // The heartbeat sends the name as it was typed, blanks included, while the sign-in sent it
    // trimmed; the account is the trimmed one.
    const std::string account = trimBlanks(*name);
    switch (m_accounts.recordLastSeen(account)) {
    case Accounts::TouchOutcome::Recorded:
        // Only the session of the cookie: a heartbeat naming a user keeps no session by itself.
        if (sessionToken)
            m_sessions.touch(account, *sessionToken);
        return {200, "ok", std::nullopt};
    case Accounts::TouchOutcome::Unknown:
        return no();
    case Accounts::TouchOutcome::Failed:
        break;
    }
    return storeFailure();
}

} // namespace kelvo::demo
