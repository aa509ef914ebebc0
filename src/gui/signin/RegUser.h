// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AccountWindow.h"
#include "kelvo_gui_export.h"

#include <optional>

class QLineEdit;

namespace kelvo {

class ClickArea;

// The sign-up window, opened from the sign-in window.
class KELVO_GUI_EXPORT RegUser : public AccountWindow, public SignUpWindow
{
    Q_OBJECT
public:
    explicit RegUser(AppContext &context, QWidget *parent = nullptr);

    void signUpClicked();
    void backClicked();

    QLineEdit *userNameBox() const { return m_userName; }
    QLineEdit *passwordBox() const { return m_password; }
    QLineEdit *confirmationBox() const { return m_confirmation; }
    QLineEdit *contactBox() const { return m_contact; }
    ClickArea *signUpArea() const { return m_signUpArea; }
    ClickArea *backArea() const { return m_backArea; }

    // SignUpWindow
    TransferControl &signUpTransfer() override { return transfer(); }
    QString userNameText() const override;
    QString passwordText() const override;
    QString contactText() const override;

signals:
    // The service made the account: the sign-in window is to load afresh and take the new
    // name and password, before the message that says so.
    void signedUp(const QString &userName, const QString &password);
    // Back to the sign-in window, which is to show before this one closes.
    void backToSignIn();

protected:
    void sendRequest(AccountReplied replied) override;

private:
    // The fields of a sign-up, as they stood at its click.
    struct SignUpFields
    {
        QString userName;
        QString password;
        QString confirmation;
        QString contact;
    };

    // The first failing field check: shows its message and moves the focus; false if none.
    bool failsFieldCheck(const SignUpFields &fields);

    QLineEdit *m_userName;
    QLineEdit *m_password;
    QLineEdit *m_confirmation;
    QLineEdit *m_contact;
    ClickArea *m_signUpArea;
    ClickArea *m_backArea;
    // What the request in progress reads: what was checked, whatever is typed meanwhile.
    std::optional<SignUpFields> m_sending;
};

} // namespace kelvo
