// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "UserActions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWebEngineView>

namespace kelvo {
namespace {

bool isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // Only what came from the window system: events made inside the program are not
        // the user's.
        return event->spontaneous();
    default:
        return false;
    }
}

} // namespace

UserActions::UserActions(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool UserActions::take(const QWebEnginePage *page, int spanMs)
{
    QWebEngineView *view = page ? QWebEngineView::forPage(page) : nullptr;
    if (!view)
        return false;
    const auto found = m_last.constFind(view);
    if (found == m_last.cend())
        return false;
    const bool recent =
        found->view == view && found->since.elapsed() <= (spanMs < 0 ? m_spanMs : spanMs);
    m_last.erase(found);
    return recent;
}

bool UserActions::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserInput(event)) {
        // The input goes to the view's own surface or to a menu of the view.
        for (QObject *object = watched; object; object = object->parent()) {
            if (auto *view = qobject_cast<QWebEngineView *>(object)) {
                Action &action = m_last[view];
                action.view = view;
                action.since.start();
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvo
