// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

// The texts that the main frame's browser adds: its find bar, and the boxes that the service's
// old pages ask for.
namespace kelvo::Texts {

// The content view's find bar (Ctrl+F). %1 is the match shown, %2 how many there are.
inline const QString FindLabel = QStringLiteral("查找");
inline const QString FindPrevious = QStringLiteral("上一个");
inline const QString FindNext = QStringLiteral("下一个");
inline const QString FindCount = QStringLiteral("%1/%2");
inline const QString FindNone = QStringLiteral("无匹配");
inline const QString FindClose = QStringLiteral("关闭（Esc）");

// A page asks to read the clipboard (clipboardData.getData), once a page.
inline const QString MsgClipboardRead = QStringLiteral("此网页要读取剪贴板中的文字。是否允许？");
inline const QString AllowButton = QStringLiteral("允许");
inline const QString DenyButton = QStringLiteral("不允许");
// A page asks to add a favourite (window.external.AddFavorite).
inline const QString MsgNoFavorites =
    QStringLiteral("本软件不保存收藏夹：书签由电脑上的浏览器保管，请在浏览器中收藏此网页。");

} // namespace kelvo::Texts
