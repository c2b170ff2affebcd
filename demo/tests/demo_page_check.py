#!/usr/bin/python3
"""The device-position page in headless Chromium, driven over its DevTools protocol.

    demo_page_check.py URL [--shot FILE]

Against the demo's running web service (four cameras 127.0.0.2 to 127.0.0.5 in its
device list): the page shows four markers with their addresses and status numbers
(free/total, the total 10 times the address's last byte) and its background
picture loads; a marker dragged and "保存" show "all done", and /get_device_list
then holds the marker's new x/y; no console error on the way. --shot FILE only
saves the page as a PNG (nothing checked).
Exit 0 when all holds, 1 naming what did not, 77 when Chromium or the websocket
module is missing or Chromium cannot start here.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


try:
    import websocket  # python3-websocket
except ImportError:
    skip("the Python module websocket is missing (Debian package python3-websocket)")


class Page:
    """One page target over a DevTools websocket."""

    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("page script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait(self, expression, seconds):
        end = time.time() + seconds
        while time.time() < end:
            value = self.eval(expression)
            if value:
                return value
            time.sleep(0.1)
        return None

    def errors(self):
        found = []
        for e in self.events:
            method, params = e.get("method"), e.get("params", {})
            if method == "Runtime.consoleAPICalled" and params.get("type") == "error":
                found.append("console.error: %s" % [a.get("value") for a in params.get("args", [])])
            elif method == "Runtime.exceptionThrown":
                found.append("exception: %s" % params.get("exceptionDetails", {}).get("text"))
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                entry = params["entry"]
                found.append("log: %s %s" % (entry.get("text"), entry.get("url", "")))
        return found


def start_chromium(profile):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if program is None:
        skip("Chromium is not installed (Debian package chromium)")
    process = subprocess.Popen(
        [program, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--no-default-browser-check", "--remote-debugging-port=0",
         "--remote-allow-origins=*", "--user-data-dir=" + profile,
         "--window-size=1000,800", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    port_file = os.path.join(profile, "DevToolsActivePort")
    end = time.time() + 30
    while time.time() < end:
        if process.poll() is not None:
            skip("Chromium cannot run here (exit status %d): %s" % (
                process.returncode, process.stderr.read().decode(errors="replace")[-300:].strip()))
        if os.path.exists(port_file):
            with open(port_file) as f:
                port = f.readline().strip()
            if port:
                return process, int(port)
        time.sleep(0.1)
    process.kill()
    skip("Chromium started no DevTools endpoint within 30 s")


def page_target(port):
    with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=10) as reply:
        for target in json.load(reply):
            if target.get("type") == "page":
                return target["webSocketDebuggerUrl"]
    raise RuntimeError("Chromium shows no page")


def get_json(url):
    with urllib.request.urlopen(url, timeout=60) as reply:
        return json.load(reply)


def check(page, base):
    problems = []
    markers = page.wait("""(() => {
        const m = [...document.querySelectorAll('.marker')];
        if (m.length < 4 || m.some(e => !/\\d+\\/\\d+/.test(e.querySelector('.free').textContent)))
          return null;
        return m.map(e => ({addr: e.dataset.addr, text: e.querySelector('.addr').textContent,
                            free: e.querySelector('.free').textContent}));
      })()""", 20)
    if not markers:
        return ["no four markers with status numbers within 20 s: " + json.dumps(page.eval(
            "[...document.querySelectorAll('.marker')].map(e => e.textContent)"), ensure_ascii=False)]
    expected = ["127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"]
    if sorted(m["addr"] for m in markers) != expected:
        problems.append("markers: %s" % [m["addr"] for m in markers])
    for m in markers:
        total = 10 * int(m["addr"].rsplit(".", 1)[1])
        if not m["text"].startswith(m["addr"]) or not m["free"].endswith("/%d" % total):
            problems.append("marker %s shows %r, %r" % (m["addr"], m["text"], m["free"]))
    background = page.eval("""new Promise(done => {
        const i = new Image(); i.onload = () => done(i.naturalWidth > 0);
        i.onerror = () => done(false); i.src = 'img/bg.png'; })""")
    if not background:
        problems.append("img/bg.png did not load")

    # Drag the topmost marker by (150, 90), then "保存".
    start = page.eval("""(() => {
        const r = document.querySelector('#map').getBoundingClientRect();
        const e = document.elementFromPoint(r.left + 20, r.top + 10).closest('.marker');
        const b = e.getBoundingClientRect();
        return {addr: e.dataset.addr, x: b.left + 10, y: b.top + 8,
                left: parseInt(e.style.left), top: parseInt(e.style.top)};
      })()""")
    dx, dy = 150, 90
    steps = [("mousePressed", 0, 0)] + [("mouseMoved", dx * k // 5, dy * k // 5) for k in range(1, 6)] + \
        [("mouseReleased", dx, dy)]
    for kind, ox, oy in steps:
        page.call("Input.dispatchMouseEvent", type=kind, x=start["x"] + ox, y=start["y"] + oy,
                  button="left", buttons=0 if kind == "mouseReleased" else 1, clickCount=1)
    page.eval("document.getElementById('save').click()")
    reply = page.wait("(() => { const t = document.getElementById('reply').textContent;"
                      " return t ? t : null; })()", 30)
    if reply != "200 all done":
        problems.append("after 保存 the page shows %r" % reply)
    want = (start["left"] + dx, start["top"] + dy)
    got = [(e.get("x"), e.get("y")) for e in get_json(base + "get_device_list")
           if e.get("dev_addr") == start["addr"]]
    if got != [want]:
        problems.append("/get_device_list holds %s at %s, not %s" % (start["addr"], got, want))
    problems += page.errors()
    return problems


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    base = sys.argv[1] if sys.argv[1].endswith("/") else sys.argv[1] + "/"
    shot = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--shot" else None
    profile = tempfile.mkdtemp(prefix="kxdemo-chromium-")
    process = None
    try:
        process, port = start_chromium(profile)
        page = Page(page_target(port))
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            page.call(domain)
        page.call("Page.navigate", url=base)
        if not page.wait("document.readyState === 'complete'", 20):
            print("the page did not load")
            return 1
        if shot:
            page.wait("document.querySelectorAll('.marker .free').length >= 4 &&"
                      " /\\d/.test(document.querySelector('.marker .free').textContent)", 20)
            data = page.call("Page.captureScreenshot", format="png")["data"]
            import base64
            with open(shot, "wb") as f:
                f.write(base64.b64decode(data))
            print("page saved: " + shot)
            return 0
        problems = check(page, base)
        for p in problems:
            print("page: " + p)
        if not problems:
            print("page: four markers with their status, bg.png loaded, a drag saved "
                  "(200 all done, new x/y in /get_device_list), no console error")
        return 1 if problems else 0
    finally:
        if process is not None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
