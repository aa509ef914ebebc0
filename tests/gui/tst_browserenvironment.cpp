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
// rasterizer, untouched otherwise; what the user put in the environment stands.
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
