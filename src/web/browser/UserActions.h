// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

class QWebEnginePage;

namespace kelvo {

// The last input of the user's own (a mouse button, a key, a touch) that each browser view
// received. A page cannot make such input, so it tells what the user asked for from what the
// page starts by itself.
class UserActions : public QObject
{
    Q_OBJECT
public:
    // Long enough for a slow server's first answer to a click, short enough that a page
    // cannot keep one click for later.
    static constexpr int DefaultSpanMs = 10000;

    explicit UserActions(QObject *parent = nullptr);

    // Whether the user acted in the view showing this page within the span (spanMs, when
    // given); the action is used up, so one click lets the page have one thing.
    bool take(const QWebEnginePage *page, int spanMs = -1);
    void setSpanMs(int ms) { m_spanMs = ms; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Action
    {
        QPointer<QObject> view;
        QElapsedTimer since;
    };
    QHash<const QObject *, Action> m_last; // by view
    int m_spanMs = DefaultSpanMs;
};

} // namespace kelvo
