// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "RegUser.h"

#include "service/Texts.h"
#include "SignInLayout.h"
#include "widgets/ClickArea.h"
#include "widgets/TextBox.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

namespace kelvo {
namespace {

namespace R = layout::reguser;

// Builds the sign-up form over its background picture, checks the fields locally and, once they
// pass, asks the AccountWindow base for a request. sendRequest passes this window to SignUp, which
// can read the boxes through the text getters. An Ok reply emits signedUp, shows the message, then
// emits backToSignIn and closes, so the sign-in window already holds the new name and password
// when it appears.
constexpr qsizetype MinimumLength = 6;

// Characters, not UTF-16 units.
qsizetype lengthOf(const QString &text)
{
    // A character beyond U+FFFF takes two QString units but counts once here: three such
    // characters give 3, not 6, and stay under MinimumLength.
    return text.toUcs4().size();
}

} // namespace

RegUser::RegUser(AppContext &context, QWidget *parent)
    : AccountWindow(context, AccountRequestKind::SignUpKind,
                    QStringLiteral(":/pictures/reguser.jpg"),
                    layout::pixelSize(R::ClientWidth, R::ClientHeight), parent)
{
    setWindowTitle(Texts::ViewCaption);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setBackgroundRole(QPalette::Window);

    m_userName = makeTextBox(this, QStringLiteral("用户名"), {});
    m_userName->setGeometry(R::Uname.pixels());
    m_password = makeTextBox(this, QStringLiteral("密码"), {.password = true});
    m_password->setGeometry(R::Upass.pixels());
    m_confirmation = makeTextBox(this, QStringLiteral("确认密码"), {.password = true});
    m_confirmation->setGeometry(R::CfgPass.pixels());
    m_contact = makeTextBox(this, QStringLiteral("QQ或手机"), {});
    m_contact->setGeometry(R::UInfo.pixels());

    m_signUpArea = new ClickArea(QStringLiteral("注册"), this);
    m_signUpArea->setGeometry(R::BtnReg.pixels());
    m_backArea = new ClickArea(QStringLiteral("返回登录"), this);
    m_backArea->setGeometry(R::BackLogin.pixels());

    // The pairs are chained in sequence, each starting from the box placed by the one before, so
    // Tab runs from the user name down to the contact.
    setTabOrder(m_userName, m_password);
    setTabOrder(m_password, m_confirmation);
    setTabOrder(m_confirmation, m_contact);
    m_userName->setFocus();

    connect(m_signUpArea, &ClickArea::clicked, this, &RegUser::signUpClicked);
    connect(m_backArea, &ClickArea::clicked, this, &RegUser::backClicked);
}

bool RegUser::failsFieldCheck(const Fields &fields)
{
    const auto fail = [this](const QString &message, QLineEdit *field) {
        return refuse(message, field);
    };
    const QString uname = TrimBlanks(fields.userName);
    if (uname.isEmpty())
        return fail(Texts::MsgEnterUserName, m_userName);
    if (lengthOf(uname) < MinimumLength)
        return fail(Texts::MsgUserNameTooShort, m_userName);
    const QString upass = TrimBlanks(fields.password);
    if (upass.isEmpty())
        return fail(Texts::MsgEnterPassword, m_password);
    if (lengthOf(upass) < MinimumLength)
        return fail(Texts::MsgPasswordTooShort, m_password);
    if (TrimBlanks(fields.confirmation) != upass)
        return fail(Texts::MsgPasswordsDiffer, m_password);
    if (TrimBlanks(fields.contact).isEmpty())
        return fail(Texts::MsgEnterContact, m_contact);
    return false;
}

void RegUser::signUpClicked()
{
    if (m_wait == Wait::ClickTurn)
        return; // the turn still to come reads the fields for both clicks
    m_wait = Wait::ClickTurn;
    updatePointer();
    // A key typed just before the click reaches its box first.
    QMetaObject::invokeMethod(this, &RegUser::signUp, Qt::QueuedConnection);
}

void RegUser::signUp()
{
    if (m_wait != Wait::ClickTurn)
        return; // the window closed meanwhile
    m_wait = Wait::None;
    // One reading of the fields: the checks and the request use it, so that what is typed
    // while the reply is awaited cannot send what was not checked.
    const Fields fields{m_userName->text(), m_password->text(), m_confirmation->text(),
                        m_contact->text()};
    if (failsFieldCheck(fields)) {
        updatePointer();
        return;
    }
    AccountRequest *request =
        SignUp(context(), transfer(), {fields.userName, fields.password, fields.contact});
    await(request, [this, fields](AccountReply reply) {
        if (reply != AccountReply::Ok)
            return;
        // The account that was made: what was sent, not what was typed since.
        emit signedUp(TrimBlanks(fields.userName), TrimBlanks(fields.password));
        const QPointer<RegUser> self(this);
        showMessage(AccountReplyMessage(AccountReply::Ok, AccountRequestKind::SignUpKind));
        if (!self)
            return;
        emit backToSignIn();
        close();
    });
}

void RegUser::backClicked()
{
    emit backToSignIn();
    close();
}

bool RegUser::isWaiting() const
{
    return m_wait != Wait::None || AccountWindow::isWaiting();
}

void RegUser::closeEvent(QCloseEvent *event)
{
    m_wait = Wait::None; // a click still waiting for its turn sends nothing
    AccountWindow::closeEvent(event);
}

} // namespace kelvo
