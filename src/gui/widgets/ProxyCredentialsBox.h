// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"
#include "net/ProxyCredentials.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace kelvo {

// The box that asks for a proxy's user name and password: the program's title as caption,
// the proxy named in its text, 用户名 and 密码 (masked with "*"), 确定 and 取消. It does not
// wait for its answer: answer runs once, when the box closes, with the two fields for 确定
// (Enter) and with nothing for 取消, Escape, the close box or the box's deletion.
class KELVO_GUI_EXPORT ProxyCredentialsBox final : public QDialog
{
    Q_OBJECT
public:
    ProxyCredentialsBox(const QString &proxy, ProxyCredentialsAnswer answer,
                        QWidget *parent = nullptr);
    ~ProxyCredentialsBox() override;

    QLabel *textLabel() const { return m_text; }
    QLineEdit *userNameBox() const { return m_userName; }
    QLineEdit *passwordBox() const { return m_password; }
    QDialogButtonBox *buttons() const { return m_buttons; }

private:
    void give(std::optional<ProxyCredentials> credentials);

    ProxyCredentialsAnswer m_answer;
    QLabel *m_text;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QDialogButtonBox *m_buttons;
};

// "代理服务器 %1 要求登录，请输入用户名和密码：" with the proxy's "host:port".
KELVO_GUI_EXPORT QString proxyCredentialsText(const QString &proxy);

} // namespace kelvo
