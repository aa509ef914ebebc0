// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// What the browser's log says of a page: a warning for each page that could not be reached and
// each renderer that stopped, debug for pages loaded; an address only without its query, and
// never a cookie.
#include "browser/BrowserEngine.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "LogCapture.h"
#include "ScriptedHttpServer.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QtTest>
#include <QWebEngineProfile>

#include <csignal>

using namespace kelvo;

namespace {

const QString Secret = QStringLiteral("s3cr3t-value");

// How the page's load ends.
enum class Outcome
{
    Loaded,
    Unreachable,
    RendererKilled,
};

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestBrowserLogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageOutcomes_data();
    void pageOutcomes();

private:
    test::TestContext m_context;
    BrowserEngine m_engine{m_context};
    QWebEngineProfile m_profile;
    std::unique_ptr<BrowserView> m_view;
    test::ScriptedHttpServer m_service;
};

void TestBrowserLogs::initTestCase()
{
    // Outcomes too, for this test: made after the engine, whose rules come first.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvo.browser.debug=true"));
    QVERIFY(m_service.listen());
    m_service.setResponse(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: session=" + Secret.toLatin1() +
        "; path=/\r\nContent-Length: 30\r\nConnection: close\r\n\r\n"
        "<html><body>page</body></html>");
    m_view = std::make_unique<BrowserView>(m_engine, &m_profile);
    m_view->resize(300, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestBrowserLogs::cleanupTestCase()
{
    m_view.reset();
}

void TestBrowserLogs::pageOutcomes_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QtMsgType>("type");
    QTest::addColumn<QString>("said"); // what the message says after the address
    QTest::newRow("loaded") << Outcome::Loaded << QtDebugMsg << "";
    QTest::newRow("not reached") << Outcome::Unreachable << QtWarningMsg << "not loaded:";
    QTest::newRow("renderer killed")
        << Outcome::RendererKilled << QtWarningMsg << "was killed with code";
}

void TestBrowserLogs::pageOutcomes()
{
    QFETCH(Outcome, outcome);
    QFETCH(QtMsgType, type);
    QFETCH(QString, said);
    const QString root =
        outcome == Outcome::Unreachable ? test::closedLoopbackRoot() : m_service.baseUrl();
    const QString address = root + QStringLiteral("page.asp");
    test::LogCapture log;
    QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
    m_view->navigate(address + QStringLiteral("?t=2026&uname=") + Secret);
    QVERIFY(loaded.wait(30000));
    if (outcome == Outcome::RendererKilled) {
        const qint64 pid = m_view->page()->renderProcessPid();
        QVERIFY(pid > 0);
        QSignalSpy ended(m_view->page(), &QWebEnginePage::renderProcessTerminated);
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(ended.wait(10000));
    }
    const QString expected = outcome == Outcome::Loaded ? QStringLiteral("loaded ") + address
                                                        : address + QLatin1Char(' ') + said;
    QTRY_VERIFY2(std::any_of(log.entries().cbegin(), log.entries().cend(),
                             [&](const test::LogCapture::Entry &entry) {
                                 return entry.category == QLatin1String("kelvo.browser") &&
                                        entry.type == type && entry.text.contains(expected);
                             }),
                 qPrintable(log.all()));
    // The query (its user name) and the cookie stay out of every message of the program's.
    for (const test::LogCapture::Entry &entry : log.entries()) {
        if (entry.category.startsWith(QLatin1String("kelvo.")))
            QVERIFY2(!entry.text.contains(Secret) && !entry.text.contains(QLatin1String("?t=")),
                     qPrintable(entry.text));
    }
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestBrowserLogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_browserlogs.moc"
