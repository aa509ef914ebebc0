// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>

namespace kelvo {

// The menu items of the main frame, in the order of its menu bar.
enum class MenuItem
{
    zhengce,
    YuJin,
    ShiZhan,
    CaoPan,
    LeiDa,
    LieGu1,
    LieGu2,
    LeiGu,
    JieMi,
    Zhanji,
    YouJian,
    SheZhi,
    BangZhu,
};

// What a row does right after its navigation has started.
enum class FollowUp
{
    None,
    SetFullScreen,
    FocusBrowser
};

struct CatalogueRow
{
    QString item;    // the menu item's name; empty for the start page
    QString caption; // the menu item's caption
    QString path;    // the page path under the service root
    QString headers; // extra-headers text of the navigation, or empty
    FollowUp followUp = FollowUp::None;
};

inline const QString StartPageHeaders = QStringLiteral(
    "User-Agent:Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; Trident/4.0;KelvoAgent)");
inline const QString ZhengceHeaders = QStringLiteral(
    "User-Agent:Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0;KelvoAgent)");

namespace PageCatalogue {
// The page that the main frame's load opens.
const CatalogueRow &startPage();
// The thirteen menu rows, in menu-bar order.
const QList<CatalogueRow> &menuRows();
const CatalogueRow &row(MenuItem item);
} // namespace PageCatalogue

} // namespace kelvo
