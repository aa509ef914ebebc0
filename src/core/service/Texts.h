// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

// Constants of the client: titles, captions and every text the client shows.
namespace kelvo::Texts {

inline const QString AppTitle = QStringLiteral("Kelvo锐析系统");
inline const QString FrameCaption = QStringLiteral("岚拓Kelvo锐析系统"); // Login, MainForm
inline const QString ViewCaption = QStringLiteral("岚拓Kelvo锐析器");    // RegUser, WebForm

// Account replies.
inline const QString MsgServerError = QStringLiteral("服务器错误，请联系客服人员！");
inline const QString MsgSignInRejected = QStringLiteral("用户信息不正确，请联系客服人员！");
inline const QString MsgSignUpOk = QStringLiteral("注册成功！");
inline const QString MsgSignUpClosed = QStringLiteral("系统暂时关闭，不接受新用户注册！");
inline const QString MsgSignUpRejected =
    QStringLiteral("注册失败，用户名已经被占用，请选择其他用户名！");
inline const QString MsgUnreachable = QStringLiteral("无法连接服务器，请检查网络后重试！");
inline const QString RetryLink = QStringLiteral("重试"); // on the page shown instead of an error
// Shown in a view whose page stopped: its renderer was killed or crashed.
inline const QString MsgPageStopped = QStringLiteral("页面意外中止，请重试！");
// The line under each of those notices: the view tries again by itself.
inline const QString AutoRetryLine = QStringLiteral("连接恢复后将自动重试。");
// Shown in a view whose page the browser refused: the site's certificate is not trusted. %1 is
// the site's host.
inline const QString MsgCertificateRefused =
    QStringLiteral("无法安全连接到 %1：该网站的证书不受信任。");

// The boxes that a page's script asks for (alert, confirm, prompt), and their buttons.
inline const QString PageDialogCaption = QStringLiteral("来自网页的消息");
inline const QString OkButton = QStringLiteral("确定");
inline const QString CancelButton = QStringLiteral("取消");

// Field checks.
inline const QString MsgEnterUserName = QStringLiteral("请输入用户名！");
inline const QString MsgEnterPassword = QStringLiteral("请输入密码！");
inline const QString MsgUserNameTooShort = QStringLiteral("用户名至少为6位数字或字符！");
inline const QString MsgPasswordTooShort = QStringLiteral("密码至少为6位数字或字符！");
inline const QString MsgPasswordsDiffer = QStringLiteral("请确认两次密码输入一致！");
inline const QString MsgEnterContact = QStringLiteral("请输入QQ或手机以备忘记密码时取回！");

// The main frame's module could not be loaded.
inline const QString MsgMainFrameMissing =
    QStringLiteral("无法打开主窗口，软件文件不完整，请重新安装！");

// A service root or an option that keeps the program from starting (shown where no terminal
// shows stderr): the root, where it came from and what is wrong with it.
inline const QString MsgBadServiceRoot =
    QStringLiteral("服务器地址“%1”（来自%2）%3，软件无法启动。");
inline const QString MsgBadOption = QStringLiteral("启动参数有误：%1");
inline const QString RootFromBuild = QStringLiteral("程序的内置设置");
inline const QString RootFromOption = QStringLiteral("启动参数 --service-url");
inline const QString RootFaultScheme = QStringLiteral("必须以 http:// 或 https:// 开头");
inline const QString RootFaultNotAnAddress = QStringLiteral("不是有效的网址");
inline const QString RootFaultNoHost = QStringLiteral("缺少服务器名称");
inline const QString RootFaultQuery = QStringLiteral("不能带“?”及其后的查询部分");
inline const QString RootFaultFragment = QStringLiteral("不能带“#”及其后的部分");
inline const QString RootFaultNoFinalSlash = QStringLiteral("必须以“/”结尾");

// Single instance.
inline const QString MsgAlreadyRunning = QStringLiteral("软件已经运行，不能重复打开！");
inline const QString NoticeCaption = QStringLiteral("提示");

} // namespace kelvo::Texts
