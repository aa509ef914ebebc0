// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace kelvo {
class BrowserEngine;
class BrowserProfile;
class BrowserView;
} // namespace kelvo

namespace kelvo::test {

// A shown window holding a line edit and the client's browser view on the engine's persistent
// profile, for pages that the user clicks. It must go before the engine.
class PageWindow
{
public:
    explicit PageWindow(BrowserEngine &engine);
    ~PageWindow();

    BrowserView *view() const { return m_view; }
    QLineEdit *elsewhere() const { return m_elsewhere; }
    BrowserProfile &profile() const { return m_profile; }

    // Loads the address and waits until its page has drawn twice, i.e. takes input (the page
    // must come from readyPage()).
    bool open(const QString &address);
    // Clicks the middle of the page until done() holds. A click that comes before the page's
    // input is wired up is lost, so it clicks again after a while; each click is the user's own.
    bool clickUntil(const std::function<bool()> &done);

private:
    BrowserProfile &m_profile;
    QWidget *m_window = nullptr;
    QLineEdit *m_elsewhere = nullptr;
    BrowserView *m_view = nullptr;
};

// Waits until done() holds, in a real event loop: the browser engine loses downloads when it
// is driven by processEvents() between sleeps, as QTest::qWaitFor does.
bool waitInEventLoop(const std::function<bool()> &done, int timeoutMs = 15000);

// An HTML page with this body whose title becomes "ready" once it has drawn twice.
QByteArray readyPage(const QByteArray &body);
// A link filling the whole page.
QByteArray pageWideLink(const QByteArray &href, const QByteArray &attributes = QByteArray());

} // namespace kelvo::test
