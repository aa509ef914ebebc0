// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "FindBar.h"

#include "WebTexts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace kelvo {

FindBar::FindBar(QWebEnginePage *page, QWidget *parent) : QFrame(parent), m_page(page)
{
    setObjectName(QStringLiteral("findBar"));
    // The application's palette is the skin's.
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->setSpacing(4);
    auto *label = new QLabel(Texts::FindLabel, this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("findWords"));
    m_edit->setMinimumWidth(160);
    label->setBuddy(m_edit);
    m_previous = new QPushButton(Texts::FindPrevious, this);
    m_next = new QPushButton(Texts::FindNext, this);
    for (QPushButton *button : {m_previous, m_next}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("999/999")));
    auto *closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("×"));
    closeButton->setToolTip(Texts::FindClose);
    closeButton->setAutoRaise(true);
    layout->addWidget(label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_count);
    layout->addWidget(closeButton);

    connect(m_edit, &QLineEdit::textChanged, this, [this] { find(false); });
    m_edit->installEventFilter(this);
    connect(m_previous, &QPushButton::clicked, this, [this] { find(true); });
    connect(m_next, &QPushButton::clicked, this, [this] { find(false); });
    connect(closeButton, &QToolButton::clicked, this, &FindBar::dismiss);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::dismiss);
    if (page) {
        connect(page, &QWebEnginePage::loadFinished, this, [this] {
            if (isVisible())
                find(false);
        });
    }
    hide();
}

void FindBar::open()
{
    show();
    raise();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
    if (!m_edit->text().isEmpty())
        find(false);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Esc belongs to the bar while its words have the focus, whatever else binds it.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
            event->accept();
        break;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            dismiss();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void FindBar::dismiss()
{
    if (!isVisible())
        return;
    hide();
    ++m_search;
    if (m_page)
        m_page->findText(QString()); // the highlights go
    emit closed();
}

QString FindBar::countText() const
{
    return m_count->text();
}

void FindBar::find(bool backward)
{
    const quint64 search = ++m_search;
    const QString words = m_edit->text();
    if (!m_page)
        return;
    if (words.isEmpty()) {
        m_count->clear();
        m_page->findText(QString());
        return;
    }
    const QWebEnginePage::FindFlags flags =
        backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
    m_page->findText(
        words, flags,
        [bar = QPointer<FindBar>(this), search](const QWebEngineFindTextResult &result) {
            if (bar && search == bar->m_search)
                bar->showResult(result);
        });
}

void FindBar::showResult(const QWebEngineFindTextResult &result)
{
    if (result.numberOfMatches() == 0)
        m_count->setText(Texts::FindNone);
    else
        m_count->setText(Texts::FindCount.arg(result.activeMatch()).arg(result.numberOfMatches()));
}

} // namespace kelvo
