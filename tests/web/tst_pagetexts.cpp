// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Qt WebEngine's own texts that a user meets in the program's pages, in Chinese as the
// program's own texts are: a page's boxes (alert, confirm, prompt) and the browser's context
// menu.
#include "browser/BrowserEngine.h"
#include "browser/BrowserView.h"
#include "BrowserEnvironment.h"
#include "service/Texts.h"
#include "TestContext.h"
#include "TestEnvironment.h"
#include "widgets/QtTranslations.h"
#include "widgets/ScreenMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

using namespace kelvo;

namespace {

bool hasChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// The box a page asked for, up on the screen. It holds its window without Qt's modality, so
// that a close of the window is not lost.
QWidget *pageBoxShown()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(window) && window->isVisible() && window->windowHandle() &&
            window->windowHandle()->isExposed())
            return window;
    }
    return nullptr;
}

} // namespace

class TestPageTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void alertCaption();
    void pageBoxes_data();
    void pageBoxes();
    void contextMenuActions_data();
    void contextMenuActions();

private:
    // The program's own browser view, on a profile of the test's own; it goes before them.
    test::TestContext m_context;
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1800000000);
    BrowserEngine m_engine{m_context};
    QWebEngineProfile m_profile;
    std::unique_ptr<BrowserView> m_view;
};

void TestPageTexts::initTestCase()
{
    QCOMPARE(installQtTranslations(*qApp), QtCatalogues);
    // The program's own boxes, on the screen.
    m_context.setMessagePresenter(std::make_unique<ScreenMessages>());
    // Each box is read at leisure, as a person reads them: none counts as part of a storm.
    m_context.setClock([this] { return m_now = m_now.addSecs(10); });
    m_view = std::make_unique<BrowserView>(m_engine, &m_profile);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

// A page's alert() comes up as a box of the browser's own, under a Chinese caption, and its
// button reads "确定".
void TestPageTexts::alertCaption()
{
    QString caption;
    QStringList buttons;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = pageBoxShown();
        if (!modal)
            return;
        poll.stop();
        caption = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
        modal->close();
    });
    poll.start(20);
    QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
    m_view->setHtml(QStringLiteral("<script>window.onload = () => alert('你好');</script>"),
                    QUrl(QStringLiteral("http://127.0.0.1/page.html")));
    QTRY_VERIFY_WITH_TIMEOUT(!caption.isEmpty(), 30000);
    // The page goes on once the box is closed.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
    QVERIFY2(hasChinese(caption) && !caption.contains(QLatin1String("Alert")), qPrintable(caption));
}

void TestPageTexts::pageBoxes_data()
{
    QTest::addColumn<QString>("call");   // the script's call; what it returns becomes the title
    QTest::addColumn<QString>("text");   // what the page says, markup and all
    QTest::addColumn<QString>("typed");  // into a prompt's line, before the button
    QTest::addColumn<QString>("button"); // pressed
    QTest::addColumn<QString>("answer"); // what the page's call returned
    const QString question = QStringLiteral("<b>删除</b> 这条记录？ <a href=\"x\">&amp;</a>");
    QTest::newRow("confirm, OK") << "confirm" << question << QString() << "确定"
                                 << "true";
    QTest::newRow("confirm, Cancel") << "confirm" << question << QString() << "取消"
                                     << "false";
    QTest::newRow("prompt, typed") << "prompt" << question << "张三"
                                   << "确定"
                                   << "张三";
    QTest::newRow("prompt, as it came") << "prompt" << question << QString() << "确定"
                                        << "默认";
    QTest::newRow("prompt, cancelled") << "prompt" << question << "张三"
                                       << "取消"
                                       << "null";
}

// A page's confirm() and prompt() come up as the program's boxes under the same Chinese
// caption, with its text as plain text and buttons 确定 and 取消; the page gets the user's answer.
void TestPageTexts::pageBoxes()
{
    QFETCH(QString, call);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QString caption;
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    QString proposed;
    QStringList buttons;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = pageBoxShown();
        if (!modal)
            return;
        poll.stop();
        caption = modal->windowTitle();
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            if (!label->text().isEmpty() && label->isVisible()) {
                shownText = label->text();
                format = label->textFormat();
            }
        }
        if (auto *line = modal->findChild<QLineEdit *>()) {
            proposed = line->text();
            if (!typed.isEmpty())
                line->setText(typed);
        }
        QAbstractButton *press = nullptr;
        for (QAbstractButton *found : modal->findChildren<QAbstractButton *>()) {
            if (!found->isVisible())
                continue;
            buttons << found->text();
            if (found->text() == button)
                press = found;
        }
        if (press)
            press->click();
        else
            modal->close();
    });
    poll.start(20);
    QSignalSpy titled(m_view.get(), &QWebEngineView::titleChanged);
    const QString arguments = call == QLatin1String("prompt")
                                  ? QStringLiteral("document.body.dataset.text, '默认'")
                                  : QStringLiteral("document.body.dataset.text");
    m_view->setHtml(QStringLiteral("<body data-text=\"%1\"><script>window.onload = () => "
                                   "{ document.title = 'answer:' + String(%2(%3)); };</script>"
                                   "</body>")
                        .arg(text.toHtmlEscaped(), call, arguments),
                    QUrl(QStringLiteral("http://127.0.0.1/page.html")));
    QTRY_VERIFY_WITH_TIMEOUT(!caption.isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->title().startsWith(QLatin1String("answer:")), 30000);
    QCOMPARE(caption, Texts::PageDialogCaption);
    QCOMPARE(shownText, text);
    QCOMPARE(format, Qt::PlainText);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    if (call == QLatin1String("prompt"))
        QCOMPARE(proposed, QStringLiteral("默认"));
    QCOMPARE(m_view->title(), QStringLiteral("answer:") + answer);
}

void TestPageTexts::contextMenuActions_data()
{
    QTest::addColumn<QWebEnginePage::WebAction>("action");
    QTest::addColumn<QString>("english");
    QTest::newRow("back") << QWebEnginePage::Back << QStringLiteral("Back");
    QTest::newRow("forward") << QWebEnginePage::Forward << QStringLiteral("Forward");
    QTest::newRow("reload") << QWebEnginePage::Reload << QStringLiteral("Reload");
    QTest::newRow("save page") << QWebEnginePage::SavePage << QStringLiteral("Save page");
    QTest::newRow("view source") << QWebEnginePage::ViewSource
                                 << QStringLiteral("View page source");
}

// The actions that the browser's context menu (the news strip's) is made of.
void TestPageTexts::contextMenuActions()
{
    QFETCH(QWebEnginePage::WebAction, action);
    QFETCH(QString, english);
    const QString text = m_view->page()->action(action)->text();
    QVERIFY2(text != english && hasChinese(text), qPrintable(text));
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    TestPageTexts t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pagetexts.moc"
