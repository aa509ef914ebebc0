// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// The program's boxes as they come up on the screen. The other tests answer boxes through a
// recorder; this one drives the real modal boxes and the real save dialog, as a person would.
#include "TestEnvironment.h"

#include "Later.h"
#include "service/ServiceRoot.h"
#include "widgets/ProxyCredentialsBox.h"
#include "widgets/QtTranslations.h"
#include "widgets/ScreenMessages.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

using namespace kelvo;

namespace {

const QString ProgramTitle = QStringLiteral("Kelvo锐析系统");

// Waits for the next application-modal window and hands it to answer, from inside the
// presenter's own event loop. An answer that leaves the window up (a failed check) is
// followed by rejecting it, so a wrong box never hangs the test.
class ModalDriver : public QObject
{
public:
    explicit ModalDriver(std::function<void(QWidget *)> answer) : m_answer(std::move(answer))
    {
        connect(&m_poll, &QTimer::timeout, this, &ModalDriver::poll);
        m_poll.start(10);
    }

    bool answered() const { return m_answered; }

private:
    void poll()
    {
        // Up and on the screen: a click before the window is exposed may miss its button.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->windowHandle() ||
            !modal->windowHandle()->isExposed())
            return;
        m_poll.stop();
        m_answered = true;
        QPointer<QWidget> window = modal;
        m_answer(modal);
        if (window && window->isVisible())
            if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                dialog->reject();
    }

    std::function<void(QWidget *)> m_answer;
    QTimer m_poll;
    bool m_answered = false;
};

// What a message box showed.
struct SeenBox
{
    bool isMessageBox = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *parent = nullptr;
    QStringList buttons; // in the box's order
    QList<QMessageBox::StandardButton> standardButtons;
    QString defaultButton;
    QString escapeButton;
    Qt::TextFormat labelFormat = Qt::AutoText; // of the label showing the text
};

SeenBox inspect(QWidget *window)
{
    SeenBox seen;
    auto *box = qobject_cast<QMessageBox *>(window);
    if (!box)
        return seen;
    seen.isMessageBox = true;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.modality = box->windowModality();
    seen.parent = box->parentWidget();
    for (QAbstractButton *button : box->buttons()) {
        seen.buttons << button->text();
        seen.standardButtons << box->standardButton(button);
    }
    if (box->defaultButton())
        seen.defaultButton = box->defaultButton()->text();
    if (box->escapeButton())
        seen.escapeButton = box->escapeButton()->text();
    for (const QLabel *label : box->findChildren<QLabel *>())
        if (label->text() == box->text())
            seen.labelFormat = label->textFormat();
    return seen;
}

// The height of the window manager's title bar over window (its frame's top extent), 0 when
// the window manager does not say.
int titleBarHeight(const QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("-notype"),
                 QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!xprop.waitForFinished(20000))
        return 0;
    // "_NET_FRAME_EXTENTS = 1, 1, 20, 1": left, right, top, bottom.
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput());
    const QStringList extents = line.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    return extents.size() == 4 ? extents.at(2).trimmed().toInt() : 0;
}

// How the person ends a question.
enum class Answer
{
    PressFirst,
    PressSecond,
    Escape,
    Enter,
    CloseBox,
};

void answerBox(QMessageBox *box, Answer answer)
{
    QWidget *keys = box->focusWidget() ? box->focusWidget() : box;
    switch (answer) {
    case Answer::PressFirst:
        QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
        break;
    case Answer::PressSecond:
        QTest::mouseClick(box->buttons().value(1), Qt::LeftButton);
        break;
    case Answer::Escape:
        QTest::keyClick(keys, Qt::Key_Escape);
        break;
    case Answer::Enter:
        QTest::keyClick(keys, Qt::Key_Return);
        break;
    case Answer::CloseBox:
        box->close(); // what the window manager's close box sends
        break;
    }
}

// What the save dialog showed.
struct SeenDialog
{
    bool isFileDialog = false;
    QString caption;
    QString folder;
    QString nameShown;
    QStringList selected;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *parent = nullptr;
};

SeenDialog inspectDialog(QWidget *window)
{
    SeenDialog seen;
    auto *dialog = qobject_cast<QFileDialog *>(window);
    if (!dialog)
        return seen;
    seen.isFileDialog = true;
    seen.caption = dialog->windowTitle();
    seen.folder = dialog->directory().absolutePath();
    if (const auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        seen.nameShown = name->text();
    seen.selected = dialog->selectedFiles();
    seen.acceptMode = dialog->acceptMode();
    seen.modality = dialog->windowModality();
    seen.parent = dialog->parentWidget();
    return seen;
}

// The widths of the lines that a label shows its plain text on, laid out at the label's width as
// it draws it (word wrap, its margin and indent).
QList<qreal> shownLines(const QLabel *label)
{
    const QFontMetrics metrics = label->fontMetrics();
    int width = label->contentsRect().width() - 2 * label->margin();
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
    if (indent > 0)
        width -= indent;
    QList<qreal> lines;
    if (!label->wordWrap()) {
        for (const QString &line : label->text().split(QLatin1Char('\n')))
            lines << metrics.horizontalAdvance(line);
        return lines;
    }
    for (const QString &paragraph : label->text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << line.naturalTextWidth();
        }
        layout.endLayout();
    }
    return lines;
}

// The answers a question for credentials got: each a user name and password, or nothing.
using Credentials = std::optional<ProxyCredentials>;

} // namespace

class TestScreenMessages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void okBoxes_data();
    void okBoxes();
    void okButtonInChinese_data();
    void okButtonInChinese();
    void captionFits_data();
    void captionFits();
    void textFitsItsLines_data();
    void textFitsItsLines();
    void questionBox();
    void questionAnswers_data();
    void questionAnswers();
    void saveDialog();
    void saveDialogAnswers_data();
    void saveDialogAnswers();
    void proxyCredentialsBox();
    void proxyCredentialsAnswers_data();
    void proxyCredentialsAnswers();
    void proxyCredentialsBoxGoneUnanswered();
    void proxyCredentialsBoxWithoutWindowFacesTheActiveOne();

private:
    // Asks for a proxy's credentials and waits for the box to come up on the screen.
    ProxyCredentialsBox *askForCredentials(QWidget *parent, const QString &proxy,
                                           const std::shared_ptr<QList<Credentials>> &answers);

    ScreenMessages m_messages;
    QWidget m_window;
};

void TestScreenMessages::initTestCase()
{
    m_window.resize(400, 300);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

void TestScreenMessages::okBoxes_data()
{
    QTest::addColumn<bool>("information");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("captionGiven");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::newRow("message") << false << QStringLiteral("请输入用户名！") << QString()
                             << ProgramTitle << int(QMessageBox::NoIcon);
    QTest::newRow("information") << true << QStringLiteral("程序已经运行！")
                                 << QStringLiteral("提示") << QStringLiteral("提示")
                                 << int(QMessageBox::Information);
}

// A message has the program's title, no icon and an OK button only; the one other kind has
// the information icon and a caption of its own.
void TestScreenMessages::okBoxes()
{
    QFETCH(bool, information);
    QFETCH(QString, text);
    QFETCH(QString, captionGiven);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    SeenBox seen;
    ModalDriver driver([&](QWidget *window) {
        seen = inspect(window);
        if (auto *box = qobject_cast<QMessageBox *>(window))
            QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
    });
    if (information)
        m_messages.information(&m_window, text, captionGiven);
    else
        m_messages.message(&m_window, text);

    QVERIFY(driver.answered());
    QVERIFY(seen.isMessageBox);
    QCOMPARE(seen.caption, caption);
    QCOMPARE(seen.text, text);
    QCOMPARE(int(seen.icon), icon);
    QCOMPARE(seen.standardButtons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.parent, &m_window);
}

void TestScreenMessages::okButtonInChinese_data()
{
    QTest::addColumn<bool>("information");
    QTest::newRow("message") << false;
    QTest::newRow("information") << true;
}

// The button of a box with an OK button only reads "确定", as on a Chinese desktop, whatever the
// desktop's language.
void TestScreenMessages::okButtonInChinese()
{
    QFETCH(bool, information);
    SeenBox seen;
    ModalDriver driver([&](QWidget *window) {
        seen = inspect(window);
        if (auto *box = qobject_cast<QMessageBox *>(window))
            QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
    });
    if (information)
        m_messages.information(&m_window, QStringLiteral("程序已经运行！"), QStringLiteral("提示"));
    else
        m_messages.message(&m_window, QStringLiteral("请输入密码！"));
    QVERIFY(driver.answered());
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("确定")});
}

void TestScreenMessages::captionFits_data()
{
    QTest::addColumn<int>("kind"); // 0 message, 1 information, 2 question
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("message") << 0 << QStringLiteral("请输入用户名！") << ProgramTitle;
    QTest::newRow("short message") << 0 << QStringLiteral("好") << ProgramTitle;
    QTest::newRow("information") << 1 << QStringLiteral("程序已经运行！") << QStringLiteral("提示");
    QTest::newRow("question") << 2 << QStringLiteral("是否打开？") << ProgramTitle;
}

// The whole caption shows in the title bar: the box is at least as wide as the caption in the
// title font (bold, as title bars draw it), the window icon and three boxes of the title bar.
// Under a window manager its own bar's height gives the size of those.
void TestScreenMessages::captionFits()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QString seenCaption;
    int width = 0;
    int bar = 0;
    ModalDriver driver([&](QWidget *window) {
        seenCaption = window->windowTitle();
        // The box's own width: its frame is as wide or wider. QWidget::frameGeometry() is not
        // to be read here: Qt may have measured the frame while the window manager's frame
        // was still a window of 1 × 1 pixels, just made to hold the box, and keeps that.
        width = window->width();
        bar = titleBarHeight(window);
        if (auto *box = qobject_cast<QMessageBox *>(window))
            QTest::keyClick(box, Qt::Key_Escape);
    });
    if (kind == 0)
        m_messages.message(&m_window, text);
    else if (kind == 1)
        m_messages.information(&m_window, text, caption);
    else
        m_messages.question(&m_window, text, QStringLiteral("打开"), QStringLiteral("取消"));
    QVERIFY(driver.answered());
    QCOMPARE(seenCaption, caption);

    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    if (bar <= 0)
        bar = metrics.height();
    const int needed = metrics.horizontalAdvance(caption) + 4 * bar;
    QVERIFY2(
        width >= needed,
        qPrintable(QStringLiteral("%1 pixels wide, the caption needs %2").arg(width).arg(needed)));
}

// The messages that keep the program from starting, as main shows them where no terminal shows
// stderr.
QString startupProblem(const QStringList &arguments, const QString &programDir = QString())
{
    return ParseStartupOptions(QStringList{QStringLiteral("kelvo")} + arguments, programDir,
                               QStringLiteral("/home/user/.config/kelvo/myini.ini"))
        .message;
}

void TestScreenMessages::textFitsItsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    const QString option = QStringLiteral("--service-url");
    QTest::newRow("root without a host") << startupProblem({option, "http:///"}) << 1;
    QTest::newRow("root with a query") << startupProblem({option, "http://127.0.0.1:1/?a=/"}) << 1;
    QTest::newRow("root with a fragment")
        << startupProblem({option, "http://127.0.0.1:8936/#top"}) << 1;
    QTest::newRow("root of another scheme") << startupProblem({option, "ftp://127.0.0.1/"}) << 1;
    QTest::newRow("root without its slash")
        << startupProblem({option, "http://127.0.0.1:8936"}) << 1;
    QTest::newRow("unknown option") << startupProblem({"--no-such-option"}) << 1;
    static QTemporaryDir installed(QStringLiteral("/tmp/kelvo-XXXXXX"));
    QFile conf(installed.filePath(QStringLiteral("kelvo.conf")));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("[Service]\nBaseUrl=https://kelvo.example.com\n");
    conf.close();
    QTest::newRow("root of the installation") << startupProblem({}, installed.path()) << 1;
    // Longer than a box may be wide on the test's screen (800 pixels at most): two lines, each
    // about half of the text.
    QTest::newRow("long root") << startupProblem(
                                      {option, QStringLiteral("http://kelvo.example.com/%1?q=1")
                                                   .arg(QStringLiteral("section/").repeated(9))})
                               << 2;
    QTest::newRow("short message") << QStringLiteral("请输入用户名！") << 1;
}

// The box is as wide as its text: a message that the screen has room for stands on one line,
// a longer one on as few lines as the widest box needs, none of them left with a word or two.
void TestScreenMessages::textFitsItsLines()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QVERIFY(!text.isEmpty());
    QList<qreal> shown;
    int labelWidth = 0;
    int labelHeight = 0;
    ModalDriver driver([&](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (!box)
            return;
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() == text) {
                shown = shownLines(label);
                labelWidth = label->contentsRect().width();
                labelHeight = label->heightForWidth(label->width());
            }
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    m_messages.message(nullptr, text);
    QVERIFY(driver.answered());
    const QString seen = QStringLiteral("%1 lines %2 in a label %3 wide")
                             .arg(shown.size())
                             .arg(QDebug::toString(shown))
                             .arg(labelWidth);
    QVERIFY2(shown.size() == lines, qPrintable(seen));
    for (const qreal line : shown)
        QVERIFY2(line >= labelWidth / 2.0 || lines == 1, qPrintable(seen));
    // The label is tall enough for them.
    QVERIFY2(labelHeight >= lines * QFontMetrics(QApplication::font()).height() / 2,
             qPrintable(seen));
}

// The question's text may come from a web page: it is shown as it is, never as markup.
void TestScreenMessages::questionBox()
{
    const QString text = QStringLiteral("<b>打开</b> <a href=\"x:\">外部程序</a>？ a&b");
    SeenBox seen;
    ModalDriver driver([&](QWidget *window) {
        seen = inspect(window);
        if (auto *box = qobject_cast<QMessageBox *>(window))
            answerBox(box, Answer::Escape);
    });
    m_messages.question(&m_window, text, QStringLiteral("打开"), QStringLiteral("取消"));

    QVERIFY(driver.answered());
    QVERIFY(seen.isMessageBox);
    QCOMPARE(seen.caption, ProgramTitle);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.labelFormat, Qt::PlainText);
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("打开"), QStringLiteral("取消")}));
    QCOMPARE(seen.defaultButton, QStringLiteral("取消"));
    QCOMPARE(seen.escapeButton, QStringLiteral("取消"));
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.parent, &m_window);
}

void TestScreenMessages::questionAnswers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("result");
    QTest::newRow("first button") << Answer::PressFirst << true;
    QTest::newRow("second button") << Answer::PressSecond << false;
    QTest::newRow("escape") << Answer::Escape << false;
    QTest::newRow("enter") << Answer::Enter << false;
    QTest::newRow("close box") << Answer::CloseBox << false;
}

void TestScreenMessages::questionAnswers()
{
    QFETCH(Answer, answer);
    QFETCH(bool, result);
    ModalDriver driver([&](QWidget *window) {
        if (auto *box = qobject_cast<QMessageBox *>(window))
            answerBox(box, answer);
    });
    const bool yes = m_messages.question(&m_window, QStringLiteral("是否打开？"),
                                         QStringLiteral("是"), QStringLiteral("否"));
    QVERIFY(driver.answered());
    QCOMPARE(yes, result);
}

// The save dialog opens in the folder given, with the name proposed.
void TestScreenMessages::saveDialog()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = QStringLiteral("策略早报 2026.pdf");
    SeenDialog seen;
    ModalDriver driver([&](QWidget *window) {
        seen = inspectDialog(window);
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
    });
    m_messages.savePath(&m_window, folder.path(), name);

    QVERIFY(driver.answered());
    QVERIFY(seen.isFileDialog);
    QCOMPARE(seen.caption, QStringLiteral("保存文件"));
    QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(seen.folder, QDir(folder.path()).absolutePath());
    QCOMPARE(seen.nameShown, name);
    QCOMPARE(seen.selected, QStringList{QDir(folder.path()).filePath(name)});
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.parent, &m_window);
}

void TestScreenMessages::saveDialogAnswers_data()
{
    QTest::addColumn<int>("button"); // QDialogButtonBox::StandardButton, or 0 for Escape
    QTest::addColumn<bool>("saved");
    QTest::newRow("save") << int(QDialogButtonBox::Save) << true;
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << false;
    QTest::newRow("escape") << 0 << false;
}

// The path chosen, or empty when the user cancelled.
void TestScreenMessages::saveDialogAnswers()
{
    QFETCH(int, button);
    QFETCH(bool, saved);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = QStringLiteral("自选股.xls");
    bool pressed = false;
    ModalDriver driver([&](QWidget *window) {
        if (button == 0) {
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
            pressed = true;
            return;
        }
        const auto *buttons = window->findChild<QDialogButtonBox *>();
        QPushButton *push =
            buttons ? buttons->button(QDialogButtonBox::StandardButton(button)) : nullptr;
        if (push) {
            QTest::mouseClick(push, Qt::LeftButton);
            pressed = true;
        }
    });
    const QString path = m_messages.savePath(&m_window, folder.path(), name);

    QVERIFY(driver.answered());
    QVERIFY(pressed);
    QCOMPARE(path, saved ? QDir(folder.path()).filePath(name) : QString());
    QVERIFY(QDir(folder.path()).isEmpty()); // choosing a path writes nothing yet
}

ProxyCredentialsBox *
TestScreenMessages::askForCredentials(QWidget *parent, const QString &proxy,
                                      const std::shared_ptr<QList<Credentials>> &answers)
{
    whenReady(m_messages.askForProxyCredentials(parent, proxy), this,
              [answers](const Credentials &given) { answers->append(given); });
    // The call does not wait for the box.
    if (!answers->isEmpty())
        return nullptr;
    ProxyCredentialsBox *box = nullptr;
    const bool up = QTest::qWaitFor(
        [&] {
            box = qobject_cast<ProxyCredentialsBox *>(QApplication::activeModalWidget());
            return box && box->windowHandle() && box->windowHandle()->isExposed();
        },
        10000);
    return up ? box : nullptr;
}

// The proxy's box: the program's title, the proxy named in its text (never as markup), the
// two fields with their labels, the password masked, 确定 and 取消, in front of its window.
void TestScreenMessages::proxyCredentialsBox()
{
    auto answers = std::make_shared<QList<Credentials>>();
    const QString proxy = QStringLiteral("<b>proxy</b>.example:3128");
    QPointer<ProxyCredentialsBox> box = askForCredentials(&m_window, proxy, answers);
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), ProgramTitle);
    QCOMPARE(box->textLabel()->text(),
             QStringLiteral("代理服务器 <b>proxy</b>.example:3128 要求登录，请输入用户名和密码："));
    QCOMPARE(box->textLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(box->parentWidget(), &m_window);
    const auto *form = box->findChild<QFormLayout *>();
    QVERIFY(form);
    const auto labelOf = [form](QWidget *field) {
        const auto *label = qobject_cast<QLabel *>(form->labelForField(field));
        return label ? label->text() : QString();
    };
    QCOMPARE(labelOf(box->userNameBox()), QStringLiteral("用户名"));
    QCOMPARE(labelOf(box->passwordBox()), QStringLiteral("密码"));
    QCOMPARE(box->userNameBox()->echoMode(), QLineEdit::Normal);
    QCOMPARE(box->passwordBox()->echoMode(), QLineEdit::Password);
    QCOMPARE(box->passwordBox()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                    box->passwordBox()),
             int('*'));
    QStringList buttons;
    for (QAbstractButton *button : box->buttons()->buttons())
        buttons << button->text();
    QCOMPARE(buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    QCOMPARE(box->focusWidget(), box->userNameBox());
    // Longer than the account windows' twelve characters.
    QTest::keyClicks(box->userNameBox(), QStringLiteral("domain\\a.long.user"));
    QCOMPARE(box->userNameBox()->text(), QStringLiteral("domain\\a.long.user"));
    QVERIFY(answers->isEmpty());
    box->reject();
    QTRY_VERIFY(box.isNull());
    QTRY_COMPARE(answers->size(), 1);
}

void TestScreenMessages::proxyCredentialsAnswers_data()
{
    QTest::addColumn<QString>("how"); // "确定", "取消", "Enter", "Escape" or "close box"
    QTest::addColumn<bool>("given");
    QTest::newRow("确定") << "确定" << true;
    QTest::newRow("enter") << "Enter" << true;
    QTest::newRow("取消") << "取消" << false;
    QTest::newRow("escape") << "Escape" << false;
    QTest::newRow("close box") << "close box" << false;
}

// What was typed for 确定 (and Enter), nothing for the other ways out; once, and the box goes.
void TestScreenMessages::proxyCredentialsAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, given);
    auto answers = std::make_shared<QList<Credentials>>();
    QPointer<ProxyCredentialsBox> box =
        askForCredentials(&m_window, QStringLiteral("127.0.0.1:3128"), answers);
    QVERIFY(box);
    QTest::keyClicks(box->userNameBox(), QStringLiteral("bob"));
    QTest::keyClicks(box->passwordBox(), QStringLiteral("s@cret "));
    box->passwordBox()->insert(QStringLiteral("中")); // typed through an input method
    if (how == QLatin1String("Enter") || how == QLatin1String("Escape")) {
        QTest::keyClick(box->passwordBox(),
                        how == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Escape);
    } else if (how == QLatin1String("close box")) {
        box->close(); // what the window manager's close box sends
    } else {
        for (QAbstractButton *button : box->buttons()->buttons())
            if (button->text() == how)
                QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY(box.isNull());
    QTRY_COMPARE(answers->size(), 1);
    QTest::qWait(50);
    QCOMPARE(answers->size(), 1);
    if (given) {
        QVERIFY(answers->first().has_value());
        QCOMPARE(answers->first()->user, QStringLiteral("bob"));
        QCOMPARE(answers->first()->password, QStringLiteral("s@cret 中"));
    } else {
        QVERIFY(!answers->first().has_value());
    }
}

// A box whose window goes while it is up answers as 取消 would, so that the question can be
// asked again.
void TestScreenMessages::proxyCredentialsBoxGoneUnanswered()
{
    auto *window = new QWidget;
    window->resize(300, 200);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto answers = std::make_shared<QList<Credentials>>();
    QPointer<ProxyCredentialsBox> box =
        askForCredentials(window, QStringLiteral("127.0.0.1:3128"), answers);
    QVERIFY(box);
    delete window;
    QVERIFY(box.isNull());
    QTRY_COMPARE(answers->size(), 1);
    QVERIFY(!answers->first().has_value());
}

// The network's question names no window: its box stands in front of the active one.
void TestScreenMessages::proxyCredentialsBoxWithoutWindowFacesTheActiveOne()
{
    m_window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &m_window);
    auto answers = std::make_shared<QList<Credentials>>();
    QPointer<ProxyCredentialsBox> box =
        askForCredentials(nullptr, QStringLiteral("127.0.0.1:3128"), answers);
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), &m_window);
    box->reject();
    QTRY_VERIFY(box.isNull());
    QTRY_COMPARE(answers->size(), 1);
    QVERIFY(!answers->first().has_value());
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    QApplication app(argc, argv);
    installQtTranslations(app);
    TestScreenMessages t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_screenmessages.moc"
