// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SignInFlow.h"

#include "Login.h"
#include "RegUser.h"

#include <QLineEdit>

namespace kelvo {

SignInFlow::SignInFlow(AppContext &context, MainFrameOpener &mainFrame, QObject *parent)
    : QObject(parent), m_context(context), m_mainFrame(mainFrame)
{}

SignInFlow::~SignInFlow()
{
    // Windows still open go with the flow (the program is ending).
    delete m_login;
    delete m_regUser;
}

Login &SignInFlow::login()
{
    if (!m_login) {
        m_login = new Login(m_context, m_mainFrame);
        connect(m_login, &Login::signUpRequested, this, &SignInFlow::showRegUser);
        m_login->load();
    }
    return *m_login;
}

RegUser &SignInFlow::regUser()
{
    if (!m_regUser) {
        m_regUser = new RegUser(m_context);
        connect(m_regUser, &RegUser::signedUp, this, &SignInFlow::takeSignedUp);
        connect(m_regUser, &RegUser::backToSignIn, this, &SignInFlow::showLogin);
    }
    return *m_regUser;
}

Login *SignInFlow::openLogin() const
{
    return m_login;
}

RegUser *SignInFlow::openRegUser() const
{
    return m_regUser;
}

void SignInFlow::showRegUser()
{
    regUser().show();
}

void SignInFlow::showLogin()
{
    login().show();
}

void SignInFlow::takeSignedUp(const QString &userName, const QString &password)
{
    // The sign-in window is closed now: it loads afresh, and the new name and password then
    // replace what its load filled in.
    Login &window = login();
    window.userNameBox()->setText(userName);
    window.passwordBox()->setText(password);
}

} // namespace kelvo
