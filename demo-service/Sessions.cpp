#include "Sessions.h"

#include <sodium.h>

namespace kelvo::demo {
namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string Sessions::open(const std::string &user)
{
    unsigned char random[16];
    char hex[sizeof random * 2 + 1];
    std::lock_guard lock(m_mutex);
    std::string token;
    do {
        randombytes_buf(random, sizeof random);
        sodium_bin2hex(hex, sizeof hex, random, sizeof random);
        token = hex;
    } while (m_users.count(token) != 0);
    m_users.emplace(token, user);
    return token;
}

std::optional<std::string> Sessions::userOf(std::string_view token) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(std::string(token));
    if (found == m_users.end())
        return std::nullopt;
    return found->second;
}

void Sessions::close(std::string_view token)
{
    std::lock_guard lock(m_mutex);
    m_users.erase(std::string(token));
}

std::optional<std::string> sessionCookieIn(std::string_view cookieHeader)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = cookieHeader.find(';', start);
        const std::string_view pair = trimmed(cookieHeader.substr(
            start, semicolon == cookieHeader.npos ? cookieHeader.npos : semicolon - start));
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && trimmed(pair.substr(0, eq)) == Sessions::CookieName)
            return std::string(trimmed(pair.substr(eq + 1)));
        if (semicolon == std::string_view::npos)
            return std::nullopt;
        start = semicolon + 1;
    }
}

} // namespace kelvo::demo
