#!/usr/bin/python3
"""The device-position page in headless Chromium, driven over its DevTools protocol.

    demo_page_check.py URL [--shot FILE]

Against the demo's running web service (four cameras 127.0.0.2 to 127.0.0.5 in its
device list, each of them listed twice, on a fresh "config.txt"): the page shows
one marker per camera with its address and status numbers (free/total, the total
10 times the address's last byte), no two markers overlap, and its background
picture loads. A marker A is dragged and given a node on the page while another
camera B gets a node written through the service; "保存" shows "200 all done",
/get_device_list then holds A's new x/y and node and still B's node, and after a
reload the page shows the same; no console error on the way. --shot FILE only
saves the page as a PNG (nothing checked).
Exit 0 when all holds, 1 naming what did not, 77 when Chromium or the websocket
module is missing or Chromium cannot start here.
"""
import contextlib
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


@contextlib.contextmanager
def chromium_page():
    """A page of a fresh headless Chromium, with its Runtime, Log and Page events
    on; Chromium is ended and its profile folder removed afterwards. Exits 77 where
    Chromium cannot run."""
    profile = tempfile.mkdtemp(prefix="kxdemo-chromium-")
    process = None
    try:
        process, port = start_chromium(profile)
        page = Page(page_target(port))
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            page.call(domain)
        yield page
    finally:
        if process is not None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(profile, ignore_errors=True)


def get_json(url):
    with urllib.request.urlopen(url, timeout=60) as reply:
        return json.load(reply)


def post_json(url, value):
    request = urllib.request.Request(url, data=json.dumps(value).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as reply:
        return json.load(reply)


def first_entries(base):
    """The first entry of each address of /get_device_list (the one the service
    reads and writes)."""
    first = {}
    for e in get_json(base + "get_device_list"):
        first.setdefault(e.get("dev_addr"), e)
    return first


MARKERS = """(() => {
    const m = [...document.querySelectorAll('.marker')];
    if (m.length < 4 || m.some(e => !/\\d+\\/\\d+/.test(e.querySelector('.free').textContent)))
      return null;
    return m.map(e => { const r = e.getBoundingClientRect();
      return {addr: e.dataset.addr, text: e.querySelector('.addr').textContent,
              nodes: e.querySelector('.nodes').textContent, free: e.querySelector('.free').textContent,
              left: parseInt(e.style.left), top: parseInt(e.style.top),
              box: [r.left, r.top, r.right, r.bottom]}; });
  })()"""


def wait_markers(page):
    return page.wait(MARKERS, 20)


def overlapping(markers):
    pairs = []
    for i, a in enumerate(markers):
        for b in markers[i + 1:]:
            if (a["box"][0] < b["box"][2] and b["box"][0] < a["box"][2] and
                    a["box"][1] < b["box"][3] and b["box"][1] < a["box"][3]):
                pairs.append((a["addr"], b["addr"]))
    return pairs


def check(page, base):
    problems = []
    markers = wait_markers(page)
    if not markers:
        return ["no four markers with status numbers within 20 s: " + json.dumps(page.eval(
            "[...document.querySelectorAll('.marker')].map(e => e.textContent)"), ensure_ascii=False)]
    expected = ["127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"]
    # One marker per camera, although the service lists each of them twice.
    if sorted(m["addr"] for m in markers) != expected:
        problems.append("markers: %s" % [m["addr"] for m in markers])
    for m in markers:
        total = 10 * int(m["addr"].rsplit(".", 1)[1])
        if not m["text"].startswith(m["addr"]) or not m["free"].endswith("/%d" % total):
            problems.append("marker %s shows %r, %r" % (m["addr"], m["text"], m["free"]))
    # A fresh "config.txt" holds no position: the markers are laid apart.
    if overlapping(markers):
        problems.append("markers overlap on a fresh config.txt: %s" % overlapping(markers))
    background = page.eval("""new Promise(done => {
        const i = new Image(); i.onload = () => done(i.naturalWidth > 0);
        i.onerror = () => done(false); i.src = 'img/bg.png'; })""")
    if not background:
        problems.append("img/bg.png did not load")

    # The topmost marker A is dragged by (150, 90) and given a node on the page; in
    # between another camera B gets a node written through the service.
    start = page.eval("""(() => {
        const r = document.querySelector('#map').getBoundingClientRect();
        const e = document.elementFromPoint(r.left + 20, r.top + 10).closest('.marker');
        const b = e.getBoundingClientRect();
        return {addr: e.dataset.addr, x: b.left + 10, y: b.top + 8,
                left: parseInt(e.style.left), top: parseInt(e.style.top)};
      })()""")
    a = start["addr"]
    b = next(addr for addr in expected if addr != a)
    a_node = next(addr for addr in expected if addr not in (a, b))
    before = first_entries(base)
    written = post_json(base + "set_device_list", {"list": [{
        "dev_addr": b, "name": "", "x": before[b]["x"], "y": before[b]["y"],
        "dis_addrs": {"time": 60, "dis_addr": [{"s_addr": a, "pos": 1}]}}]})
    if written.get("state") != 200:
        problems.append("the node write for %s through the service gave %s" % (b, written))
    dx, dy = 150, 90
    steps = [("mousePressed", 0, 0)] + [("mouseMoved", dx * k // 5, dy * k // 5) for k in range(1, 6)] + \
        [("mouseReleased", dx, dy)]
    for kind, ox, oy in steps:
        page.call("Input.dispatchMouseEvent", type=kind, x=start["x"] + ox, y=start["y"] + oy,
                  button="left", buttons=0 if kind == "mouseReleased" else 1, clickCount=1)
    page.eval("""(() => { const n = document.getElementById('nodes');
        n.value = '%s:2'; n.dispatchEvent(new Event('change')); })()""" % a_node)
    page.eval("document.getElementById('save').click()")
    # The answer, once the save has ended (the button is disabled on the way).
    reply = page.wait("(() => { const t = document.getElementById('reply').textContent;"
                      " return t && !document.getElementById('save').disabled ? t : null; })()", 30)
    if reply != "200 all done":
        problems.append("after 保存 the page shows %r" % reply)
    want = (start["left"] + dx, start["top"] + dy)
    after = first_entries(base)
    got = (after[a].get("x"), after[a].get("y"))
    if got != want:
        problems.append("/get_device_list holds %s at %s, not %s" % (a, got, want))
    if after[a]["dis_addrs"]["dis_addr"] != [{"pos": 2, "s_addr": a_node}]:
        problems.append("/get_device_list holds %s with the nodes %s" % (a, after[a]["dis_addrs"]))
    if after[b]["dis_addrs"]["dis_addr"] != [{"pos": 1, "s_addr": a}]:
        problems.append("保存 of %s changed the nodes of %s: %s" % (a, b, after[b]["dis_addrs"]))

    # After a reload the page shows what was saved.
    page.eval("window.kxOldPage = true")
    page.call("Page.reload", ignoreCache=True)
    reloaded = None
    end = time.time() + 30
    while reloaded is None and time.time() < end:
        try:  # the old page's context may go away under an evaluation
            if page.eval("!window.kxOldPage && document.readyState === 'complete'"):
                reloaded = wait_markers(page)
        except RuntimeError:
            pass
        time.sleep(0.1)
    if not reloaded:
        problems.append("no four markers after the reload")
    else:
        shown = {m["addr"]: m for m in reloaded}
        if len(reloaded) != 4:
            problems.append("after the reload: %s" % [m["addr"] for m in reloaded])
        if (shown[a]["left"], shown[a]["top"]) != want:
            problems.append("after the reload %s is drawn at %s, not %s" % (
                a, (shown[a]["left"], shown[a]["top"]), want))
        if shown[a]["nodes"] != "节点: %s:2" % a_node:
            problems.append("after the reload %s shows %r" % (a, shown[a]["nodes"]))
        if shown[b]["nodes"] != "节点: %s:1" % a:
            problems.append("after the reload %s shows %r" % (b, shown[b]["nodes"]))
        if overlapping(reloaded):
            problems.append("markers overlap after the reload: %s" % overlapping(reloaded))
    problems += page.errors()
    return problems


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    base = sys.argv[1] if sys.argv[1].endswith("/") else sys.argv[1] + "/"
    shot = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--shot" else None
    with chromium_page() as page:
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
            print("page: one marker per camera with its status, none overlapping, bg.png "
                  "loaded, a drag and a node saved (200 all done, in /get_device_list and "
                  "after a reload), a node written meanwhile kept, no console error")
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
