// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RegUser.h"

#include "FormRef.h"
#include "Login.h"
#include "service/SoftConst.h"
#include "SignInLayout.h"
#include "widgets/ClickArea.h"
#include "widgets/MessageBox.h"
#include "widgets/TextBox.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>

namespace kelvo {
namespace {

namespace R = layout::reguser;

constexpr qsizetype MinimumLength = 6;

// Characters, not UTF-16 units.
qsizetype lengthOf(const QString &text)
{
    return text.toUcs4().size();
}

} // namespace

RegUser::RegUser(QWidget *parent)
    : PictureForm(QStringLiteral(":/pictures/reguser.jpg"),
                  layout::pixelSize(R::ClientWidth, R::ClientHeight), parent)
{
    setWindowTitle(SoftConst::ViewCaption);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setBackgroundRole(QPalette::Window);

    m_uname = makeTextBox(this, QStringLiteral("用户名"), {});
    m_uname->setGeometry(R::Uname.pixels());
    m_upass = makeTextBox(this, QStringLiteral("密码"), {.password = true});
    m_upass->setGeometry(R::Upass.pixels());
    m_cfgPass = makeTextBox(this, QStringLiteral("确认密码"), {.password = true});
    m_cfgPass->setGeometry(R::CfgPass.pixels());
    m_uinfo = makeTextBox(this, QStringLiteral("QQ或手机"), {});
    m_uinfo->setGeometry(R::UInfo.pixels());

    m_btnReg = new ClickArea(QStringLiteral("注册"), this);
    m_btnReg->setGeometry(R::BtnReg.pixels());
    m_backLogin = new ClickArea(QStringLiteral("返回登录"), this);
    m_backLogin->setGeometry(R::BackLogin.pixels());

    setTabOrder(m_uname, m_upass);
    setTabOrder(m_upass, m_cfgPass);
    setTabOrder(m_cfgPass, m_uinfo);
    m_uname->setFocus();

    connect(m_btnReg, &ClickArea::clicked, this, &RegUser::BtnReg_Click);
    connect(m_backLogin, &ClickArea::clicked, this, &RegUser::BackLogin_Click);
}

bool RegUser::failsFieldCheck()
{
    auto fail = [this](const QString &message, QLineEdit *focus) {
        MsgBox(this, message);
        focus->setFocus();
        return true;
    };
    const QString uname = TrimBlanks(m_uname->text());
    if (uname.isEmpty())
        return fail(SoftConst::MsgEnterUserName, m_uname);
    if (lengthOf(uname) < MinimumLength)
        return fail(SoftConst::MsgUserNameTooShort, m_uname);
    const QString upass = TrimBlanks(m_upass->text());
    if (upass.isEmpty())
        return fail(SoftConst::MsgEnterPassword, m_upass);
    if (lengthOf(upass) < MinimumLength)
        return fail(SoftConst::MsgPasswordTooShort, m_upass);
    if (TrimBlanks(m_cfgPass->text()) != upass)
        return fail(SoftConst::MsgPasswordsDiffer, m_upass);
    if (TrimBlanks(m_uinfo->text()).isEmpty())
        return fail(SoftConst::MsgEnterContact, m_uinfo);
    return false;
}

void RegUser::BtnReg_Click()
{
    if (failsFieldCheck())
        return;

    const QPointer<RegUser> self(this);
    SentFields sent;
    const AccountReply reply = SignUp(*this, &sent);
    // A newer click or the window's closing took over: this one ends without a trace.
    if (reply == AccountReply::Abandoned || !self)
        return;
    if (reply != AccountReply::Ok) {
        MsgBox(this, AccountReplyMessage(reply, AccountRequestKind::SignUpKind));
        return;
    }
    // The sign-in window is closed now: referring to it loads it afresh, and the new name and
    // password then replace what its load filled in.
    Login &login = FormRef<Login>::get();
    // The account that was made: what was sent, not what was typed since.
    login.Uname()->setText(TrimBlanks(sent.uname));
    login.Upass()->setText(TrimBlanks(sent.upass));
    MsgBox(this, AccountReplyMessage(reply, AccountRequestKind::SignUpKind));
    if (!self)
        return;
    FormRef<Login>::get().show();
    close();
}

void RegUser::BackLogin_Click()
{
    FormRef<Login>::get().show();
    close();
}

QString RegUser::unameText() const
{
    return m_uname->text();
}

QString RegUser::upassText() const
{
    return m_upass->text();
}

QString RegUser::uinfoText() const
{
    return m_uinfo->text();
}

void RegUser::closeEvent(QCloseEvent *event)
{
    // A sign-up still waiting ends with the window.
    RegInet.Cancel();
    PictureForm::closeEvent(event);
}

template class FormRef<RegUser>;

} // namespace kelvo
