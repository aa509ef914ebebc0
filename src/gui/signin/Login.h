// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AccountWindow.h"
#include "kelvo_gui_export.h"

#include <memory>
#include <optional>

class QLineEdit;

namespace kelvo {

class ClickArea;
class MainFrameOpener;
class ToggleLabel;

// The sign-in window, the program's start-up window.
class KELVO_GUI_EXPORT Login : public AccountWindow, public SignInWindow
{
    Q_OBJECT
public:
    Login(AppContext &context, MainFrameOpener &mainFrame, QWidget *parent = nullptr);

    // Skin, then the remembered values; it runs before anything else touches the window.
    void load();
    void signInClicked();
    void signUpClicked();
    void toggleRemember();

    QLineEdit *userNameBox() const { return m_userName; }
    QLineEdit *passwordBox() const { return m_password; }
    ToggleLabel *rememberToggle() const { return m_remember; }
    ClickArea *signInArea() const { return m_signInArea; }
    ClickArea *signUpArea() const { return m_signUpArea; }

    // SignInWindow
    TransferControl &signInTransfer() override { return transfer(); }
    QString userNameText() const override;
    QString passwordText() const override;

signals:
    // The sign-up area was clicked; the sign-up window is to show before this one closes.
    void signUpRequested();

protected:
    void sendRequest(AccountReplied replied) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The fields of a sign-in, as they stood at its click.
    struct SignInFields
    {
        QString userName;
        QString password;
        bool remember;
    };

    // What the keyring's answers are for; gone with the window's closing, which ends the waits.
    QObject *keyringWait();
    // A remembered password sealed under the keyring, opened once the window has shown.
    void openKeyringPassword(const QString &seal);
    // Puts the opened password into a box that the user has left alone.
    void takeKeyringPassword(const QString &password);
    // The field checks, the remembered values, then the request.
    void signIn(const SignInFields &fields);
    void sendSignIn(const SignInFields &fields);

    MainFrameOpener &m_mainFrame;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    ToggleLabel *m_remember;
    ClickArea *m_signInArea;
    ClickArea *m_signUpArea;
    std::unique_ptr<QObject> m_keyringWait;
    bool m_openingKeyringPassword = false;
    // A click on a password box left alone while the keyring is asked for the remembered one.
    std::optional<SignInFields> m_waitingForPassword;
    bool m_writing = false;                // the remembered values wait for the keyring
    std::optional<SignInFields> m_sending; // what the request in progress reads
};

} // namespace kelvo
