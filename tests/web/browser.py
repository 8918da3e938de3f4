"""Headless Chromium driven over the DevTools protocol, and a static file
server for the page: what the page's tests and measurements run on."""

import base64
import functools
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

from processes import stop


def find_chromium():
    """Chromium from the VQ_CHROMIUM setting or the PATH."""
    for name in [os.environ.get("VQ_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"]:
        if name and shutil.which(name):
            return shutil.which(name)
    raise RuntimeError("no Chromium found: install it or name it in VQ_CHROMIUM")


def process_tree(root):
    """The process `root` and all the processes it started, alive now."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # gone meanwhile
        children.setdefault(int(fields[1]), []).append(int(name))
    found, waiting = [], [root]
    while waiting:
        pid = waiting.pop()
        found.append(pid)
        waiting.extend(children.get(pid, []))
    return found


def cpu_seconds(root):
    """The processor time (user and system) that the processes of `root`'s
    tree alive now have used so far, by kind of process: Chromium's
    --type (renderer, gpu-process, utility...; its first process is
    "browser"), else the process's name."""
    tick = os.sysconf("SC_CLK_TCK")
    used = {}
    for pid in process_tree(root):
        try:
            with open("/proc/%d/stat" % pid) as f:
                stat = f.read()
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                arguments = f.read().replace(b"\0", b" ").split()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        kind = next((a[len(b"--type="):].decode() for a in arguments if a.startswith(b"--type=")),
                    "browser" if b"--remote-debugging-port=0" in arguments else name)
        used[kind] = used.get(kind, 0) + (int(fields[11]) + int(fields[12])) / tick
    return used


def cpu_share(root, seconds):
    """The share of one core that the processes of `root`'s tree use over
    the coming `seconds`: all of them together, and by kind."""
    before = cpu_seconds(root)
    start = time.monotonic()
    time.sleep(seconds)
    after = cpu_seconds(root)
    spent = time.monotonic() - start
    kinds = {k: max(0.0, after[k] - before.get(k, 0)) / spent for k in after}
    return sum(kinds.values()), kinds


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class StaticServer:
    """A plain static file server on 127.0.0.1, with no special headers."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        socketserver.TCPServer.allow_reuse_address = True
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


class RemoteBrowser:
    """A browser process driven over a remote protocol's web socket: a
    subclass starts it (self.process, self.profile, self.socket) and says
    how the protocol tells an error and what becomes of its events."""

    def close(self):
        if self.socket:
            self.socket.close()
        stop(self.process)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def call(self, method, **params):
        self._next_id += 1
        my_id = self._next_id
        self.socket.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == my_id:
                error = self._error_of(message)
                if error:
                    raise RuntimeError("%s: %s" % (method, error))
                return message.get("result", {})
            self._on_event(message)


class Browser(RemoteBrowser):
    """One headless Chromium with one page, ended when the object is."""

    def __init__(self, width=1024, height=800):
        self.profile = tempfile.mkdtemp(prefix="vq-chromium-")
        args = [
            find_chromium(), "--headless", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-quic", "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
            "--window-size=%d,%d" % (width, height),
            "about:blank",
        ]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses root otherwise
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.socket = None
        self._next_id = 0
        self.events = []
        try:
            self._connect()
        except Exception:
            self.close()
            raise

    def _connect(self):
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("Chromium did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            port = f.read().split()[0]
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port, timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60,
                                                  suppress_origin=True)
        self.call("Page.enable")
        self.call("Runtime.enable")

    @staticmethod
    def _error_of(message):
        return message.get("error")

    def _on_event(self, message):
        self.events.append(message)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise RuntimeError("page: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def open(self, url, timeout=30.0):
        """Opens `url` and returns once its document has loaded: until then
        what is evaluated may still meet the page before it, or a document
        with no body yet. (A move within the same document loads nothing.)"""
        seen = len(self.events)
        loader = self.call("Page.navigate", url=url).get("loaderId")
        if not loader:
            return
        deadline = time.monotonic() + timeout
        committed = False
        while True:
            for message in self.events[seen:]:
                method = message.get("method")
                frame = message.get("params", {}).get("frame", {})
                if method == "Page.frameNavigated" and not frame.get("parentId") and frame.get("loaderId") == loader:
                    committed = True
                elif method == "Page.loadEventFired" and committed:
                    return
            seen = len(self.events)
            if time.monotonic() > deadline:
                raise TimeoutError("%s did not load" % url)
            self.socket.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                self._on_event(json.loads(self.socket.recv()))
            except websocket.WebSocketTimeoutException:
                pass
            finally:
                self.socket.settimeout(60)

    def emulate_screen(self, width, height, scale=1, touch=False):
        """A viewport of `width` x `height` CSS pixels at `scale` screen pixels
        each; with `touch`, a phone's: a touch screen and no mouse."""
        if touch:
            self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=touch)

    def run_before_pages(self, source):
        """Runs `source` in every page loaded from now on, before its own scripts."""
        self.call("Page.addScriptToEvaluateOnNewDocument", source=source)

    def hide(self):
        """Hides the page behind a new tab (its document becomes hidden)."""
        self.hiding = self.call("Target.createTarget", url="about:blank")["targetId"]

    def show(self):
        """Brings the page to the front again."""
        self.call("Target.closeTarget", targetId=self.hiding)
        self.call("Page.bringToFront")

    def wait_for(self, expression, timeout=20.0, interval=0.05):
        """Waits until the expression (or the promise it makes) is true in the
        page; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression, await_promise=True)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("the page never had " + expression)
            time.sleep(interval)

    # Keys as the PC keyboard has them: the DOM's code and key, and for
    # Chromium the Windows virtual key code.
    def key(self, code, key, virtual_key, modifiers=0, text=None):
        down = dict(type="keyDown" if text else "rawKeyDown", code=code, key=key,
                    windowsVirtualKeyCode=virtual_key, modifiers=modifiers)
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", code=code, key=key,
                  windowsVirtualKeyCode=virtual_key, modifiers=modifiers)

    def type_character(self, character, code):
        self.key(code, character, ord(character.upper()), text=character)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def touch(self, x, y, hold_seconds=0.05):
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        time.sleep(hold_seconds)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def cpu_share(self, seconds):
        return cpu_share(self.process.pid, seconds)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
