// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// A page that asks for one box after another cannot hold the program: after three quick boxes
// its further ones are not shown, while boxes a person reads one by one all come up, and the
// next page starts afresh.
#include "browser/BrowserEngine.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "MessageRecorder.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>
#include <QWebEngineProfile>

using namespace kelvo;

class TestPageDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void boxes_data();
    void boxes();
    void boxesAskedApartAllShow();

private:
    test::TestContext m_context;
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1800000000);
    BrowserEngine m_engine{m_context};
    QWebEngineProfile m_profile;
    std::unique_ptr<BrowserView> m_view;
};

void TestPageDialogs::initTestCase()
{
    m_context.setClock([this] { return m_now; });
    m_view = std::make_unique<BrowserView>(m_engine, &m_profile);
    m_view->resize(300, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestPageDialogs::boxes_data()
{
    QTest::addColumn<QString>("script"); // ends by putting its result into the title
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("result");
    const QString alerts = QStringLiteral("for (let i = 0; i < %1; ++i) alert(i); r = 'done';");
    QTest::newRow("alerts in a loop") << alerts.arg(50) << 3 << "done";
    QTest::newRow("three quick alerts") << alerts.arg(3) << 3 << "done";
    QTest::newRow("confirms in a loop")
        << "let yes = 0; for (let i = 0; i < 20; ++i) if (confirm(i)) ++yes; r = yes;" << 3 << "3";
    QTest::newRow("prompts in a loop")
        << "let got = 0; for (let i = 0; i < 20; ++i) if (prompt(i, 'x') === 'x') ++got; r = got;"
        << 3 << "3";
}

void TestPageDialogs::boxes()
{
    QFETCH(QString, script);
    QFETCH(int, shown);
    QFETCH(QString, result);
    // Twice: the second page, loaded after the first one's storm, starts with a clean slate.
    for (int page = 0; page < 2; ++page) {
        test::MessageRecorder boxes(m_context);
        boxes.onQuestion([](const test::MessageBoxCall &) { return QStringLiteral("确定"); });
        m_view->setHtml(QStringLiteral("<script>let r; window.onload = () => { %1 "
                                       "document.title = 'result:' + r + ':%2'; };</script>")
                            .arg(script)
                            .arg(page),
                        QUrl(QStringLiteral("http://127.0.0.1/page.html")));
        const QString expected = QStringLiteral("result:%1:%2").arg(result).arg(page);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), expected, 30000);
        QCOMPARE(boxes.shown().size(), shown);
        m_now = m_now.addSecs(60);
    }
}

// Boxes that a page asks for a while after the last one was answered are a page talking to a
// person: however many, each is shown.
void TestPageDialogs::boxesAskedApartAllShow()
{
    test::MessageRecorder boxes(m_context);
    m_view->setHtml(QStringLiteral("<p>page</p>"), QUrl(QStringLiteral("http://127.0.0.1/a.html")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->page()->isLoading(), 30000);
    for (int i = 0; i < 6; ++i) {
        m_now = m_now.addSecs(2);
        m_view->page()->runJavaScript(QStringLiteral("alert(%1)").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), i + 1, 30000);
    }
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestPageDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pagedialogs.moc"
