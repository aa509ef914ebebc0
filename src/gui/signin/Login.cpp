// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Login.h"

#include "AppContext.h"
#include "MainFrameOpener.h"
#include "service/Texts.h"
#include "SignInLayout.h"
#include "skin/Skin.h"
#include "store/RememberedSignIn.h"
#include "widgets/ClickArea.h"
#include "widgets/FirstPaint.h"
#include "widgets/TextBox.h"
#include "widgets/ToggleLabel.h"

#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPointer>

#include <utility>

namespace kelvo {
namespace {

namespace L = layout::login;

QFont songTiBold9()
{
    // The first of these that the machine has: one family to look up, where a list of missing
    // ones would be matched one after another.
    const QStringList wanted{QStringLiteral("宋体"), QStringLiteral("SimSun"),
                             QStringLiteral("NSimSun")};
    QString family = QStringLiteral("WenQuanYi Zen Hei");
    for (const QString &name : wanted) {
        if (QFontDatabase::hasFamily(name)) {
            family = name;
            break;
        }
    }
    QFont font(family);
    font.setPointSize(9);
    font.setBold(true);
    return font;
}

} // namespace

Login::Login(AppContext &context, MainFrameOpener &mainFrame, QWidget *parent)
    : AccountWindow(context, AccountRequestKind::SignInKind, QStringLiteral(":/pictures/login.jpg"),
                    layout::pixelSize(L::ClientWidth, L::ClientHeight), parent),
      m_mainFrame(mainFrame)
{
    setWindowTitle(Texts::FrameCaption);
    setBackgroundRole(QPalette::Button); // the strip below the picture shows the button face

    m_userName = makeTextBox(this, QStringLiteral("用户名"), {});
    m_userName->setGeometry(L::Uname.pixels());
    m_password = makeTextBox(this, QStringLiteral("密码"), {.password = true});
    m_password->setGeometry(L::Upass.pixels());
    const QFont songTi = songTiBold9();
    m_password->setFont(songTi);

    m_remember = new ToggleLabel(QStringLiteral("记住密码"), RememberMark, this);
    m_remember->setGeometry(L::RemUser.pixels());
    m_remember->setFont(songTi);
    m_remember->setAlignment(Qt::AlignCenter);
    m_remember->setAutoFillBackground(true);
    m_remember->setBackgroundRole(QPalette::Button);
    // On the button face a widget writes in the button text colour unless told otherwise.
    m_remember->setForegroundRole(QPalette::WindowText);
    QPalette red = m_remember->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_remember->setPalette(red);

    m_signInArea = new ClickArea(QStringLiteral("登录"), this);
    m_signInArea->setGeometry(L::LoginBtn.pixels());
    m_signInArea->setCursor(Qt::ArrowCursor);
    m_signUpArea = new ClickArea(QStringLiteral("注册"), this);
    m_signUpArea->setGeometry(L::RegBtn.pixels());

    setTabOrder(m_userName, m_password);
    m_userName->setFocus();

    connect(m_signInArea, &ClickArea::clicked, this, &Login::signInClicked);
    connect(m_signUpArea, &ClickArea::clicked, this, &Login::signUpClicked);
    connect(m_remember, &ToggleLabel::clicked, this, &Login::toggleRemember);
}

void Login::load()
{
    QFile skinFile(QStringLiteral(":/CUSTOM/101"));
    QByteArray skin;
    if (skinFile.open(QIODevice::ReadOnly))
        skin = skinFile.readAll();
    // Without a skin the program runs unskinned; the result changes nothing here.
    // Its style sheet styles boxes, menus and scroll bars, none of them on this window: it
    // follows the window's first paint.
    applySkin(skin, {}, this);

    // A password sealed under the keyring waits for the window to show: the keyring may take
    // seconds, or ask the user in a prompt of its own, which must not come before the window.
    const RememberedSignIn remembered = ReadRememberedSignIn(context());
    m_userName->setText(remembered.userName);
    m_password->setText(remembered.password);
    m_remember->setCaption(remembered.rememberText);
    if (!remembered.keyringSeal.isEmpty()) {
        afterFirstPaint(this, this,
                        [this, seal = remembered.keyringSeal] { openKeyringPassword(seal); });
    }
}

void Login::openKeyringPassword(const QString &seal)
{
    // The keyring answers in the event loop; meanwhile the window paints and takes input, and a
    // close ends the wait (the window goes, and the answer with it).
    m_openingKeyringPassword = true;
    OpenKeyringPassword(context(), seal, keyringWait(), [this](const QString &password) {
        m_openingKeyringPassword = false;
        takeKeyringPassword(password);
        if (std::optional<SignInFields> waiting = std::exchange(m_waitingForPassword, {})) {
            // A click given meanwhile on a password box left alone signs in with this password.
            waiting->password = m_password->text();
            signIn(*waiting);
        }
    });
}

void Login::takeKeyringPassword(const QString &password)
{
    // What the user typed or erased, or what the sign-up put there, stays.
    if (m_password->text().isEmpty() && !m_password->isModified())
        m_password->setText(password);
}

QObject *Login::keyringWait()
{
    if (!m_keyringWait)
        m_keyringWait = std::make_unique<QObject>();
    return m_keyringWait.get();
}

void Login::closeEvent(QCloseEvent *event)
{
    // Whatever waits for the keyring ends with the window, and a prompt of the keyring's on the
    // screen is dismissed.
    m_keyringWait.reset();
    AccountWindow::closeEvent(event);
}

void Login::toggleRemember()
{
    m_remember->setCaption(m_remember->text().isEmpty() ? RememberMark : QString());
}

void Login::signInClicked()
{
    // A sign-in that waits for the keyring is this click's too.
    if (m_waitingForPassword || m_writing)
        return;
    const SignInFields fields{m_userName->text(), m_password->text(),
                              m_remember->text() == RememberMark};
    if (m_openingKeyringPassword && m_password->text().isEmpty() && !m_password->isModified()) {
        // The remembered password is still being opened: it is the one to sign in with.
        m_waitingForPassword = fields;
        return;
    }
    signIn(fields);
}

void Login::signIn(const SignInFields &fields)
{
    if (TrimBlanks(fields.userName).isEmpty()) {
        refuse(Texts::MsgEnterUserName, m_userName);
        return;
    }
    if (TrimBlanks(fields.password).isEmpty()) {
        refuse(Texts::MsgEnterPassword, m_password);
        return;
    }
    // The remembered values are written before the request goes out. Sealing the password may
    // ask the keyring first; the window takes input meanwhile, and the request sends the fields
    // as they were written.
    m_writing = true;
    const auto send = [this, fields] {
        m_writing = false;
        sendSignIn(fields);
    };
    if (fields.remember)
        WriteRememberedSignIn(context(), fields.userName, fields.password, RememberMark,
                              keyringWait(), send);
    else
        WriteRememberedSignIn(context(), QString(), QString(), QString(), keyringWait(), send);
}

void Login::sendSignIn(const SignInFields &fields)
{
    m_sending = fields;
    request([this](AccountReply reply, const SentFields &sent) {
        m_sending.reset();
        if (reply != AccountReply::Ok)
            return;
        // The name that signed in, as the field held it then.
        context().setSignedInUser(sent.userName);
        const QPointer<Login> self(this);
        if (!m_mainFrame.showMainFrame()) {
            // A broken installation: the user can still close the window or try again.
            showMessage(Texts::MsgMainFrameMissing);
            return;
        }
        if (self)
            close();
    });
}

void Login::signUpClicked()
{
    emit signUpRequested();
    close();
}

void Login::sendRequest(AccountReplied replied)
{
    SignIn(context(), *this, std::move(replied));
}

QString Login::userNameText() const
{
    return m_sending ? m_sending->userName : m_userName->text();
}

QString Login::passwordText() const
{
    return m_sending ? m_sending->password : m_password->text();
}

} // namespace kelvo
