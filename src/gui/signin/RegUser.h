// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AccountWindow.h"
#include "kelvo_gui_export.h"

class QLineEdit;

namespace kelvo {

class ClickArea;

// The sign-up window, opened from the sign-in window.
class KELVO_GUI_EXPORT RegUser : public AccountWindow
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

signals:
    // The service made the account: the sign-in window is to load afresh and take the new
    // name and password, before the message that says so.
    void signedUp(const QString &userName, const QString &password);
    // Back to the sign-in window, which is to show before this one closes.
    void backToSignIn();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool isWaiting() const override;

private:
    // What the window waits for before a sign-up's request can go (the request's own wait is
    // its transfer's).
    enum class Wait
    {
        None,
        ClickTurn, // a click waits for the events pending at it
    };

    // The fields of a sign-up, as they stood after the events pending at its click.
    struct Fields
    {
        QString userName;
        QString password;
        QString confirmation;
        QString contact;
    };

    // The first failing field check: shows its message and moves the focus; false if none.
    bool failsFieldCheck(const Fields &fields);
    // The click's turn: the fields read once, the checks, then the request.
    void signUp();

    QLineEdit *m_userName;
    QLineEdit *m_password;
    QLineEdit *m_confirmation;
    QLineEdit *m_contact;
    ClickArea *m_signUpArea;
    ClickArea *m_backArea;
    Wait m_wait = Wait::None;
};

} // namespace kelvo
