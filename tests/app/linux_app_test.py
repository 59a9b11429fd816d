#!/usr/bin/env python3
"""Runs the real Linux program headless, as a user's session would.

    linux_app_test.py lifecycle <BrisvaneCompanion>
    linux_app_test.py end-to-end <BrisvaneCompanion> <service>
    linux_app_test.py quit-anytime <BrisvaneCompanion> <service>
    linux_app_test.py game-folders <BrisvaneCompanion>

<service>: the state folder of a running development service (the CTest
fixture's), or devservice.py to start one for the run.

lifecycle: no graphical session, a temporary home; the program starts, says
in the log that it runs without an icon, a second copy leaves at once
without touching anything, and SIGTERM and SIGINT each end it in order;
-list-backups and -restore-backup work while a copy runs.
end-to-end: against the development service, a first start pairs by itself
(the browser is a stand-in that records the address), syncs a sample game
folder, and quits on SIGTERM; pairs anew against another address; ends at
once when told to quit while an upload, a screenshot upload or a pairing
waits for the service; and a start that finds a configuration without a
token pairs only when asked.
quit-anytime: first starts against the development service (pairing, an
upload with its backup, the data files), each ended by SIGTERM at a random
moment of its first seconds: every run ends with code 0, with no sanitizer
report, a readable configuration and no file outside the program's folders
and the game's.
game-folders: -add-game-folder, -remove-game-folder and -list-game-folders:
what they print and store, in the player's language, and that a change
refuses while a copy runs.
"""

import gzip
import hashlib
import json
import os
import random
import re
import signal
import struct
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

LIMIT = 60  # seconds for anything to happen; every wait below is bounded
CURRENT_LOG = ""  # the program's log, shown when a wait fails
STARTED = []  # every copy of the program started, ended when the test ends


def wait_for(what, check, limit=LIMIT):
    value = poll(check, limit)
    if value:
        return value
    raise AssertionError("timed out waiting for " + what + "; log:\n" + read(CURRENT_LOG))


class Session:
    """A temporary home without a display, with a stand-in browser."""

    def __init__(self, binary, root):
        self.binary = binary
        self.home = os.path.join(root, "home")
        self.bin = os.path.join(root, "bin")
        self.opened = os.path.join(root, "opened")
        os.makedirs(self.bin)
        os.makedirs(os.path.join(self.home, "run"), mode=0o700)
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened)
        os.chmod(opener, 0o755)
        self.env = {
            "HOME": self.home,
            "PATH": self.bin + ":/usr/bin:/bin",
            "XDG_RUNTIME_DIR": os.path.join(self.home, "run"),
            "ProgramFiles": os.path.join(root, "programs"),
            "LANG": "C.UTF-8",
        }
        self.folder = os.path.join(self.home, ".config", "Brisvane")
        self.log = os.path.join(self.folder, "companion.log")
        global CURRENT_LOG
        CURRENT_LOG = self.log

    def start(self, *args, prefix=(), cwd=None, stdout=subprocess.DEVNULL):
        proc = subprocess.Popen([*prefix, self.binary, *args], env=self.env, cwd=cwd,
                                stdout=stdout, stderr=subprocess.PIPE)
        STARTED.append(proc)
        return proc

    def log_lines(self):
        return [re.sub(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ", "", line)
                for line in read(self.log).splitlines()]


def stop(proc, signo):
    proc.send_signal(signo)
    try:
        return proc.wait(LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise AssertionError("the program did not end on signal %d" % signo)


def lifecycle(binary):
    with tempfile.TemporaryDirectory() as root:
        s = Session(binary, root)
        # -version: the release number and the revision, and nothing written.
        version = s.start("-version", stdout=subprocess.PIPE)
        out, err = version.communicate(timeout=LIMIT)
        assert version.returncode == 0, err
        assert re.fullmatch(rb"Brisvane Zaduvovov \d+\.\d+\.\d+ \([0-9a-f]{7}\)\n", out), out
        assert os.listdir(s.home) == ["run"], os.listdir(s.home)
        for runs, signo in enumerate((signal.SIGTERM, signal.SIGINT), start=1):
            first = s.start("-background", "-server", "http://127.0.0.1:9///")
            wait_for("the headless note", lambda: runs == sum(
                l.startswith("no tray icon (no graphical session)") for l in s.log_lines()))
            before = read(s.log)
            config = read(os.path.join(s.folder, "companion.json"))
            assert json.loads(config)["server"] == "http://127.0.0.1:9", config

            second = s.start()
            assert second.wait(LIMIT) == 0, "the second copy did not leave with 0"
            assert first.poll() is None, "the first copy ended"
            assert read(s.log) == before, "the second copy wrote to the log"
            assert read(os.path.join(s.folder, "companion.json")) == config

            assert stop(first, signo) == 0, "exit code after signal %d" % signo
            assert s.log_lines()[-1] == "exit", s.log_lines()
        starts = [l for l in s.log_lines() if re.fullmatch(r"Brisvane Zaduvovov [0-9a-f]{7} starting", l)]
        assert len(starts) == 2, s.log_lines()
        assert not os.path.exists(s.opened), "-background opened the browser"
        # Bad options: usage on standard error, exit code 2.
        bad = s.start("-nonsense")
        out, err = bad.communicate(timeout=LIMIT)
        assert bad.returncode == 2 and b"-server" in err, err
        # Plain http away from this computer is refused, and not stored.
        config = read(os.path.join(s.folder, "companion.json"))
        for server in ("http://192.0.2.1:8080", "http://127.0.0.1.example.org", "ftp://127.0.0.1"):
            refused = s.start("-background", "-server", server)
            out, err = refused.communicate(timeout=LIMIT)
            assert refused.returncode == 1 and b"https" in err, (server, err)
            assert read(os.path.join(s.folder, "companion.json")) == config
    no_program_folder(binary)
    backup_commands(binary)


def backup_commands(binary):
    """The command line lists and restores backups beside a running copy,
    which holds the single instance."""
    with tempfile.TemporaryDirectory() as root:
        s = Session(binary, root)
        running = s.start("-background", "-server", "http://127.0.0.1:9")
        wait_for("the headless note", lambda: any(
            l.startswith("no tray icon (no graphical session)") for l in s.log_lines()))

        def run(*args):
            proc = subprocess.run([binary, *args], env=s.env, capture_output=True, timeout=LIMIT)
            return proc.returncode, proc.stdout.decode(), proc.stderr.decode()

        assert run("-list-backups") == (0, "No backups yet.\n", "")
        sv = os.path.join(root, "Game", "_retail_", "WTF", "Account", "ACC", "SavedVariables")
        os.makedirs(sv)
        target = os.path.join(sv, "Brisvane.lua")
        with open(target, "w") as f:
            f.write("cut = ")
        good = b"good = true\n"
        name = "2026-12-15T21-04-05Z-%s.lua.gz" % hashlib.sha256(good).hexdigest()[:12]
        # As an earlier version kept it (one folder per flavor and account):
        # moved into the installation's folder at the first use.
        account = os.path.join(s.home, ".local", "share", "Brisvane", "backups", "_retail_", "ACC")
        os.makedirs(account)
        with open(os.path.join(account, "source"), "w") as f:
            f.write(target)
        with open(os.path.join(account, name), "wb") as f:
            f.write(gzip.compress(good))

        code, out, err = run("-list-backups")
        assert code == 0 and err == "", (code, err)
        assert out.startswith("_retail_/ACC  " + target + "\n  "), out
        assert out.endswith("  " + name + "\n"), out
        code, out, err = run("-restore-backup", "_retail_/ACC/" + name)
        assert (code, err) == (0, ""), (code, err)
        assert read(target) == good.decode()
        install = os.path.join(account, hashlib.sha256(os.path.join(root, "Game").encode())
                               .hexdigest()[:8])
        assert sorted(os.listdir(account)) == [os.path.basename(install)], os.listdir(account)
        kept = [n for n in os.listdir(install) if n.endswith("-replaced.lua.gz")]
        assert len(kept) == 1, kept
        with open(os.path.join(install, kept[0]), "rb") as f:
            assert gzip.decompress(f.read()) == b"cut = "
        code, out, err = run("-restore-backup", "_retail_/ACC/nothing.lua.gz")
        assert code == 1 and out == "" and "not the name of a backup" in err, (code, out, err)
        assert running.poll() is None, "the running copy ended"
        assert stop(running, signal.SIGTERM) == 0


def game_folders(binary):
    with tempfile.TemporaryDirectory() as root:
        s = Session(binary, root)
        config = os.path.join(s.folder, "companion.json")

        def run(*args):
            proc = subprocess.run([binary, *args], env=s.env, capture_output=True, timeout=LIMIT)
            return proc.returncode, proc.stdout.decode(), proc.stderr.decode()

        programs = os.path.join(root, "programs", "World of Warcraft")
        code, out, err = run("-list-game-folders")
        assert (code, err) == (0, ""), (code, err)
        assert out.startswith("Game folders you added:\n  none\n"
                              "Places the program looks at by itself:\n"), out
        assert "\n  %s: not there\n" % programs in out, out
        assert out.endswith("No game found. Add the folder that holds _retail_ or _classic_era_"
                            " with -add-game-folder PATH.\n"), out
        assert not os.path.exists(config)

        games = os.path.join(root, "Games")
        game = os.path.join(games, "World of Warcraft")
        addons = os.path.join(game, "_retail_", "Interface", "Addons")
        os.makedirs(addons)
        os.makedirs(os.path.join(game, "_classic_era_"))
        code, out, err = run("-add-game-folder", games)
        assert (code, out) == (1, ""), (code, out)
        assert err == ("no game found in %s: choose the folder that holds _retail_ or "
                       "_classic_era_\n" % games), err
        assert not os.path.exists(config)

        code, out, err = run("--add-game-folder=" + addons + "/")
        assert (code, err) == (0, ""), (code, err)
        assert out == "Added the game folder %s (_classic_era_, _retail_).\n" % game, out
        assert json.loads(read(config))["wowDirs"] == [game]
        code, out, err = run("-list-game-folders")
        assert out.startswith("Game folders you added:\n  %s: found _classic_era_, _retail_\n"
                              % game), out
        assert "No game found" not in out, out

        # Beside a running copy a change is refused and nothing is written;
        # listing still works.
        running = s.start("-background", "-server", "http://127.0.0.1:9")
        wait_for("the headless note", lambda: any(
            l.startswith("no tray icon (no graphical session)") for l in s.log_lines()))
        before = read(config)
        for args in (("-remove-game-folder", game), ("-add-game-folder", game)):
            code, out, err = run(*args)
            assert (code, out) == (1, ""), (args, code, out)
            assert err == ("Brisvane Zaduvovov is running: quit it from its tray menu, then run "
                           "this again. Nothing was changed.\n"), err
            assert read(config) == before
        assert run("-list-game-folders")[0] == 0
        assert stop(running, signal.SIGTERM) == 0

        # In the player's language; the game stays on disk.
        settings = json.loads(read(config))
        settings["language"] = "de"
        with open(config, "w") as f:
            json.dump(settings, f)
        code, out, err = run("-remove-game-folder", os.path.join(game, "_retail_"))
        assert (code, err) == (0, ""), (code, err)
        assert game in out and "Removed the game folder" not in out, out
        assert "wowDirs" not in json.loads(read(config))
        assert os.path.isdir(addons)
        code, out, err = run("-remove-game-folder", game)
        assert code == 1 and out == "" and game in err, (code, out, err)


def no_program_folder(binary):
    """The program folder cannot be made (a file stands where ~/.config
    should be): a fatal message, exit code 1, nothing written."""
    with tempfile.TemporaryDirectory() as root:
        s = Session(binary, root)
        with open(os.path.join(s.home, ".config"), "w") as f:
            f.write("a file")
        def files():  # all but the runtime folder, where the instance lock lives
            return sorted((d, sorted(names)) for d, _, names in os.walk(s.home)
                          if not d.startswith(s.env["XDG_RUNTIME_DIR"]))
        before = files()
        proc = s.start("-background")
        out, err = proc.communicate(timeout=LIMIT)
        assert proc.returncode == 1, (proc.returncode, err)
        assert b".config" in err, err
        assert files() == before, files()
        assert read(os.path.join(s.home, ".config")) == "a file"


def read_only_prefix():
    """What to run a program under so that a folder without write permission
    refuses it: as root, without the capabilities that override permissions."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--inh-caps=-all", "--ambient-caps=-all", "--bounding-set=-all", "--"]


def get(url):
    with urllib.request.urlopen(url, timeout=10) as r:
        return json.loads(r.read())


def end_to_end(binary, service_place):
    with tempfile.TemporaryDirectory() as root:
        service = DevService(service_place, root, LIMIT)
        try:
            base = service.base
            # A copy of its own that approves pairings at once and wants quick polls.
            server = service.new_copy(auto_approve=True, interval=1)

            s = Session(binary, root)
            sv = os.path.join(root, "programs", "World of Warcraft", "_retail_", "WTF",
                              "Account", "ACCOUNT1", "SavedVariables")
            os.makedirs(sv)
            os.makedirs(os.path.join(root, "programs", "World of Warcraft", "_retail_",
                                     "Interface", "AddOns", "Brisvane"))
            with open(os.path.join(sv, "Brisvane.lua"), "w") as f:
                f.write('BrisvaneDB = {\n\t["chars"] = {\n\t\t["Anna-Realm"] = {\n'
                        '\t\t\t["level"] = 70,\n\t\t},\n\t},\n}\n')

            app = s.start("-server", server)
            wait_for("pairing", lambda: any(l.startswith("paired as ") for l in s.log_lines()))
            opened = read(s.opened).split()
            assert len(opened) == 1 and opened[0].startswith(server + "/device"), opened

            def synced():
                return [r for r in get(server + "/_control/requests")
                        if r.get("path") == "/api/v1/sync"]
            wait_for("an upload", synced)
            wait_for("the log of the upload",
                     lambda: any(l.startswith("synced ") for l in s.log_lines()))
            stored = json.loads(read(os.path.join(s.folder, "companion.json"))).get("token", "")
            assert stored, "no device token stored"
            # The token in clear, as the service saw it: never in the log or the file.
            auth = [v for k, v in synced()[0]["headers"] if k.lower() == "authorization"]
            assert len(auth) == 1 and auth[0].startswith("Bearer "), auth
            token = auth[0][len("Bearer "):]
            assert token and token not in read(os.path.join(s.folder, "companion.json"))

            assert stop(app, signal.SIGTERM) == 0
            lines = s.log_lines()
            assert lines[-1] == "exit", lines
            for line in lines:
                assert token not in line

            # Another service address: the token stays with the one that
            # issued it, and the program pairs anew with the other.
            other = service.new_copy(auto_approve=True, interval=1)
            app = s.start("-server", other)
            wait_for("a second pairing",
                     lambda: sum(l.startswith("paired as ") for l in s.log_lines()) == 2)
            assert "the device token is from another service address; pair again" in s.log_lines()
            wait_for("an upload to the other address",
                     lambda: [r for r in get(other + "/_control/requests")
                              if r.get("path") == "/api/v1/sync"])
            sent = [v for r in get(other + "/_control/requests") for k, v in r["headers"]
                    if k.lower() == "authorization"]
            assert sent and all(v != "Bearer " + token for v in sent), sent
            assert stop(app, signal.SIGTERM) == 0

            # Quit while an upload waits for its answer: the program ends at
            # once, not when the service answers half a minute later.
            def uploads():
                return [r for r in get(other + "/_control/requests")
                        if r.get("path") == "/api/v1/sync"]
            before = len(uploads())
            post(other + "/_control/next", b'{"path": "/api/v1/sync", "delay_ms": 30000}')
            with open(os.path.join(sv, "Brisvane.lua"), "a") as f:
                f.write("-- changed\n")
            app = s.start("-server", other)
            wait_for("the held upload", lambda: len(uploads()) > before)
            began = time.monotonic()
            assert stop(app, signal.SIGTERM) == 0
            took = time.monotonic() - began
            assert took < 10, "quitting during an upload took %.1f s" % took

            quit_during_screenshot(s, other, root)
            quit_during_pairing(binary, base, root)
            configured_without_token(binary, base, root)
            server_in_read_only_folder(binary, base, root)
        finally:
            service.close()


def requests(server, path):
    return [r for r in get(server + "/_control/requests") if r.get("path") == path]


def quit_quickly(proc, what):
    began = time.monotonic()
    assert stop(proc, signal.SIGTERM) == 0
    took = time.monotonic() - began
    assert took < 10, "quitting during %s took %.1f s" % (what, took)


def quit_during_screenshot(s, server, root):
    """A screenshot upload held by the service: Quit ends the program at
    once and the screenshot is not counted as sent."""
    config_path = os.path.join(s.folder, "companion.json")
    config = json.loads(read(config_path))
    config["syncScreenshots"] = True
    config["screenshotsSince"] = int(time.time()) - 3600
    with open(config_path, "w") as f:
        json.dump(config, f)
    shots = os.path.join(root, "programs", "World of Warcraft", "_retail_", "Screenshots")
    os.makedirs(shots)
    # A 4 x 4 uncompressed 24-bit TGA, as the game writes them.
    with open(os.path.join(shots, "WoWScrnShot_121626_101010.tga"), "wb") as f:
        f.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 4, 4, 24, 0x20))
        f.write(bytes(range(48)))
    post(server + "/_control/next", b'{"path": "/api/v1/screenshots", "delay_ms": 30000}')
    app = s.start("-server", server)
    wait_for("the held screenshot upload", lambda: requests(server, "/api/v1/screenshots"))
    quit_quickly(app, "a screenshot upload")
    assert not json.loads(read(config_path)).get("screenshotsUploaded"), read(config_path)
    assert not any(l.startswith("sent screenshot ") for l in s.log_lines())


def quit_during_pairing(binary, base, root):
    """A first start whose pairing waits for the service's answer: Quit ends
    the program at once."""
    server = base + post(base + "/_control/new", b'{"interval": 1}')["prefix"]
    post(server + "/_control/next", b'{"path": "/api/v1/device/token", "delay_ms": 30000}')
    s = Session(binary, os.path.join(root, "pairing"))
    app = s.start("-server", server)
    wait_for("the held token request", lambda: requests(server, "/api/v1/device/token"))
    quit_quickly(app, "a pairing")
    assert s.log_lines()[-1] == "exit", s.log_lines()


def configured_without_token(binary, base, root):
    """A start that finds a configuration but no token (the player
    disconnected, or the file was copied) starts no pairing by itself."""
    server = base + post(base + "/_control/new", b'{"auto_approve": true}')["prefix"]
    s = Session(binary, os.path.join(root, "unpaired"))
    addons = os.path.join(root, "unpaired", "programs", "World of Warcraft", "_retail_",
                          "Interface", "AddOns")
    os.makedirs(os.path.join(addons, "Brisvane"))
    os.makedirs(os.path.join(addons, "Brisvane_Data"))
    os.makedirs(s.folder)
    with open(os.path.join(s.folder, "companion.json"), "w") as f:
        json.dump({"server": server}, f)
    app = s.start()
    # The run loop's first data refresh starts after the decision to pair;
    # a pairing would begin within moments of it.
    wait_for("the first data refresh", lambda: requests(server, "/api/v1/data.lua"))
    time.sleep(2)
    assert not requests(server, "/api/v1/device/start"), get(server + "/_control/requests")
    assert not os.path.exists(s.opened), "the browser was opened"
    assert stop(app, signal.SIGTERM) == 0


def server_in_read_only_folder(binary, base, root):
    """A first start with -server in a program folder that cannot be written:
    the address is used for this run though it cannot be saved (the pairing
    goes to it), and only the failed save of the token is logged."""
    server = base + post(base + "/_control/new", b'{"auto_approve": true, "interval": 1}')["prefix"]
    s = Session(binary, os.path.join(root, "read-only"))
    os.makedirs(s.folder)
    open(s.log, "w").close()
    os.chmod(s.folder, 0o500)
    try:
        app = s.start("-server", server, prefix=read_only_prefix())
        wait_for("pairing", lambda: any(l.startswith("paired as ") for l in s.log_lines()))
        assert read(s.opened).startswith(server + "/device"), read(s.opened)
        assert stop(app, signal.SIGTERM) == 0
    finally:
        os.chmod(s.folder, 0o700)
    assert not os.path.exists(os.path.join(s.folder, "companion.json"))
    lines = s.log_lines()
    paired = next(i for i, l in enumerate(lines) if l.startswith("paired as "))
    saves = [l for l in lines[:paired] if "save" in l]
    assert len(saves) == 1 and saves[0].startswith("save config: "), lines


def sample_game(programs):
    """A retail installation with one account's file and the add-on's data
    folder; returns the SavedVariables folder."""
    retail = os.path.join(programs, "World of Warcraft", "_retail_")
    sv = os.path.join(retail, "WTF", "Account", "ACCOUNT1", "SavedVariables")
    os.makedirs(sv)
    for addon in ("Brisvane", "Brisvane_Data"):
        os.makedirs(os.path.join(retail, "Interface", "AddOns", addon))
    with open(os.path.join(sv, "Brisvane.lua"), "w") as f:
        f.write('BrisvaneDB = {\n\t["chars"] = {\n\t\t["Anna-Realm"] = {\n'
                '\t\t\t["level"] = 70,\n\t\t},\n\t},\n}\n')
    return sv


def files_under(folder):
    return {os.path.relpath(os.path.join(d, n), folder)
            for d, dirs, names in os.walk(folder) for n in names + dirs}


def quit_anytime(binary, service_place, runs=12, within=3.0):
    """The tasks are never waited for at exit: whatever moment the end comes,
    none of them may find what it uses already gone (a save through a freed
    path wrote a stray file, or could damage companion.json)."""
    rng = random.Random()
    with tempfile.TemporaryDirectory() as root:
        service = DevService(service_place, root, LIMIT)
        try:
            server = service.new_copy(auto_approve=True, interval=1)
            for run in range(runs):
                base = os.path.join(root, "run%d" % run)
                s = Session(binary, base)
                sample_game(os.path.join(base, "programs"))
                cwd = os.path.join(base, "cwd")
                os.makedirs(cwd)
                app = s.start("-server", server, cwd=cwd)
                # From its first line on: a loaded machine may take a while
                # to get there.
                wait_for("the start", lambda: os.path.exists(s.log))
                after = rng.uniform(0, within)
                time.sleep(after)
                app.send_signal(signal.SIGTERM)
                try:
                    code = app.wait(LIMIT)
                except subprocess.TimeoutExpired:
                    app.kill()
                    raise AssertionError("run %d did not end on SIGTERM" % run)
                err = app.stderr.read().decode(errors="replace")
                what = "run %d, SIGTERM after %.2f s: " % (run, after)
                # Before the tray's loop is there, SIGTERM ends it as it ends
                # any program.
                assert code in (0, -signal.SIGTERM), what + "exit code %d\n%s" % (code, err)
                assert "Sanitizer" not in err and "runtime error" not in err, what + err
                assert not os.listdir(cwd), what + "files in the working folder: %r" % os.listdir(cwd)
                assert set(os.listdir(base)) <= {"home", "bin", "programs", "cwd", "opened"}, \
                    what + repr(os.listdir(base))
                stray = {f for f in files_under(s.home)
                         if f.split(os.sep)[0] not in (".config", ".local", "run")
                         or f.startswith(".config" + os.sep) and f.split(os.sep)[1] != "Brisvane"}
                assert not stray, what + "files outside the program's folders: %r" % stray
                config = os.path.join(s.folder, "companion.json")
                if os.path.exists(config):
                    json.loads(read(config))
        finally:
            service.close()


def main():
    mode, binary = sys.argv[1], sys.argv[2]
    try:
        if mode == "lifecycle":
            lifecycle(binary)
        elif mode == "end-to-end":
            end_to_end(binary, sys.argv[3])
        elif mode == "quit-anytime":
            quit_anytime(binary, sys.argv[3])
        elif mode == "game-folders":
            game_folders(binary)
        else:
            raise SystemExit("unknown mode " + mode)
    finally:
        for proc in STARTED:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    print(mode + ": passed")


if __name__ == "__main__":
    main()
