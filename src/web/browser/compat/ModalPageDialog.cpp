// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ModalPageDialog.h"

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "PageCompat.h"
#include "service/Texts.h"

#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvo {

ModalPageDialog::ModalPageDialog(BrowserEngine &engine, QWebEngineProfile *profile, const QUrl &url,
                                 const QString &arguments, QSize size, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(Texts::AppTitle);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new BrowserView(engine, profile, this);
    layout->addWidget(m_view);
    if (PageCompat *compat = m_view->browserPage()->compat())
        compat->setDialogArguments(arguments);
    connect(m_view, &QWebEngineView::titleChanged, this, [this](const QString &title) {
        setWindowTitle(title.isEmpty() ? Texts::AppTitle : title);
    });
    // From inside the page's own call: the window goes in a later turn (WA_DeleteOnClose).
    connect(m_view->page(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);

    if (size.width() <= 0 || size.height() <= 0)
        size = DefaultSize;
    const QScreen *shown = parent ? parent->screen() : screen();
    const QSize room = shown ? shown->availableSize() : size;
    size = size.expandedTo(MinimumSize).boundedTo(room);
    resize(size);
    m_view->navigate(url.toString(QUrl::FullyEncoded));
}

} // namespace kelvo
