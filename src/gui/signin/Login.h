// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"

#include "FormRef.h"
#include "net/Inet.h"
#include "service/AccountRequests.h"
#include "widgets/PictureForm.h"

class QLineEdit;

namespace kelvo {

class ClickArea;
class ToggleLabel;

// The sign-in window, the program's start-up window.
class KELVO_GUI_EXPORT Login : public PictureForm, public SignInWindow
{
    Q_OBJECT
public:
    explicit Login(QWidget *parent = nullptr);
    void runLoad() { Form_Load(); }

    void Form_Load();
    void LoginBtn_Click();
    void RegBtn_Click();
    void RemUser_Click();

    QLineEdit *Uname() const { return m_uname; }
    QLineEdit *Upass() const { return m_upass; }
    ToggleLabel *RemUser() const { return m_remUser; }
    ClickArea *LoginBtn() const { return m_loginBtn; }
    ClickArea *RegBtn() const { return m_regBtn; }

    // SignInWindow
    Inet &loginInet() override { return LoginInet; }
    QString unameText() const override;
    QString upassText() const override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *m_uname;
    QLineEdit *m_upass;
    ToggleLabel *m_remUser;
    ClickArea *m_loginBtn;
    ClickArea *m_regBtn;
    Inet LoginInet;
};

// One window of this kind for the whole program, the tests' included.
extern template class KELVO_GUI_EXPORT FormRef<Login>;

} // namespace kelvo
