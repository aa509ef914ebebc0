// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageWindow.h"

#include "browser/BrowserEngine.h"
#include "browser/BrowserProfile.h"
#include "browser/BrowserView.h"

#include <QLineEdit>
#include <QtTest>
#include <QVBoxLayout>

namespace kelvo::test {

PageWindow::PageWindow(BrowserEngine &engine) : m_profile(engine.profile()), m_window(new QWidget)
{
    auto *layout = new QVBoxLayout(m_window);
    m_elsewhere = new QLineEdit(m_window);
    m_view = new BrowserView(engine, m_profile.profile(), m_window);
    layout->addWidget(m_elsewhere);
    layout->addWidget(m_view, 1);
    m_window->resize(800, 600);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("the page window was not shown");
}

PageWindow::~PageWindow()
{
    delete m_window; // the view goes before the engine's profile
}

bool PageWindow::open(const QString &address)
{
    // The page shown before may have the same title.
    QSignalSpy loaded(m_view, &QWebEngineView::loadFinished);
    m_view->navigate(address);
    return waitInEventLoop(
        [&] { return !loaded.isEmpty() && m_view->title() == QLatin1String("ready"); });
}

bool PageWindow::clickUntil(const std::function<bool()> &done)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        QWidget *surface = m_view->focusProxy() ? m_view->focusProxy() : m_view;
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
        if (waitInEventLoop(done, 3000))
            return true;
    }
    return false;
}

bool waitInEventLoop(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

QByteArray readyPage(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>loading</title></head>"
           "<body style=\"margin:0\">" +
           body +
           "<script>requestAnimationFrame(() => requestAnimationFrame(() =>"
           " document.title = 'ready'))</script></body></html>";
}

QByteArray pageWideLink(const QByteArray &href, const QByteArray &attributes)
{
    return "<a id=\"link\" href=\"" + href + "\" " + attributes +
           " style=\"display:block;width:100vw;height:100vh\">link</a>";
}

} // namespace kelvo::test
