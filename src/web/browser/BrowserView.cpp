// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserView.h"

#include "BrowserPage.h"
#include "compat/PageCompat.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWheelEvent>

namespace kelvo {

QList<std::pair<QByteArray, QByteArray>> extraHeaderLines(const QString &text)
{
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    QList<std::pair<QByteArray, QByteArray>> headers;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString name = line.left(colon);
        const QString value = line.mid(colon + 1).trimmed();
        if (!token.match(name).hasMatch() || value.contains(QLatin1Char('\n')) ||
            value.contains(QLatin1Char('\r')))
            continue;
        headers.append({name.toLatin1(), value.toLatin1()});
    }
    return headers;
}

BrowserView::BrowserView(BrowserEngine &engine, QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent), m_page(new BrowserPage(engine, profile, this))
{
    setPage(m_page);
    new PageCompat(engine, m_page);
    for (QObject *child : children()) {
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &load) {
                if (load.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                    emit pageLoaded(load.url());
            });
}

void BrowserView::navigate(const QString &address, const QString &extraHeaders)
{
    QWebEngineHttpRequest request{QUrl(address)};
    for (const auto &[name, value] : extraHeaderLines(extraHeaders))
        request.setHeader(name, value);
    m_page->navigate(request);
}

void BrowserView::setContextMenuHandler(std::function<bool()> handler)
{
    m_contextMenuHandler = std::move(handler);
}

bool BrowserView::event(QEvent *event)
{
    // The page's surface is a child that the browser makes (again after its renderer went).
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool BrowserView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->parent() == this && takeSurfaceInput(event))
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

bool BrowserView::takeSurfaceInput(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        // A notch is 120; a touchpad's small steps add up to one.
        constexpr int Notch = QWheelEvent::DefaultDeltasPerStep;
        m_wheelAngle += wheel->angleDelta().y();
        const int notches = m_wheelAngle / Notch;
        m_wheelAngle -= notches * Notch;
        if (notches != 0)
            emit zoomWheel(notches);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const Qt::MouseButton button = mouse->button();
        if (button != Qt::BackButton && button != Qt::ForwardButton)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            emit historyButton(button == Qt::BackButton ? -1 : 1);
        return true;
    }
    default:
        return false;
    }
}

void BrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_contextMenuHandler && !m_contextMenuHandler()) {
        event->accept();
        return;
    }
    QWebEngineView::contextMenuEvent(event);
}

} // namespace kelvo
