// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AccountWindow.h"
#include "kelvo_gui_export.h"

#include <QDeadlineTimer>

#include <memory>

class QLineEdit;

namespace kelvo {

class ClickArea;
class KeyringWaiter;
class MainFrameOpener;
class ToggleLabel;

// The sign-in window, the program's start-up window.
class KELVO_GUI_EXPORT Login : public AccountWindow
{
    Q_OBJECT
public:
    Login(AppContext &context, MainFrameOpener &mainFrame, QWidget *parent = nullptr);
    ~Login() override;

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

    TransferControl &signInTransfer() { return transfer(); }

signals:
    // The sign-up area was clicked; the sign-up window is to show before this one closes.
    void signUpRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool isWaiting() const override;

private:
    // The fields of a sign-in, as they stood after the events pending at its click.
    struct Fields
    {
        QString userName;
        QString password;
        bool remember;
    };

    // What the window waits for before a sign-in's request can go (the request's own wait is
    // its transfer's). Each event's transitions are in the one switch of its handler.
    enum class Wait
    {
        None,
        OpeningPassword,       // the keyring opens the remembered password; no click waits for it
        ClickTurn,             // a click waits for the events pending at it
        ClickTurnWhileOpening, // the same while the remembered password is being opened
        ClickForPassword,      // a click on a password box left alone waits for that password
        Remembering,           // the remembered values wait for the keyring to seal the password
        OtherCopy,             // another copy holds the single-instance name: it may be closing
    };

    // The receiver of one wait for the keyring, naming this window for its prompt: deleting it
    // ends that wait, and the last one's going dismisses a prompt on the screen.
    std::unique_ptr<KeyringWaiter> keyringWaiter();
    // Its wait has been answered: it goes once the answer has been dealt with.
    static void endKeyringWait(std::unique_ptr<KeyringWaiter> &waiter);
    void setWait(Wait wait);
    // A remembered password sealed under the keyring, opened once the window has shown.
    void openKeyringPassword(const QString &seal);
    // The keyring's answer: the password into a box that the user has left alone, and the click
    // that waited for it signs in.
    void keyringPasswordOpened(const QString &password);
    // The click's turn: the fields read once, then what the wait allows.
    void takeClickTurn();
    // The field checks, the remembered values, then the request.
    void signIn(const Fields &fields);
    void sendSignIn(const Fields &fields);
    // Looks at the single-instance name again while another copy holds it.
    void lookAtOtherCopy();
    // Another copy runs its main frame: its box, then the end of this copy.
    void refuseSecondCopy();

    MainFrameOpener &m_mainFrame;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    ToggleLabel *m_remember;
    ClickArea *m_signInArea;
    ClickArea *m_signUpArea;
    std::unique_ptr<KeyringWaiter> m_passwordOpening; // the remembered password's opening
    std::unique_ptr<KeyringWaiter> m_remembering;     // the sealing of the remembered values
    Wait m_wait = Wait::None;
    Fields m_waiting;                   // the sign-in of ClickForPassword, Remembering, OtherCopy
    QDeadlineTimer m_otherCopyDeadline; // the end of OtherCopy's looks
};

} // namespace kelvo
