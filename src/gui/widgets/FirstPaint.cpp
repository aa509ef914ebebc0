// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "FirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kelvo {
namespace {

class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *window, QObject *context, std::function<void()> step)
        : QObject(context), m_step(std::move(step))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const auto step = std::move(m_step);
                deleteLater();
                step();
            });
        }
        return false;
    }

private:
    std::function<void()> m_step;
};

} // namespace

void afterFirstPaint(QWidget *window, QObject *context, std::function<void()> step)
{
    if (window && context)
        new FirstPaintWatch(window, context, std::move(step));
}

} // namespace kelvo
