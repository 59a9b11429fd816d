#!/usr/bin/env python3
"""The portable bundle, made from a build tree and tried on a bare system.

    bundle_test.py <make-bundle> <build dir> <version> <service> <minimal_root.sh>

<service>: the state folder of a running development service (the CTest
fixture's), or devservice.py to start one for the run.

The archive: one folder named after the release, the program with the run
path $ORIGIN/lib, the libraries a desktop lacks in lib/ (each with the run
path $ORIGIN), none of glibc or of the graphical stack, and nothing that
needs a glibc symbol version above 2.34 (objdump -T).

Then, in a minimal Debian system (debootstrap's minbase with libgtk-3-0 and
what it pulls in, made once and kept: see minimal_root.sh) entered with
chroot: the bundle's install command puts it under the user's data folder
(a link to the version's folder beside it) with its menu entry, icons and
start at login; the installed program runs
headless against the development service, pairs, uploads and fetches the
add-on's two data files, with libcurl from the bundle; installing again over
the running copy quits it and puts the new copy in place; the uninstall
removes it all and keeps the player's settings, which a second uninstall with
--remove-data removes. A library missing from the bundle ends the program
at its start, and the test with it.
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.dont_write_bytecode = True  # no cache beside the shared module
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dev_service import DevService  # noqa: E402
from polling import poll  # noqa: E402
from text_file import read  # noqa: E402

LIMIT = 60  # seconds for anything to happen in the root; every wait is bounded
MAX_GLIBC = (2, 34)
# Libraries that must come with the bundle (no desktop we aim at is sure to
# have them, or has them under another soname), and ones that must not.
BUNDLED = ["libcurl.so.4", "libssl.so.3", "libcrypto.so.3", "libyaml-cpp.so.0.7", "libjpeg.so.62", "libayatana-appindicator3.so.1",
           "libdbusmenu-gtk3.so.4"]
SYSTEM = re.compile(r"^(ld-linux|libc\.|libm\.|libpthread|libdl\.|libstdc\+\+|libgcc_s|"
                    r"libgtk-3|libgdk-3|libglib-2|libgobject-2|libgio-2|libX11|libwayland|"
                    r"libdbus-1|libz\.)")
FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return ok


def glibc_versions(path):
    out = subprocess.run(["objdump", "-T", path], capture_output=True, text=True, check=True).stdout
    return {tuple(int(n) for n in v.split(".")) for v in re.findall(r"\bGLIBC_([0-9][0-9.]*)", out)}


def run_path(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    m = re.search(r"\((RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[([^\]]*)\]", out)
    return m.group(2) if m else None


def check_archive(tarball, name):
    with tarfile.open(tarball) as t:
        members = t.getmembers()
    names = {m.name for m in members}
    check(all(n == name or n.startswith(name + "/") for n in names),
          "everything in the archive is under %s/" % name)
    check(all(m.uid == 0 and m.gid == 0 for m in members), "the archive's entries are root's")
    for want in ("BrisvaneCompanion", "install", "README",
                 "share/applications/brisvane-companion.desktop"):
        check(name + "/" + want in names, "the archive holds " + want)
    libs = sorted(n[len(name) + 5:] for n in names if n.startswith(name + "/lib/"))
    for lib in BUNDLED:
        check(lib in libs, lib + " is bundled; lib/ holds " + " ".join(libs))
    for lib in libs:
        check(not SYSTEM.match(lib), lib + " is the system's and must not be bundled")
    icons = [n for n in names if re.fullmatch(re.escape(name) +
                                              r"/share/icons/hicolor/\d+x\d+/apps/brisvane-companion\.png", n)]
    check(len(icons) >= 3, "icons at several sizes: %s" % icons)
    return libs


def check_binaries(folder, libs):
    program = os.path.join(folder, "BrisvaneCompanion")
    check(run_path(program) == "$ORIGIN/lib", "the program's run path is $ORIGIN/lib, not %r"
          % run_path(program))
    for lib in libs:
        path = os.path.join(folder, "lib", lib)
        check(run_path(path) == "$ORIGIN", "%s's run path is $ORIGIN, not %r" % (lib, run_path(path)))
    for path in [program] + [os.path.join(folder, "lib", lib) for lib in libs]:
        versions = glibc_versions(path)
        newest = max(versions) if versions else None
        check(newest is None or newest <= MAX_GLIBC, "%s needs GLIBC_%s, above 2.34"
              % (os.path.basename(path), ".".join(map(str, newest or ()))))
    check(max(glibc_versions(program)) >= (2, 2), "objdump -T reads the program's versions")


class Root:
    """Runs commands in the minimal system, as root of it, with /proc."""

    def __init__(self, root):
        self.root = root
        self.prefix = []
        if os.geteuid() != 0:
            self.prefix = ["unshare", "--map-root-user"]

    def command(self, args, env):
        return [*self.prefix, "unshare", "--mount", "sh", "-c",
                'mount --rbind /proc "$0/proc" && exec chroot "$0" "$@"', self.root,
                "/usr/bin/env", "-i", *("%s=%s" % kv for kv in env.items()), *args]

    def run(self, args, env):
        return subprocess.run(self.command(args, env), capture_output=True, text=True,
                              timeout=LIMIT)

    def start(self, args, env):
        return subprocess.Popen(self.command(args, env), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)

    def host(self, inside):
        return os.path.join(self.root, inside.lstrip("/"))


def in_root(root, folder, service_place):
    r = Root(root)
    inside = "/tmp/" + os.path.basename(folder)  # the bundle's scratch folder, seen inside
    home = inside + "/home"
    os.makedirs(r.host(home + "/run"), mode=0o700)
    os.makedirs(r.host(inside + "/bin"))
    with open(r.host(inside + "/bin/xdg-open"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/opened"\n' % inside)
    os.chmod(r.host(inside + "/bin/xdg-open"), 0o755)
    game = inside + "/programs/World of Warcraft/_retail_"
    sv = r.host(game + "/WTF/Account/ACCOUNT1/SavedVariables")
    os.makedirs(sv)
    data_dir = r.host(game + "/Interface/AddOns/Brisvane_Data")
    os.makedirs(data_dir)
    os.makedirs(r.host(game + "/Interface/AddOns/Brisvane"))
    with open(os.path.join(sv, "Brisvane.lua"), "w") as f:
        f.write('BrisvaneDB = {\n\t["chars"] = {\n\t\t["Anna-Realm"] = {\n'
                '\t\t\t["level"] = 70,\n\t\t},\n\t},\n}\n')
    env = {"HOME": home, "PATH": inside + "/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
           "XDG_RUNTIME_DIR": home + "/run", "ProgramFiles": inside + "/programs"}

    # Installed for the user, with start at login.
    done = r.run([inside + "/bundle/install", "--no-run", "--autostart"], env)
    check(done.returncode == 0, "install: %s %s" % (done.stdout, done.stderr))
    dest = home + "/.local/share/BrisvaneCompanion"
    program = dest + "/BrisvaneCompanion"
    check(os.access(r.host(program), os.X_OK), "the program is installed in " + dest)
    # A link to the version's folder, which the program's updates replace.
    versions = home + "/.local/share/BrisvaneCompanion.versions"
    check(os.path.islink(r.host(dest)) and
          os.readlink(r.host(dest)).startswith("BrisvaneCompanion.versions/"),
          dest + " is a link into " + versions)
    entry = r.host(home + "/.local/share/applications/brisvane-companion.desktop")
    if check(os.path.isfile(entry), "the menu entry is written"):
        v = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        check(v.returncode == 0 and not v.stdout.strip(), "the menu entry is valid: " + v.stdout)
        check('Exec="%s"\n' % program in read(entry), "the entry starts the installed copy")
    sizes = sorted(os.listdir(r.host(inside + "/bundle/share/icons/hicolor")))
    for size in sizes:
        check(os.path.isfile(r.host("%s/.local/share/icons/hicolor/%s/apps/brisvane-companion.png"
                                    % (home, size))), "the %s icon is installed" % size)
    login = r.host(home + "/.config/autostart/BrisvaneCompanion.desktop")
    check(os.path.isfile(login) and 'Exec="%s" -background\n' % program in read(login),
          "start at login starts the installed copy")

    # Its main job, headless, against the development service.
    service = DevService(service_place, folder, LIMIT)
    log = r.host(home + "/.config/Brisvane/companion.log")
    app = None
    try:
        server = service.new_copy(auto_approve=True, interval=1)
        app = r.start([program, "-server", server], env)

        def logged(prefix):
            return lambda: app.poll() is not None or any(
                re.sub(r"^\S+ \S+ ", "", line).startswith(prefix)
                for line in read(log).splitlines())
        for what in ("paired as ", "synced ", "updated "):
            poll(logged(what), LIMIT)
        poll(lambda: app.poll() is not None or (
            os.path.isfile(os.path.join(data_dir, "Data.lua"))
            and os.path.isfile(os.path.join(data_dir, "Plan.lua"))), LIMIT)
        if app.poll() is not None:
            check(False, "the program ended with %s: %s"
                  % (app.returncode, app.stderr.read().decode(errors="replace")))
            return
        maps = read("/proc/%d/maps" % app.pid)
        check(re.search(r"/BrisvaneCompanion\.versions/[^/\s]+/lib/libcurl\.so\.4$", maps, re.M),
              "libcurl is the bundle's")
        lines = read(log)
        for what in ("paired as ", "synced "):
            check(re.search(r"^\S+ \S+ " + what, lines, re.M), "the log says " + what + ":\n" + lines)
        for name in ("Data.lua", "Plan.lua"):
            check(os.path.isfile(os.path.join(data_dir, name)), name + " is fetched:\n" + lines)
        # Installed again over the running copy: it is asked to quit (and
        # does, in order), and the new copy takes its place.
        old = os.stat(r.host(program)).st_ino
        done = r.run([inside + "/bundle/install", "--no-run"], env)
        check(done.returncode == 0, "install over a running copy: %s %s" % (done.stdout, done.stderr))
        try:
            code = app.wait(LIMIT)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "the running copy quits in order when installed over (%s)" % code)
        check(read(log).rstrip().endswith(" exit"), "the log ends with exit:\n" + read(log))
        check(os.stat(r.host(program)).st_ino != old, "the installed program is the new copy")
        check(os.path.isfile(login), "installing again keeps start at login")
        check(len(os.listdir(r.host(versions))) == 1,
              "the version installed over is removed: %s" % os.listdir(r.host(versions)))
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait(LIMIT)
        service.close()

    # Uninstalled: without asking (no terminal), the settings stay.
    done = r.run([dest + "/install", "--uninstall"], env)
    check(done.returncode == 0, "uninstall: %s %s" % (done.stdout, done.stderr))
    for gone in (dest, versions, home + "/.local/share/applications/brisvane-companion.desktop",
                 home + "/.config/autostart/BrisvaneCompanion.desktop"):
        check(not os.path.lexists(r.host(gone)), gone + " is removed")
    left = [size for size in sizes if os.path.exists(r.host(
        "%s/.local/share/icons/hicolor/%s/apps/brisvane-companion.png" % (home, size)))]
    check(not left, "the icons are removed: %s remain" % left)
    check(os.path.isfile(r.host(home + "/.config/Brisvane/companion.json")),
          "the settings are kept")
    done = r.run([inside + "/bundle/install", "--uninstall", "--remove-data"], env)
    check(done.returncode == 0 and not os.path.exists(r.host(home + "/.config/Brisvane")),
          "--remove-data removes the settings: %s" % done.stderr)


def main():
    make_bundle, build, version, service_place, minimal_root = sys.argv[1:6]
    name = "BrisvaneCompanion-%s-linux-x86_64" % version
    with tempfile.TemporaryDirectory() as scratch:
        made = subprocess.run([make_bundle, build, version, scratch], capture_output=True, text=True)
        if made.returncode != 0:
            print(made.stdout + made.stderr, file=sys.stderr)
            print("FAIL: make-bundle", file=sys.stderr)
            return 1
        tarball = os.path.join(scratch, name + ".tar.gz")
        libs = check_archive(tarball, name)
        with tarfile.open(tarball) as t:
            t.extractall(scratch)
        check_binaries(os.path.join(scratch, name), libs)

        made = subprocess.run([minimal_root], capture_output=True, text=True, timeout=1200)
        if made.returncode != 0:
            print(made.stderr, file=sys.stderr)
            print("FAIL: no minimal system to try the bundle in", file=sys.stderr)
            return 1
        root = made.stdout.strip().splitlines()[-1]
        folder = tempfile.mkdtemp(prefix="bundle-test-", dir=os.path.join(root, "tmp"))
        try:
            shutil.copytree(os.path.join(scratch, name), os.path.join(folder, "bundle"),
                            symlinks=True)
            in_root(root, folder, service_place)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    if FAILURES:
        return 1
    print("ok: " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
