// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWebEngineView>

#include <functional>
#include <utility>

class QWebEngineProfile;

namespace kelvo {

class BrowserEngine;
class BrowserPage;

// The header lines of an extra-headers text ("Name:value", lines split by CR LF); lines that
// are no header are left out.
QList<std::pair<QByteArray, QByteArray>> extraHeaderLines(const QString &text);

// Our embedded browser control: navigation with an optional extra-headers text, the
// pageLoaded event, a FullScreen flag that it only keeps, and a host answer to the
// page's context menu. Its pages get the layer for the service's old pages (PageCompat).
// It takes no zoom by the wheel and no history by the mouse's back and forward buttons
// itself: it reports them, and its host decides (the content view takes them, the news strip
// not).
class BrowserView : public QWebEngineView
{
    Q_OBJECT
public:
    BrowserView(BrowserEngine &engine, QWebEngineProfile *profile, QWidget *parent = nullptr);

    // The headers go with this top-level request only; its images, scripts and every later
    // navigation keep the browser's own.
    void navigate(const QString &address, const QString &extraHeaders = QString());

    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool on) { m_fullScreen = on; }

    // Answers the context menu of the document shown: false refuses it. With none set the
    // browser's own menu shows.
    void setContextMenuHandler(std::function<bool()> handler);

    BrowserPage *browserPage() const { return m_page; }

signals:
    // Ctrl+wheel over the page: whole notches, up (positive) or down.
    void zoomWheel(int notches);
    // The mouse's back (-1) or forward (+1) button was pressed over the page.
    void historyButton(int direction);
    // A download completed (or failed): the browser reports one end for all the loads it ran
    // since it last stood still, with the address of the last of them. A load that starts while
    // another runs reports no start of its own.
    void pageLoaded(const QUrl &url);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takeSurfaceInput(QEvent *event);

    BrowserPage *m_page;
    int m_wheelAngle = 0; // of Ctrl+wheel, less the whole notches reported
    bool m_fullScreen = false;
    std::function<bool()> m_contextMenuHandler;
};

} // namespace kelvo
