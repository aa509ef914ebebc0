// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Login.h"

#include "FormRef.h"
#include "MainFrameModule.h"
#include "RegUser.h"
#include "service/SoftConst.h"
#include "SignInLayout.h"
#include "skin/SkinH.h"
#include "store/RememberedSignIn.h"
#include "widgets/ClickArea.h"
#include "widgets/MessageBox.h"
#include "widgets/TextBox.h"
#include "widgets/ToggleLabel.h"

#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QPointer>

namespace kelvo {
namespace {

namespace L = layout::login;

QFont songTiBold9()
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSize(9);
    font.setBold(true);
    return font;
}

} // namespace

Login::Login(QWidget *parent)
    : PictureForm(QStringLiteral(":/pictures/login.jpg"),
                  layout::pixelSize(L::ClientWidth, L::ClientHeight), parent)
{
    setWindowTitle(SoftConst::FrameCaption);
    setBackgroundRole(QPalette::Button); // the strip below the picture shows the button face

    m_uname = makeTextBox(this, QStringLiteral("用户名"), {});
    m_uname->setGeometry(L::Uname.pixels());
    m_upass = makeTextBox(this, QStringLiteral("密码"), {.password = true});
    m_upass->setGeometry(L::Upass.pixels());
    m_upass->setFont(songTiBold9());

    m_remUser = new ToggleLabel(QStringLiteral("记住密码"), RememberMark, this);
    m_remUser->setGeometry(L::RemUser.pixels());
    m_remUser->setFont(songTiBold9());
    m_remUser->setAlignment(Qt::AlignCenter);
    m_remUser->setAutoFillBackground(true);
    m_remUser->setBackgroundRole(QPalette::Button);
    QPalette red = m_remUser->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_remUser->setPalette(red);

    m_loginBtn = new ClickArea(QStringLiteral("登录"), this);
    m_loginBtn->setGeometry(L::LoginBtn.pixels());
    m_loginBtn->setCursor(Qt::ArrowCursor);
    m_regBtn = new ClickArea(QStringLiteral("注册"), this);
    m_regBtn->setGeometry(L::RegBtn.pixels());

    setTabOrder(m_uname, m_upass);
    m_uname->setFocus();

    connect(m_loginBtn, &ClickArea::clicked, this, &Login::LoginBtn_Click);
    connect(m_regBtn, &ClickArea::clicked, this, &Login::RegBtn_Click);
    connect(m_remUser, &ToggleLabel::clicked, this, &Login::RemUser_Click);
}

void Login::Form_Load()
{
    QFile skinFile(QStringLiteral(":/CUSTOM/101"));
    QByteArray skin;
    if (skinFile.open(QIODevice::ReadOnly))
        skin = skinFile.readAll();
    // Without a skin the program runs unskinned; the result changes nothing here.
    SkinH_Attach_Res(reinterpret_cast<const unsigned char *>(skin.constData()),
                     static_cast<int>(skin.size()), "", 0, 0, 0);

    const RememberedSignIn remembered = ReadRememberedSignIn();
    m_uname->setText(remembered.Uname);
    m_upass->setText(remembered.Upass);
    m_remUser->setCaption(remembered.RemUser);
}

void Login::RemUser_Click()
{
    m_remUser->setCaption(m_remUser->text().isEmpty() ? RememberMark : QString());
}

void Login::LoginBtn_Click()
{
    if (TrimBlanks(m_uname->text()).isEmpty()) {
        MsgBox(this, SoftConst::MsgEnterUserName);
        m_uname->setFocus();
        return;
    }
    if (TrimBlanks(m_upass->text()).isEmpty()) {
        MsgBox(this, SoftConst::MsgEnterPassword);
        m_upass->setFocus();
        return;
    }
    if (m_remUser->text() == RememberMark)
        WriteRememberedSignIn(m_uname->text(), m_upass->text(), RememberMark);
    else
        WriteRememberedSignIn(QString(), QString(), QString());

    const QPointer<Login> self(this);
    SentFields sent;
    const AccountReply reply = SignIn(*this, &sent);
    // A newer click or the window's closing took over: this one ends without a trace.
    if (reply == AccountReply::Abandoned || !self)
        return;
    if (reply != AccountReply::Ok) {
        MsgBox(this, AccountReplyMessage(reply, AccountRequestKind::SignInKind));
        return;
    }
    // The name that signed in, as the field held it then.
    setSignedInUser(sent.uname);
    if (!MainFrameModule::showMainFrame()) {
        // A broken installation: the user can still close the window or try again.
        MsgBox(this, SoftConst::MsgMainFrameMissing);
        return;
    }
    if (self)
        close();
}

void Login::RegBtn_Click()
{
    FormRef<RegUser>::get().show();
    close();
}

QString Login::unameText() const
{
    return m_uname->text();
}

QString Login::upassText() const
{
    return m_upass->text();
}

void Login::closeEvent(QCloseEvent *event)
{
    // A sign-in still waiting ends with the window.
    LoginInet.Cancel();
    PictureForm::closeEvent(event);
}

template class FormRef<Login>;

} // namespace kelvo
