// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Login.h"

#include "AppContext.h"
#include "lock/SingleInstanceLock.h"
#include "MainFrameOpener.h"
#include "MessagePresenter.h"
#include "seal/SealKeys.h"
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
#include <QGuiApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace kelvo {
namespace {

namespace L = layout::login;

// How long a copy whose main frame has just closed is given to let go of the single-instance
// name (it closes its browser profile first, mostly within a fifth of a second), and how often
// it is looked at meanwhile. Twice what the frame's own take of the name gives a look.
constexpr int OtherCopyGraceMs = 1000;
constexpr int OtherCopyLookMs = 50;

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

// How the keyring's prompter finds the window: on X11 its id in decimal. Elsewhere Qt gives no
// handle that another program can use, and the prompt belongs to no window.
QString promptWindowOf(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QString::number(window->winId());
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

Login::~Login() = default;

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
    switch (m_wait) {
    case Wait::None:
        setWait(Wait::OpeningPassword);
        break;
    case Wait::ClickTurn:
        setWait(Wait::ClickTurnWhileOpening);
        break;
    case Wait::OpeningPassword:
    case Wait::ClickTurnWhileOpening:
    case Wait::ClickForPassword:
    case Wait::Remembering:
    case Wait::OtherCopy:
        break; // a sign-in under way goes on without it
    }
    m_passwordOpening = keyringWaiter();
    OpenKeyringPassword(context(), seal, m_passwordOpening.get(), [this](const QString &password) {
        endKeyringWait(m_passwordOpening);
        keyringPasswordOpened(password);
    });
}

void Login::keyringPasswordOpened(const QString &password)
{
    // What the user typed or erased, or what the sign-up put there, stays.
    if (m_password->text().isEmpty() && !m_password->isModified())
        m_password->setText(password);
    switch (m_wait) {
    case Wait::OpeningPassword:
        setWait(Wait::None);
        break;
    case Wait::ClickTurnWhileOpening:
        setWait(Wait::ClickTurn); // the click's turn finds the password in its box
        break;
    case Wait::ClickForPassword: {
        // The click given meanwhile on a password box left alone signs in with this password.
        Fields fields = m_waiting;
        fields.password = m_password->text();
        setWait(Wait::None);
        signIn(fields);
        break;
    }
    case Wait::None:
    case Wait::ClickTurn:
    case Wait::Remembering:
    case Wait::OtherCopy:
        break; // a sign-in with a password of the user's went on without it
    }
}

std::unique_ptr<KeyringWaiter> Login::keyringWaiter()
{
    return std::make_unique<KeyringWaiter>(promptWindowOf(this));
}

void Login::endKeyringWait(std::unique_ptr<KeyringWaiter> &waiter)
{
    // Its answer is on the stack.
    if (waiter)
        waiter.release()->deleteLater();
}

void Login::setWait(Wait wait)
{
    m_wait = wait;
    updatePointer();
}

bool Login::isWaiting() const
{
    return m_wait != Wait::None || AccountWindow::isWaiting();
}

void Login::closeEvent(QCloseEvent *event)
{
    // Whatever waits for the keyring ends with the window, and a prompt of the keyring's on the
    // screen is dismissed; a click still waiting for its turn sends nothing.
    m_passwordOpening.reset();
    m_remembering.reset();
    m_wait = Wait::None;
    AccountWindow::closeEvent(event);
}

void Login::toggleRemember()
{
    m_remember->setCaption(m_remember->text().isEmpty() ? RememberMark : QString());
}

void Login::signInClicked()
{
    switch (m_wait) {
    case Wait::None:
        setWait(Wait::ClickTurn);
        break;
    case Wait::OpeningPassword:
        setWait(Wait::ClickTurnWhileOpening);
        break;
    case Wait::ClickTurn:
    case Wait::ClickTurnWhileOpening:
    case Wait::OtherCopy:
        // The turn still to come reads the fields for both clicks; the look ends within a
        // moment, in the request or the refusal.
        return;
    case Wait::Remembering:
        // Whether to remember is the latest click's: it is read before the wait ends.
        m_waiting.remember = m_remember->text() == RememberMark;
        [[fallthrough]];
    case Wait::ClickForPassword:
        // A second click while the sign-in waits for the keyring: the user goes on without it,
        // as after a dismissed prompt, and the sign-in with it. A prompt that never ends would
        // hold it for good.
        context().sealKeys().giveUpKeyring();
        return;
    }
    // A key typed just before the click reaches its box first.
    QMetaObject::invokeMethod(this, &Login::takeClickTurn, Qt::QueuedConnection);
}

void Login::takeClickTurn()
{
    // One reading of the fields: the checks, the remembered values and the request use it.
    const Fields fields{m_userName->text(), m_password->text(), m_remember->text() == RememberMark};
    switch (m_wait) {
    case Wait::ClickTurn:
        setWait(Wait::None);
        break;
    case Wait::ClickTurnWhileOpening:
        if (m_password->text().isEmpty() && !m_password->isModified()) {
            // The remembered password is still being opened: it is the one to sign in with.
            m_waiting = fields;
            setWait(Wait::ClickForPassword);
            return;
        }
        setWait(Wait::OpeningPassword);
        break;
    case Wait::None: // the window closed meanwhile
    case Wait::OpeningPassword:
    case Wait::ClickForPassword:
    case Wait::Remembering:
    case Wait::OtherCopy:
        return; // no click waits for its turn in these
    }
    signIn(fields);
}

void Login::signIn(const Fields &fields)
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
    // as they were written. A remembered password still being opened no longer counts.
    m_waiting = fields;
    setWait(Wait::Remembering);
    m_remembering = keyringWaiter();
    const auto send = [this, fields] {
        endKeyringWait(m_remembering);
        // A second click, given with 记住密码 unticked, ended the keyring's wait: that click's
        // word holds, and no password stays behind in the file against it.
        if (fields.remember && !m_waiting.remember)
            WriteRememberedSignIn(context(), QString(), QString(), QString());
        m_wait = Wait::None; // the request's own wait follows at once
        sendSignIn(fields);
    };
    if (fields.remember)
        WriteRememberedSignIn(context(), fields.userName, fields.password, RememberMark,
                              m_remembering.get(), send);
    else
        WriteRememberedSignIn(context(), QString(), QString(), QString(), m_remembering.get(),
                              send);
}

void Login::sendSignIn(const Fields &fields)
{
    // Another copy runs its main frame, and the service keeps one session per user: this copy's
    // sign-in would end that copy's. It is refused before anything goes out, as its frame would
    // refuse it after. A copy whose frame has just closed lets go of the name once its browser
    // profile has closed its files: it is looked at again for a moment first. Where the lock
    // tells nothing, the frame decides as ever.
    if (context().singleInstanceLock().holder(Texts::AppTitle) ==
        SingleInstanceLock::Holder::AnotherProcess) {
        m_waiting = fields;
        m_otherCopyDeadline.setRemainingTime(OtherCopyGraceMs);
        setWait(Wait::OtherCopy);
        QTimer::singleShot(OtherCopyLookMs, this, &Login::lookAtOtherCopy);
        return;
    }
    AccountRequest *request = SignIn(context(), transfer(), {fields.userName, fields.password});
    await(request, [this, userName = fields.userName](AccountReply reply) {
        if (reply != AccountReply::Ok)
            return;
        // The name that signed in, as the field held it then.
        context().setSignedInUser(userName);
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

void Login::lookAtOtherCopy()
{
    if (m_wait != Wait::OtherCopy)
        return;
    const bool held = context().singleInstanceLock().holder(Texts::AppTitle) ==
                      SingleInstanceLock::Holder::AnotherProcess;
    if (held && !m_otherCopyDeadline.hasExpired()) {
        QTimer::singleShot(OtherCopyLookMs, this, &Login::lookAtOtherCopy);
        return;
    }
    m_wait = Wait::None;
    if (held)
        refuseSecondCopy();
    else
        sendSignIn(m_waiting);
}

void Login::refuseSecondCopy()
{
    updatePointer();
    MainFrameOpener &mainFrame = m_mainFrame; // the window may go while the box is up
    context().messages().information(this, Texts::MsgAlreadyRunning, Texts::NoticeCaption);
    mainFrame.endSecondCopy();
}

void Login::signUpClicked()
{
    emit signUpRequested();
    close();
}

} // namespace kelvo
