# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
"""The way a new user goes through the program, from the first start to a refused second copy,
with the demo service's request log as the witness of every request."""

import os
import time

import accessible as ax
from failure import Failure, check, wait_until
from person import (BOX_CAPTION, FRAME_CAPTION, NOTICE_CAPTION, SIGN_IN_CAPTION,
                    SIGN_UP_CAPTION, VIEW_CAPTION, Person)

START_PAGE_AGENT = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; Trident/4.0;KelvoAgent)"
ZHENGCE_AGENT = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0;KelvoAgent)"
# Menu items chosen in the main frame and the page each one opens.
SECTIONS = [
    ("政策早报", "zaobao.asp"),
    ("猎股池", "liegu.asp"),
    ("黑马雷达", "leida.asp"),
    ("设\u3000\u3000置", "shezhi.asp"),
]
HEARTBEAT_WAIT = 16  # the first beat comes ten seconds after the frame's load


class Scenario:
    def __init__(self, desktop, service, installation, shots):
        self.desktop = desktop
        self.service = service
        self.installation = installation
        self.shots = shots
        self.person = Person(desktop)
        self.copies = []
        self.user = "e2enew01"
        self.password = "Kelvo2024x"
        self.contact = "13800138000"
        self.wrong_password = "Wrong2024x"
        self.frame_opened = None  # when the first main frame appeared
        self.start_page = None  # its start-page request

    def run(self):
        first = self.first_start()
        self.sign_up(first)
        self.back_at_sign_in(first)
        self.wrong_sign_in(first)
        self.right_sign_in(first)
        self.heartbeat(first)
        self.menu_sections(first)
        self.close_frame(first)
        second = self.start_remembered("second")
        self.sign_in_remembered(second)
        self.second_copy_refused(second)
        self.close_frame(second)
        check(len(self.service.requests("quit.asp")) == 2,
              "two main frames closed, so the service must have seen two quit notices")

    # Steps.
    def start(self, label):
        copy = self.installation.start(self.service.base_url, label)
        self.copies.append(copy)
        return copy

    def first_start(self):
        print("first start, nothing remembered")
        check(not os.path.exists(self.installation.remembered_file),
              "the scratch program folder already holds a remembered file")
        copy = self.start("first")
        window = self.person.sign_in_window(copy.pid)
        check(self.person.field_text(window, "text", "用户名") == "", "user name not empty")
        check(self.person.masked_length(window, "密码") == 0, "password not empty")
        check("checked" not in window.get("check box", "记住密码").states(), "toggle ticked")
        check("focused" in window.get("text", "用户名").states(), "focus not in the user name")
        self.shoot("signin", copy.pid, SIGN_IN_CAPTION)
        return copy

    def sign_up(self, copy):
        print(f"sign-up of {self.user}")
        self.person.click(self.person.sign_in_window(copy.pid).get("push button", "注册"))
        window = self.person.sign_up_window(copy.pid)
        self.person.wait_gone(copy.pid, SIGN_IN_CAPTION, ("password text", "密码"))
        for name in ("用户名", "QQ或手机"):
            check(self.person.field_text(window, "text", name) == "", f"{name} not empty")
        check("focused" in window.get("text", "用户名").states(), "focus not in the user name")
        self.shoot("signup", copy.pid, SIGN_UP_CAPTION)
        self.person.fill(window.get("text", "用户名"), self.user)
        self.person.fill(window.get("password text", "密码"), self.password)
        self.person.fill(window.get("password text", "确认密码"), self.password)
        self.person.fill(window.get("text", "QQ或手机"), self.contact)
        mark = self.service.mark()
        self.person.click(window.get("push button", "注册"))
        box = self.person.message_box(copy.pid, BOX_CAPTION, "注册成功！")
        request = self.service.wait_request(mark, 5, "soft.asp", do="reg", uname=self.user)
        check(request.param("uinfo") == self.contact, f"sign-up sent {request.line}")
        check(request.param("upass") == "***", "the log must mask the password")
        self.shoot("signup-done", None, None)
        self.person.dismiss(copy.pid, box)

    def back_at_sign_in(self, copy):
        print("back at the sign-in window")
        window = self.person.sign_in_window(copy.pid)
        self.person.wait_gone(copy.pid, SIGN_UP_CAPTION, ("password text", "确认密码"))
        name = self.person.field_text(window, "text", "用户名")
        check(name == self.user, f"the sign-in window shows {name!r}, not the new name")
        check(self.person.masked_length(window, "密码") == len(self.password),
              "the new password is not filled in")
        check("checked" not in window.get("check box", "记住密码").states(),
              "nothing is remembered yet, so the toggle must be clear")
        self.shoot("signin-after-signup", copy.pid, SIGN_IN_CAPTION)

    def wrong_sign_in(self, copy):
        print("a wrong password")
        window = self.person.sign_in_window(copy.pid)
        self.person.fill(window.get("password text", "密码"), self.wrong_password)
        mark = self.service.mark()
        self.person.click(window.get("push button", "登录"))
        box = self.person.message_box(copy.pid, BOX_CAPTION, "用户信息不正确，请联系客服人员！")
        self.service.wait_request(mark, 5, "soft.asp", do="login", uname=self.user)
        self.shoot("signin-rejected", None, None)
        self.person.dismiss(copy.pid, box)
        window = self.person.sign_in_window(copy.pid, timeout=5)
        check(self.person.field_text(window, "text", "用户名") == self.user,
              "a rejected sign-in must keep the user name")
        check(ax.window(copy.pid, FRAME_CAPTION, having=("menu bar", None)) is None,
              "a rejected sign-in opened the main frame")

    def right_sign_in(self, copy):
        print("the right password, remembered")
        window = self.person.sign_in_window(copy.pid)
        self.person.fill(window.get("password text", "密码"), self.password)
        self.person.toggle(window.get("check box", "记住密码"), ticked=True)
        mark = self.service.mark()
        self.person.click(window.get("push button", "登录"))
        self.person.main_frame(copy.pid)
        self.frame_opened = time.monotonic()
        self.person.wait_gone(copy.pid, SIGN_IN_CAPTION, ("password text", "密码"))
        self.service.wait_request(mark, 5, "soft.asp", do="login", uname=self.user)
        self.check_frame(copy, mark)
        remembered = open(self.installation.remembered_file, "rb").read()
        check(self.user.encode() in remembered, "the remembered file lacks the user name")
        check(self.password.encode() not in remembered,
              "the remembered file holds the password in the clear")

    def check_frame(self, copy, mark):
        page = self.service.wait_request(mark, 15, "zaobao.asp")
        self.start_page = page
        check(page.user_agent == START_PAGE_AGENT, f"start page sent as {page.user_agent!r}")
        check(page.cookie, "the start page came without the session cookie")
        check((page.param("t") or "") != "", "the start page address has no stamp")
        news = self.service.wait_request(mark, 15, "SmallNews.asp")
        check(news.cookie, "the news strip came without the session cookie")
        frame_id = self.person.x_window(copy.pid, FRAME_CAPTION)
        wait_until(lambda: "MAXIMIZED_HORZ" in self.desktop.window_state(frame_id), 5,
                   "the main frame to be maximized")
        time.sleep(1.5)  # let the start page paint before the picture
        self.shoot_frame("mainframe", copy.pid)
        self.check_no_opengl(copy)

    def check_no_opengl(self, copy):
        # Without a graphics device the program draws its pages without opening OpenGL: Mesa's
        # software rasterizer and LLVM would cost some 30 MiB.
        devices = [name for name in (os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else [])
                   if name.startswith(("card", "renderD"))]
        if devices or os.path.exists("/dev/nvidiactl"):
            print(f"  (graphics devices here: {devices or ['nvidiactl']}; OpenGL may be opened)")
            return
        with open(f"/proc/{copy.pid}/maps", encoding="utf-8", errors="replace") as maps:
            opened = sorted({line.split()[-1] for line in maps
                             if any(part in line for part in ("libGLX_mesa", "_dri.so", "libLLVM"))})
        check(not opened, f"the program opened OpenGL on a machine without a graphics device: "
                          f"{opened}")

    def heartbeat(self, copy):
        print("heartbeat")
        left = HEARTBEAT_WAIT - (time.monotonic() - self.frame_opened)
        beat = self.service.wait_request(0, max(left, 1), "soft.asp", do="lasttime",
                                         uname=self.user)
        # The first beat comes a full interval after the load, never with it.
        waited = (beat.time - self.start_page.time).total_seconds()
        check(waited > 8, f"the first heartbeat came {waited:.1f} s after the start page")
        check(copy.running(), "the program ended while the main frame was open")

    def menu_sections(self, copy):
        frame = self.person.main_frame(copy.pid, timeout=5)
        menu = frame.get("menu bar", None)
        for caption, path in SECTIONS:
            print(f"menu {caption}")
            mark = self.service.mark()
            self.person.click(menu.get("menu item", caption))
            page = self.service.wait_request(mark, 10, path)
            check(page.cookie, f"{path} came without the session cookie")
            if path == "zaobao.asp":
                check(page.user_agent == ZHENGCE_AGENT, f"{caption} sent as {page.user_agent!r}")
        time.sleep(1)
        self.shoot_frame("section", copy.pid)

    def close_frame(self, copy):
        print(f"closing the main frame of the {copy.label} copy")
        mark = self.service.mark()
        self.desktop.close_window(self.person.x_window(copy.pid, FRAME_CAPTION))
        code = copy.wait_exit(20)
        check(code == 0, f"the program ended with {code}")
        notice = self.service.wait_request(mark, 2, "quit.asp")
        check(notice.cookie, "the quit notice came without the session cookie")
        time.sleep(0.3)  # the log reader may still be behind the last line
        notices = self.service.requests_since(mark, "quit.asp")
        check(len(notices) == 1, f"{len(notices)} quit notices for one close")

    def start_remembered(self, label):
        print(f"{label} start, remembered values")
        copy = self.start(label)
        window = self.person.sign_in_window(copy.pid)
        name = self.person.field_text(window, "text", "用户名")
        check(name == self.user, f"the remembered name reads {name!r}")
        # A password sealed under the keyring is opened after the window has shown.
        wait_until(lambda: self.person.masked_length(window, "密码") == len(self.password), 10,
                   "the remembered password to be filled in")
        check("checked" in window.get("check box", "记住密码").states(), "toggle not ticked")
        return copy

    def sign_in_remembered(self, copy):
        self.shoot("signin-remembered", copy.pid, SIGN_IN_CAPTION)
        mark = self.service.mark()
        self.person.click(self.person.sign_in_window(copy.pid).get("push button", "登录"))
        self.person.main_frame(copy.pid)
        self.person.wait_gone(copy.pid, SIGN_IN_CAPTION, ("password text", "密码"))
        self.service.wait_request(mark, 5, "soft.asp", do="login", uname=self.user)
        self.service.wait_request(mark, 15, "zaobao.asp")

    def second_copy_refused(self, running):
        print("a second copy beside the running one")
        copy = self.start_remembered("refused")
        mark = self.service.mark()
        self.person.click(self.person.sign_in_window(copy.pid).get("push button", "登录"))
        box = self.person.message_box(copy.pid, NOTICE_CAPTION, "软件已经运行，不能重复打开！")
        check(ax.window(copy.pid, FRAME_CAPTION, having=("menu bar", None)) is None,
              "the refused copy shows a main frame")
        self.shoot("refusal", None, None)
        self.person.dismiss(copy.pid, box)
        copy.wait_exit(10)
        time.sleep(0.3)
        # Its sign-in would have taken the running copy's session at the service.
        check(not self.service.requests_since(mark, "soft.asp", do="login"),
              "the refused copy sent its sign-in")
        check(not self.service.requests_since(mark, "quit.asp"),
              "the refused copy sent a quit notice")
        check(not self.service.requests_since(mark, "zaobao.asp"),
              "the refused copy opened the start page")
        check(running.running(), "the running copy ended with the refused one")

    # Pictures.
    def shoot(self, name, pid, caption, crop=None, what="the window"):
        path = os.path.join(self.shots, f"{name}.png")
        window_id = self.person.x_window(pid, caption) if pid else None
        if not self.desktop.screenshot(path, window_id):
            raise Failure(f"no screenshot {path}")
        colours = self.desktop.colour_count(path, crop)
        check(colours >= 16, f"{path}: {what} shows only {colours} colours, so it is blank")

    def shoot_frame(self, name, pid):
        """The main frame, with a check that its content view shows a rendered page."""
        frame = self.person.main_frame(pid, timeout=5)
        view = frame.get("frame", VIEW_CAPTION)
        fx, fy = frame.extents()[:2]
        vx, vy, width, height = view.extents()
        self.shoot(name, pid, FRAME_CAPTION, (vx - fx, vy - fy, width, height),
                   "the content view")
