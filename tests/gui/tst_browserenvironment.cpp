// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserEnvironment.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtTest>

using namespace kelvo;

namespace {

// What the test display's OpenGL is, asked the plain way.
bool displayRendersInSoftware(QOpenGLContext &context)
{
    QOffscreenSurface surface;
    surface.create();
    if (!context.makeCurrent(&surface))
        return true;
    const QByteArray renderer =
        QByteArray(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)))
            .toLower();
    context.doneCurrent();
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") ||
           renderer.contains("swrast");
}

} // namespace

// The browser's rendering follows the shared context's: software where it is a software
// rasterizer, untouched otherwise; what the user put in the environment stands. Where the
// machine has no graphics device, OpenGL is not opened at all.
class TestBrowserEnvironment : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }

    void followsTheSharedContext_data()
    {
        QTest::addColumn<QByteArray>("userBackend");
        QTest::addColumn<QByteArray>("userFlags");
        QTest::addColumn<QByteArray>("softwareBackend");
        QTest::addColumn<QByteArray>("softwareFlags");
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray("software")
                                     << QByteArray("--disable-gpu");
        QTest::newRow("flags of the user's")
            << QByteArray() << QByteArray("--lang=zh-CN") << QByteArray("software")
            << QByteArray("--lang=zh-CN --disable-gpu");
        QTest::newRow("the user chose a backend and the GPU")
            << QByteArray("rhi") << QByteArray("--ignore-gpu-blocklist") << QByteArray("rhi")
            << QByteArray("--ignore-gpu-blocklist");
    }
    void followsTheSharedContext()
    {
        QFETCH(QByteArray, userBackend);
        QFETCH(QByteArray, userFlags);
        QFETCH(QByteArray, softwareBackend);
        QFETCH(QByteArray, softwareFlags);
        if (!userBackend.isEmpty())
            qputenv("QT_QUICK_BACKEND", userBackend);
        if (!userFlags.isEmpty())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", userFlags);
        QOpenGLContext context;
        QVERIFY(context.create());
        const bool software = displayRendersInSoftware(context);
        chooseBrowserRendering(&context);
        QCOMPARE(qgetenv("QT_QUICK_BACKEND"), software ? softwareBackend : userBackend);
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), software ? softwareFlags : userFlags);
    }

    void openGLOnlyWhereItCanBeMoreThanSoftware_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QByteArray>("userBackend");
        QTest::addColumn<QByteArray>("userFlags");
        QTest::addColumn<bool>("mayUseOpenGL");
        const QStringList none;
        QTest::newRow("no device") << none << QByteArray() << QByteArray() << false;
        QTest::newRow("an empty dri folder")
            << QStringList{"dri/by-path/"} << QByteArray() << QByteArray() << false;
        QTest::newRow("a render node")
            << QStringList{"dri/renderD128"} << QByteArray() << QByteArray() << true;
        QTest::newRow("a card only")
            << QStringList{"dri/card0"} << QByteArray() << QByteArray() << true;
        QTest::newRow("NVIDIA's own device")
            << QStringList{"nvidiactl"} << QByteArray() << QByteArray() << true;
        QTest::newRow("the user chose software")
            << none << QByteArray("software") << QByteArray() << false;
        QTest::newRow("the user chose a backend")
            << none << QByteArray("rhi") << QByteArray() << true;
        QTest::newRow("the user chose an OpenGL")
            << none << QByteArray() << QByteArray("--use-gl=desktop") << true;
        QTest::newRow("flags about something else")
            << none << QByteArray() << QByteArray("--lang=zh-CN") << false;
    }
    void openGLOnlyWhereItCanBeMoreThanSoftware()
    {
        QFETCH(QStringList, devices);
        QFETCH(QByteArray, userBackend);
        QFETCH(QByteArray, userFlags);
        QFETCH(bool, mayUseOpenGL);
        QTemporaryDir dev;
        for (const QString &device : devices) {
            const QString path = dev.filePath(device);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            if (!device.endsWith(QLatin1Char('/'))) {
                QFile node(path);
                QVERIFY(node.open(QIODevice::WriteOnly));
            }
        }
        if (!userBackend.isEmpty())
            qputenv("QT_QUICK_BACKEND", userBackend);
        if (!userFlags.isEmpty())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", userFlags);
        QCOMPARE(browserMayUseOpenGL(dev.path()), mayUseOpenGL);
    }

    void noContextMeansSoftware()
    {
        chooseBrowserRendering(nullptr);
        QCOMPARE(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--disable-gpu"));
    }
};

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    QGuiApplication app(argc, argv);
    TestBrowserEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserenvironment.moc"
