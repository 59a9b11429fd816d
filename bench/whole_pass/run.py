#!/usr/bin/env python3
"""The agent's whole pass over a big account file, this build against
another (the build before, say) and stock lua5.1 loading the same file, run
in turn (A B L A B L ..., after a warm-up) in one invocation.

    bench/whole_pass/run.py [--pairs N] [--after S] [--against OLD_WHOLE_PASS]
                            [--size MB] [--only data|code] [--keep DIR]

Makes two files with bench/svdump/generate.py: the data form the game
writes (--size MB, default 27) and a code form of it (a few values written
as `2 + 3`, `1/3` and `10 * 60`, legal Lua that sends the file to the interpreter).
Runs whole_pass (bench/whole_pass/whole_pass.cpp, built here in the release
preset) on each, against a sink on 127.0.0.1 that takes the upload, checks
the gzip and hashes the record; both builds must send the same records.

Prints per file and side the medians of the pass's CPU time, its peak
resident size and the private memory before, right after and S seconds
(default 10) after the pass, and the medians of the pair-by-pair ratios.
lua5.1's figures are those of the whole process (`lua5.1 FILE`).

--against takes a whole_pass binary built from older source:
bench/whole_pass/build_before.sh REV makes one.
"""
import argparse
import gzip
import hashlib
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ANSWER = (b'{"characters":0,"gold_points":0,"item_names":0,"community":false,'
          b'"dashboard":"http://127.0.0.1/dashboard"}')


class Sink(http.server.BaseHTTPRequestHandler):
    records = {}  # (run label, account) -> SHA-256 of the record
    label = ""
    lock = threading.Lock()

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        ok = self.path.endswith("/api/v1/sync") and self.headers.get("Content-Encoding") == "gzip"
        if ok:
            record = gzip.decompress(body)
            account = record.split(b'"account":"', 1)[1].split(b'"', 1)[0].decode()
            with Sink.lock:
                Sink.records[(Sink.label, account)] = hashlib.sha256(record).hexdigest()
        self.send_response(200 if ok else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(ANSWER)))
        self.end_headers()
        self.wfile.write(ANSWER)

    def log_message(self, *args):
        pass


def code_form(data_path, out_path):
    """The data file with a few values turned into expressions, the first
    past the middle of the file (the characters' part): the data reader
    reads that far before it hands the file to the interpreter."""
    with open(data_path, encoding="utf-8") as f:
        text = f.read()
    at = text.index('["chars"] = {')
    for expression in ("2 + 3", "1/3", "10 * 60"):
        at = text.index('["gold"] = ', at) + len('["gold"] = ')
        end = text.index(",", at)
        text = text[:at] + expression + text[end:]
        at += len(text) // 20  # the next a little further on
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def pass_run(binary, url, path, after, label):
    Sink.label = label
    out = subprocess.run([binary, url, path, str(after)], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("run.py: %s failed: %s" % (binary, out.stderr.strip()))
    words = out.stdout.split()
    f = dict(zip(words[::2], words[1::2]))
    return {"cpu": float(f["cpu_s"]), "peak": int(f["peak_kb"]) / 1024,
            "before": int(f["private_before_kb"]) / 1024,
            "after": int(f["private_after_kb"]) / 1024,
            "later": int(f["private_later_kb"]) / 1024}


def lua_run(path):
    with open(os.devnull, "w") as null:
        process = subprocess.Popen(["lua5.1", path], stdout=null)
        _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("run.py: lua5.1 failed on " + path)
    return {"cpu": usage.ru_utime + usage.ru_stime, "peak": usage.ru_maxrss / 1024}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--after", type=int, default=10)
    parser.add_argument("--against")
    parser.add_argument("--size", type=float, default=27)
    parser.add_argument("--only", choices=("data", "code"))
    parser.add_argument("--binary", help="this build's whole_pass (default: build it)")
    parser.add_argument("--keep", help="folder for the generated files (kept between runs)")
    args = parser.parse_args()

    binary = args.binary
    if not binary:
        if not os.path.isdir(os.path.join(ROOT, "build/release-linux")):
            subprocess.run(["cmake", "--preset", "release-linux"], cwd=ROOT, check=True,
                           stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "release-linux", "--target", "whole_pass"],
                       cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        binary = os.path.join(ROOT, "build/release-linux/bench/whole_pass")
    os.sync()  # a binary just built counts as private memory until written out

    work = args.keep or tempfile.mkdtemp(prefix="whole-pass-")
    os.makedirs(work, exist_ok=True)
    data = os.path.join(work, "data-%g.lua" % args.size)
    code = os.path.join(work, "code-%g.lua" % args.size)
    if not os.path.exists(data):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench/svdump/generate.py"), data,
                        str(args.size), "--stock"], check=True)
    if not os.path.exists(code):
        code_form(data, code)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sink)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d" % server.server_address[1]

    files = [("data", data), ("code", code)]
    if args.only:
        files = [f for f in files if f[0] == args.only]
    sides = [("A", binary)] + ([("B", args.against)] if args.against else [])
    print("A = %s%s; lua = lua5.1; medians of %d rounds after %d warm-up" % (
        binary, ", B = " + args.against if args.against else "", args.pairs, args.warmup))
    for kind, path in files:
        size = os.path.getsize(path) / 2**20
        runs = {name: [] for name, _ in sides}
        runs["lua"] = []
        for n in range(args.warmup + args.pairs):
            for name, exe in sides:
                r = pass_run(exe, url, path, args.after, name)
                if n >= args.warmup:
                    runs[name].append(r)
            r = lua_run(path)
            if n >= args.warmup:
                runs["lua"].append(r)
        if args.against and any(Sink.records.get(("A", a)) != Sink.records.get(("B", a))
                                for a in ("BIG", "SMALL1", "SMALL2")):
            sys.exit("run.py: the two builds sent different records for " + path)

        def med(name, key):
            return statistics.median(r[key] for r in runs[name])

        def ratio(x, y, key):
            return statistics.median(a[key] / b[key] for a, b in zip(runs[x], runs[y]) if b[key])

        print("%s form, %.1f MB:" % (kind, size))
        print("  lua5.1   cpu %.3f s  peak %.1f MB" % (med("lua", "cpu"), med("lua", "peak")))
        for name, _ in sides:
            print("  %-8s cpu %.3f s (%.2fx lua)  peak %.1f MB (%.2fx file)  private before "
                  "%.1f MB, after %.1f MB, %d s later %.1f MB" % (
                      name, med(name, "cpu"), ratio(name, "lua", "cpu"), med(name, "peak"),
                      med(name, "peak") / size, med(name, "before"), med(name, "after"),
                      args.after, med(name, "later")))
        if args.against:
            print("  A/B      cpu %.2fx  peak %.2fx  private later %.2fx" % (
                ratio("A", "B", "cpu"), ratio("A", "B", "peak"), ratio("A", "B", "later")))
    server.shutdown()


if __name__ == "__main__":
    main()
