// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

// The texts that the main frame's browser adds: the boxes that the service's old pages ask for.
namespace kelvo::Texts {

// A page asks to read the clipboard (clipboardData.getData), once a page.
inline const QString MsgClipboardRead = QStringLiteral("此网页要读取剪贴板中的文字。是否允许？");
inline const QString AllowButton = QStringLiteral("允许");
inline const QString DenyButton = QStringLiteral("不允许");
// A page asks to add a favourite (window.external.AddFavorite).
inline const QString MsgNoFavorites =
    QStringLiteral("本软件不保存收藏夹：书签由电脑上的浏览器保管，请在浏览器中收藏此网页。");

} // namespace kelvo::Texts
