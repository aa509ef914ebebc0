// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Service.h"

#include "CompatPages.h"
#include "Gbk.h"
#include "PageLayout.h"
#include "PageSections.h"
#include "Query.h"

#include <algorithm>
#include <sys/socket.h>
#include <thread>

namespace kelvo::demo {
namespace {

constexpr const char *HtmlType = "text/html; charset=GBK";
constexpr const char *TextType = "text/plain; charset=GBK";

void sendPage(httplib::Response &response, int status, const std::string &html)
{
    response.status = status;
    response.set_content(utf8ToGbk(html), HtmlType);
}

void sendText(httplib::Response &response, int status, const std::string &text)
{
    response.status = status;
    response.set_content(utf8ToGbk(text), TextType);
}

struct CookieSeen
{
    bool present = false;
    std::optional<std::string> token;
};

CookieSeen sessionCookieOf(const httplib::Request &request)
{
    CookieSeen seen;
    const std::size_t count = request.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count && !seen.present; ++i) {
        seen.token = sessionCookieIn(request.get_header_value("Cookie", i));
        seen.present = seen.token.has_value();
    }
    return seen;
}

bool hashesPassword(std::string_view target)
{
    const Target parts = splitTarget(target);
    if (percentDecode(parts.path) != "/soft.asp")
        return false;
    const std::optional<std::string> action = Query(parts.query).bytes("do");
    return action == "login" || action == "reg";
}

// A header block past the limit is answered before the HTTP library sees it, in the form the
// library gives its own error pages.
std::string oversizeAnswer()
{
    const std::string page = utf8ToGbk(renderErrorPage(431));
    return "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Type: " +
           std::string(HtmlType) + "\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\n\r\n" + page;
}

GatedServer::Limits serverLimits()
{
    GatedServer::Limits limits;
    limits.requestThreads = std::max(4u, std::thread::hardware_concurrency());
    // Each hash takes 64 MiB for a moment.
    limits.hashingThreads = 2;
    return limits;
}

} // namespace

Service::Service(Accounts &accounts, Sessions &sessions, RequestLog &log, bool signupClosed)
    : m_accounts(accounts), m_sessions(sessions), m_log(log),
      m_soft(accounts, sessions, signupClosed),
      m_server(serverLimits(), &hashesPassword, oversizeAnswer())
{
    m_server.set_payload_max_length(64 * 1024);
    // The library's default adds SO_REUSEPORT, which would let a second copy share the port
    // silently; a port in use must be an error at start.
    m_server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Headers and body go out in separate writes: without this, the body waits for the
    // client's delayed acknowledgement (about 40 ms a request).
    m_server.set_tcp_nodelay(true);
    // Routing by hand: exact paths, no regular expressions over long targets.
    m_server.setRequestHandler([this](const httplib::Request &request,
                                      httplib::Response &response) { answer(request, response); });
    // Requests that the library refuses itself (malformed, over-long) still get a GBK page.
    m_server.set_error_handler([](const httplib::Request &, httplib::Response &response) {
        if (response.body.empty())
            sendPage(response, response.status, renderErrorPage(response.status));
    });
}

void Service::answer(const httplib::Request &request, httplib::Response &response)
{
    const CookieSeen cookie = sessionCookieOf(request);
    m_log.write(request.method, request.target, request.get_header_value("User-Agent"),
                cookie.present);

    if (request.method != "GET" && request.method != "HEAD") {
        response.set_header("Allow", "GET");
        sendPage(response, 405, renderErrorPage(405));
        return;
    }

    const Target target = splitTarget(request.target);
    const std::string path = percentDecode(target.path);

    if (path == "/soft.asp") {
        const SoftReply reply = m_soft.handle(Query(target.query), cookie.token);
        if (reply.sessionToken) {
            response.set_header("Set-Cookie", std::string(Sessions::CookieName) + "=" +
                                                  *reply.sessionToken + "; Path=/; HttpOnly");
        }
        sendText(response, reply.status, reply.text);
        return;
    }
    if (path == "/quit.asp") {
        if (cookie.token)
            m_sessions.close(*cookie.token);
        sendText(response, 200, "ok");
        return;
    }
    if (path == "/SmallNews.asp") {
        sendPage(response, 200, renderNewsStrip());
        return;
    }
    if (const CompatPage *page =
            path.size() > 1 && path.front() == '/' ? findCompatPage(path.substr(1)) : nullptr) {
        response.status = 200;
        response.set_content(utf8ToGbk(page->body), std::string(page->type));
        return;
    }
    if (const PageSection *section =
            path.size() > 1 && path.front() == '/' ? findPageSection(path.substr(1)) : nullptr) {
        Visitor visitor;
        if (cookie.token)
            visitor.name = m_sessions.userOf(*cookie.token);
        AccountRecord account;
        if (visitor.name && m_accounts.profile(*visitor.name, &account) == Database::Read::Found)
            visitor.account = account;
        sendPage(response, 200, renderSectionPage(*section, visitor));
        return;
    }
    sendPage(response, 404, renderErrorPage(404));
}

} // namespace kelvo::demo
