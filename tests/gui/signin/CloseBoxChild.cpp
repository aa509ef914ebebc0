// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CloseBoxChild.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kelvo::test {

// Tests the close box across two processes: the parent starts its own executable, and the child
// shows the window, closes it and reports through its exit code.
int runCloseBoxChild(QWidget &window)
{
    window.show();
    QTimer::singleShot(300, &window, [&window] {
        if (QWindow *handle = window.windowHandle())
            handle->close(); // what the close box sends
    });
    const int code = QApplication::exec();
    // A normal end of the loop is 0, mapped to 42 so that an ordinary exit with 0 does not pass.
    return code == 0 ? 42 : 1;
}

bool closeBoxEndsProgram(const QString &which)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {CloseBoxChildArgument, which});
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished(3000);
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 42;
}

} // namespace kelvo::test
