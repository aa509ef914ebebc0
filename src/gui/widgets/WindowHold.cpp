// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "WindowHold.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace kelvo {

WindowHold::WindowHold(QDialog &dialog)
    : QObject(&dialog), m_dialog(&dialog),
      m_window(dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr)
{}

int WindowHold::exec(QDialog &dialog)
{
    if (!dialog.parentWidget()) {
        dialog.setWindowModality(Qt::ApplicationModal);
        return dialog.exec();
    }
    auto *hold = new WindowHold(dialog);
    QEventLoop answer;
    connect(&dialog, &QDialog::finished, &answer, &QEventLoop::quit);
    hold->start();
    answer.exec(QEventLoop::DialogExec);
    dialog.hide();
    delete hold;
    return dialog.result();
}

void WindowHold::show(QDialog &dialog)
{
    if (!dialog.parentWidget()) {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        return;
    }
    auto *hold = new WindowHold(dialog);
    connect(&dialog, &QDialog::finished, hold, &QObject::deleteLater);
    hold->start();
}

WindowHold::~WindowHold()
{
    end();
}

void WindowHold::start()
{
    // The dialog stays modal as a widget; its window system's window does not, so that Qt
    // passes the held window's close on instead of dropping it. This hold keeps the input out.
    if (m_dialog->windowModality() == Qt::NonModal)
        m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->winId(); // its window system's window, made now
    m_dialog->windowHandle()->setModality(Qt::NonModal);
    qApp->installEventFilter(this);
    m_holding = true;
    m_dialog->show();
}

void WindowHold::end()
{
    if (!std::exchange(m_holding, false))
        return;
    qApp->removeEventFilter(this);
    if (m_closeAsked && m_window)
        QTimer::singleShot(0, m_window, [window = m_window] {
            if (window)
                window->close();
        });
}

bool WindowHold::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window)
        return false;
    // The event's type first: every object's events pass here, some sent to objects whose
    // type UBSan cannot see (Qt Quick's items in the browser), and only input is looked at.
    switch (event->type()) {
    case QEvent::Close:
        // The window's, not one of its widgets'.
        if (watched != m_window && watched != m_window->windowHandle())
            return false;
        event->ignore();
        m_closeAsked = true;
        // As by its own close box: a box standing in front of the dialog ends first.
        if (m_dialog)
            m_dialog->close();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return holds(watched);
    default:
        return false;
    }
}

bool WindowHold::holds(QObject *object) const
{
    if (object == m_window || object == m_window->windowHandle())
        return true;
    // The flag, not qobject_cast: no virtual call on an object that may be half built.
    if (!object->isWidgetType())
        return false;
    return static_cast<QWidget *>(object)->window() == m_window;
}

} // namespace kelvo
