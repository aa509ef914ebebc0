// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AccountWindow.h"
#include "kelvo_gui_export.h"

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
    AccountReply sendRequest(SentFields *sent) override;

private:
    // A remembered password sealed under the keyring, opened once the window has shown.
    void openKeyringPassword(const QString &seal);
    // Puts the opened password into a box that the user has left alone.
    void takeKeyringPassword();

    MainFrameOpener &m_mainFrame;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    ToggleLabel *m_remember;
    ClickArea *m_signInArea;
    ClickArea *m_signUpArea;
    std::optional<QString> m_keyringPassword; // opened, not yet in its box
};

} // namespace kelvo
