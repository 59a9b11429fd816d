#!/usr/bin/env python3
"""Local development service: speaks the Brisvane service's API on 127.0.0.1.

    tools/devservice/devservice.py                 # http://127.0.0.1:8080
    tools/devservice/devservice.py --auto-approve  # pairings approve themselves

Pages for a browser: /dashboard (synced accounts), /gallery (screenshots) and
the approval page that a pairing's verification_uri_complete points to.

Tests get a fresh, isolated copy of the whole service per test: POST
/_control/new answers {"prefix": "/t/<id>"}, and everything under that prefix
(API, pages, control) belongs to that copy alone. Under a prefix:
  POST <prefix>/_control/next      queue scripted answers (see Script below)
  GET  <prefix>/_control/requests  every API request received, in order
  POST <prefix>/_control/state     change data.lua / plan.lua / gallery limit
  POST <prefix>/_control/release   set the release files (see Releases below)
The service checks what the real one would: the token, the headers, gzip,
JSON and the JPEG.

Releases: GET /companion/<name> serves the release feed (windows.json,
linux.json), its signature (<feed>.minisig) and downloads, from the folder
given with --release-dir, or for a test copy from the files set with
POST <prefix>/_control/release {"files": {name: text}, "files_b64": {name:
base64}, "signatures": [{"file": name, "content_of": name, "key": "test"|"other",
"legacy": bool, "trusted_comment": text, "as": name}]}: each signature is made
of the content of "content_of" (default: "file") as a file called "file". A feed without a signature file of its
own is signed when asked for, with the tests' key (tests/update/keys/test.key)
and minisign's default trusted comment, by the `minisign` program.
"""

import argparse
import base64
import gzip
import hashlib
import html
import json
import os
import secrets
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_REQUEST_BODY = 300 << 20
MAX_SCREENSHOT = 10 << 20
USER_CODE_LETTERS = "BCDFGHJKLMNPQRSTVWXZ"
STOPPING = threading.Event()

DEFAULT_DATA_LUA = "-- Brisvane community data (development service)\nBrisvaneData = {}\n"
DEFAULT_PLAN_LUA = "-- Brisvane plan (development service)\nBrisvanePlan = {}\n"
KEYS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "update",
                        "keys")
RELEASE_NAME_CHARS = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_")


def minisign_sign(name, content, key="test", legacy=False, trusted_comment=None):
    """The .minisig text of content as a file called name, by the minisign program."""
    with tempfile.TemporaryDirectory(prefix="devservice-sign-") as folder:
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(content)
        command = ["minisign", "-S", "-s", os.path.join(KEYS_DIR, key + ".key"), "-m", path]
        if legacy:
            command.append("-l")
        if trusted_comment is not None:
            command += ["-t", trusted_comment]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path + ".minisig", "rb") as f:
            return f.read()


def etag_of(content: bytes) -> str:
    return '"' + hashlib.sha256(content).hexdigest()[:16] + '"'


def jpeg_size(data: bytes):
    """(width, height) of a baseline or progressive JPEG, or None."""
    if len(data) < 4 or data[:3] != b"\xff\xd8\xff" or data[-2:] != b"\xff\xd9":
        return None
    i = 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            return None
        marker = data[i + 1]
        if marker == 0xFF:
            i += 1
            continue
        if marker in (0xD8, 0x01) or 0xD0 <= marker <= 0xD7:
            i += 2
            continue
        length = int.from_bytes(data[i + 2:i + 4], "big")
        if length < 2:
            return None
        if marker in (0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
            if i + 9 > len(data):
                return None
            height = int.from_bytes(data[i + 5:i + 7], "big")
            width = int.from_bytes(data[i + 7:i + 9], "big")
            return (width, height) if width > 0 and height > 0 else None
        if marker == 0xDA:
            return None  # scan before any frame header
        i += 2 + length
    return None


class Instance:
    """One copy of the service's state."""

    def __init__(self, options=None):
        options = options or {}
        self.lock = threading.Lock()
        self.auto_approve = bool(options.get("auto_approve", False))
        self.interval = int(options.get("interval", 5))
        self.expires_in = int(options.get("expires_in", 900))
        self.gallery_limit = int(options.get("gallery_limit", 1000))
        self.tokens = {t: "test device" for t in options.get("tokens", [])}
        self.pairings = {}  # device_code -> dict
        self.accounts = {}  # (flavor, account) -> dict
        self.shots = {}  # key -> dict
        self.data_lua = options.get("data_lua", DEFAULT_DATA_LUA).encode()
        self.plan_lua = options.get("plan_lua", DEFAULT_PLAN_LUA).encode()
        self.requests = []
        self.script = []  # scripted answers, first match wins
        self.release_files = {}  # name -> bytes, under /companion/
        self.release_dir = options.get("release_dir")

    def take_script(self, path):
        with self.lock:
            for i, entry in enumerate(self.script):
                if entry.get("path", "") in ("", path):
                    entry["times"] = entry.get("times", 1) - 1
                    if entry["times"] <= 0:
                        del self.script[i]
                    return dict(entry)
        return None


class Registry:
    def __init__(self, default_options):
        self.lock = threading.Lock()
        self.default = Instance(default_options)
        self.instances = {}

    def new(self, options):
        ident = secrets.token_hex(6)
        with self.lock:
            self.instances[ident] = Instance(options)
        return ident

    def get(self, ident):
        with self.lock:
            return self.instances.get(ident)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "BrisvaneDevService"
    registry: Registry = None
    quiet = False

    # ---- plumbing ------------------------------------------------------

    def log_message(self, fmt, *args):
        if not self.quiet:
            sys.stderr.write("devservice: " + (fmt % args) + "\n")

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def do_PUT(self):
        self.dispatch("PUT")

    def do_DELETE(self):
        self.dispatch("DELETE")

    def read_body(self):
        length = self.headers.get("Content-Length")
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            return None, "chunked request bodies are not accepted"
        if length is None:
            return b"", None
        try:
            n = int(length)
        except ValueError:
            return None, "bad Content-Length"
        if n < 0 or n > MAX_REQUEST_BODY:
            return None, "request body too large"
        data = b""
        while len(data) < n:
            chunk = self.rfile.read(n - len(data))
            if not chunk:
                return None, "request body cut short"
            data += chunk
        return data, None

    def send(self, status, body=b"", content_type="application/json", headers=None):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if status != 304 and not (100 <= status < 200) and status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and status not in (204, 304):
            self.wfile.write(body)

    def send_json(self, status, value, headers=None):
        self.send(status, json.dumps(value), "application/json", headers)

    def send_error_json(self, status, code, description=""):
        value = {"error": code}
        if description:
            value["error_description"] = description
        self.send_json(status, value)

    def send_html(self, status, text):
        self.send(status, text, "text/html; charset=utf-8")

    def base_url(self, prefix):
        scheme = "https" if isinstance(self.connection, ssl.SSLSocket) else "http"
        host = self.headers.get("Host") or ("127.0.0.1:%d" % self.server.server_address[1])
        return scheme + "://" + host + prefix

    # ---- routing -------------------------------------------------------

    def dispatch(self, method):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        body, problem = self.read_body()
        if problem:
            self.close_connection = True
            self.send_error_json(400, "bad_request", problem)
            return
        inst, prefix = self.registry.default, ""
        if path.startswith("/t/"):
            ident, _, rest = path[3:].partition("/")
            inst = self.registry.get(ident)
            if inst is None:
                self.send_error_json(404, "not_found", "no such test instance")
                return
            prefix, path = "/t/" + ident, "/" + rest
        if path == "/_control/new" and method == "POST" and prefix == "":
            options = json.loads(body or b"{}")
            self.send_json(200, {"prefix": "/t/" + self.registry.new(options)})
            return
        if path.startswith("/_control/"):
            self.control(inst, method, path, body)
            return
        if path.startswith("/api/") or path.startswith("/companion/"):
            self.record(inst, method, path, url.query, body)
            entry = inst.take_script(path)
            if entry is not None and self.scripted(entry):
                return
        route = ROUTES.get((method, path))
        if route is None and method == "GET" and path.startswith("/gallery/"):
            route = Handler.gallery_image
        if route is None and method == "GET" and path.startswith("/companion/"):
            route = Handler.release_file
        if route is None:
            self.send_error_json(404, "not_found", "no such page")
            return
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        route(self, inst, prefix, path, query, body)

    def record(self, inst, method, path, query, body):
        text = body
        if self.headers.get("Content-Encoding", "").lower() == "gzip":
            try:
                text = gzip.decompress(body)
            except (OSError, EOFError):
                text = b""
        entry = {
            "method": method,
            "path": path,
            "query": query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_size": len(body),
            "peer_port": self.client_address[1],
            "body": text.decode("utf-8", "replace") if len(text) <= (4 << 20) else "",
        }
        with inst.lock:
            inst.requests.append(entry)

    def drop_connection(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        return True

    def scripted(self, entry):
        """Plays a scripted answer; False lets the real handler answer."""
        delay = entry.get("delay_ms", 0) / 1000.0
        if delay > 0 and STOPPING.wait(delay):
            self.close_connection = True
            return True
        if entry.get("cut") == "request":
            # No answer at all: the connection breaks while the client still
            # waits for its request to be taken.
            return self.drop_connection()
        if "status" not in entry and not entry.get("cut") and "pad_to" not in entry:
            return False
        status = int(entry.get("status", 200))
        body = entry.get("body", "").encode()
        pad_to = int(entry.get("pad_to", 0))
        headers = entry.get("headers", {})
        content_type = entry.get("content_type", "")
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in headers.items():
            self.send_header(name, value)
        if "pad_to" in entry:
            # body with "{pad}" filled by enough "a" to reach pad_to bytes
            fill = max(0, pad_to - (len(body) - len(b"{pad}")))
            head, _, tail = body.partition(b"{pad}")
            self.send_header("Content-Length", str(len(body) - len(b"{pad}") + fill))
            self.end_headers()
            self.wfile.write(head)
            block = b"a" * 65536
            while fill > 0:
                n = min(fill, len(block))
                try:
                    self.wfile.write(block[:n])
                except OSError:
                    self.close_connection = True
                    return True
                fill -= n
            self.wfile.write(tail)
            return True
        if entry.get("cut"):
            # Promise more than is sent, then drop the connection.
            self.send_header("Content-Length", str(len(body) + 1000))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            return self.drop_connection()
        if status not in (204, 304) and not (100 <= status < 200):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)
        return True

    # ---- control -------------------------------------------------------

    def control(self, inst, method, path, body):
        if path == "/_control/requests" and method == "GET":
            with inst.lock:
                self.send_json(200, list(inst.requests))
            return
        if path == "/_control/next" and method == "POST":
            entries = json.loads(body or b"[]")
            if isinstance(entries, dict):
                entries = [entries]
            with inst.lock:
                inst.script.extend(entries)
            self.send_json(200, {"queued": len(entries)})
            return
        if path == "/_control/state" and method == "POST":
            change = json.loads(body or b"{}")
            with inst.lock:
                if "data_lua" in change:
                    inst.data_lua = change["data_lua"].encode()
                if "plan_lua" in change:
                    inst.plan_lua = change["plan_lua"].encode()
                if "gallery_limit" in change:
                    inst.gallery_limit = int(change["gallery_limit"])
                if "auto_approve" in change:
                    inst.auto_approve = bool(change["auto_approve"])
            self.send_json(200, {})
            return
        if path == "/_control/release" and method == "POST":
            change = json.loads(body or b"{}")
            files = {k: v.encode() for k, v in change.get("files", {}).items()}
            for name, data in change.get("files_b64", {}).items():
                files[name] = base64.b64decode(data)
            for sig in change.get("signatures", []):
                name = sig["file"]
                files[sig.get("as", name + ".minisig")] = minisign_sign(
                    name, files[sig.get("content_of", name)], sig.get("key", "test"),
                    bool(sig.get("legacy")),
                    sig.get("trusted_comment"))
            with inst.lock:
                inst.release_files = files
            self.send_json(200, {"files": sorted(files)})
            return
        self.send_error_json(404, "not_found", "no such control")

    # ---- checks shared by the API --------------------------------------

    def check_agent(self):
        agent = self.headers.get_all("User-Agent") or []
        if len(agent) != 1 or not agent[0].startswith("BrisvaneCompanion/"):
            self.send_error_json(400, "bad_request", "User-Agent must be BrisvaneCompanion/<version>")
            return False
        return True

    def bearer(self, inst):
        """The device token's name if the request carries a valid one."""
        values = self.headers.get_all("Authorization") or []
        if len(values) != 1 or not values[0].startswith("Bearer "):
            return None
        token = values[0][len("Bearer "):]
        with inst.lock:
            return token if token in inst.tokens else None

    def require_token(self, inst):
        token = self.bearer(inst)
        if token is None:
            self.send_error_json(401, "invalid_token", "this device token is not accepted")
        return token

    def json_request(self, body):
        if self.headers.get("Content-Type", "").split(";")[0].strip() != "application/json":
            self.send_error_json(415, "bad_request", "Content-Type must be application/json")
            return None
        try:
            value = json.loads(body)
        except ValueError:
            self.send_error_json(400, "bad_request", "the body is not JSON")
            return None
        if not isinstance(value, dict):
            self.send_error_json(400, "bad_request", "the body is not a JSON object")
            return None
        return value

    # ---- device flow ---------------------------------------------------

    def device_start(self, inst, prefix, path, query, body):
        if not self.check_agent():
            return
        value = self.json_request(body)
        if value is None:
            return
        name = value.get("name")
        if not isinstance(name, str) or not name:
            self.send_error_json(400, "invalid_request", "name is required")
            return
        device_code = secrets.token_urlsafe(24)
        user_code = "".join(secrets.choice(USER_CODE_LETTERS) for _ in range(8))
        user_code = user_code[:4] + "-" + user_code[4:]
        with inst.lock:
            inst.pairings[device_code] = {
                "user_code": user_code,
                "name": name,
                "state": "approved" if inst.auto_approve else "pending",
                "expires": time.monotonic() + inst.expires_in,
            }
            interval, expires_in = inst.interval, inst.expires_in
        page = self.base_url(prefix) + "/device"
        self.send_json(200, {
            "device_code": device_code,
            "user_code": user_code,
            "verification_uri": page,
            "verification_uri_complete": page + "?user_code=" + urllib.parse.quote(user_code),
            "expires_in": expires_in,
            "interval": interval,
        })

    def device_token(self, inst, prefix, path, query, body):
        if not self.check_agent():
            return
        value = self.json_request(body)
        if value is None:
            return
        code = value.get("device_code")
        with inst.lock:
            pairing = inst.pairings.get(code) if isinstance(code, str) else None
            if pairing is None or time.monotonic() > pairing["expires"]:
                if pairing is not None:
                    del inst.pairings[code]
                answer = (400, "expired_token", "the pairing code expired")
            elif pairing["state"] == "denied":
                del inst.pairings[code]
                answer = (400, "access_denied", "the pairing was refused")
            elif pairing["state"] == "pending":
                answer = (400, "authorization_pending", "")
            else:
                del inst.pairings[code]
                token = secrets.token_urlsafe(32)
                inst.tokens[token] = pairing["name"]
                answer = None
        if answer is not None:
            self.send_error_json(*answer)
            return
        self.send_json(200, {"token": token})

    def device_page(self, inst, prefix, path, query, body):
        code = (query.get("user_code") or [""])[0].strip().upper()
        with inst.lock:
            pairing = next((p for p in inst.pairings.values() if p["user_code"] == code), None)
            name = pairing["name"] if pairing else ""
            state = pairing["state"] if pairing else ""
        if pairing is None:
            content = "<p>No pairing waits for the code <b>%s</b>.</p>" % html.escape(code or "-")
        elif state != "pending":
            content = "<p>The pairing <b>%s</b> is already %s.</p>" % (html.escape(code), state)
        else:
            content = (
                "<p>Connect <b>%s</b> to your account?</p>"
                "<p>Code shown by the program: <b>%s</b></p>"
                "<form method='post' action='%s/device/approve'>"
                "<input type='hidden' name='user_code' value='%s'>"
                "<button name='action' value='approve'>Approve</button> "
                "<button name='action' value='deny'>Deny</button></form>"
                % (html.escape(name), html.escape(code), html.escape(prefix), html.escape(code)))
        self.send_html(200, page("Connect a PC", content, prefix))

    def device_approve(self, inst, prefix, path, query, body):
        form = urllib.parse.parse_qs(body.decode("utf-8", "replace"))
        code = (form.get("user_code") or [""])[0].strip().upper()
        action = (form.get("action") or ["approve"])[0]
        with inst.lock:
            pairing = next((p for p in inst.pairings.values()
                            if p["user_code"] == code and p["state"] == "pending"), None)
            if pairing is not None:
                pairing["state"] = "approved" if action == "approve" else "denied"
        if pairing is None:
            self.send_html(404, page("Connect a PC", "<p>No pairing waits for this code.</p>", prefix))
            return
        done = "approved: the program connects in a few seconds" if action == "approve" else "refused"
        self.send_html(200, page("Connect a PC", "<p>Pairing %s.</p>" % done, prefix))

    # ---- sync, files, screenshots --------------------------------------

    def sync(self, inst, prefix, path, query, body):
        if not self.check_agent():
            return
        token = self.require_token(inst)
        if token is None:
            return
        if self.headers.get("Content-Type") != "application/json":
            self.send_error_json(415, "bad_request", "Content-Type must be application/json")
            return
        if self.headers.get("Content-Encoding") != "gzip":
            self.send_error_json(415, "bad_request", "the body must be gzip-compressed")
            return
        try:
            text = gzip.decompress(body)
            record = json.loads(text)
        except (OSError, EOFError, ValueError):
            self.send_error_json(400, "bad_request", "the body is not gzip-compressed JSON")
            return
        fields = ("schema", "companion", "flavor", "account", "db")
        if not isinstance(record, dict) or any(f not in record for f in fields) \
                or record["schema"] != 1:
            self.send_error_json(400, "bad_request", "not an upload record")
            return
        db = record["db"]
        characters = 0
        if isinstance(db, dict):
            chars = db.get("characters")
            characters = len(chars) if isinstance(chars, (dict, list)) else 0
        with inst.lock:
            inst.accounts[(str(record["flavor"]), str(record["account"]))] = {
                "device": inst.tokens.get(token, ""),
                "companion": str(record["companion"]),
                "characters": characters,
                "bytes": len(text),
                "time": time.strftime("%Y-%m-%d %H:%M:%S"),
            }
        self.send_json(200, {
            "characters": characters,
            "gold_points": 0,
            "item_names": 0,
            "community": False,
            "dashboard": self.base_url(prefix) + "/dashboard",
        })

    def file_answer(self, content):
        tag = etag_of(content)
        offered = self.headers.get("If-None-Match")
        if offered is not None and offered == tag:
            self.send(304, b"", None, {"ETag": tag})
            return
        self.send(200, content, "text/plain; charset=utf-8", {"ETag": tag})

    def data_lua(self, inst, prefix, path, query, body):
        if not self.check_agent():
            return
        with inst.lock:
            content = inst.data_lua
        self.file_answer(content)

    def plan_lua(self, inst, prefix, path, query, body):
        if not self.check_agent():
            return
        if self.require_token(inst) is None:
            return
        with inst.lock:
            content = inst.plan_lua
        self.file_answer(content)

    def screenshots(self, inst, prefix, path, query, body):
        if not self.check_agent():
            return
        token = self.require_token(inst)
        if token is None:
            return
        if self.headers.get("Content-Type") != "image/jpeg":
            self.send_error_json(415, "bad_request", "Content-Type must be image/jpeg")
            return
        key = (query.get("key") or [""])[0]
        taken = (query.get("taken") or [""])[0]
        if len(key) != 64 or any(c not in "0123456789abcdef" for c in key):
            self.send_error_json(400, "bad_request", "key must be 64 lowercase hex digits")
            return
        try:
            taken = int(taken)
        except ValueError:
            self.send_error_json(400, "bad_request", "taken must be whole seconds")
            return
        if len(body) > MAX_SCREENSHOT:
            self.send_error_json(413, "too_large", "the picture is too large")
            return
        size = jpeg_size(body)
        if size is None:
            self.send_error_json(422, "unreadable_picture", "not a JPEG picture")
            return
        with inst.lock:
            if key not in inst.shots and len(inst.shots) >= inst.gallery_limit:
                full = True
            else:
                full = False
                inst.shots[key] = {"jpeg": body, "taken": taken, "size": size,
                                   "device": inst.tokens.get(token, "")}
        if full:
            self.send_error_json(409, "gallery_full", "the gallery is full")
            return
        self.send_json(200, {"key": key})

    # ---- pages ---------------------------------------------------------

    def dashboard(self, inst, prefix, path, query, body):
        with inst.lock:
            rows = sorted(inst.accounts.items())
        lines = "".join(
            "<tr><td>%s</td><td>%s</td><td>%d</td><td>%d</td><td>%s</td><td>%s</td></tr>" % (
                html.escape(flavor), html.escape(account), a["characters"], a["bytes"],
                html.escape(a["time"]), html.escape(a["device"]))
            for (flavor, account), a in rows)
        content = ("<table><tr><th>Flavor</th><th>Account</th><th>Characters</th>"
                   "<th>Bytes</th><th>Last sync</th><th>Device</th></tr>%s</table>" % lines
                   if rows else "<p>No account has synced yet.</p>")
        self.send_html(200, page("Dashboard", content, prefix))

    def gallery(self, inst, prefix, path, query, body):
        with inst.lock:
            shots = sorted(inst.shots.items(), key=lambda kv: kv[1]["taken"])
        items = "".join(
            "<figure><img src='%s/gallery/%s.jpg' width='320'><figcaption>%s (%dx%d)</figcaption>"
            "</figure>" % (prefix, key, time.strftime("%Y-%m-%d %H:%M", time.gmtime(s["taken"])),
                           s["size"][0], s["size"][1])
            for key, s in shots)
        self.send_html(200, page("Gallery", items or "<p>No screenshots yet.</p>", prefix))

    def gallery_image(self, inst, prefix, path, query, body):
        key = path[len("/gallery/"):].removesuffix(".jpg")
        with inst.lock:
            shot = inst.shots.get(key)
        if shot is None:
            self.send_error_json(404, "not_found", "no such screenshot")
            return
        self.send(200, shot["jpeg"], "image/jpeg")

    def release_content(self, inst, name):
        """The bytes of a release file, or None."""
        with inst.lock:
            files = dict(inst.release_files)
            folder = inst.release_dir
        if name in files:
            return files[name]
        if folder and name and set(name) <= RELEASE_NAME_CHARS and not name.startswith("."):
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    return f.read()
            except OSError:
                pass
        return None

    def release_file(self, inst, prefix, path, query, body):
        name = path[len("/companion/"):]
        content = self.release_content(inst, name)
        if content is None and name.endswith(".json.minisig"):
            feed = self.release_content(inst, name[:-len(".minisig")])
            if feed is not None:
                content = minisign_sign(name[:-len(".minisig")], feed)
        if content is None:
            self.send_error_json(404, "not_found", "no such release file")
            return
        self.send(200, content, "application/octet-stream")

    def index(self, inst, prefix, path, query, body):
        self.send_html(200, page("Development service", "<p>The local Brisvane service.</p>", prefix))


def page(title, content, prefix):
    return (
        "<!doctype html><html><head><meta charset='utf-8'><title>%s</title>"
        "<style>body{font-family:sans-serif;margin:2em}td,th{padding:4px 12px;text-align:left}"
        "figure{display:inline-block}</style></head><body>"
        "<nav><a href='%s/dashboard'>Dashboard</a> · <a href='%s/gallery'>Gallery</a></nav>"
        "<h1>%s</h1>%s</body></html>" % (html.escape(title), prefix, prefix, html.escape(title), content))


ROUTES = {
    ("POST", "/api/v1/device/start"): Handler.device_start,
    ("POST", "/api/v1/device/token"): Handler.device_token,
    ("POST", "/api/v1/sync"): Handler.sync,
    ("GET", "/api/v1/data.lua"): Handler.data_lua,
    ("GET", "/api/v1/plan.lua"): Handler.plan_lua,
    ("POST", "/api/v1/screenshots"): Handler.screenshots,
    ("GET", "/device"): Handler.device_page,
    ("POST", "/device/approve"): Handler.device_approve,
    ("GET", "/dashboard"): Handler.dashboard,
    ("GET", "/gallery"): Handler.gallery,
    ("GET", "/"): Handler.index,
}


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def self_signed_context(folder):
    """A TLS context with a certificate made now, trusted by nobody."""
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def write_atomic(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def our_process(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return b"devservice.py" in f.read()
    except OSError:
        return False


def stop(state_dir):
    pid_file = os.path.join(state_dir, "pid")
    try:
        pid = int(open(pid_file).read().strip())
    except (OSError, ValueError):
        return
    if our_process(pid):
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            if not our_process(pid):
                break
            time.sleep(0.05)
    for name in ("pid", "port", "tls_port"):
        try:
            os.remove(os.path.join(state_dir, name))
        except OSError:
            pass


def main():
    p = argparse.ArgumentParser(description="Local Brisvane development service")
    p.add_argument("--port", type=int, default=8080, help="HTTP port on 127.0.0.1 (0: any free)")
    p.add_argument("--tls-port", type=int, default=-1,
                   help="also serve HTTPS with a fresh self-signed certificate (0: any free)")
    p.add_argument("--auto-approve", action="store_true", help="approve every pairing at once")
    p.add_argument("--interval", type=int, default=5, help="polling interval handed out")
    p.add_argument("--state-dir", help="write port, tls_port and pid files here")
    p.add_argument("--detach", action="store_true", help="run in the background (needs --state-dir)")
    p.add_argument("--stop", action="store_true", help="stop the service of --state-dir")
    p.add_argument("--quiet", action="store_true", help="no request log")
    p.add_argument("--release-dir",
                   help="serve /companion/<name> from this folder, feeds signed with the tests' key")
    args = p.parse_args()

    if (args.detach or args.stop) and not args.state_dir:
        p.error("--detach and --stop need --state-dir")
    if args.stop:
        stop(args.state_dir)
        return 0
    if args.state_dir:
        os.makedirs(args.state_dir, exist_ok=True)
        stop(args.state_dir)  # a service left over from an interrupted run

    Handler.registry = Registry({"auto_approve": args.auto_approve, "interval": args.interval,
                                 "release_dir": args.release_dir})
    Handler.quiet = args.quiet or args.detach
    servers = [Server(("127.0.0.1", args.port), Handler)]
    tls_dir = None
    if args.tls_port >= 0:
        tls_dir = tempfile.TemporaryDirectory(prefix="devservice-tls-")
        tls = Server(("127.0.0.1", args.tls_port), Handler)
        tls.socket = self_signed_context(tls_dir.name).wrap_socket(tls.socket, server_side=True)
        servers.append(tls)

    def write_state(pid):
        if not args.state_dir:
            return
        write_atomic(os.path.join(args.state_dir, "pid"), str(pid))
        if len(servers) > 1:
            write_atomic(os.path.join(args.state_dir, "tls_port"), str(servers[1].server_address[1]))
        write_atomic(os.path.join(args.state_dir, "port"), str(servers[0].server_address[1]))

    # The sockets listen already, so the port files are good as soon as written.
    if args.detach:
        child = os.fork()
        if child > 0:
            write_state(child)
            os._exit(0)
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
    else:
        write_state(os.getpid())
        print("devservice: http://127.0.0.1:%d/dashboard" % servers[0].server_address[1], flush=True)

    def on_term(signum, frame):
        STOPPING.set()
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, on_term)
    for extra in servers[1:]:
        threading.Thread(target=extra.serve_forever, daemon=True).start()
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        STOPPING.set()
    return 0


if __name__ == "__main__":
    sys.exit(main())
