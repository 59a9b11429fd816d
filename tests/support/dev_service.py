"""The development service for the Python program tests.

Under CTest a test uses the service that the fixture "devservice" runs, named
by its state folder; run by hand (scripts/tray-picture), it names
devservice.py and a service is started for the run. Either way the test
works in a copy of its own (/_control/new): tests running at once see none of
each other's requests, scripted answers or pairings.
"""

import json
import os
import subprocess
import sys
import urllib.request

from polling import poll
from text_file import read


def post(url, body=b"{}"):
    req = urllib.request.Request(url, data=body, method="POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read())


class DevService:
    def __init__(self, where, root, limit):
        """where: the state folder of a running service, or devservice.py to
        start one whose state lives in root; limit: seconds to wait for it."""
        self.proc = None
        self.limit = limit
        if os.path.isdir(where):
            state = where
        else:
            state = os.path.join(root, "service")
            self.proc = subprocess.Popen(
                [sys.executable, where, "--port", "0", "--state-dir", state, "--quiet"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(state, "port")
        poll(lambda: read(port_file).strip() or self.ended(), limit)
        port = read(port_file).strip()
        if not port:
            raise AssertionError("the development service did not start (" + state + ")")
        self.base = "http://127.0.0.1:" + port

    def ended(self):
        """Whether the service started here has ended."""
        return self.proc is not None and self.proc.poll() is not None

    def new_copy(self, **options):
        """The address of a new copy of the service with these options."""
        body = json.dumps(options).encode()
        return self.base + post(self.base + "/_control/new", body)["prefix"]

    def close(self):
        if self.proc is not None:
            self.proc.terminate()
            self.proc.wait(self.limit)
