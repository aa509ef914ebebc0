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

// The sign-up window, opened from the sign-in window.
class KELVO_GUI_EXPORT RegUser : public PictureForm, public SignUpWindow
{
    Q_OBJECT
public:
    explicit RegUser(QWidget *parent = nullptr);
    void runLoad() {} // no load step of its own

    void BtnReg_Click();
    void BackLogin_Click();

    QLineEdit *Uname() const { return m_uname; }
    QLineEdit *Upass() const { return m_upass; }
    QLineEdit *CfgPass() const { return m_cfgPass; }
    QLineEdit *UInfo() const { return m_uinfo; }
    ClickArea *BtnReg() const { return m_btnReg; }
    ClickArea *BackLogin() const { return m_backLogin; }

    // SignUpWindow
    Inet &regInet() override { return RegInet; }
    QString unameText() const override;
    QString upassText() const override;
    QString uinfoText() const override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The first failing field check: shows its message and moves the focus; false if none.
    bool failsFieldCheck();

    QLineEdit *m_uname;
    QLineEdit *m_upass;
    QLineEdit *m_cfgPass;
    QLineEdit *m_uinfo;
    ClickArea *m_btnReg;
    ClickArea *m_backLogin;
    Inet RegInet;
};

// One window of this kind for the whole program, the tests' included.
extern template class KELVO_GUI_EXPORT FormRef<RegUser>;

} // namespace kelvo
