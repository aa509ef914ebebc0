// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "FormsFixture.h"

#include "service/Texts.h"
#include "signin/AccountWindow.h"
#include "widgets/ClickArea.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace kelvo::test {

// Runs the sign-in flow over a test context and looks after the windows that tests leave behind.
// The context is declared first in the struct because the other two members are built from it. The
// main frame is searched for on each call instead of being kept, so a frame that has been deleted
// is never returned. Both closing helpers end in deleteClosedWindows(), since a closed window is
// only deleted once its posted event is served.
SignInFixture::SignInFixture()
    : mainFrame(context, QStringLiteral(KELVO_MAINFRAME_MODULE)), flow(context, mainFrame)
{}

void SignInFixture::beginTest(const QString &serviceRoot)
{
    // The old windows go first, before the folder and the service address change under them.
    closeAllWindows();
    context.renewProgramFolder();
    context.setServiceRoot(serviceRoot);
}

void prepareFormsEnvironment()
{
    // Static, so the folder lasts as long as the process that uses it.
    static QTemporaryDir runtime;
    if (runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
}

QWidget *loadedMainFrame()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("kelvo::MainForm"))
            return w;
    return nullptr;
}

bool mainFrameShown()
{
    const QWidget *frame = loadedMainFrame();
    return frame && frame->isVisible();
}

void closeMainFrame()
{
    // The closed frame stays, out of sight, until its quit notice has ended.
    if (QPointer<QWidget> frame = loadedMainFrame()) {
        frame->close();
        // The pointer turns null when the frame is deleted, not when it is closed.
        if (!QTest::qWaitFor([&] { return frame.isNull(); }, 90000))
            qWarning("the closed main frame is still there");
    }
    deleteClosedWindows();
}

void deleteClosedWindows()
{
    for (int i = 0; i < 3; ++i) {
        // processEvents() alone can leave deferred deletions queued, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void closeAllWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == loadedMainFrame())
            w->hide();
        else
            w->close();
    }
    deleteClosedWindows();
}

bool clickAndWaitForReply(AccountWindow &window, const std::function<void()> &click, int timeoutMs)
{
    QSignalSpy ended(&window, &AccountWindow::requestEnded);
    click();
    // The reply may already have been dealt with inside click(), and wait() would then wait for
    // another one.
    return !ended.isEmpty() || ended.wait(timeoutMs);
}

void doubleClick(QWidget *area, const std::function<void()> &between)
{
    QWindow *window = area->window()->windowHandle();
    const QPointF local = area->mapTo(area->window(), QPointF(area->rect().center()));
    const QPointF global = window->mapToGlobal(local);
    // Time stamps of the test's own, far from those QTest uses, and 100 ms apart: the second
    // press is a double-click whatever the wall clock did meanwhile.
    static int stamp = 1 << 29;
    // Ten seconds on per call, so the clicks of two calls never pair up.
    stamp += 10000;
    const auto click = [&](int at) {
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, at);
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, at + 10);
        QCoreApplication::processEvents();
    };
    click(stamp);
    between();
    click(stamp + 100);
}

void postKey(QWidget *box, const QString &text)
{
    const int key = text.isEmpty() ? int(Qt::Key_Backspace) : QKeySequence(text)[0].key();
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
}

QStringList accountRequests(const QStringList &log)
{
    QStringList out;
    for (const QString &line : log)
        if (line.contains(QLatin1String(" GET /soft.asp")))
            out << line;
    return out;
}

Pointers pointersOf(const QWidget &window)
{
    Pointers pointers{window.cursor().shape(), {}, {}};
    for (const ClickArea *area : window.findChildren<ClickArea *>())
        pointers.areas << area->cursor().shape();
    for (const QLineEdit *box : window.findChildren<QLineEdit *>())
        pointers.boxes << box->cursor().shape();
    return pointers;
}

Pointers busyPointers(const QWidget &window)
{
    Pointers pointers = pointersOf(window);
    pointers.window = Qt::BusyCursor;
    pointers.areas.fill(Qt::BusyCursor);
    pointers.boxes.fill(Qt::IBeamCursor);
    return pointers;
}

QByteArray describe(const Pointers &pointers)
{
    QStringList parts{QString::number(pointers.window)};
    for (const QList<Qt::CursorShape> &shapes : {pointers.areas, pointers.boxes}) {
        QStringList numbers;
        for (const Qt::CursorShape shape : shapes)
            numbers << QString::number(shape);
        parts << numbers.join(QLatin1Char(','));
    }
    return parts.join(QLatin1String(" | ")).toLatin1();
}

} // namespace kelvo::test
