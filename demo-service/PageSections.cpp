// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageSections.h"

#include "Html.h"
#include "PageLayout.h"

#include <initializer_list>
#include <vector>

namespace kelvo::demo {
namespace {

using Row = std::initializer_list<std::string_view>;

std::string table(Row head, std::initializer_list<Row> rows)
{
    std::string html = "<table><tr>";
    for (const std::string_view cell : head)
        html.append("<th>").append(cell).append("</th>");
    html += "</tr>";
    for (const Row &row : rows) {
        html += "<tr>";
        for (const std::string_view cell : row)
            html.append("<td>").append(cell).append("</td>");
        html += "</tr>";
    }
    return html + "</table>\n";
}

std::string zaobao(const Visitor &)
{
    return "<h2>政策要闻</h2><ul>"
           "<li>【宏观】示例：货币政策延续稳健基调，市场流动性保持合理充裕。</li>"
           "<li>【产业】示例：新型储能专项支持办法征求意见，关注产业链上游材料环节。</li>"
           "<li>【监管】示例：交易所发布信息披露指引修订稿，强化经营风险提示。</li>"
           "</ul><h2>今日关注板块</h2>" +
           table({"板块", "逻辑", "关注度"}, {{"储能材料", "政策催化 + 订单回暖", "★★★★"},
                                              {"工业软件", "国产替代持续推进", "★★★"},
                                              {"创新药", "估值修复 + 出海授权", "★★★"}}) +
           "<p>早盘策略：指数预计窄幅震荡，控制仓位，围绕政策主线低吸，不追高。</p>";
}

std::string liegu(const Visitor &)
{
    return "<h2>当前池内个股</h2>" +
           table({"代码", "名称", "入池日期", "入池价", "现价", "涨跌幅", "状态"},
                 {{"DM6011", "星海电子", "05-06", "12.40", "13.72", "<span class=up>+10.6%</span>",
                   "持有"},
                  {"DM3025", "恒川材料", "05-08", "8.95", "9.31", "<span class=up>+4.0%</span>",
                   "持有"},
                  {"DM0087", "瑞丰医药", "05-09", "21.10", "20.56", "<span class=down>-2.6%</span>",
                   "观察"},
                  {"DM6102", "北辰装备", "05-10", "15.80", "16.05", "<span class=up>+1.6%</span>",
                   "新入池"}}) +
           "<p>入池规则：基本面无硬伤、资金持续流入、技术形态处于突破前夜。</p>";
}

std::string shizhan(const Visitor &)
{
    return "<h2>本周课程</h2>" +
           table({"时间", "课程", "讲师", "形式"},
                 {{"周一 20:00", "趋势线与支撑压力的实战画法", "林老师", "直播"},
                  {"周三 20:00", "量价配合：放量突破的真与假", "周老师", "直播"},
                  {"周五 20:00", "仓位管理与止损纪律", "林老师", "直播 + 作业"}}) +
           "<h2>训练营任务</h2><ul><li>每日收盘后提交一份模拟交易记录。</li>"
           "<li>每周复盘一次本周操作，写明买卖理由。</li></ul>";
}

std::string kelvo(const Visitor &)
{
    return "<div class=card><b>建议仓位</b><br>六成，其中进攻仓两成</div>"
           "<div class=card><b>市场判断</b><br>震荡偏强，结构性机会为主</div>"
           "<div class=card><b>风险提示</b><br>外围波动加大，注意高位股回撤</div>"
           "<h2>今日操盘计划</h2>" +
           table({"代码", "名称", "操作", "参考区间", "止损位", "目标位"},
                 {{"DM6011", "星海电子", "持有", "13.20–13.80", "12.60", "15.50"},
                  {"DM3025", "恒川材料", "加仓", "9.10–9.30", "8.70", "10.80"},
                  {"DM0087", "瑞丰医药", "减仓", "20.80–21.20", "19.90", "23.00"}});
}

std::string leida(const Visitor &)
{
    return "<h2>盘中异动信号</h2>" +
           table({"时间", "代码", "名称", "信号", "强度"},
                 {{"09:42", "DM6230", "东湖新能", "放量突破平台", "★★★★"},
                  {"10:15", "DM3118", "华拓软件", "主力资金连续流入", "★★★"},
                  {"13:26", "DM0156", "青禾农业", "底部放量长阳", "★★★"},
                  {"14:05", "DM6402", "云岭矿业", "均线多头排列", "★★"}}) +
           "<p>雷达每五分钟刷新一次，信号仅供参考，需结合大盘环境判断。</p>";
}

std::string newliegu(const Visitor &)
{
    return "<h2>策略说明</h2><p>猎股一号聚焦中线趋势：业绩增长稳定、机构持仓提升、"
           "股价站上半年线。</p><h2>本期入选</h2>" +
           table({"代码", "名称", "入选理由", "持有周期"},
                 {{"DM6102", "北辰装备", "订单饱满，毛利率回升", "1–3 个月"},
                  {"DM3025", "恒川材料", "新产能投放，行业景气上行", "1–3 个月"}});
}

std::string newliegu2(const Visitor &)
{
    return "<h2>策略说明</h2><p>猎股二号专注短线强势：题材热度高、换手充分、"
           "回踩不破关键均线。</p><h2>本期入选</h2>" +
           table({"代码", "名称", "入选理由", "持有周期"},
                 {{"DM6230", "东湖新能", "储能题材龙头，回踩五日线", "3–5 个交易日"},
                  {"DM3118", "华拓软件", "工业软件分支活跃，量能温和", "3–5 个交易日"}});
}

std::string lieguxun(const Visitor &)
{
    return "<h2>最新资讯</h2><ul>"
           "<li>[09:05] 示例：星海电子公告新签大额供货合同。</li>"
           "<li>[09:30] 示例：储能板块集合竞价资金净流入居前。</li>"
           "<li>[11:20] 示例：华拓软件中标某省工业互联网平台项目。</li>"
           "<li>[14:40] 示例：午后创新药板块震荡走高，多股涨幅超过百分之五。</li>"
           "</ul>";
}

std::string youzijiemi(const Visitor &)
{
    return "<h2>今日活跃席位</h2>" +
           table({"席位（演示）", "买入额（万元）", "卖出额（万元）", "主要标的"},
                 {{"示例证券 甲路营业部", "8,620", "1,240", "东湖新能"},
                  {"示例证券 乙街营业部", "5,310", "4,980", "华拓软件"},
                  {"示例证券 丙区营业部", "3,150", "620", "青禾农业"}}) +
           "<p>席位风格：甲路偏好首板接力，乙街快进快出，丙区擅长低位潜伏。</p>";
}

std::string zhanji(const Visitor &)
{
    return "<h2>月度战绩</h2>" +
           table({"月份", "推荐次数", "成功次数", "成功率", "平均收益"},
                 {{"一月", "18", "12", "66.7%", "<span class=up>+6.8%</span>"},
                  {"二月", "15", "11", "73.3%", "<span class=up>+8.1%</span>"},
                  {"三月", "20", "12", "60.0%", "<span class=up>+3.9%</span>"},
                  {"四月", "17", "9", "52.9%", "<span class=down>-1.2%</span>"}}) +
           "<p>统计口径：推荐后二十个交易日内最高涨幅超过百分之八记为成功。</p>";
}

std::string email(const Visitor &visitor)
{
    if (!visitor.name)
        return "<p>请先登录后查看站内邮件。</p>";
    return "<h2>收件箱</h2>" +
           table({"发件人", "主题", "日期"}, {{"客服中心", "欢迎使用 Kelvo锐析系统", "05-01"},
                                              {"投顾团队", "五月操盘计划已更新", "05-06"},
                                              {"训练营", "本周作业提交提醒", "05-09"}});
}

// The first three and the last two characters of a QQ or mobile number; whole characters, since
// a contact may be Chinese text.
std::string maskedContact(const std::string &contact)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < contact.size(); ++i) {
        if ((static_cast<unsigned char>(contact[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    if (starts.size() <= 5)
        return "****";
    return escapeHtml(contact.substr(0, starts[3])) + "****" +
           escapeHtml(contact.substr(starts[starts.size() - 2]));
}

std::string shezhi(const Visitor &visitor)
{
    if (!visitor.name)
        return "<p>请先登录后查看账户设置。</p>";
    std::string html = "<h2>账户信息</h2><table><tr><th>用户名</th><td>" +
                       escapeHtml(*visitor.name) + "</td></tr>";
    if (visitor.account) {
        html += "<tr><th>联系方式</th><td>" + maskedContact(visitor.account->contact) +
                "</td></tr><tr><th>注册时间</th><td>" + escapeHtml(visitor.account->created) +
                "</td></tr><tr><th>上次在线</th><td class=\"last-seen\">" +
                (visitor.account->lastSeen ? escapeHtml(*visitor.account->lastSeen)
                                           : std::string("暂无记录")) +
                "</td></tr>";
    }
    html += "</table>\n<h2>偏好</h2><ul><li>行情刷新：五秒</li><li>信号提醒：开启</li>"
            "<li>邮件通知：每日一次</li></ul>";
    return html;
}

std::string helps(const Visitor &)
{
    return "<h2>常见问题</h2><ul>"
           "<li><b>如何注册？</b> 在登录窗口点击注册，填写用户名、密码和 QQ 或手机号码。</li>"
           "<li><b>忘记密码怎么办？</b> 联系客服，凭注册时留下的 QQ 或手机号码取回。</li>"
           "<li><b>页面打不开？</b> 检查网络连接，或稍后重新登录。</li>"
           "<li><b>能否同时打开两个客户端？</b> 不能，同一台电脑只运行一个主窗口。</li>"
           "</ul><p>客服时间：交易日 8:30–17:30（演示）。</p>";
}

constexpr PageSection Sections[] = {
    {"zaobao.asp", "政策早报", "每个交易日开盘前更新的政策与市场要点。", zaobao},
    {"liegu.asp", "猎股池", "经多重条件筛选后进入跟踪的个股。", liegu},
    {"shizhan.asp", "实战操盘训练营", "系统化的操盘课程与每日实战作业。", shizhan},
    {"kelvo.asp", "Kelvo操盘计划", "当日仓位建议与个股操作计划。", kelvo},
    {"leida.asp", "黑马雷达", "盘中实时捕捉的异动与资金信号。", leida},
    {"newliegu.asp", "猎股一号", "中线趋势策略的最新入选个股。", newliegu},
    {"newliegu2.asp", "猎股二号", "短线强势策略的最新入选个股。", newliegu2},
    {"lieguxun.asp", "猎股资讯", "与池内个股和热点板块相关的快讯。", lieguxun},
    {"youzijiemi.asp", "游资揭秘", "活跃席位的买卖动向与操作风格。", youzijiemi},
    {"zhanji.asp", "战绩回顾", "历次推荐的结果统计。", zhanji},
    {"email.asp", "邮件", "站内邮件与系统通知。", email},
    {"shezhi.asp", "设置", "账户信息与使用偏好。", shezhi},
    {"helps.asp", "使用帮助", "客户端使用说明与常见问题。", helps},
};

constexpr std::string_view Headlines[] = {
    "【演示】储能板块早盘走强，龙头股放量上攻", "【演示】猎股池新增北辰装备，关注订单兑现",
    "【演示】黑马雷达捕捉东湖新能平台突破信号", "【演示】本周训练营直播课：量价配合的真与假",
    "【演示】五月战绩统计已发布，详见战绩回顾",
};

} // namespace

std::span<const PageSection> pageSections()
{
    return Sections;
}

const PageSection *findPageSection(std::string_view path)
{
    for (const PageSection &section : Sections) {
        if (section.path == path)
            return &section;
    }
    return nullptr;
}

std::span<const std::string_view> newsHeadlines()
{
    return Headlines;
}

} // namespace kelvo::demo
