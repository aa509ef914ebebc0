// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A future continued for a context object: the result comes from the event loop, in the
// context's thread, and not at all once the context is gone or the future was cancelled.
#include "Later.h"

#include <QPromise>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>
#include <optional>

using namespace kelvo;

class TestLater : public QObject
{
    Q_OBJECT

    enum class Ending
    {
        Result,          // the future finishes with a result
        Cancelled,       // the future is cancelled
        ContextGone,     // the context goes before the result comes
        ContextGoesNext, // the continuation itself deletes the context
    };

private slots:
    void continuation_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("ready");     // the future has finished before it is continued
        QTest::addColumn<bool>("elsewhere"); // it finishes on another thread
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("a result from another thread")
            << Ending::Result << false << true << std::optional(7);
        QTest::newRow("a ready result") << Ending::Result << true << false << std::optional(7);
        QTest::newRow("cancelled") << Ending::Cancelled << false << false << std::optional<int>();
        QTest::newRow("context gone first")
            << Ending::ContextGone << false << true << std::optional<int>();
        QTest::newRow("context gone before a ready result")
            << Ending::ContextGone << true << false << std::optional<int>();
        QTest::newRow("context deleted by the continuation")
            << Ending::ContextGoesNext << false << false << std::optional(7);
    }
    void continuation()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, ready);
        QFETCH(bool, elsewhere);
        QFETCH(std::optional<int>, expected);
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        const auto give = [promise, ending] {
            if (ending == Ending::Cancelled) {
                promise->future().cancel();
            } else {
                promise->addResult(7);
            }
            promise->finish();
        };
        if (ready)
            give();
        auto *context = new QObject;
        QSignalSpy contextGone(context, &QObject::destroyed);
        std::optional<int> got;
        Qt::HANDLE thread = nullptr;
        whenReady(promise->future(), context, [&, context](int value) {
            got = value;
            thread = QThread::currentThreadId();
            if (ending == Ending::ContextGoesNext)
                delete context;
        });
        QVERIFY(!got); // never inside the call, even for a ready result
        if (ending == Ending::ContextGone)
            delete context;
        std::unique_ptr<QThread> worker;
        if (!ready) {
            if (elsewhere) {
                worker.reset(QThread::create(give));
                worker->start();
                QVERIFY(worker->wait(10000));
            } else {
                give();
            }
        }
        // The watcher's report is posted to the event loop; one pass delivers it.
        QTRY_COMPARE_WITH_TIMEOUT(got.has_value() || !expected, true, 10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(got, expected);
        if (got)
            QCOMPARE(thread, QThread::currentThreadId());
        if (ending != Ending::ContextGone && ending != Ending::ContextGoesNext)
            delete context;
        QCOMPARE(contextGone.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLater)
#include "tst_later.moc"
