// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineFindTextResult;
class QWebEnginePage;

namespace kelvo {

// The content view's find bar (Ctrl+F), in the skin's colours: 查找, the words, 上一个, 下一个
// and the match count. It finds as the user types (Enter: the next, Shift+Enter: the one
// before) through the page's own find; Esc or its close button hides it and clears the
// highlights. A page loaded while it is open is searched again.
class FindBar : public QFrame
{
    Q_OBJECT
public:
    explicit FindBar(QWebEnginePage *page, QWidget *parent = nullptr);

    // Shows it with the words selected, ready for new ones.
    void open();
    // Hides it and clears the highlights.
    void dismiss();

    QLineEdit *edit() const { return m_edit; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    // "2/5", "无匹配", or empty before anything is sought.
    QString countText() const;

signals:
    // Closed: the focus goes back to the page.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void find(bool backward);
    void showResult(const QWebEngineFindTextResult &result);

    QPointer<QWebEnginePage> m_page;
    QLineEdit *m_edit;
    QPushButton *m_previous;
    QPushButton *m_next;
    QLabel *m_count;
    quint64 m_search = 0; // the latest find, so an older answer never shows
};

} // namespace kelvo
