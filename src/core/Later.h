// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

namespace kelvo {

// Continues a future in context's thread: next gets the result once the future has finished,
// from the event loop and never inside this call, and not at all once context has gone or the
// future was cancelled. The watcher belongs to context, so context's lifetime ends the wait as
// it ends a connection; Qt 6.4's own QFuture::then(context, …) instead asks context to outlive
// the future (it asserts so), which a window that closes meanwhile does not.
template <typename T, typename Next> void whenReady(QFuture<T> future, QObject *context, Next next)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, next = std::move(next)]() mutable {
                         // next may end context; the watcher goes later, not inside its signal.
                         watcher->setParent(nullptr);
                         watcher->deleteLater();
                         const QFuture<T> done = watcher->future();
                         if (done.isCanceled())
                             return;
                         if constexpr (std::is_void_v<T>)
                             next();
                         else if (done.resultCount() > 0)
                             next(done.result());
                     });
    watcher->setFuture(std::move(future));
}

} // namespace kelvo
