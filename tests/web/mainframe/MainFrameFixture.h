// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "browser/BrowserEngine.h"
#include "browser/PageRecovery.h"
#include "DemoService.h"
#include "TestContext.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kelvo {
class BrowserView;
class MainForm;
} // namespace kelvo

namespace kelvo::test {

// The demo service with one subscriber, and a sign-in through the account request, so the
// session cookie sits in the context's cookie jar as after a real sign-in. The engine goes
// before the context, and views and pages made with it must go before the fixture.
struct MainFrameFixture
{
    static inline const QString User = QStringLiteral("kelvo01");
    static inline const QString Password = QStringLiteral("secret01");

    TestContext context;
    DemoService service;
    BrowserEngine engine{context};

    bool start();
    // A frame that deletes itself on close, loaded (the test ends if it refuses) and shown.
    MainForm *loadShownFrame();
    // Signs user in (the demo service knows User; others are signed up first).
    bool signIn(const QString &user, const QString &password);
};

// A view's recovery clock that the test moves on: it keeps every wait asked of it and lets the
// one pending run when told.
class HeldRecoveryClock final : public RecoveryClock
{
public:
    void wait(int ms, std::function<void()> due) override;
    void cancel() override { m_due = nullptr; }
    QList<int> waits() const { return m_waits; }
    bool pending() const { return bool(m_due); }
    // The wait pending now is over; false when none is.
    bool elapse();

private:
    QList<int> m_waits;
    std::function<void()> m_due;
};

struct HeldRecovery
{
    HeldRecoveryClock *content = nullptr;
    HeldRecoveryClock *newsStrip = nullptr;
};
// Held clocks in both of the frame's recoveries, and with stopHeartbeat no heartbeat: nothing
// but the test brings a view back from its notice. The clocks go with the frame.
HeldRecovery holdRecovery(MainForm *form, bool stopHeartbeat = true);

// A private runtime folder for the single-instance lock, so each frame of a test finds the
// name free and no test meets a copy that the user runs.
void usePrivateRuntimeFolder();

// Waits until done() holds, timeoutMs at most, running the event loop as the program does. QTest's
// own waits (qWait, qWaitFor, QTRY_*) turn it once per 10 ms: a page that animates, as the news
// strip's ticker does, outruns that, the browser's work queues up behind its frames and loads
// and scripts seem to stop.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);
// Runs the event loop for ms, as the program does.
void runEventLoop(int ms);

bool waitForLoad(BrowserView *view, int timeoutMs = 15000);
// The page's HTML as the browser holds it now (empty when the page does not answer in 5 s).
QString pageHtml(BrowserView *view);
// Whether the page's HTML holds text within timeoutMs by the clock (a page whose renderer has
// died never answers, so each look may take its whole 5 s).
bool pageHtmlSoon(BrowserView *view, const QString &text, int timeoutMs = 10000);
// The requests logged for this path prefix, parsed.
QList<LoggedRequest> loggedRequests(DemoService &service, const QString &pathPrefix);
} // namespace kelvo::test
