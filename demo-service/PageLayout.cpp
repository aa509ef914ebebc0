// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageLayout.h"

#include "Html.h"
#include "LocalTime.h"
#include "PageSections.h"

namespace kelvo::demo {
namespace {

constexpr const char *Style = R"css(
body{margin:0;background:#0b1a33;color:#dfe6f2;font:14px/1.7 "WenQuanYi Zen Hei","Microsoft YaHei",sans-serif}
a{color:#e8c25c}
.top{display:flex;align-items:center;justify-content:space-between;padding:10px 24px;
 background:linear-gradient(#13284d,#0d1e3b);border-bottom:2px solid #c9a13b}
.brand{color:#e8c25c;font-size:18px;font-weight:bold;letter-spacing:2px}
.badge{margin-left:12px;padding:1px 8px;border:1px solid #c9a13b;border-radius:3px;color:#c9a13b;font-size:12px}
.user{color:#f3dc9a}.user.guest{color:#8fa3c4}
.demo{margin:12px 24px 0;padding:6px 12px;background:#1a2f55;border-left:4px solid #c9a13b;color:#c9b27a;font-size:12px}
main{padding:8px 24px 24px}
h1{color:#e8c25c;font-size:22px;margin:12px 0 4px}
h2{color:#d8b654;font-size:16px;margin:20px 0 8px;border-bottom:1px solid #2a4272;padding-bottom:4px}
.lead{color:#9fb0cc;margin:0 0 12px}
table{border-collapse:collapse;width:100%;background:#102345}
th{background:#1b3563;color:#e8c25c;font-weight:normal;text-align:left}
th,td{padding:6px 10px;border:1px solid #243d6b}
tr:nth-child(even) td{background:#0f2142}
.up{color:#ff6b5b}.down{color:#43c17a}
ul{padding-left:20px}li{margin:4px 0}
.card{display:inline-block;vertical-align:top;width:30%;min-width:200px;margin:0 12px 12px 0;padding:10px 14px;
 background:#12284d;border:1px solid #2a4272;border-top:3px solid #c9a13b}
.card b{color:#e8c25c}
footer{padding:10px 24px;color:#5f7294;font-size:12px;border-top:1px solid #1d3358}
)css";

std::string greeting(const Visitor &visitor)
{
    if (!visitor.name)
        return "<span class=\"user guest\">未登录</span>";
    return "<span class=\"user\">欢迎，" + escapeHtml(*visitor.name) + "</span>";
}

std::string page(std::string_view title, const std::string &headerRight, const std::string &main)
{
    std::string html;
    html.reserve(6000 + main.size());
    html += "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"GBK\"><title>";
    html += title;
    html += " - Kelvo锐析系统（演示数据）</title><style>";
    html += Style;
    html += "</style></head><body>\n<header class=\"top\"><div class=\"brand\">Kelvo锐析系统"
            "<span class=\"badge\">演示数据</span></div>";
    html += headerRight;
    html += "</header>\n";
    html += main;
    html += "<footer>Kelvo锐析系统 · 演示服务 · 页面生成于 ";
    html += displayLocalNow();
    html += "</footer>\n</body></html>\n";
    return html;
}

} // namespace

std::string renderSectionPage(const PageSection &section, const Visitor &visitor)
{
    std::string main = "<div class=\"demo\">演示数据：本页内容均为演示用的虚构数据，"
                       "不构成任何投资建议。</div>\n<main><h1>";
    main += section.title;
    main += "</h1><p class=\"lead\">";
    main += section.lead;
    main += "</p>\n";
    main += section.body(visitor);
    main += "</main>\n";
    return page(section.title, greeting(visitor), main);
}

std::string renderNewsStrip()
{
    std::string items;
    for (const std::string_view headline : newsHeadlines()) {
        items += "<span>";
        items += headline;
        items += "</span>";
    }
    std::string html = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="GBK"><title>滚动资讯（演示数据）</title><style>
html,body{margin:0;height:33px;overflow:hidden;background:#0b1a33}
.strip{height:33px;line-height:33px;white-space:nowrap;overflow:hidden;
 font:13px "WenQuanYi Zen Hei","Microsoft YaHei",sans-serif;color:#e8c25c;border-top:1px solid #c9a13b}
.label{position:absolute;left:0;z-index:1;padding:0 10px;background:#c9a13b;color:#0b1a33;font-weight:bold}
.track{display:inline-block;padding-left:100%;animation:scroll 40s linear infinite}
.track span{margin-right:60px}
@keyframes scroll{from{transform:translateX(0)}to{transform:translateX(-100%)}}
</style></head><body><div class="strip"><span class="label">演示数据</span><div class="track">)";
    html += items;
    html += "</div></div></body></html>\n";
    return html;
}

std::string renderErrorPage(int status)
{
    std::string_view what = "请求无法处理";
    if (status == 404)
        what = "页面不存在";
    else if (status == 405)
        what = "只接受 GET 请求";
    else if (status == 414)
        what = "请求地址过长";
    else if (status >= 500)
        what = "服务器内部错误";
    const std::string code = std::to_string(status);
    return page(code, "",
                "<main><h1>" + code + " " + std::string(what) +
                    "</h1><p class=\"lead\">Kelvo 演示服务没有可以给出的内容。</p></main>\n");
}

} // namespace kelvo::demo
