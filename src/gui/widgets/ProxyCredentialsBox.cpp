// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ProxyCredentialsBox.h"

#include "service/Texts.h"
#include "TextBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace kelvo {

QString proxyCredentialsText(const QString &proxy)
{
    return QStringLiteral("代理服务器 %1 要求登录，请输入用户名和密码：").arg(proxy);
}

ProxyCredentialsBox::ProxyCredentialsBox(const QString &proxy, ProxyCredentialsAnswer answer,
                                         QWidget *parent)
    : QDialog(parent), m_answer(std::move(answer))
{
    setWindowTitle(Texts::AppTitle);
    auto *layout = new QVBoxLayout(this);
    // The proxy's name comes from the settings: shown as it is, never as markup.
    m_text = new QLabel(proxyCredentialsText(proxy), this);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_text);

    auto *fields = new QFormLayout;
    const TextBoxOptions plain{.lightGrey = false, .twelveAtMost = false};
    m_userName = makeTextBox(this, QStringLiteral("用户名"), plain);
    m_password = makeTextBox(this, QStringLiteral("密码"),
                             {.password = true, .lightGrey = false, .twelveAtMost = false});
    fields->addRow(QStringLiteral("用户名"), m_userName);
    fields->addRow(QStringLiteral("密码"), m_password);
    layout->addLayout(fields);

    m_buttons = new QDialogButtonBox(this);
    QPushButton *ok = m_buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    m_buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            give(ProxyCredentials{m_userName->text(), m_password->text()});
        else
            give(std::nullopt);
        // The password stays in memory only with the keeper.
        m_password->clear();
    });
    m_userName->setFocus();
}

ProxyCredentialsBox::~ProxyCredentialsBox()
{
    // A box that goes unanswered (its window went) answers as 取消 would, so the question can
    // be asked again.
    give(std::nullopt);
}

void ProxyCredentialsBox::give(std::optional<ProxyCredentials> credentials)
{
    if (const ProxyCredentialsAnswer answer = std::exchange(m_answer, {}))
        answer(std::move(credentials));
}

} // namespace kelvo
