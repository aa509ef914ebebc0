// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "MainFrameLoader.h"
#include "MessageRecorder.h"
#include "signin/SignInFlow.h"
#include "TestContext.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace kelvo {
class AccountWindow;
}

namespace kelvo::test {

// The program as main puts it together: a context of the test's own, the loader of this
// build's main frame module and the flow of the account windows.
struct SignInFixture
{
    SignInFixture();
    // Before each test: no window left, a fresh program folder (nothing remembered) and the
    // service at serviceRoot.
    void beginTest(const QString &serviceRoot);

    TestContext context;
    MainFrameLoader mainFrame;
    SignInFlow flow;
};

// After prepareEnvironment(): a private runtime folder, so the single-instance lock of the
// main frame is this test's own and never meets a running client or another test.
void prepareFormsEnvironment();

// Closing the main frame sends the quit notice, so tests hide it instead of closing it, and ask
// whether a sign-in showed it. It lives in its module, so tests find it among the top-level
// windows by its class.
QWidget *loadedMainFrame();
bool mainFrameShown();

// After the last test: the main frame, if a test loaded it, closes for good (it goes once its
// quit notice has ended) and every closed window goes.
void closeMainFrame();

// Lets windows closed with WA_DeleteOnClose go away.
void deleteClosedWindows();

// Closes every top-level window left by a test, so the next one starts with none; the main
// frame is only hidden.
void closeAllWindows();

// Runs click (a click on the window's area, or a call of its handler), then serves the event
// loop until the window has dealt with the reply to the request that the click sent
// (AccountWindow::requestEnded). False when none was dealt with within timeoutMs.
bool clickAndWaitForReply(AccountWindow &window, const std::function<void()> &click,
                          int timeoutMs = 90000);

// A user's double-click on area, as the window system reports it: a click, then between()
// (which may serve the event loop for as long as it likes), then a second click whose time
// stamp lies within the double-click interval of the first.
void doubleClick(QWidget *area, const std::function<void()> &between);

// Posts a key press for box to the event queue, as the window system does for a key typed just
// before a click: the text typed, or Backspace when it is empty.
void postKey(QWidget *box, const QString &text);

// Lines of the demo service's log that are sign-in or sign-up requests.
QStringList accountRequests(const QStringList &log);

// The pointer over each part of a window: the window itself, then its click areas, then its
// text boxes, each in the order of the window's children.
struct Pointers
{
    Qt::CursorShape window;
    QList<Qt::CursorShape> areas;
    QList<Qt::CursorShape> boxes;
    bool operator==(const Pointers &) const = default;
};
Pointers pointersOf(const QWidget &window);
// While a window waits: the busy pointer over it and its click areas, the I-beam over its
// boxes, which still take input.
Pointers busyPointers(const QWidget &window);
// Each as text, for a failed check's message.
QByteArray describe(const Pointers &pointers);

} // namespace kelvo::test
