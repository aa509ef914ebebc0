// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageCatalogue.h"

namespace kelvo::PageCatalogue {

const CatalogueRow &startPage()
{
    static const CatalogueRow start{QString(), QString(), QStringLiteral("zaobao.asp"),
                                    StartPageHeaders, FollowUp::None};
    return start;
}

const QList<CatalogueRow> &menuRows()
{
    using F = FollowUp;
    static const QList<CatalogueRow> rows{
        {QStringLiteral("zhengce"), QStringLiteral("政策早报"), QStringLiteral("zaobao.asp"),
         ZhengceHeaders, F::SetFullScreen},
        {QStringLiteral("YuJin"),
         QStringLiteral("猎股池"),
         QStringLiteral("liegu.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("ShiZhan"),
         QStringLiteral("实战操盘训练营"),
         QStringLiteral("shizhan.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("CaoPan"),
         QStringLiteral("Kelvo操盘计划"),
         QStringLiteral("kelvo.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("LeiDa"),
         QStringLiteral("黑马雷达"),
         QStringLiteral("leida.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("LieGu1"),
         QStringLiteral("猎股一号"),
         QStringLiteral("newliegu.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("LieGu2"),
         QStringLiteral("猎股二号"),
         QStringLiteral("newliegu2.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("LeiGu"),
         QStringLiteral("猎股资讯"),
         QStringLiteral("lieguxun.asp"),
         {},
         F::FocusBrowser},
        {QStringLiteral("JieMi"),
         QStringLiteral("游资揭秘"),
         QStringLiteral("youzijiemi.asp"),
         {},
         F::None},
        {QStringLiteral("Zhanji"),
         QStringLiteral("战绩回顾"),
         QStringLiteral("zhanji.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("YouJian"),
         QStringLiteral("邮\u3000\u3000件"),
         QStringLiteral("email.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("SheZhi"),
         QStringLiteral("设\u3000\u3000置"),
         QStringLiteral("shezhi.asp"),
         {},
         F::SetFullScreen},
        {QStringLiteral("BangZhu"),
         QStringLiteral("使用帮助"),
         QStringLiteral("helps.asp"),
         {},
         F::SetFullScreen},
    };
    return rows;
}

const CatalogueRow &row(MenuItem item)
{
    return menuRows().at(static_cast<qsizetype>(item));
}

} // namespace kelvo::PageCatalogue
