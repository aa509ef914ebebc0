// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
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

Sessions::Sessions(std::chrono::seconds idleLimit, Clock clock)
    : m_idleLimit(idleLimit), m_clock(std::move(clock))
{}

std::string Sessions::open(const std::string &user)
{
    unsigned char random[16];
    char hex[sizeof random * 2 + 1];
    std::lock_guard lock(m_mutex);
    const auto now = m_clock();
    dropExpired(now);
    if (const auto earlier = m_tokenOfUser.find(user); earlier != m_tokenOfUser.end())
        erase(m_byToken.find(earlier->second));
    std::string token;
    do {
        randombytes_buf(random, sizeof random);
        sodium_bin2hex(hex, sizeof hex, random, sizeof random);
        token = hex;
    } while (m_byToken.count(token) != 0);
    m_byToken.emplace(token, Session{user, now});
    m_tokenOfUser[user] = token;
    return token;
}

std::optional<std::string> Sessions::userOf(std::string_view token)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_byToken.find(std::string(token));
    if (found == m_byToken.end())
        return std::nullopt;
    if (expired(found->second, m_clock())) {
        erase(found);
        return std::nullopt;
    }
    return found->second.user;
}

void Sessions::close(std::string_view token)
{
    std::lock_guard lock(m_mutex);
    erase(m_byToken.find(std::string(token)));
}

void Sessions::touch(const std::string &user, std::string_view token)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_byToken.find(std::string(token));
    if (found == m_byToken.end() || found->second.user != user)
        return;
    const auto now = m_clock();
    // A beat after the session has ended does not bring it back.
    if (expired(found->second, now))
        erase(found);
    else
        found->second.lastBeat = now;
}

bool Sessions::expired(const Session &session, std::chrono::steady_clock::time_point now) const
{
    return now - session.lastBeat > m_idleLimit;
}

void Sessions::erase(std::unordered_map<std::string, Session>::iterator found)
{
    if (found == m_byToken.end())
        return;
    m_tokenOfUser.erase(found->second.user);
    m_byToken.erase(found);
}

// Sessions of clients that went away without a quit notice; swept at each sign-in.
void Sessions::dropExpired(std::chrono::steady_clock::time_point now)
{
    for (auto it = m_byToken.begin(); it != m_byToken.end();) {
        if (expired(it->second, now)) {
            m_tokenOfUser.erase(it->second.user);
            it = m_byToken.erase(it);
        } else {
            ++it;
        }
    }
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
