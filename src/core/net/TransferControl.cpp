// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TransferControl.h"

#include "CookieJar.h"
#include "Gbk.h"
#include "HttpExchange.h"

#include <QEventLoop>
#include <QNetworkCookie>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace kelvo {
namespace {

constexpr int MaxRedirects = 20;

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QByteArray cookieHeaderFor(CookieJar &jar, const QUrl &url)
{
    QByteArray header;
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(url)) {
        if (!header.isEmpty())
            header += "; ";
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return header;
}

void storeCookies(CookieJar &jar, const HttpReplyParser &reply, const QUrl &url)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray &value : reply.values("Set-Cookie"))
        cookies += QNetworkCookie::parseCookies(value);
    if (!cookies.isEmpty())
        jar.setCookiesFromUrl(cookies, url);
}

// Where a redirect leads, or an invalid address when the reply is no redirect to follow.
// A secure address is never left for a plain one.
QUrl redirectTarget(const HttpReplyParser &reply, const QUrl &from)
{
    static constexpr int codes[] = {301, 302, 303, 307, 308};
    if (std::find(std::begin(codes), std::end(codes), reply.statusCode()) == std::end(codes))
        return {};
    const QList<QByteArray> location = reply.values("Location");
    if (location.size() != 1)
        return {};
    const QUrl target = from.resolved(QUrl::fromEncoded(location.constFirst(), QUrl::StrictMode));
    if (!isWebAddress(target) ||
        (from.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")))
        return QUrl(QStringLiteral("invalid:"));
    return target;
}

} // namespace

struct TransferControl::Transfer
{
    std::unique_ptr<HttpExchange> exchange;
    QEventLoop *loop = nullptr;
    bool done = false;
    bool cancelled = false;
    bool timedOut = false;

    void stop()
    {
        if (exchange)
            exchange->abort();
        if (loop)
            loop->quit();
    }
};

TransferControl::TransferControl(CookieJar &jar, QObject *parent, int timeoutMs, qint64 bodyLimit)
    : QObject(parent), m_jar(jar), m_timeoutMs(timeoutMs), m_bodyLimit(bodyLimit)
{}

TransferControl::~TransferControl()
{
    cancel();
}

bool TransferControl::isBusy() const
{
    return m_current && !m_current->done;
}

void TransferControl::cancel()
{
    if (!m_current || m_current->done)
        return;
    m_current->cancelled = true;
    m_current->stop();
}

TransferResult TransferControl::fetch(const QString &address)
{
    QUrl url(address, QUrl::StrictMode);
    if (!isWebAddress(url))
        return {TransferStatus::Failed, {}};

    auto transfer = std::make_shared<Transfer>();
    m_current = transfer;
    const qint64 limit = m_bodyLimit;
    CookieJar &jar = m_jar; // it outlives the windows; this control may not
    QEventLoop loop;
    transfer->loop = &loop;
    QTimer clock;
    clock.setSingleShot(true);
    QObject::connect(&clock, &QTimer::timeout, &loop, [transfer] {
        transfer->timedOut = true;
        transfer->stop();
    });
    clock.start(m_timeoutMs);

    TransferResult result;
    for (int hop = 0;; ++hop) {
        transfer->exchange = std::make_unique<HttpExchange>(url, cookieHeaderFor(jar, url), limit);
        QObject::connect(transfer->exchange.get(), &HttpExchange::finished, &loop,
                         &QEventLoop::quit);
        transfer->exchange->start();
        // The control (and its window) may be gone when this returns: only the transfer
        // state is used from here on.
        const auto waiting = [&transfer] {
            return transfer->exchange->outcome() == HttpExchange::Outcome::Running &&
                   !transfer->cancelled && !transfer->timedOut;
        };
        if (waiting())
            loop.exec(QEventLoop::AllEvents);
        // Nothing of ours ended the wait: the application is quitting and left this loop.
        if (waiting())
            transfer->cancelled = true;
        transfer->exchange->abort();
        const HttpExchange::Outcome outcome = transfer->exchange->outcome();
        if (transfer->cancelled) {
            result.status = TransferStatus::Cancelled;
            break;
        }
        if (transfer->timedOut) {
            result.status = TransferStatus::TimedOut;
            break;
        }
        if (outcome != HttpExchange::Outcome::Answered) {
            switch (outcome) {
            case HttpExchange::Outcome::TooLarge:
                result.status = TransferStatus::TooLarge;
                break;
            case HttpExchange::Outcome::Malformed:
                result.status = TransferStatus::Malformed;
                break;
            default:
                result.status = TransferStatus::Failed;
                break;
            }
            break;
        }
        const HttpReplyParser &reply = transfer->exchange->reply();
        storeCookies(jar, reply, url);
        const QUrl next = redirectTarget(reply, url);
        if (next.isEmpty()) {
            // Any reply with a status line is an answer: its body counts, whatever the code.
            result.status = TransferStatus::Ok;
            result.body = gbk::decode(reply.body());
            break;
        }
        if (!isWebAddress(next) || hop + 1 >= MaxRedirects) {
            result.status = TransferStatus::Failed;
            break;
        }
        url = next;
    }
    transfer->loop = nullptr;
    transfer->done = true;
    transfer->exchange.reset();
    return result;
}

} // namespace kelvo
