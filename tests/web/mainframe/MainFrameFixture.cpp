// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "MainFrameFixture.h"

#include "AccountRun.h"
#include "AppContext.h"
#include "browser/BrowserView.h"
#include "mainframe/MainForm.h"
#include "mainframe/WebForm.h"
#include "net/TransferControl.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>
#include <sys/stat.h>

namespace kelvo::test {

MainForm *MainFrameFixture::loadShownFrame()
{
    auto *form = new MainForm(context, engine);
    // Once a close is accepted the frame frees itself, so a caller that looks at it after a close
    // needs a QPointer.
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (form->load() != MainForm::LoadResult::Loaded)
        qFatal("the main frame refused to load");
    form->show();
    return form;
}

bool MainFrameFixture::start()
{
    DemoService::Options options;
    options.demoUser = User;
    options.demoPassword = Password;
    if (!service.start(options))
        return false;
    context.setServiceRoot(service.baseUrl());
    return signIn(User, Password);
}

bool MainFrameFixture::signIn(const QString &user, const QString &password)
{
    TransferControl inet(context.network());
    if (user != User && runSignUp(context, inet, {user, password, QStringLiteral("13800000000")}) !=
                            AccountReply::Ok)
        return false;
    if (runSignIn(context, inet, {user, password}) != AccountReply::Ok)
        return false;
    context.setSignedInUser(user);
    return true;
}

void HeldRecoveryClock::wait(int ms, std::function<void()> due)
{
    // m_waits also keeps waits that were cancelled or replaced; m_due holds one callback, so a new
    // wait drops the one before it.
    m_waits << ms;
    m_due = std::move(due);
}

bool HeldRecoveryClock::elapse()
{
    // Emptied before the call: due() may ask for its next wait, which must still be pending when
    // this returns.
    const auto due = std::exchange(m_due, nullptr);
    if (!due)
        return false;
    due();
    return true;
}

HeldRecovery holdRecovery(MainForm *form, bool stopHeartbeat)
{
    HeldRecovery held;
    auto content = std::make_unique<HeldRecoveryClock>();
    auto newsStrip = std::make_unique<HeldRecoveryClock>();
    // Taken before the moves below, after which the unique_ptrs are null and the recoveries own
    // the clocks.
    held.content = content.get();
    held.newsStrip = newsStrip.get();
    form->contentRecovery()->setClock(std::move(content));
    form->newsStripRecovery()->setClock(std::move(newsStrip));
    if (stopHeartbeat)
        form->webForm()->setHeartbeatInterval(0);
    return held;
}

void usePrivateRuntimeFolder()
{
    // Static, so that a folder lasts until the process ends and not just until this function
    // returns.
    static QList<std::shared_ptr<QTemporaryDir>> folders;
    auto folder = std::make_shared<QTemporaryDir>();
    ::chmod(QFile::encodeName(folder->path()).constData(), 0700);
    folders << folder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    look.start(10);
    loop.exec();
    return done();
}

void runEventLoop(int ms)
{
    waitUntil([] { return false; }, ms);
}

bool waitForLoad(BrowserView *view, int timeoutMs)
{
    // The spy sees only what comes after this line: a load that has already finished gives false
    // after the whole time-out. A failed load counts as finished.
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    return finished.wait(timeoutMs);
}

QString pageHtml(BrowserView *view)
{
    // The answer may come after the wait has given up (a page whose renderer died answers when
    // it goes), so it must not land in this frame.
    auto html = std::make_shared<std::optional<QString>>();
    view->page()->toHtml([html](const QString &text) { *html = text; });
    waitUntil([&] { return html->has_value(); }, 5000);
    return html->value_or(QString());
}

bool pageHtmlSoon(BrowserView *view, const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (pageHtml(view).contains(text))
            return true;
        runEventLoop(50);
    } while (!deadline.hasExpired());
    return false;
}

QList<LoggedRequest> loggedRequests(DemoService &service, const QString &pathPrefix)
{
    QList<LoggedRequest> found;
    for (const QString &line : service.requests(pathPrefix)) {
        LoggedRequest request;
        // Lines that do not parse are left out, so the result can be shorter than the log.
        if (parseLogLine(line, &request))
            found << request;
    }
    return found;
}

} // namespace kelvo::test
