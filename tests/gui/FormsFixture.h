// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "widgets/MessageBox.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

namespace kelvo::test {

// Answers every message box at once and keeps what it showed.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();

    QStringList texts() const;
    const QList<MessageBoxCall> &shown() const { return m_shown; }
    // Runs while the box is up, before it is answered.
    void onBox(std::function<void(const MessageBoxCall &)> callback) { m_callback = callback; }

private:
    QList<MessageBoxCall> m_shown;
    std::function<void(const MessageBoxCall &)> m_callback;
};

// A program directory of the test's own, so "myini.ini" lands there.
class ProgramDir
{
public:
    ProgramDir();
    ~ProgramDir();
    QString iniPath() const;
    bool iniExists() const;

private:
    QTemporaryDir m_dir;
};

// After prepareEnvironment(): a private runtime folder, so the single-instance lock of the
// main frame is this test's own and never meets a running client or another test; the main
// frame comes from the module of this build.
void prepareFormsEnvironment();

// The main frame refuses a second load in one process (it takes the single-instance lock),
// so tests hide it instead of closing it, and ask whether a sign-in showed it. It lives in
// its module, so tests find it among the top-level windows by its class.
QWidget *loadedMainFrame();
bool mainFrameShown();

// A loopback root where nothing listens: the transfer fails at once.
QString closedPortRoot();

// Lets windows closed with WA_DeleteOnClose go away.
void deleteClosedWindows();

// Closes every top-level window left by a test, so the next one starts with none; the main
// frame is only hidden.
void closeAllWindows();

// Lines of the demo service's log that are sign-in or sign-up requests.
QStringList accountRequests(const QStringList &log);

} // namespace kelvo::test
