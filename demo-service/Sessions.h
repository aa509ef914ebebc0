#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvo::demo {

// Signed-in sessions, known by the random token of the session cookie. They last as long as the
// process or until the quit notice ends them.
class Sessions
{
public:
    static constexpr const char *CookieName = "KELVOSESSION";

    // A new token (32 lower-case hex digits) for this user.
    std::string open(const std::string &user);
    std::optional<std::string> userOf(std::string_view token) const;
    void close(std::string_view token);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::string> m_users;
};

// The value of the session cookie in a Cookie header, if the header names it.
std::optional<std::string> sessionCookieIn(std::string_view cookieHeader);

} // namespace kelvo::demo
