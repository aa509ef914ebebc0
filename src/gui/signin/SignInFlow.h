// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include <QObject>
#include <QPointer>

namespace kelvo {

class AppContext;
class Login;
class MainFrameOpener;
class RegUser;

// The two account windows and the way between them. A closed window keeps nothing: asking for
// one that is closed builds it afresh and runs its load before anything else touches it.
// The sign-in window's sign-up area opens the sign-up window; the sign-up window's back link,
// and its successful sign-up, return to a freshly loaded sign-in window.
class KELVO_GUI_EXPORT SignInFlow : public QObject
{
    Q_OBJECT
public:
    SignInFlow(AppContext &context, MainFrameOpener &mainFrame, QObject *parent = nullptr);
    ~SignInFlow() override;

    // The window, loaded afresh when it is closed; not shown.
    Login &login();
    RegUser &regUser();
    // The window while it is open (loaded, shown or not); nullptr when it is closed.
    Login *openLogin() const;
    RegUser *openRegUser() const;

private:
    void showRegUser();
    void showLogin();
    void takeSignedUp(const QString &userName, const QString &password);

    AppContext &m_context;
    MainFrameOpener &m_mainFrame;
    QPointer<Login> m_login;
    QPointer<RegUser> m_regUser;
};

} // namespace kelvo
