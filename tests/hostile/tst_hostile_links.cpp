// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Links to other programs' addresses: the desktop gets nothing before the user has answered
// a question that names the address, and nothing at all when the user cancels.
#include "MessageRecorder.h"
#include "PageWindow.h"
#include "ReplyServer.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include "browser/BrowserEngine.h"
#include "browser/BrowserView.h"
#include "browser/ExternalLinks.h"
#include "BrowserEnvironment.h"
#include "service/Texts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// The environment's growing writes (a variable not there yet), counted while armed. Such a
// write can move the environment and crash a getenv of another thread (libcurl's loading,
// GLib's bus worker, the browser's own), so the program makes them before QApplication only.
std::atomic<bool> countingWrites{false};
std::atomic<int> growingWrites{0};

template <typename Function> Function realFunction(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// These stand before the C library's for the program's libraries, Qt's qputenv among them.
extern "C" int setenv(const char *name, const char *value, int overwrite) __THROW
{
    if (countingWrites && !getenv(name))
        ++growingWrites;
    static const auto real = realFunction<int (*)(const char *, const char *, int)>("setenv");
    return real(name, value, overwrite);
}

extern "C" int putenv(char *string) __THROW
{
    if (countingWrites) {
        const char *equals = std::strchr(string, '=');
        const std::string name(string, equals ? size_t(equals - string) : std::strlen(string));
        if (!getenv(name.c_str()))
            ++growingWrites;
    }
    static const auto real = realFunction<int (*)(char *)>("putenv");
    return real(string);
}

// Stands in for the desktop's programs: the desktop hands each address to it instead.
class ProgramRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestHostileLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void engineStartsWithoutGrowingTheEnvironment();
    void cleanupTestCase();
    void init();

    void isProgramAddress_data();
    void isProgramAddress();
    void clickedLinkAsksFirst_data();
    void clickedLinkAsksFirst();
    void mailLinkGoesToTheMailProgram();
    void pageCannotOpenProgramsByItself();
    void openedProgramGetsTheUsersEnvironment();

private:
    ReplyServer m_pages;
    TestContext m_context;
    MessageRecorder m_recorder{m_context};
    BrowserEngine m_engine{m_context}; // goes after the window
    std::unique_ptr<PageWindow> m_window;
    ProgramRecorder m_programs;
    QList<MessageBoxCall> m_boxes;
    QList<int> m_openedWhenAsked; // programs started when each box came up
    QString m_answer;

public:
    int writesAtStart = -1; // growing writes as the application and the engine started
    // The desktop's opener of addresses, which tells what environment it was started with.
    QTemporaryDir m_desktop;
};

void TestHostileLinks::initTestCase()
{
    QVERIFY(m_pages.listen());
    // Found on the PATH before the desktop's own: Qt's desktop services start it for an address
    // of a scheme that no handler of the test takes.
    QVERIFY(m_desktop.isValid());
    QFile opener(m_desktop.filePath(QStringLiteral("xdg-open")));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write(QStringLiteral("#!/bin/sh\nenv > '%1/env.tmp' && mv '%1/env.tmp' '%1/env'\n")
                     .arg(m_desktop.path())
                     .toLocal8Bit());
    opener.close();
    QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", QFile::encodeName(m_desktop.path()) + ':' + qgetenv("PATH"));
    for (const char *scheme : {"kelvotest", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_programs, "open");
    m_recorder.onQuestion([this](const MessageBoxCall &call) {
        m_boxes << call;
        m_openedWhenAsked << int(m_programs.opened.size());
        return m_answer.isEmpty() ? call.defaultButton : m_answer;
    });
    m_window = std::make_unique<PageWindow>(m_engine);
}

void TestHostileLinks::cleanupTestCase()
{
    m_recorder.onQuestion({});
    for (const char *scheme : {"kelvotest", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    m_window.reset();
}

void TestHostileLinks::init()
{
    m_boxes.clear();
    m_openedWhenAsked.clear();
    m_programs.opened.clear();
}

void TestHostileLinks::isProgramAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("program");
    QTest::newRow("unknown scheme") << "kelvotest:clicked-link" << true;
    QTest::newRow("upper case") << "KelvoTest:x" << true;
    QTest::newRow("telephone") << "tel:+8610123" << true;
    QTest::newRow("web") << "http://127.0.0.1/" << false;
    QTest::newRow("secure web") << "https://example.com/" << false;
    QTest::newRow("mail") << "mailto:a@example.com" << false;
    QTest::newRow("page of our own") << "data:text/html,x" << false;
    QTest::newRow("blank") << "about:blank" << false;
    QTest::newRow("file") << "file:///tmp/x" << false;
}

void TestHostileLinks::isProgramAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, program);
    QCOMPARE(IsProgramAddress(QUrl(address)), program);
}

void TestHostileLinks::clickedLinkAsksFirst_data()
{
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QString>("answer"); // empty: Enter, Escape or the close box
    QTest::addColumn<int>("opened");
    QTest::newRow("open") << QByteArray() << OpenButton << 1;
    QTest::newRow("cancel") << QByteArray() << CancelButton << 0;
    QTest::newRow("default") << QByteArray() << QString() << 0;
    QTest::newRow("new window, open") << QByteArray("target=\"_blank\"") << OpenButton << 1;
    QTest::newRow("new window, cancel") << QByteArray("target=\"_blank\"") << CancelButton << 0;
}

void TestHostileLinks::clickedLinkAsksFirst()
{
    QFETCH(QByteArray, attributes);
    QFETCH(QString, answer);
    QFETCH(int, opened);
    const QUrl address(QStringLiteral("kelvotest:clicked-link"));
    m_answer = answer;
    m_pages.setPage("link", readyPage(pageWideLink(address.toEncoded(), attributes)));
    QVERIFY(m_window->open(m_pages.baseUrl() + QStringLiteral("link")));
    QVERIFY(
        m_window->clickUntil([&] { return !m_boxes.isEmpty() || !m_programs.opened.isEmpty(); }));

    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_openedWhenAsked, QList<int>{0});
    const MessageBoxCall &box = m_boxes.first();
    QCOMPARE(box.caption, Texts::AppTitle);
    QCOMPARE(box.buttons, (QStringList{QStringLiteral("打开"), QStringLiteral("取消")}));
    QCOMPARE(box.defaultButton, QStringLiteral("取消"));
    QVERIFY2(box.text.contains(QStringLiteral("“kelvotest”")), qPrintable(box.text));
    QVERIFY2(box.text.contains(address.toString()), qPrintable(box.text));
    // The answer is acted on at once: a later start would be seen by the next row's page.
    QVERIFY(m_window->open(m_pages.baseUrl() + QStringLiteral("link")));
    QCOMPARE(m_programs.opened, QList<QUrl>(opened, address));
    QCOMPARE(m_boxes.size(), 1);
}

void TestHostileLinks::mailLinkGoesToTheMailProgram()
{
    const QUrl address(QStringLiteral("mailto:help@example.com"));
    m_pages.setPage("mail", readyPage(pageWideLink(address.toEncoded())));
    QVERIFY(m_window->open(m_pages.baseUrl() + QStringLiteral("mail")));
    QVERIFY(m_window->clickUntil([&] { return !m_programs.opened.isEmpty(); }));
    QCOMPARE(m_programs.opened, QList<QUrl>{address});
    QCOMPARE(m_boxes.size(), 0);
}

void TestHostileLinks::pageCannotOpenProgramsByItself()
{
    // The page goes to such addresses itself, in frames and in its own window, then says it
    // has done so by its title.
    m_pages.setPage("auto", "<html><head><title>loading</title></head><body>"
                            "<iframe src=\"kelvotest:frame\"></iframe><script>"
                            "window.open('kelvotest:window');"
                            "setTimeout(() => { location.href = 'kelvotest:by-script'; }, 100);"
                            "setTimeout(() => { document.title = 'done'; }, 1500);"
                            "</script></body></html>");
    m_window->view()->navigate(m_pages.baseUrl() + QStringLiteral("auto"));
    QVERIFY(waitInEventLoop([&] { return m_window->view()->title() == QLatin1String("done"); }));
    QCOMPARE(m_boxes.size(), 0);
    QCOMPARE(m_programs.opened, QList<QUrl>());
}

// The browser engine starts (the test's engine, as the program's warm-up) without adding a
// variable to the environment: by then other threads read it.
void TestHostileLinks::engineStartsWithoutGrowingTheEnvironment()
{
    QCOMPARE(writesAtStart, 0);
    // The count itself works: a new variable is seen, a changed one is not.
    countingWrites = true;
    qputenv("KELVO_TEST_NEW_VARIABLE", "1");
    qputenv("KELVO_TEST_NEW_VARIABLE", "2");
    countingWrites = false;
    QCOMPARE(growingWrites.load(), 1);
}

// A program that the desktop opens for a link the user agreed to gets the environment as the
// user left it: neither the switch that turns the browser's sandbox off (set for root, for the
// browser's helper processes) nor the program's Chromium flags.
void TestHostileLinks::openedProgramGetsTheUsersEnvironment()
{
    const QUrl address(QStringLiteral("kelvoprogram:opened"));
    m_answer = OpenButton;
    m_pages.setPage("program", readyPage(pageWideLink(address.toEncoded())));
    QVERIFY(m_window->open(m_pages.baseUrl() + QStringLiteral("program")));
    const QString seen = m_desktop.filePath(QStringLiteral("env"));
    QVERIFY(m_window->clickUntil([&] { return QFile::exists(seen); }));
    QCOMPARE(m_boxes.size(), 1);
    QFile env(seen);
    QVERIFY(env.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QByteArray &line : env.readAll().split('\n'))
        names << QString::fromLocal8Bit(line.left(line.indexOf('=')));
    QVERIFY(names.contains(QStringLiteral("PATH")));
    QVERIFY2(!names.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")),
             qPrintable(names.join(QLatin1Char(' '))));
    QVERIFY2(!names.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")),
             qPrintable(names.join(QLatin1Char(' '))));
}

int main(int argc, char **argv)
{
    test::prepareEnvironment();
    // The environment of a user who set neither: the program sets the sandbox switch itself
    // where it runs as root.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    prepareBrowserEnvironment();
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") != (::geteuid() == 0)) {
        qCritical("the sandbox switch is not set as the program sets it");
        return 1;
    }
    QApplication app(argc, argv);
    countingWrites = true;
    TestHostileLinks test; // its browser engine starts here
    countingWrites = false;
    test.writesAtStart = growingWrites.exchange(0);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile_links.moc"
