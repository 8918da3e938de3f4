"""Headless Firefox driven over WebDriver BiDi, with the few calls of
browser.Browser that the page's tests make: a second browser engine for the
page, where one is installed (Debian's firefox-esr)."""

import base64
import os
import re
import shutil
import subprocess
import tempfile
import time

import websocket

from browser import RemoteBrowser, cpu_share


def find_firefox():
    """Firefox from the VQ_FIREFOX setting or the PATH; None when there is none."""
    for name in [os.environ.get("VQ_FIREFOX"), "firefox-esr", "firefox"]:
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def _value(remote):
    """A BiDi remote value as Python data."""
    kind, value = remote.get("type"), remote.get("value")
    if kind == "array":
        return [_value(v) for v in value]
    if kind == "object":
        return {k if isinstance(k, str) else _value(k): _value(v) for k, v in value}
    if kind == "number" and isinstance(value, str):
        return float(value)  # NaN, Infinity, -0
    if kind in ("undefined", "null"):
        return None
    return value


class Firefox(RemoteBrowser):
    """One headless Firefox with one tab, ended when the object is."""

    def __init__(self, width=1024, height=800):
        self.profile = tempfile.mkdtemp(prefix="vq-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            f.write('user_pref("browser.shell.checkDefaultBrowser", false);\n'
                    'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
                    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n')
        # What it says goes to a file, where it tells where it listens.
        self.log = os.path.join(self.profile, "output.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                [find_firefox(), "--headless", "--no-remote", "--profile", self.profile,
                 "--remote-debugging-port", "0", "about:blank"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.socket = None
        self._next_id = 0
        try:
            self._connect()
            self.call("browsingContext.setViewport", context=self.context,
                      viewport={"width": width, "height": height})
        except Exception:
            self.close()
            raise

    def _connect(self):
        deadline = time.monotonic() + 60
        while True:
            with open(self.log, errors="replace") as f:
                found = re.search(r"WebDriver BiDi listening on (ws://\S+)", f.read())
            if found:
                break
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("Firefox did not start")
            time.sleep(0.05)
        self.socket = websocket.create_connection(found.group(1) + "/session", timeout=60, suppress_origin=True)
        self.call("session.new", capabilities={})
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]

    @staticmethod
    def _error_of(message):
        if message.get("type") == "error":
            return message.get("message") or message.get("error")
        return None

    def _on_event(self, message):
        pass  # nothing here waits for the protocol's events

    def evaluate(self, expression, await_promise=True):
        result = self.call("script.evaluate", expression=expression, target={"context": self.context},
                           awaitPromise=await_promise)
        if result.get("type") == "exception":
            raise RuntimeError("page: %s" % result["exceptionDetails"]["text"])
        return _value(result["result"])

    def open(self, url):
        # Once the new document has loaded: until then what is evaluated may
        # still meet the page before it.
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def reload(self):
        self.call("browsingContext.reload", context=self.context, wait="none")

    def emulate_screen(self, width, height, scale=1):
        self.call("browsingContext.setViewport", context=self.context, viewport={"width": width, "height": height},
                  devicePixelRatio=scale)

    def wait_for(self, expression, timeout=20.0, interval=0.05):
        """Waits until the expression (or the promise it makes) is true in the
        page; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except RuntimeError:
                value = None  # the page is still loading
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("the page never had " + expression)
            time.sleep(interval)

    # WebDriver names keys by what they type, and the others by code points
    # of its own.
    KEYS = {"Pause": "\ue00b", "Escape": "\ue00c", " ": " "}

    def key(self, code, key, virtual_key=None, modifiers=0, text=None):
        value = self.KEYS.get(key, key)
        self.call("input.performActions", context=self.context, actions=[
            {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": value},
                                                         {"type": "keyUp", "value": value}]}])

    def touch(self, x, y, hold_seconds=0.05):
        self.call("input.performActions", context=self.context, actions=[
            {"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
             "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)}, {"type": "pointerDown", "button": 0},
                         {"type": "pause", "duration": int(hold_seconds * 1000)},
                         {"type": "pointerUp", "button": 0}]}])

    def cpu_share(self, seconds):
        return cpu_share(self.process.pid, seconds)

    def screenshot(self, path):
        data = self.call("browsingContext.captureScreenshot", context=self.context)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
