#!/usr/bin/env python3
"""The development service's own checks: every client test trusts it.

Runs the service in this process on a free port of 127.0.0.1 and talks to it
over real HTTP: answers for files and their ETags, the token and header
checks, scripted answers and the request log.
"""

import gzip
import http.client
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # no cache beside the service's source
_spec = importlib.util.spec_from_file_location(
    "devservice", os.path.join(os.path.dirname(os.path.abspath(__file__)), "devservice.py"))
devservice = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(devservice)

AGENT = "BrisvaneCompanion/abc1234"
TOKEN = "good-token"


def setUpModule():
    global SERVER, PORT
    devservice.Handler.registry = devservice.Registry({})
    devservice.Handler.quiet = True
    SERVER = devservice.Server(("127.0.0.1", 0), devservice.Handler)
    PORT = SERVER.server_address[1]
    threading.Thread(target=SERVER.serve_forever, daemon=True).start()


def tearDownModule():
    SERVER.shutdown()
    SERVER.server_close()


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def json(self):
        return json.loads(self.body)


def request(method, path, body=b"", headers=(), timeout=5):
    """One request on a fresh connection; headers as (name, value) pairs, in
    order, repeats allowed."""
    conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=timeout)
    try:
        conn.putrequest(method, path, skip_accept_encoding=True)
        for name, value in headers:
            conn.putheader(name, value)
        if body or method == "POST":
            conn.putheader("Content-Length", str(len(body)))
        conn.endheaders(body)
        r = conn.getresponse()
        return Answer(r.status, r.getheaders(), r.read())
    finally:
        conn.close()


def header(answer, name):
    return next((v for k, v in answer.headers if k.lower() == name.lower()), None)


def sync_body(account="ONE", characters=(1, 2)):
    return gzip.compress(json.dumps({
        "schema": 1, "companion": "abc1234", "flavor": "_retail_", "account": account,
        "db": {"characters": list(characters)}}).encode())


def sync_headers(token=TOKEN):
    headers = [("User-Agent", AGENT), ("Content-Type", "application/json"),
               ("Content-Encoding", "gzip")]
    if token is not None:
        headers.append(("Authorization", "Bearer " + token))
    return headers


class InstanceTest(unittest.TestCase):
    """Each test on a fresh copy of the service, as the client tests do."""

    options = {"tokens": [TOKEN], "data_lua": "D = 1\n", "plan_lua": "P = 1\n"}

    def setUp(self):
        made = request("POST", "/_control/new", json.dumps(self.options).encode())
        self.assertEqual(made.status, 200)
        self.prefix = made.json()["prefix"]

    def call(self, method, path, body=b"", headers=(), **kw):
        return request(method, self.prefix + path, body, headers, **kw)

    def script(self, *entries):
        answer = self.call("POST", "/_control/next", json.dumps(list(entries)).encode())
        self.assertEqual(answer.json(), {"queued": len(entries)})

    def log(self):
        return self.call("GET", "/_control/requests").json()


class FilesTest(InstanceTest):
    def test_etag_gives_304_until_the_file_changes(self):
        for path, auth in (("/api/v1/data.lua", []),
                           ("/api/v1/plan.lua", [("Authorization", "Bearer " + TOKEN)])):
            with self.subTest(path):
                first = self.call("GET", path, headers=[("User-Agent", AGENT)] + auth)
                self.assertEqual(first.status, 200)
                tag = header(first, "ETag")
                self.assertTrue(tag and tag.startswith('"') and tag.endswith('"'), tag)

                again = self.call("GET", path,
                                  headers=[("User-Agent", AGENT), ("If-None-Match", tag)] + auth)
                self.assertEqual((again.status, again.body, header(again, "ETag")), (304, b"", tag))
                other = self.call("GET", path,
                                  headers=[("User-Agent", AGENT), ("If-None-Match", '"x"')] + auth)
                self.assertEqual((other.status, other.body), (200, first.body))

                key = "data_lua" if "data" in path else "plan_lua"
                self.call("POST", "/_control/state", json.dumps({key: "changed = 1\n"}).encode())
                changed = self.call("GET", path,
                                    headers=[("User-Agent", AGENT), ("If-None-Match", tag)] + auth)
                self.assertEqual((changed.status, changed.body), (200, b"changed = 1\n"))
                self.assertNotEqual(header(changed, "ETag"), tag)

    def test_files_check_the_agent_and_the_plan_the_token(self):
        self.assertEqual(self.call("GET", "/api/v1/data.lua").status, 400)
        plan = self.call("GET", "/api/v1/plan.lua", headers=[("User-Agent", AGENT)])
        self.assertEqual((plan.status, plan.json()["error"]), (401, "invalid_token"))


class TokenTest(InstanceTest):
    def test_only_one_known_bearer_token_passes(self):
        cases = [
            ("known", sync_headers(), 200),
            ("missing", sync_headers(None), 401),
            ("unknown", sync_headers("other"), 401),
            ("not bearer", sync_headers(None) + [("Authorization", "Basic " + TOKEN)], 401),
            ("twice", sync_headers() + [("Authorization", "Bearer " + TOKEN)], 401),
            ("no agent", sync_headers()[1:], 400),
            ("two agents", sync_headers() + [("User-Agent", AGENT)], 400),
            ("not gzip", [h for h in sync_headers() if h[0] != "Content-Encoding"], 415),
        ]
        for name, headers, want in cases:
            with self.subTest(name):
                self.assertEqual(self.call("POST", "/api/v1/sync", sync_body(), headers).status, want)

    def test_a_token_from_an_approved_pairing_is_accepted_once_handed_out(self):
        start = self.call("POST", "/api/v1/device/start", json.dumps({"name": "PC"}).encode(),
                          [("User-Agent", AGENT), ("Content-Type", "application/json")])
        self.assertEqual(start.status, 200)
        code = json.dumps({"device_code": start.json()["device_code"]}).encode()
        poll = [("User-Agent", AGENT), ("Content-Type", "application/json")]
        pending = self.call("POST", "/api/v1/device/token", code, poll)
        self.assertEqual((pending.status, pending.json()["error"]), (400, "authorization_pending"))
        approved = self.call("POST", "/device/approve",
                             ("user_code=" + start.json()["user_code"]).encode(),
                             [("Content-Type", "application/x-www-form-urlencoded")])
        self.assertEqual(approved.status, 200)
        token = self.call("POST", "/api/v1/device/token", code, poll)
        self.assertEqual(token.status, 200)
        self.assertEqual(
            self.call("POST", "/api/v1/sync", sync_body(), sync_headers(token.json()["token"])).status,
            200)
        # The pairing is used up.
        self.assertEqual(self.call("POST", "/api/v1/device/token", code, poll).json()["error"],
                         "expired_token")


class ScriptTest(InstanceTest):
    def test_times_and_paths_pick_the_answers_in_order(self):
        self.script({"path": "/api/v1/plan.lua", "status": 500},
                    {"path": "/api/v1/data.lua", "status": 503, "body": "busy", "times": 2},
                    {"path": "/api/v1/data.lua", "status": 418})
        got = [self.call("GET", "/api/v1/data.lua", headers=[("User-Agent", AGENT)])
               for _ in range(4)]
        self.assertEqual([(a.status, a.body) for a in got],
                         [(503, b"busy"), (503, b"busy"), (418, b""), (200, b"D = 1\n")])
        # The plan's entry still waits for its path.
        plan = self.call("GET", "/api/v1/plan.lua", headers=[("User-Agent", AGENT)])
        self.assertEqual(plan.status, 500)

    def test_empty_path_matches_any_and_headers_are_sent(self):
        self.script({"status": 429, "headers": {"Retry-After": "7"}, "content_type": "text/plain",
                     "body": "slow"})
        answer = self.call("POST", "/api/v1/sync", sync_body(), sync_headers())
        self.assertEqual((answer.status, answer.body), (429, b"slow"))
        self.assertEqual(header(answer, "Retry-After"), "7")
        self.assertEqual(header(answer, "Content-Type"), "text/plain")

    def test_delay_without_status_answers_late_for_real(self):
        self.script({"path": "/api/v1/data.lua", "delay_ms": 300})
        began = time.monotonic()
        late = self.call("GET", "/api/v1/data.lua", headers=[("User-Agent", AGENT)])
        self.assertGreaterEqual(time.monotonic() - began, 0.3)
        self.assertEqual((late.status, late.body), (200, b"D = 1\n"))

    def test_cut_promises_more_than_it_sends(self):
        self.script({"path": "/api/v1/data.lua", "status": 200, "body": "part", "cut": True})
        with self.assertRaises(http.client.IncompleteRead) as raised:
            self.call("GET", "/api/v1/data.lua", headers=[("User-Agent", AGENT)])
        self.assertEqual(raised.exception.partial, b"part")

    def test_cut_request_gives_no_answer_at_all(self):
        self.script({"path": "/api/v1/data.lua", "cut": "request"})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.call("GET", "/api/v1/data.lua", headers=[("User-Agent", AGENT)])

    def test_pad_fills_the_body_to_the_size(self):
        self.script({"status": 200, "body": "[{pad}]", "pad_to": 100000})
        answer = self.call("GET", "/api/v1/data.lua", headers=[("User-Agent", AGENT)])
        self.assertEqual(len(answer.body), 100000)
        self.assertEqual(answer.body, b"[" + b"a" * 99998 + b"]")


class RequestLogTest(InstanceTest):
    def test_api_requests_are_logged_as_received_and_nothing_else(self):
        body = sync_body("TWO", (1, 2, 3))
        headers = sync_headers() + [("X-Twice", "1"), ("X-Twice", "2")]
        self.call("POST", "/api/v1/sync?x=1", body, headers)
        self.call("GET", "/api/v1/data.lua", headers=[("User-Agent", AGENT)])
        self.call("GET", "/dashboard")  # a page, not the API
        log = self.log()
        self.assertEqual([(r["method"], r["path"], r["query"]) for r in log],
                         [("POST", "/api/v1/sync", "x=1"), ("GET", "/api/v1/data.lua", "")])
        first = log[0]
        self.assertEqual(json.loads(first["body"])["account"], "TWO")  # gunzipped
        self.assertEqual(first["body_size"], len(body))  # as sent
        sent = [[k, v] for k, v in headers]
        got = [h for h in first["headers"] if h[0] not in ("Host", "Content-Length")]
        self.assertEqual(got, sent)
        self.assertIsInstance(first["peer_port"], int)

    def test_copies_do_not_see_each_other(self):
        self.call("GET", "/api/v1/data.lua", headers=[("User-Agent", AGENT)])
        other = request("POST", "/_control/new", b"{}").json()["prefix"]
        self.assertEqual(request("GET", other + "/_control/requests").json(), [])
        self.assertEqual(len(self.log()), 1)


class ReleaseTest(InstanceTest):
    """Release files from a folder or a test's own, feeds signed by minisign."""

    KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "update",
                        "keys")

    def verify(self, folder, name, key="test"):
        done = subprocess.run(["minisign", "-V", "-p", os.path.join(self.KEYS, key + ".pub"),
                               "-m", os.path.join(folder, name)], capture_output=True, text=True)
        return done.returncode == 0, done.stdout

    def test_a_folder_feed_is_signed_when_asked_for(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "linux.json"), "wb") as f:
                f.write(b'{"version": "1.2.0"}')
            inst = devservice.Instance({"release_dir": folder})
            ident = "r" + str(id(inst))
            with devservice.Handler.registry.lock:
                devservice.Handler.registry.instances[ident] = inst
            sig = request("GET", "/t/%s/companion/linux.json.minisig" % ident)
            self.assertEqual(sig.status, 200)
            with open(os.path.join(folder, "linux.json.minisig"), "wb") as f:
                f.write(sig.body)
            ok, out = self.verify(folder, "linux.json")
            self.assertTrue(ok, out)
            self.assertIn("file:linux.json", out)
            self.assertEqual(request("GET", "/t/%s/companion/../x" % ident).status, 404)
            self.assertEqual(request("GET", "/t/%s/companion/windows.json" % ident).status, 404)

    def test_a_tests_files_and_signatures(self):
        answer = self.call("POST", "/_control/release", json.dumps({
            "files": {"windows.json": "{}", "changed": "{ }"},
            "files_b64": {"setup.exe": "TVo="},
            "signatures": [{"file": "windows.json", "content_of": "changed", "key": "other",
                            "trusted_comment": "file:linux.json"}],
        }).encode())
        self.assertEqual(answer.status, 200)
        self.assertEqual(self.call("GET", "/companion/setup.exe").body, b"MZ")
        sig = self.call("GET", "/companion/windows.json.minisig").body
        with tempfile.TemporaryDirectory() as folder:
            for name, data in (("windows.json", b"{ }"), ("windows.json.minisig", sig)):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            ok, out = self.verify(folder, "windows.json", key="other")
            self.assertTrue(ok, out)
            self.assertIn("Trusted comment: file:linux.json", out)
        self.assertEqual([r["path"] for r in self.log()],
                         ["/companion/setup.exe", "/companion/windows.json.minisig"])


if __name__ == "__main__":
    unittest.main()
