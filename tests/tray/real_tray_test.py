#!/usr/bin/env python3
"""Runs the real Linux program against a real tray host, as at a login.

    real_tray_test.py test <BrisvaneCompanion> <service> <tray_probe>
    real_tray_test.py picture <BrisvaneCompanion> <service> <tray_probe> <out.png> [LOCALE]

<service>: the state folder of a running development service (the CTest
fixture's), or devservice.py to start one for the run.

Everything happens in a private desktop: a virtual X display (Xvfb), a
session bus of its own (dbus-daemon), a temporary home whose configuration
holds an xfce4-panel with its status tray (it speaks StatusNotifierItem; its
settings daemon comes by D-Bus activation), a sample game folder and a
development service on 127.0.0.1. tray_probe reads the item and its menu over
the bus as a tray host does.

test: the program starts before the panel and says it waits for a tray host;
the panel starts and the icon registers, with the right title, status and
menu; a backup chosen in the "Restore a backup" submenus is put back once its
question dialog is answered yes, the replaced file kept as a copy; clicking
"Connect" pairs (the service approves at once) and the menu follows; "Check
for updates" finds a newer release, offered as a download that opens its
notes page, with nothing written outside the program's folders; clicking a
check item flips its mark; the panel is killed and started again and the
icon comes back with the same menu; Quit from the menu ends the program. Then
the game moves to a folder no rule finds, and is added through "Add a game
folder..." with a stand-in zenity as the folder chooser: its account uploads;
"Remove" in the "Game folders" submenu takes it off the list. Also,
with a display that cannot be opened, the program runs headless and says so;
and on a German desktop where no tray host comes, the notification that says
how to reach the program is in German (python3-dbusmock's notification
daemon records it).

picture: the same desktop with the program paired and synced; the panel's
icon is clicked and the panel with the open menu is saved as a PNG. LOCALE
(deDE, zhCN, ...) sets the game's text language in the sample game's
WTF/Config.wtf, which the program then speaks.

Exit code 77 (skipped) when Xvfb, dbus-daemon, xfce4-panel or xdotool is
missing.
"""

import gzip
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True  # no cache beside the shared module
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dev_service import DevService, post  # noqa: E402
from polling import poll  # noqa: E402
from text_file import read  # noqa: E402

LIMIT = 30  # seconds for anything to happen; every wait below is bounded
ELLIPSIS = "\u2026"

PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
    <property name="plugin-3" type="string" value="clock">
      <property name="digital-layout" type="uint" value="3"/>
      <property name="digital-time-format" type="string" value="%H:%M"/>
    </property>
  </property>
</channel>
"""


class Failure(AssertionError):
    pass


class Desktop:
    """A private X display, session bus and home; the panel comes and goes."""

    def __init__(self, root, binary, probe):
        self.root, self.binary, self.probe = root, binary, probe
        self.procs = []  # (process, own process group) to end at the close
        self.home = os.path.join(root, "home")
        config = os.path.join(self.home, ".config")
        self.folder = os.path.join(config, "Brisvane")
        self.log = os.path.join(self.folder, "companion.log")
        self.errors = os.path.join(root, "program.err")
        self.opened = os.path.join(root, "opened")
        self.programs = os.path.join(root, "programs")
        bin_dir = os.path.join(root, "bin")
        run = os.path.join(root, "run")
        os.makedirs(bin_dir)
        os.makedirs(run, mode=0o700)
        xfconf = os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(xfconf)
        with open(os.path.join(xfconf, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_CONFIG)
        # The browser: a stand-in that records the address it was given.
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened)
        os.chmod(opener, 0o755)
        self.env = {
            "HOME": self.home,
            "PATH": bin_dir + ":/usr/bin:/bin",
            "XDG_CONFIG_HOME": config,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": run,
            "ProgramFiles": self.programs,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",  # no accessibility bus
        }
        self.panel = None
        self.probe_errors = ""  # what the last probe printed on standard error

    def start_display(self):
        # Xvfb names the free display it took on the descriptor it is given.
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x600x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append((xvfb, False))
        os.close(w)
        number = b""
        end = time.monotonic() + LIMIT
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_bus(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.procs.append((bus, False))
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise Failure("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_panel(self):
        self.panel = subprocess.Popen(["xfce4-panel", "--disable-wm-check"], env=self.env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
        self.procs.append((self.panel, True))

    def kill_panel(self):
        # The whole panel with its plugin processes, as when it crashes.
        os.killpg(self.panel.pid, signal.SIGKILL)
        self.panel.wait(LIMIT)
        self.wait_for("the tray host to go", lambda: self.run_probe("items") is None)

    def start_program(self, *args, env=None):
        # Standard error (GTK's warnings, a sanitizer's report) is shown when a
        # wait fails.
        with open(self.errors, "ab") as err:
            proc = subprocess.Popen([self.binary, *args], env=env or self.env,
                                    stdout=subprocess.DEVNULL, stderr=err)
        self.procs.append((proc, False))
        return proc

    def close(self):
        for proc, group in reversed(self.procs):
            if proc.poll() is None:
                if group:
                    os.killpg(proc.pid, signal.SIGKILL)
                else:
                    proc.kill()
            proc.wait()

    def log_lines(self):
        return [re.sub(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ", "", line)
                for line in read(self.log).splitlines()]

    def logged(self, line):
        return self.log_lines().count(line)

    def wait_for(self, what, check, limit=LIMIT):
        value = poll(check, limit)
        if value:
            return value
        raise Failure("timed out waiting for %s; log:\n%s\nstandard error (end):\n%s"
                      % (what, read(self.log), read(self.errors)[-4000:]))

    def run_probe(self, *args):
        """The probe's output lines, or None when it failed."""
        done = subprocess.run([self.probe, *args], env=self.env, capture_output=True,
                              text=True, timeout=LIMIT)
        self.probe_errors = done.stderr
        return done.stdout.splitlines() if done.returncode == 0 else None

    def our_item(self):
        """(bus name, object path) of the program's item, once registered."""
        for line in self.run_probe("items") or []:
            bus_name, path = line.split(" ", 1)
            if path.endswith("/brisvane_companion"):
                return bus_name, path
        return None

    def item(self, ref):
        lines = self.run_probe("item", *ref) or []
        return dict(line.split("\t", 1) for line in lines)

    def entries(self, ref, parent="0"):
        """The entries of the menu (or of the submenu of entry `parent`) in
        order: id, label, kind, enabled, visible, checked."""
        entries = []
        for line in self.run_probe("menu", ref[0], self.item(ref)["Menu"], parent) or []:
            ident, kind, label, enabled, visible, checked = line.split("\t")
            label = re.sub(r"_(_?)", r"\1", label)  # as shown: "__" is "_", "_x" a mnemonic
            entries.append({"id": ident, "label": label, "kind": kind, "enabled": enabled == "1",
                            "visible": visible == "1", "checked": checked == "1"})
        return entries

    def menu(self, ref, parent="0"):
        """The menu's (or a submenu's) labelled entries by label."""
        return {e["label"]: e for e in self.entries(ref, parent) if e["label"]}

    def click(self, ref, label, parent="0", ends=False):
        """Clicks an entry. One that ends the program (ends) may end it
        before the reply to the click is sent."""
        entry = self.menu(ref, parent)[label]
        if self.run_probe("click", ref[0], self.item(ref)["Menu"], entry["id"]) is None:
            if ends and "DBus.Error.NoReply" in self.probe_errors:
                return
            raise Failure("the click on %s was refused: %s" % (label, self.probe_errors))

    def answer_dialog(self, what, key):
        """Presses `key` in the program's dialog once it shows; waits until
        it has gone."""
        def shown():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    "^Brisvane Zaduvovov$"], env=self.env,
                                   capture_output=True, text=True).stdout.split()
            return found[0] if found else None
        window = self.wait_for(what, shown)
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", key], env=self.env,
                       check=True, timeout=LIMIT)
        self.wait_for("the " + what + " to close", lambda: shown() != window)


def sample_game(programs):
    """The game folder; returns the path of its account's file."""
    game = os.path.join(programs, "World of Warcraft", "_retail_")
    sv = os.path.join(game, "WTF", "Account", "ACCOUNT1", "SavedVariables")
    os.makedirs(sv)
    os.makedirs(os.path.join(game, "Interface", "AddOns", "Brisvane"))
    with open(os.path.join(sv, "Brisvane.lua"), "w") as f:
        f.write('BrisvaneDB = {\n\t["chars"] = {\n\t\t["Anna-Realm"] = {\n'
                '\t\t\t["level"] = 70,\n\t\t},\n\t},\n}\n')
    return os.path.join(sv, "Brisvane.lua")


EARLIER = b"BrisvaneDB = { earlier = true }\n"


def sample_backup(d, sv):
    """One backup of an earlier content of the account's file, as an earlier
    version kept them (one folder per flavor and account); gives the folder
    the program moves it to at the first use: the installation's, named by
    the first 8 hexadecimal digits of the SHA-256 of its path."""
    folder = os.path.join(d.env["XDG_DATA_HOME"], "Brisvane", "backups", "_retail_", "ACCOUNT1")
    os.makedirs(folder)
    name = "2026-12-15T21-04-05Z-%s.lua.gz" % hashlib.sha256(EARLIER).hexdigest()[:12]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(gzip.compress(EARLIER, mtime=0))
    with open(os.path.join(folder, "source"), "w") as f:
        f.write(sv)
    install = sv
    for _ in range(6):
        install = os.path.dirname(install)
    return os.path.join(folder, hashlib.sha256(install.encode()).hexdigest()[:8])


def restore_from_menu(d, ref, sv, folder):
    """Restore a backup > the account > its newest backup; yes; OK."""
    with open(sv, "rb") as f:
        before = f.read()
    restore = d.menu(ref)["Restore a backup"]
    assert restore["visible"] and restore["enabled"], restore
    accounts = d.menu(ref, restore["id"])
    account = accounts["ACCOUNT1 (_retail_)"]["id"]
    newest = d.entries(ref, account)[0]
    assert newest["label"].endswith(" \u00b7 1 KB"), newest
    d.click(ref, newest["label"], account)
    d.answer_dialog("question to restore", "alt+y")

    def restored():
        with open(sv, "rb") as f:
            return f.read() == EARLIER
    d.wait_for("the restored file", restored)
    d.answer_dialog("message after the restore", "Return")
    replaced = [n for n in os.listdir(folder) if n.endswith("-replaced.lua.gz")]
    assert len(replaced) == 1, os.listdir(folder)
    with open(os.path.join(folder, replaced[0]), "rb") as f:
        assert gzip.decompress(f.read()) == before


def connect_label(menu):
    labels = [l for l in menu if l.startswith("Connect to ") and l.endswith(ELLIPSIS)]
    if len(labels) != 1:
        raise Failure("no single Connect entry in %r" % menu)
    return labels[0]


def check_unpaired(d, ref):
    item = d.item(ref)
    assert item["Status"] == "Active", item
    assert item["Title"] == "Brisvane: Not connected", item
    assert item["IconName"].endswith("/brisvane-companion.png") and os.path.isfile(
        item["IconName"]), item
    menu = d.menu(ref)
    assert menu["Not connected"]["enabled"] is False, menu
    connect = menu[connect_label(menu)]
    assert connect["visible"] and connect["enabled"], menu
    assert not menu["Disconnect this PC"]["visible"], menu
    assert not menu["Cancel pairing"]["visible"], menu
    assert not menu["Sync now"]["enabled"], menu
    assert menu["Update community data"]["kind"] == "check", menu
    kinds = [e["kind"] for e in d.entries(ref)]
    assert kinds.count("separator") >= 2 and kinds[-1] == "item", kinds


def paired_menu(d, ref):
    """The menu once it shows the paired state, else None."""
    menu = d.menu(ref)
    if not menu.get("Disconnect this PC", {}).get("visible"):
        return None
    return menu


def check_paired(d, ref, menu):
    assert not menu[connect_label(menu)]["visible"], menu
    assert not menu["Cancel pairing"]["visible"], menu
    assert menu["Sync now"]["enabled"], menu
    title = d.item(ref)["Title"]
    assert title.startswith("Brisvane: Connected"), title


def files_outside_program(d):
    """Every file of the home and the game folder but the program's own
    folders and the panel's (it rewrites its settings when it likes), with
    its size and modification time."""
    own = {d.folder, os.path.join(d.env["XDG_DATA_HOME"], "Brisvane"),
           os.path.join(d.env["XDG_CONFIG_HOME"], "xfce4")}
    found = {}
    for top in (d.home, d.programs):
        for folder, subfolders, names in os.walk(top):
            subfolders[:] = [n for n in subfolders if os.path.join(folder, n) not in own]
            for name in names:
                path = os.path.join(folder, name)
                st = os.lstat(path)
                found[path] = (st.st_size, st.st_mtime_ns)
    return found


def offer_update(d, ref, server):
    """"Check for updates" finds a newer release in a signed feed: the menu
    offers it, the click opens its notes page, and the program downloads
    nothing and writes nothing outside its own folders."""
    day = 86400
    stamp = lambda t: time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(t))
    package = b"not really a package"
    notes = server + "/releases/99.1.0"
    feed = {"system": "linux", "version": "99.1.0", "published": stamp(time.time() - day),
            "expires": stamp(time.time() + day), "url": server + "/companion/brisvane.deb",
            "size": len(package), "sha256": hashlib.sha256(package).hexdigest(),
            "notes": notes}
    post(server + "/_control/release", json.dumps({"files": {
        "linux.json": json.dumps(feed), "brisvane.deb": package.decode()}}).encode())
    before = files_outside_program(d)
    opened = len(read(d.opened).split())

    label = "Download version 99.1.0" + ELLIPSIS
    offers = lambda: [l for l, e in d.menu(ref).items()
                      if l.startswith("Download version") and e["visible"]]
    assert offers() == [], d.menu(ref)
    d.click(ref, "Check for updates")
    d.wait_for("the offer in the menu", lambda: offers() == [label])
    d.click(ref, label)
    d.wait_for("the notes page", lambda: read(d.opened).split()[opened:] == [notes])

    with urllib.request.urlopen(server + "/_control/requests", timeout=LIMIT) as r:
        paths = [q["path"] for q in json.loads(r.read()) if q["path"].startswith("/companion/")]
    assert paths == ["/companion/linux.json", "/companion/linux.json.minisig"], paths
    after = files_outside_program(d)
    assert after == before, sorted(set(after.items()) ^ set(before.items()))


def headless_when_display_fails(d):
    env = dict(d.env, DISPLAY=":65000")  # no such display
    proc = d.start_program("-background", env=env)
    line = "no tray icon (the display cannot be opened); running without one"
    d.wait_for("the headless note", lambda: d.logged(line) == 1)
    proc.send_signal(signal.SIGTERM)
    assert proc.wait(LIMIT) == 0, "exit code after SIGTERM"
    # The agent's tasks are not waited for at exit: a line of its first pass
    # may still come after "exit".
    lines = d.log_lines()
    assert "exit" in lines[lines.index(line):], lines


def login_order(d, server, sv, folder):
    waiting = "no tray host yet; the icon appears when one starts"
    shown = re.compile(r"tray icon shown \(tray host \S+\)")

    # The program first, as autostart does; it waits for a tray host.
    app = d.start_program("-background", "-server", server)
    d.wait_for("the note that no tray host is there", lambda: d.logged(waiting) == 1)
    # Headless only in the run before, without a display.
    assert [l.startswith("no tray icon") for l in d.log_lines()].count(True) == 1, d.log_lines()
    time.sleep(0.3)  # a moment on its own: still running
    assert app.poll() is None, "the program ended without a tray host"

    d.start_panel()
    ref = d.wait_for("the item to register with the panel", d.our_item)
    d.wait_for("the note that the icon shows",
               lambda: sum(bool(shown.fullmatch(l)) for l in d.log_lines()) == 1)
    d.wait_for("the unpaired menu", lambda: "Not connected" in d.menu(ref))
    check_unpaired(d, ref)
    restore_from_menu(d, ref, sv, folder)

    # Menu clicks reach the program: Connect pairs (approved at once).
    d.click(ref, connect_label(d.menu(ref)))
    menu = d.wait_for("the paired menu", lambda: paired_menu(d, ref))
    check_paired(d, ref, menu)
    opened = read(d.opened).split()
    assert len(opened) == 1 and opened[0].startswith(server + "/device"), opened

    offer_update(d, ref, server)

    # A check item's mark is what the command decided.
    before = d.menu(ref)["Update community data"]["checked"]
    d.click(ref, "Update community data")
    d.wait_for("the check mark to flip",
               lambda: d.menu(ref)["Update community data"]["checked"] != before)

    # The panel goes: the program waits; it comes back: so does the icon.
    d.kill_panel()
    d.wait_for("the note that the tray host went",
               lambda: d.logged("tray host gone; waiting for it to come back") == 1)
    assert app.poll() is None, "the program ended with the panel"
    d.start_panel()
    ref = d.wait_for("the item to register again", d.our_item)
    d.wait_for("the second note that the icon shows",
               lambda: sum(bool(shown.fullmatch(l)) for l in d.log_lines()) == 2)
    menu = d.wait_for("the paired menu again", lambda: paired_menu(d, ref))
    check_paired(d, ref, menu)
    assert menu["Update community data"]["checked"] != before, menu
    assert d.logged(waiting) == 1, d.log_lines()

    d.click(ref, "Quit", ends=True)
    assert app.wait(LIMIT) == 0, "exit code after Quit"
    assert d.log_lines()[-1] == "exit", d.log_lines()


def notice_in_language(d):
    """No tray host for good, on a German desktop: the notification that says
    how to reach the program is in German, as its menu would be."""
    notifications = "org.freedesktop.Notifications"
    daemon = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template",
                               "notification_daemon"], env=d.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d.procs.append((daemon, False))

    def gdbus(dest, path, method, *args):
        done = subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path",
                               path, "--method", method, *args], env=d.env,
                              capture_output=True, encoding="utf-8", timeout=LIMIT)
        return done.stdout if done.returncode == 0 else ""
    d.wait_for("the notification service", lambda: "true" in gdbus(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
        notifications))
    env = dict(d.env, LANG="de_DE.UTF-8")
    app = d.start_program("-background", env=env)
    shown = "no tray host after 15 s; a desktop notification says how to reach the program"
    d.wait_for("the notice", lambda: d.logged(shown) == 1, limit=15 + LIMIT)
    calls = gdbus(notifications, "/org/freedesktop/Notifications",
                  "org.freedesktop.DBus.Mock.GetMethodCalls", "Notify")
    assert "Brisvane Zaduvovov l\u00e4uft" in calls, calls
    assert "is running" not in calls and "Turn on" not in calls, calls
    app.send_signal(signal.SIGTERM)
    assert app.wait(LIMIT) == 0, "exit code after SIGTERM"


def add_from_menu(d, server):
    """A game in a folder no rule finds, added through the menu: "Add a game
    folder..." stands beside the status; the folder chooser (zenity, here a
    stand-in on PATH that answers with a folder inside the game) names it, the
    program adds it, says so and uploads its account; the "Game folders"
    submenu lists the installation and the folder, whose Remove takes it off
    the list again and leaves the game on disk."""
    elsewhere = os.path.join(d.root, "Spiele", "WoW")
    os.makedirs(os.path.dirname(elsewhere))
    os.rename(os.path.join(d.programs, "World of Warcraft"), elsewhere)
    chooser = os.path.join(d.root, "bin", "zenity")
    with open(chooser, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "%s"\n' % os.path.join(elsewhere, "_retail_", "Interface"))
    os.chmod(chooser, 0o755)

    def uploads():
        with urllib.request.urlopen(server + "/_control/requests", timeout=LIMIT) as r:
            return [q for q in json.loads(r.read()) if q["path"] == "/api/v1/sync"]

    def settings():
        return json.loads(read(os.path.join(d.folder, "companion.json")))
    before = len(uploads())
    add = "Add a game folder" + ELLIPSIS
    app = d.start_program("-background")  # paired and pointed at the service before
    ref = d.wait_for("the item", d.our_item)
    d.wait_for("the item beside the status", lambda: d.menu(ref).get(add, {}).get("visible"))
    assert not d.menu(ref)["Game folders"]["visible"], d.menu(ref)
    d.click(ref, add)
    d.answer_dialog("message that the folder was added", "Return")
    assert settings()["wowDirs"] == [elsewhere], settings()
    d.wait_for("the upload from the added folder", lambda: len(uploads()) > before)
    lines = d.log_lines()
    added = lines.index("game folder added: " + elsewhere)
    d.wait_for("the log of the upload", lambda: any(
        l.startswith("synced ACCOUNT1 (_retail_") for l in d.log_lines()[added:]))

    def listed():
        menu = d.menu(ref)
        shown = menu.get("Game folders", {}).get("visible") and not menu.get(add, {}).get(
            "visible", True)
        return menu if shown else None
    folders = d.wait_for("the game in the submenu", listed)["Game folders"]["id"]
    d.wait_for("the installation's line", lambda: "_retail_ \u00b7 %s \u00b7 1 account" % elsewhere
               in d.menu(ref, folders))
    sub = d.menu(ref, folders)
    assert add in sub, sub
    d.click(ref, "Remove", sub[elsewhere]["id"])
    d.answer_dialog("message that the folder was removed", "Return")
    assert "wowDirs" not in settings(), settings()
    assert os.path.isfile(os.path.join(elsewhere, "_retail_", "WTF", "Account", "ACCOUNT1",
                                       "SavedVariables", "Brisvane.lua"))
    d.wait_for("the next pass, with no game", lambda: d.menu(ref).get(add, {}).get("visible"))
    app.send_signal(signal.SIGTERM)
    assert app.wait(LIMIT) == 0, "exit code after SIGTERM"


def run_test(d, server, sv):
    headless_when_display_fails(d)
    d.start_display()
    d.start_bus()
    login_order(d, server, sv, sample_backup(d, sv))
    add_from_menu(d, server)
    d.kill_panel()
    notice_in_language(d)


# The status line's "last sync" in the pictures' languages.
LAST_SYNC = {"": "last sync", "deDE": "letzte Synchronisierung", "zhCN": "\u4e0a\u6b21\u540c\u6b65"}


def panel_picture(d, server, out, locale=""):
    d.start_display()
    # A desktop's colour behind the menu, not the bare display's black.
    subprocess.run(["xsetroot", "-solid", "#2f4f5f"], env=d.env, check=True)
    d.start_bus()
    d.start_panel()
    app = d.start_program("-server", server)  # a first start: pairs by itself
    ref = d.wait_for("the item", d.our_item)
    d.wait_for("an upload", lambda: any(l.startswith("synced ") for l in d.log_lines()))
    d.wait_for("the synced menu",
               lambda: any(LAST_SYNC[locale] in label for label in d.menu(ref)))
    shot = os.path.join(d.root, "screen.png")
    time.sleep(0.5)  # the panel draws the icon
    subprocess.run(["import", "-window", "root", shot], env=d.env, check=True)
    x, y = icon_place(shot)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=d.env, check=True)
    menu = d.wait_for("the menu to open", lambda: menu_window(d))
    time.sleep(0.5)  # the menu finishes drawing
    subprocess.run(["import", "-window", "root", shot], env=d.env, check=True)
    # The right part of the panel and the menu below it, with a margin.
    margin = 16
    left = max(0, min(menu["X"], x - 40) - margin)
    bottom = menu["Y"] + menu["HEIGHT"] + margin
    subprocess.run(["convert", shot, "-crop", "%dx%d+%d+0" % (1024 - left, bottom, left),
                    "+repage", "-strip", out], check=True)
    subprocess.run(["xdotool", "key", "Escape"], env=d.env, check=False)
    app.send_signal(signal.SIGTERM)
    app.wait(LIMIT)
    print("picture: " + out)


def icon_place(png):
    """The centre of the program's icon in the panel: its teal pixels."""
    text = subprocess.run(["convert", png, "-crop", "1024x30+0+0", "+repage", "-depth", "8",
                           "txt:-"], capture_output=True, text=True, check=True).stdout
    teal = [(int(x), int(y)) for x, y, r, g, b in
            re.findall(r"^(\d+),(\d+): \((\d+),(\d+),(\d+)", text, re.M)
            if int(g) > int(r) + 60 and int(b) > int(r) + 40]
    if not teal:
        raise Failure("no icon in the panel")
    xs = [p[0] for p in teal]
    ys = [p[1] for p in teal]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def menu_window(d):
    """Geometry of the open menu (the panel draws it), if there is one: a
    visible top-level window other than the panel's own strip."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--class",
                            "."], env=d.env, capture_output=True, text=True).stdout.split()
    for window in found:
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=d.env,
                               capture_output=True, text=True).stdout
        geometry = dict(line.split("=", 1) for line in shell.split())
        if int(geometry.get("HEIGHT", 0)) > 100:
            return {k: int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}
    return None


def main():
    mode, binary, service_place, probe = sys.argv[1:5]
    for tool in ("Xvfb", "dbus-daemon", "xfce4-panel", "xdotool") + (
            ("import", "convert", "xsetroot") if mode == "picture" else ()):
        if shutil.which(tool) is None:
            print("skipped: %s is missing" % tool)
            sys.exit(77)
    with tempfile.TemporaryDirectory() as root:
        service = DevService(service_place, root, LIMIT)
        server = service.new_copy(auto_approve=True, interval=1)
        d = Desktop(root, binary, probe)
        try:
            sv = sample_game(d.programs)
            locale = sys.argv[6] if mode == "picture" and len(sys.argv) > 6 else ""
            if locale:
                wtf = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
                    os.path.dirname(sv)))), "Config.wtf")
                with open(wtf, "w") as f:
                    f.write('SET textLocale "%s"\r\nSET audioLocale "%s"\r\n' % (locale, locale))
            if mode == "test":
                run_test(d, server, sv)
            elif mode == "picture":
                panel_picture(d, server, os.path.abspath(sys.argv[5]), locale)
            else:
                raise SystemExit("unknown mode " + mode)
        finally:
            d.close()
            service.close()
    print(mode + ": passed")


if __name__ == "__main__":
    main()
