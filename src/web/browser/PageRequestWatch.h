// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWebEnginePage;

namespace kelvo {

// Calls then once every one of pages has sent the request of its next document, or once waitMs
// have passed, whichever comes first: at most once, and never once context has gone. The
// browser starts a navigation in several turns of this event loop before its request leaves for
// the network's own thread; from then on the request and its answer need nothing of this
// thread. A page that goes meanwhile counts as having sent. The watch looks at nothing but the
// address and kind of each request, changes none, and lets go of the pages when it calls.
class PageRequestWatch : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Sent,
        TimedOut,
    };
    static void watch(const QList<QWebEnginePage *> &pages, int waitMs, QObject *context,
                      std::function<void(Outcome)> then);
    ~PageRequestWatch() override;

private:
    class PageWatch;
    PageRequestWatch(const QList<QWebEnginePage *> &pages, int waitMs, QObject *context,
                     std::function<void(Outcome)> then);
    void sent(PageWatch *watch);
    void end(Outcome outcome);
    void letGo();

    QList<PageWatch *> m_waiting;
    QTimer m_bound;
    std::function<void(Outcome)> m_then;
};

} // namespace kelvo
