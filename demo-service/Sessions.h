// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvo::demo {

// Signed-in sessions, known by the random token of the session cookie. A user has at most one:
// a sign-in ends the user's earlier session. A session also ends at the quit notice, and once no
// heartbeat of its user with its cookie has come for the idle limit (the client beats every ten
// seconds).
class Sessions
{
public:
    static constexpr const char *CookieName = "KELVOSESSION";
    static constexpr std::chrono::seconds DefaultIdleLimit{180};

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit Sessions(std::chrono::seconds idleLimit = DefaultIdleLimit,
                      Clock clock = &std::chrono::steady_clock::now);

    // A new token (32 lower-case hex digits) for this user.
    std::string open(const std::string &user);
    // The user of a session that has not ended.
    std::optional<std::string> userOf(std::string_view token);
    void close(std::string_view token);
    // A heartbeat of the user that carries this session's token keeps the session, if it has
    // not ended yet; a heartbeat without it keeps nobody's.
    void touch(const std::string &user, std::string_view token);

private:
    struct Session
    {
        std::string user;
        std::chrono::steady_clock::time_point lastBeat;
    };
    bool expired(const Session &session, std::chrono::steady_clock::time_point now) const;
    void erase(std::unordered_map<std::string, Session>::iterator found);
    void dropExpired(std::chrono::steady_clock::time_point now);

    const std::chrono::seconds m_idleLimit;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Session> m_byToken;
    std::unordered_map<std::string, std::string> m_tokenOfUser;
};

// The value of the session cookie in a Cookie header, if the header names it.
std::optional<std::string> sessionCookieIn(std::string_view cookieHeader);

} // namespace kelvo::demo
