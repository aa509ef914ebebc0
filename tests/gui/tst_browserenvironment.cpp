// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEnvironment.h"
#include "EnvironmentSkip.h"
#include "ScriptedHttpServer.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kelvo;

namespace {

// What the test display's OpenGL is, asked the plain way.
bool displayRendersInSoftware(QOpenGLContext &context)
{
    // A context needs a surface to become current, and an offscreen one does without a window.
    QOffscreenSurface surface;
    surface.create();
    // A context that can't be used counts as software, the same answer the browser code has to
    // give for no context at all.
    if (!context.makeCurrent(&surface))
        return true;
    // glGetString answers only while the context is current, so the name is copied before
    // doneCurrent(). Lower case makes the search below independent of how the driver spells it.
    const QByteArray renderer =
        QByteArray(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)))
            .toLower();
    context.doneCurrent();
    // The names of Mesa's software rasterizers.
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") ||
           renderer.contains("swrast");
}

// How the browser of the real program starts, as Qt WebEngine reports it in its own log.
struct BrowserStart
{
    // Tells a browser that started without the GPU from one that never got that far: gpu is false
    // in both.
    bool reported = false;
    bool gpu = false;          // "GL Type" other than "disabled"
    bool defaultQuick = false; // Qt Quick's own backend, not the software one
};

// Runs a copy of the program in a throwaway home, reads its error output until the browser has
// described its rendering, then kills it and picks the two answers out of the log. An empty
// backend or flags means the variable stays unset. If copying fails or the lines never come, the
// result keeps its defaults with reported false.
BrowserStart startProgram(const QByteArray &backend, const QByteArray &flags)
{
    BrowserStart start;
    // Declared before the process, so the folder is removed only after the process object is gone.
    QTemporaryDir root;
    QDir dir(root.path());
    for (const char *folder : {"home", "runtime", "bin"})
        dir.mkpath(QString::fromLatin1(folder));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("runtime"))), 0700);
    // The program with its module beside it, in a folder of its own.
    const QString program = dir.filePath(QStringLiteral("bin/kelvo"));
    if (!QFile::copy(QStringLiteral(KELVO_PROGRAM_EXE), program) ||
        !QFile::copy(QStringLiteral(KELVO_MAINFRAME_MODULE),
                     dir.filePath(QStringLiteral("bin/kelvo-mainframe.so"))))
        return start;
    const QString serviceRoot = test::closedLoopbackRoot();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    // Without these two, data and configuration fall back to folders below HOME, which is the
    // temporary one. Values inherited from the session would lead the copy to the real user's
    // files.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // The session's own choice must not decide the outcome. Only what the row asks for is put back
    // below.
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (!backend.isEmpty())
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QString::fromLatin1(backend));
    if (!flags.isEmpty())
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString::fromLatin1(flags));
    // The lines searched for below are info messages of this logging category.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.info=true"));
    QProcess copy;
    copy.setProcessEnvironment(env);
    // waitForReadyRead() watches the current read channel, which is standard output unless
    // changed. The log arrives on standard error.
    copy.setReadChannel(QProcess::StandardError);
    // The sign-in window's warm-up starts the browser.
    copy.start(program, {QStringLiteral("--service-url"), serviceRoot});
    QByteArray log;
    QDeadlineTimer deadline(30000);
    // Ends at the last line wanted, after thirty seconds, or when the program has exited by
    // itself, so neither a hang nor a crash stalls the test.
    while (!log.contains("Using Supported QSG Backend:") && !deadline.hasExpired() &&
           copy.state() != QProcess::NotRunning) {
        // Short waits let the loop look at the deadline and the process state about ten times a
        // second, even when nothing is printed.
        copy.waitForReadyRead(100);
        log += copy.readAllStandardError();
    }
    copy.kill();
    // Waits for the process to be gone before its folder is deleted, and lets the last output
    // arrive for the read below.
    copy.waitForFinished(5000);
    log += copy.readAllStandardError();
    for (const QByteArray &line : log.split('\n')) {
        if (line.startsWith("GL Type:")) {
            start.reported = true;
            // Whatever follows "GL Type:" counts as the GPU, except the word "disabled".
            start.gpu = line.trimmed() != "GL Type: disabled";
        } else if (line.startsWith("Using Supported QSG Backend:")) {
            // Trimmed first, since a trailing blank would hide the "yes".
            start.defaultQuick = line.trimmed().endsWith("yes");
        }
    }
    return start;
}

} // namespace

// The browser's rendering follows the shared context's: software where it is a software
// rasterizer, untouched otherwise; what the user put in the environment stands, and nothing
// is added to it. Where the machine has no graphics device, OpenGL is not opened at all.
class TestBrowserEnvironment : public QObject
{
    Q_OBJECT
private slots:
    // The rows set these variables for the whole test process, and values left by one row would
    // decide the next. Clearing them also removes what the session had set.
    void init()
    {
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qunsetenv("QT_XCB_GL_INTEGRATION");
    }

    void followsTheSharedContext_data()
    {
        QTest::addColumn<QByteArray>("userBackend");
        QTest::addColumn<QByteArray>("userFlags");
        QTest::addColumn<bool>("softwareDisplay"); // the answer where the display draws in software
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << true;
        // A language flag says nothing about rendering, so the answer is the same as with no
        // flags.
        QTest::newRow("flags of the user's") << QByteArray() << QByteArray("--lang=zh-CN") << true;
        QTest::newRow("the user asked for the GPU")
            << QByteArray() << QByteArray("--ignore-gpu-blocklist") << false;
        QTest::newRow("the user turned the GPU off")
            << QByteArray() << QByteArray("--disable-gpu --lang=zh-CN") << true;
        QTest::newRow("the user chose a backend") << QByteArray("rhi") << QByteArray() << false;
        QTest::newRow("the user chose a backend and the GPU")
            << QByteArray("rhi") << QByteArray("--ignore-gpu-blocklist") << false;
    }
    void followsTheSharedContext()
    {
        QFETCH(QByteArray, userBackend);
        QFETCH(QByteArray, userFlags);
        QFETCH(bool, softwareDisplay);
        // An empty column means not set, so the variable is left out altogether.
        if (!userBackend.isEmpty())
            qputenv("QT_QUICK_BACKEND", userBackend);
        if (!userFlags.isEmpty())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", userFlags);
        QOpenGLContext context;
        QVERIFY(context.create());
        const bool software = displayRendersInSoftware(context);
        // The column counts only on a software display. With "rhi" chosen there, true && false
        // expects false; on a hardware display each row expects false.
        QCOMPARE(browserDrawsInSoftware(&context), software && softwareDisplay);
        // The environment, which every program started from here inherits, stays the user's.
        QCOMPARE(qgetenv("QT_QUICK_BACKEND"), userBackend);
        // qgetenv() gives an empty array for a variable that isn't set, so the rows without flags
        // compare equal too.
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), userFlags);
    }

    // The real program's browser, as it starts at the sign-in window: in software exactly where
    // the display draws in software and the user did not ask otherwise.
    void programBrowserFollowsTheUser_data()
    {
        QTest::addColumn<QByteArray>("userBackend");
        QTest::addColumn<QByteArray>("userFlags");
        QTest::addColumn<bool>("softwareGpu"); // on a display that draws in software
        QTest::addColumn<bool>("softwareDefaultQuick");
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << false << false;
        QTest::newRow("flags of the user's")
            << QByteArray() << QByteArray("--lang=zh-CN") << false << false;
        QTest::newRow("the user asked for the GPU")
            << QByteArray() << QByteArray("--ignore-gpu-blocklist") << true << true;
        QTest::newRow("the user turned the GPU off")
            << QByteArray() << QByteArray("--disable-gpu") << false << false;
        QTest::newRow("the user chose a backend")
            << QByteArray("rhi") << QByteArray() << true << true;
        QTest::newRow("the user chose a backend and the GPU")
            << QByteArray("rhi") << QByteArray("--ignore-gpu-blocklist") << true << true;
    }
    void programBrowserFollowsTheUser()
    {
        QFETCH(QByteArray, userBackend);
        QFETCH(QByteArray, userFlags);
        QFETCH(bool, softwareGpu);
        QFETCH(bool, softwareDefaultQuick);
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            KELVO_SKIP_ENV("needs the test session's display");
        QOpenGLContext context;
        QVERIFY(context.create());
        const bool software = displayRendersInSoftware(context);
        const BrowserStart start = startProgram(userBackend, userFlags);
        QVERIFY(start.reported);
        QCOMPARE(start.gpu, software ? softwareGpu : true);
        QCOMPARE(start.defaultQuick, software ? softwareDefaultQuick : true);
    }

    void openGLOnlyWhereItCanBeMoreThanSoftware_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QByteArrayList>("userSettings"); // NAME=value
        QTest::addColumn<bool>("mayUseOpenGL");
        const QStringList none;
        QTest::newRow("no device") << none << QByteArrayList() << false;
        // The trailing slash makes the test create a folder and no file. A dri folder without a
        // node in it is not a device.
        QTest::newRow("an empty dri folder")
            << QStringList{"dri/by-path/"} << QByteArrayList() << false;
        QTest::newRow("a render node") << QStringList{"dri/renderD128"} << QByteArrayList() << true;
        QTest::newRow("a card only") << QStringList{"dri/card0"} << QByteArrayList() << true;
        // A device outside the dri folder counts as well.
        QTest::newRow("NVIDIA's own device")
            << QStringList{"nvidiactl"} << QByteArrayList() << true;
        // The rows from here to the last but one have no device, so the user's settings alone
        // decide.
        QTest::newRow("the user chose software")
            << none << QByteArrayList{"QT_QUICK_BACKEND=software"} << false;
        QTest::newRow("the user chose a backend")
            << none << QByteArrayList{"QT_QUICK_BACKEND=rhi"} << true;
        QTest::newRow("the user chose an OpenGL")
            << none << QByteArrayList{"QTWEBENGINE_CHROMIUM_FLAGS=--use-gl=desktop"} << true;
        QTest::newRow("the user chose a GL integration")
            << none << QByteArrayList{"QT_XCB_GL_INTEGRATION=xcb_egl"} << true;
        QTest::newRow("flags about something else")
            << none << QByteArrayList{"QTWEBENGINE_CHROMIUM_FLAGS=--lang=zh-CN"} << false;
        // The usual advice for a machine without a GPU asks for no OpenGL at all.
        QTest::newRow("the user turned the GPU off")
            << none << QByteArrayList{"QTWEBENGINE_CHROMIUM_FLAGS=--lang=zh-CN --disable-gpu"}
            << false;
        // Naming an OpenGL outweighs turning the GPU off.
        QTest::newRow("the user turned the GPU off but asked for an OpenGL")
            << none << QByteArrayList{"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --use-gl=egl"}
            << true;
        // A device present is enough: the flag that would decide without one changes nothing here.
        QTest::newRow("the user turned the GPU off on a render node")
            << QStringList{"dri/renderD128"}
            << QByteArrayList{"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"} << true;
    }
    void openGLOnlyWhereItCanBeMoreThanSoftware()
    {
        QFETCH(QStringList, devices);
        QFETCH(QByteArrayList, userSettings);
        QFETCH(bool, mayUseOpenGL);
        // Plays the part of the device folder, so the result does not depend on the machine
        // running the test.
        QTemporaryDir dev;
        for (const QString &device : devices) {
            const QString path = dev.filePath(device);
            // path() drops what follows the last slash. "dri/card0" creates dri, and
            // "dri/by-path/" creates dri/by-path.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            if (!device.endsWith(QLatin1Char('/'))) {
                // An ordinary empty file will do as the node, since no real device can be created
                // here.
                QFile node(path);
                QVERIFY(node.open(QIODevice::WriteOnly));
            }
        }
        for (const QByteArray &setting : userSettings) {
            // Splits at the first equals sign only, because values contain more of them:
            // "QTWEBENGINE_CHROMIUM_FLAGS=--use-gl=desktop" gives the value "--use-gl=desktop".
            const qsizetype at = setting.indexOf('=');
            qputenv(setting.left(at).constData(), setting.mid(at + 1));
        }
        QCOMPARE(browserMayUseOpenGL(dev.path()), mayUseOpenGL);
    }

    // Whether Qt keeps its OpenGL and whether the module asks for software drawing are one
    // reading of the user's flags: where no device and no context decide, OpenGL stays on
    // exactly where the browser is not put to software.
    void flagsReadAlikeForBothChoices_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("asksForOpenGL");
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("about something else") << QByteArray("--lang=zh-CN") << false;
        QTest::newRow("the GPU off") << QByteArray("--disable-gpu") << false;
        QTest::newRow("the GPU asked for") << QByteArray("--ignore-gpu-blocklist") << true;
        // Together with the next row this shows that order doesn't matter: --disable-gpu prevails
        // over the other GPU flags before or after it.
        QTest::newRow("the GPU off, then a GPU flag")
            << QByteArray("--disable-gpu --ignore-gpu-blocklist") << false;
        QTest::newRow("a GPU flag, then the GPU off")
            << QByteArray("--enable-gpu-rasterization --lang=zh-CN --disable-gpu") << false;
        QTest::newRow("an OpenGL named") << QByteArray("--use-gl=egl") << true;
        QTest::newRow("the GPU off but an OpenGL named")
            << QByteArray("--disable-gpu --use-gl=egl") << true;
        // Flags may be separated by tabs and runs of blanks. Splitting at single blanks would glue
        // the two flags here into one.
        QTest::newRow("tabs and doubled blanks")
            << QByteArray("  --lang=zh-CN\t--ignore-gpu-blocklist  ") << true;
        QTest::newRow("the GPU off among tabs")
            << QByteArray("--ignore-gpu-blocklist\t--disable-gpu") << false;
    }
    void flagsReadAlikeForBothChoices()
    {
        QFETCH(QByteArray, flags);
        QFETCH(bool, asksForOpenGL);
        // The "none" row sets the variable to an empty value, which has to read like no flags.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        QTemporaryDir noDevices;
        // An empty folder here and a null context below take the machine out of both questions.
        // What remains is the reading of the flags, and the two answers must be opposites.
        QCOMPARE(browserMayUseOpenGL(noDevices.path()), asksForOpenGL);
        QCOMPARE(browserDrawsInSoftware(nullptr), !asksForOpenGL);
    }

    void openGLSwitchLeavesNothingBehind()
    {
        if (browserMayUseOpenGL())
            QSKIP("this machine has a graphics device: OpenGL stays on");
        // This test's own application is already running, so the case checks the switch's variable
        // and its answer, not the effect on a display.
        OpenGLSwitch openGL;
        QVERIFY(openGL.isOff());
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("none"));
        openGL.applicationStarted();
        // Programs started from here see the user's environment.
        QVERIFY(!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));
        // The decision has to outlast the variable, so isOff() can't be answered from the
        // environment.
        QVERIFY(openGL.isOff());
    }

    void noContextMeansSoftware()
    {
        // With no context and, after init(), no settings of the user's, nothing speaks for the
        // GPU. The two checks below make sure the answer is only returned and not written into the
        // environment.
        QVERIFY(browserDrawsInSoftware(nullptr));
        QVERIFY(qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"));
        QVERIFY(qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"));
    }
};

int main(int argc, char *argv[])
{
    // Has to run before the application object, which picks its platform from the environment as
    // it is constructed.
    test::prepareEnvironment();
    QGuiApplication app(argc, argv);
    TestBrowserEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserenvironment.moc"
