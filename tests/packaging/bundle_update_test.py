#!/usr/bin/env python3
"""The installed bundle updates itself, end to end, in the minimal system.

    bundle_update_test.py <make-bundle> <build dir> <source dir> <service> <minimal_root.sh>

Two bundles of this source: the build's own (1.0.0) and one built as 1.0.1
(the build setting releaseVersion, in <build dir>/bundle-1.0.1, trusting the
tests' key as the linux preset does: minutes the first time, then only what
changed). In the minimal Debian system of bundle_test.py, 1.0.0 is installed
with its install command and runs headless against a copy of the
development service that serves 1.0.1 and its feed, linux-bundle.json,
signed with the tests' key. The program downloads and verifies it, unpacks
it beside itself, checks that it tells its version, points the installed
link at it and replaces itself by it (the same process, the same arguments):
1.0.1 runs, its log says it was updated from 1.0.0, the old version's folder
is gone and the menu entry still starts the installed copy.

Then, back on 1.0.0, a feed whose stated SHA-256 is not the download's: the
program keeps 1.0.0 running and installed and says why in its log.
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bundle_test import Root, check, FAILURES, LIMIT  # noqa: E402
from dev_service import DevService  # noqa: E402
from polling import poll  # noqa: E402
from text_file import read  # noqa: E402

OLD, NEW = "1.0.0", "1.0.1"
BUILD_LIMIT = 3600


def build_new(source, build):
    """Builds this source as NEW; returns its build tree."""
    tree = os.path.join(build, "bundle-" + NEW)
    launcher = []
    if shutil.which("ccache"):
        launcher = ["-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
    steps = [["cmake", "-S", source, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
              "-DBV_TESTS=OFF", "-DupdateKeys=" + os.path.join(source, "tests/update/keys/test.pub"),
              "-DreleaseVersion=" + NEW, *launcher],
             ["cmake", "--build", tree, "--target", "BrisvaneCompanion", "svdump", "shrinkshot",
              "hicolor_icons"]]
    for step in steps:
        done = subprocess.run(step, capture_output=True, text=True, timeout=BUILD_LIMIT)
        if done.returncode != 0:
            raise AssertionError("%s:\n%s" % (" ".join(step), (done.stdout + done.stderr)[-3000:]))
    return tree


def make_bundle(make, tree, version, out):
    done = subprocess.run([make, tree, version, out], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("make-bundle %s: %s" % (version, done.stdout + done.stderr))
    return os.path.join(out, "BrisvaneCompanion-%s-linux-x86_64.tar.gz" % version)


def write_feed(release, server, tarball, sha=None):
    data = open(tarball, "rb").read()
    now = time.time()
    stamp = lambda t: time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(t))  # noqa: E731
    name = os.path.basename(tarball)
    shutil.copy(tarball, os.path.join(release, name))
    feed = {"system": "linux-bundle", "version": NEW, "published": stamp(now - 60),
            "expires": stamp(now + 86400), "url": server + "/companion/" + name,
            "size": len(data), "sha256": sha or hashlib.sha256(data).hexdigest(),
            "notes": server + "/notes"}
    with open(os.path.join(release, "linux-bundle.json"), "w") as f:
        json.dump(feed, f)


def in_root(root, folder, service_place, bundles):
    r = Root(root)
    inside = "/tmp/" + os.path.basename(folder)
    home = inside + "/home"
    os.makedirs(r.host(home + "/run"), mode=0o700)
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
           "XDG_RUNTIME_DIR": home + "/run", "BRISVANE_UPDATE_TEST_PACE": "1"}
    data = home + "/.local/share"
    link = data + "/BrisvaneCompanion"
    versions = data + "/BrisvaneCompanion.versions"
    program = link + "/BrisvaneCompanion"
    log = r.host(home + "/.config/Brisvane/companion.log")

    def install_old():
        done = r.run([inside + "/old/install", "--no-run"], env)
        check(done.returncode == 0, "install %s: %s %s" % (OLD, done.stdout, done.stderr))

    def says_version():
        done = r.run([program, "-version"], env)
        return done.stdout.split(" ")[2] if done.returncode == 0 and done.stdout.count(" ") >= 2 \
            else "(%s)" % done.stderr

    def logged(text):
        return lambda: text in read(log)

    install_old()
    check(says_version() == OLD, "the installed copy is %s" % OLD)
    entry = read(r.host(data + "/applications/brisvane-companion.desktop"))
    service = DevService(service_place, folder, LIMIT)
    app = None
    try:
        # 1. Updated to NEW in place.
        release = os.path.join(folder, "release")
        os.makedirs(release)
        server = service.new_copy(release_dir=release)
        write_feed(release, server, bundles[NEW])
        app = r.start([program, "-background", "-server", server], env)
        poll(lambda: app.poll() is not None or
             "update: version %s installed, updated from version %s" % (NEW, OLD) in read(log),
             LIMIT * 2)
        text = read(log)
        check(app.poll() is None, "the program runs on (ended with %s)" % app.poll())
        for line in ("update: version %s downloaded and verified" % NEW,
                     "update: restarting into ",
                     "update: version %s installed, updated from version %s" % (NEW, OLD)):
            check(line in text, "the log says %r:\n%s" % (line, text))
        starts = re.findall(r"^\S+ \S+ Brisvane Zaduvovov \S+ starting$", text, re.M)
        check(len(starts) == 2, "the program started twice (old, then new):\n" + text)
        check(os.readlink(r.host(link)) == "BrisvaneCompanion.versions/" + NEW,
              "the link names the new version: " + os.readlink(r.host(link)))
        check(says_version() == NEW, "the installed copy is now %s" % NEW)
        # The same process id: exec, not a new process.
        exe = os.readlink("/proc/%d/exe" % app.pid)
        check(exe.endswith(versions + "/" + NEW + "/BrisvaneCompanion"),
              "the same process runs the new program: " + exe)
        poll(lambda: os.listdir(r.host(versions)) == [NEW], LIMIT)
        check(os.listdir(r.host(versions)) == [NEW],
              "only the new version's folder is left: %s" % os.listdir(r.host(versions)))
        check(read(r.host(data + "/applications/brisvane-companion.desktop")) == entry,
              "the menu entry is unchanged")
        check(not os.listdir(r.host(data + "/Brisvane/updates")),
              "no download or marker is left: %s" % os.listdir(r.host(data + "/Brisvane/updates")))
        app.terminate()
        app.wait(LIMIT)

        # 2. Back on OLD, a download that is not the feed's: OLD stays.
        install_old()
        os.remove(log)
        write_feed(release, server, bundles[NEW], sha="0" * 64)
        app = r.start([program, "-background", "-server", server], env)
        poll(lambda: app.poll() is not None or "SHA-256 is not the feed's" in read(log), LIMIT * 2)
        check("SHA-256 is not the feed's" in read(log), "the bad download is refused:\n" + read(log))
        check(app.poll() is None, "the old version runs on")
        check(says_version() == OLD, "the installed copy stays %s" % OLD)
        check(not any(n.startswith(NEW) for n in os.listdir(r.host(versions))),
              "nothing of %s is unpacked" % NEW)
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait(LIMIT)
        service.close()


def main():
    make, build, source, service_place, minimal_root = sys.argv[1:6]
    with tempfile.TemporaryDirectory() as scratch:
        try:
            tree = build_new(source, build)
            bundles = {OLD: make_bundle(make, build, OLD, scratch),
                       NEW: make_bundle(make, tree, NEW, scratch)}
        except (AssertionError, subprocess.TimeoutExpired) as e:
            print("FAIL: %s" % e, file=sys.stderr)
            return 1
        made = subprocess.run([minimal_root], capture_output=True, text=True, timeout=1200)
        if made.returncode != 0:
            print(made.stderr + "\nFAIL: no minimal system", file=sys.stderr)
            return 1
        root = made.stdout.strip().splitlines()[-1]
        folder = tempfile.mkdtemp(prefix="bundle-update-", dir=os.path.join(root, "tmp"))
        try:
            subprocess.run(["tar", "-xzf", bundles[OLD], "-C", folder], check=True)
            os.rename(os.path.join(folder, "BrisvaneCompanion-%s-linux-x86_64" % OLD),
                      os.path.join(folder, "old"))
            in_root(root, folder, service_place, bundles)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    if FAILURES:
        return 1
    print("ok: %s updated itself to %s" % (OLD, NEW))
    return 0


if __name__ == "__main__":
    sys.exit(main())
