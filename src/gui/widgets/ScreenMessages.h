// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"
#include "MessagePresenter.h"

namespace kelvo {

// The program's boxes on the screen: application-modal, in front of their window.
class KELVO_GUI_EXPORT ScreenMessages final : public MessagePresenter
{
public:
    void message(QWidget *parent, const QString &text) override;
    void information(QWidget *parent, const QString &text, const QString &caption) override;
    bool question(QWidget *parent, const QString &text, const QString &yes,
                  const QString &no) override;
    bool pageQuestion(QWidget *parent, const QString &text, const QString &yes,
                      const QString &no) override;
    void pageMessage(QWidget *parent, const QString &text) override;
    QString savePath(QWidget *parent, const QString &folder, const QString &fileName) override;
    // An application-modal ProxyCredentialsBox, shown and left to answer by itself.
    QFuture<std::optional<ProxyCredentials>> askForProxyCredentials(QWidget *parent,
                                                                    const QString &proxy) override;
    PageDialogAnswer pageDialog(QWidget *parent, PageDialogKind kind, const QString &text,
                                const QString &defaultText) override;
};

// The caption of the save dialog.
KELVO_GUI_EXPORT extern const QString SaveDialogCaption; // "保存文件"

} // namespace kelvo
