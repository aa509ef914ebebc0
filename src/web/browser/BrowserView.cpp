// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserView.h"

#include "BrowserPage.h"
#include "compat/PageCompat.h"

#include <QContextMenuEvent>
#include <QRegularExpression>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>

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

void BrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_contextMenuHandler && !m_contextMenuHandler()) {
        event->accept();
        return;
    }
    QWebEngineView::contextMenuEvent(event);
}

} // namespace kelvo
