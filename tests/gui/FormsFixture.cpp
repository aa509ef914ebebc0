// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "FormsFixture.h"

#include "MainFrameModule.h"
#include "service/SoftConst.h"
#include "store/RememberedSignIn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace kelvo::test {

MessageRecorder::MessageRecorder()
{
    MessageBoxSeam::setHandler([this](const MessageBoxCall &call) {
        // The main frame's refusal ends the process at once with exit code 0, which would
        // pass for success: make it a failure instead.
        if (call.text == SoftConst::MsgAlreadyRunning)
            qFatal("the main frame refused to load as a second copy");
        m_shown.append(call);
        if (m_callback)
            m_callback(call);
    });
}

MessageRecorder::~MessageRecorder()
{
    MessageBoxSeam::setHandler({});
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const MessageBoxCall &call : m_shown)
        out << call.text;
    return out;
}

ProgramDir::ProgramDir()
{
    setProgramDirForTesting(m_dir.path());
}

ProgramDir::~ProgramDir()
{
    setProgramDirForTesting(QString());
}

QString ProgramDir::iniPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("myini.ini"));
}

bool ProgramDir::iniExists() const
{
    return QFile::exists(iniPath());
}

void prepareFormsEnvironment()
{
    static QTemporaryDir runtime;
    if (runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    MainFrameModule::setModulePathForTesting(QStringLiteral(KELVO_MAINFRAME_MODULE));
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

QString closedPortRoot()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

void deleteClosedWindows()
{
    for (int i = 0; i < 3; ++i) {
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

QStringList accountRequests(const QStringList &log)
{
    QStringList out;
    for (const QString &line : log)
        if (line.contains(QLatin1String(" GET /soft.asp")))
            out << line;
    return out;
}

} // namespace kelvo::test
