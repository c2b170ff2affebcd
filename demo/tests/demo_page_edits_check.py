#!/usr/bin/python3
"""What a save of the device-position page posts, and how the page paces its
requests: the page (web_root's files) in headless Chromium, driven with mouse and
key events over the DevTools protocol, against a stand-in for the demo's web
service that answers the three endpoints with the service's JSON, records every
request and can hold its replies back.

    demo_page_edits_check.py WEB_ROOT

Checks, each on a freshly loaded page:
  clicks     a click on cameras with nodes, then "保存", posts nothing;
  moved      a camera clicked and dragged, whose nodes another client writes before
             "保存", is posted without nodes, keeps those nodes and gets its new
             position; the nodes field then shows those nodes;
  edited     editing one camera's nodes (after clicking others) posts that camera
             alone, with the typed nodes and without "x" and "y";
  held save  a drag made while the reply to "保存" is held back 1.5 s is posted by
             the next "保存"; the page says that the save is on its way;
  edges      drags by (-300, -100) and (+600, +300) store positions with the marker
             whole inside the picture; positions stored outside it are drawn inside,
             are not posted unless moved, and can be dragged back;
  polling    with each status reply held back 7 s, at most one status request is
             outstanding at any time over 25 s, and polling goes on.
Exit 0 when all holds, 1 naming what did not, 77 when Chromium or the websocket
module is missing or Chromium cannot start here.
"""
import json
import mimetypes
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_page_check as chrome  # noqa: E402  (exits 77 without the websocket module)

SAVING = "正在保存…"


def styled(value):
    """JSON as the service writes it: three-space indent, keys in byte order, a line
    end after the document."""
    return json.dumps(value, indent=3, sort_keys=True, separators=(",", " : "),
                      ensure_ascii=False) + "\n"


def camera(addr, x, y, nodes=()):
    return {"dev_addr": addr, "name": "", "x": x, "y": y,
            "dis_addrs": {"dis_addr": [{"pos": p, "s_addr": s} for s, p in nodes], "time": 60}}


def default_cameras():
    return [camera("127.0.0.2", 60, 300),
            camera("127.0.0.3", 250, 120, [("127.0.0.4", 1)]),
            camera("127.0.0.4", 0, 0),
            camera("127.0.0.5", 520, 260, [("127.0.0.3", 2), ("127.0.0.2", 0)])]


class StandIn:
    """The service's three endpoints over a device list in which each camera is
    listed twice (the service reads and writes the first entry of an address), and
    web_root's files. Every request is handled on a thread of its own, so a held
    reply holds only its own request."""

    def __init__(self, web_root):
        self.web_root = os.path.realpath(web_root)
        self.lock = threading.Lock()
        self.reset(default_cameras())
        stand_in = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                stand_in.handle(self)

            do_POST = do_HEAD = do_GET

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def reset(self, cameras, status_hold=0.0, set_hold=0.0):
        """A fresh device list for the next check. Requests of an earlier page still
        held back change nothing of it when they end."""
        with self.lock:
            self.generation = getattr(self, "generation", 0) + 1
            self.entries = [json.loads(json.dumps(c)) for c in cameras for _ in (0, 1)]
            self.status_hold, self.set_hold = status_hold, set_hold
            self.sets = []            # bodies of /set_device_list, parsed
            self.sets_answered = 0
            self.status_started = 0   # /get_device_status requests
            self.status_active = 0
            self.status_most = 0      # most status requests in the handler at once

    def hold_status(self, seconds):
        with self.lock:
            self.status_hold = seconds
            self.status_started = 0
            self.status_most = self.status_active

    def first(self, addr):
        with self.lock:
            return json.loads(json.dumps(next(e for e in self.entries if e["dev_addr"] == addr)))

    def write_nodes(self, addr, nodes):
        """Another client's set of a camera's nodes (its position unchanged)."""
        with self.lock:
            entry = next(e for e in self.entries if e["dev_addr"] == addr)
            entry["dis_addrs"]["dis_addr"] = [{"pos": p, "s_addr": s} for s, p in nodes]

    def handle(self, request):
        path = urllib.parse.urlsplit(request.path).path
        length = int(request.headers.get("Content-Length") or 0)
        body = request.rfile.read(length) if length else b""
        if path == "/get_device_list":
            with self.lock:
                text = "[" + ",".join(styled(e) for e in self.entries) + "]" if self.entries else "[]"
            return self.reply(request, text)
        if path == "/set_device_list":
            # As the service: only a POST of JSON changes anything.
            if request.command != "POST":
                return self.reply(request, "Method Not Allowed", 405, "text/plain")
            kind = (request.headers.get("Content-Type") or "").split(";")[0].strip().lower()
            if kind != "application/json":
                return self.reply(request, "Unsupported Media Type", 415, "text/plain")
            return self.reply(request, self.set(body))
        if path == "/get_device_status":
            return self.reply(request, self.status())
        return self.file(request, path)

    def set(self, body):
        try:
            parsed = json.loads(body.decode())
        except ValueError:
            parsed = None
        with self.lock:
            self.sets.append(parsed)
            hold, generation = self.set_hold, self.generation
        time.sleep(hold)
        failed = ""
        with self.lock:
            for item in (parsed or {}).get("list", []) if generation == self.generation else []:
                entry = next((e for e in self.entries if e["dev_addr"] == item.get("dev_addr")), None)
                if entry is None or not ({"x", "y", "dis_addrs"} & set(item)):
                    failed += str(item.get("dev_addr")) + ","
                    continue
                # As the service: an element without "dis_addrs" moves the camera
                # only, and its nodes stay.
                if "dis_addrs" in item:
                    nodes = ((item["dis_addrs"] or {}).get("dis_addr") or [])[:4]
                    entry["dis_addrs"]["dis_addr"] = [{"pos": n.get("pos", 0), "s_addr": n["s_addr"]}
                                                      for n in nodes if n.get("s_addr")]
                # An element without "x" and "y" keeps the position; one alone
                # reads the other as 0.
                if "x" in item or "y" in item:
                    entry["x"], entry["y"] = item.get("x", 0), item.get("y", 0)
        with self.lock:
            self.sets_answered += 1
        if failed:
            return styled({"error_msg": failed[:-1] + "]", "state": 300})
        return styled({"error_msg": "all done", "state": 200})

    def status(self):
        with self.lock:
            self.status_started += 1
            self.status_active += 1
            self.status_most = max(self.status_most, self.status_active)
            hold, generation = self.status_hold, self.generation
            addrs = [e["dev_addr"] for e in self.entries]
        try:
            time.sleep(hold)
        finally:
            with self.lock:
                if generation == self.generation:
                    self.status_active -= 1
        items = []
        for addr in addrs:
            total = 10 * int(addr.rsplit(".", 1)[1])
            items.append(styled({"ip": addr, "totle": total, "free": total // 2, "n_totles": 0,
                                 "n_frees": 0, "l_totles": 0, "l_frees": 0, "r_totles": 0,
                                 "r_frees": 0}))
        return "[" + ",".join(items) + "]" if items else "[]"

    def reply(self, request, text, status=200, kind="application/json; charset=utf-8"):
        data = text.encode() if isinstance(text, str) else text
        try:
            request.send_response(status)
            request.send_header("Content-Type", kind)
            request.send_header("Content-Length", str(len(data)))
            request.send_header("Connection", "close")
            request.end_headers()
            if request.command != "HEAD":
                request.wfile.write(data)
        except OSError:
            pass  # the page gave up on this request

    def file(self, request, path):
        name = os.path.realpath(os.path.join(self.web_root, urllib.parse.unquote(path).lstrip("/")))
        if os.path.isdir(name):
            name = os.path.join(name, "index.html")
        if not name.startswith(self.web_root + os.sep) or not os.path.isfile(name):
            return self.reply(request, "Not Found", 404, "text/plain")
        kind = mimetypes.guess_type(name)[0] or "application/octet-stream"
        if kind.startswith("text/") or kind.endswith("javascript"):
            kind += "; charset=utf-8"
        with open(name, "rb") as f:
            return self.reply(request, f.read(), 200, kind)


class Driver:
    """The page as a user handles it: mouse presses, moves and releases, typed text."""

    def __init__(self, page, stand_in):
        self.page, self.stand_in = page, stand_in

    def load(self, cameras, want_status=True):
        self.stand_in.reset(cameras)
        self.page.call("Page.navigate", url=self.stand_in.base)
        count = len(cameras)
        ready = self.page.wait(
            "document.readyState === 'complete' && document.querySelectorAll('.marker').length === %d"
            " && [...document.querySelectorAll('.marker .free')].every(f => %s)" % (
                count, "/\\d+\\/\\d+/.test(f.textContent)" if want_status else "true"), 20)
        if not ready:
            raise RuntimeError("the page showed no %d markers within 20 s" % count)
        # Counts the page's replies, so that a reply equal to the last one is seen.
        self.page.eval("""(() => { window.kxReplies = 0; new MutationObserver(() => window.kxReplies++)
            .observe(document.getElementById('reply'),
                     {childList: true, characterData: true, subtree: true}); })()""")

    def mouse(self, kind, x, y, buttons):
        self.page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                       buttons=buttons, clickCount=1)

    def click(self, x, y):
        self.mouse("mousePressed", x, y, 1)
        self.mouse("mouseReleased", x, y, 0)

    def marker(self, addr):
        """Where the marker is drawn: its left/top on the map, a point to grab it by
        (null when no point of it can be reached there) and its box in the window."""
        return self.page.eval("""(() => {
            const e = document.querySelector('.marker[data-addr="%s"]');
            const r = e.getBoundingClientRect();
            const x = r.left + 12, y = r.top + 8;
            const hit = document.elementFromPoint(x, y);
            return {left: parseInt(e.style.left), top: parseInt(e.style.top),
                    width: e.offsetWidth, height: e.offsetHeight,
                    grab: hit && hit.closest('.marker') === e ? [x, y] : null,
                    box: [r.left, r.top, r.right, r.bottom],
                    nodes: e.querySelector('.nodes').textContent};
          })()""" % addr)

    def map_box(self):
        return self.page.eval("""(() => { const m = document.getElementById('map');
            const r = m.getBoundingClientRect();
            return {box: [r.left + m.clientLeft, r.top + m.clientTop,
                          r.left + m.clientLeft + m.clientWidth, r.top + m.clientTop + m.clientHeight],
                    width: m.clientWidth, height: m.clientHeight}; })()""")

    def click_marker(self, addr):
        grab = self.marker(addr)["grab"]
        if grab is None:
            raise RuntimeError("the marker of %s cannot be reached" % addr)
        self.click(*grab)

    def drag(self, addr, dx, dy):
        grab = self.marker(addr)["grab"]
        if grab is None:
            raise RuntimeError("the marker of %s cannot be reached" % addr)
        x, y = grab
        self.mouse("mousePressed", x, y, 1)
        for k in range(1, 6):
            self.mouse("mouseMoved", x + dx * k / 5, y + dy * k / 5, 1)
        self.mouse("mouseReleased", x + dx, y + dy, 0)

    def click_element(self, element_id):
        x, y = self.page.eval("""(() => { const r = document.getElementById('%s').getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2]; })()""" % element_id)
        self.click(x, y)

    def type_nodes(self, text):
        self.click_element("nodes")
        self.page.call("Input.insertText", text=text)

    def reply(self):
        return self.page.eval("document.getElementById('reply').textContent")

    def save(self):
        """Clicks "保存" and waits for the page's answer to it; returns that answer."""
        return self.answer(self.click_save())

    def click_save(self):
        """Clicks "保存"; returns what answer() needs to wait for the answer to it."""
        before = self.page.eval("window.kxReplies")
        self.click_element("save")
        return before

    def answer(self, before):
        done = self.page.wait(
            "window.kxReplies > %d && document.getElementById('reply').textContent !== '%s'"
            " && !document.getElementById('save').disabled" % (before, SAVING), 30)
        return self.reply() if done else "(no answer within 30 s: %r)" % self.reply()

    def wait_for(self, condition, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if condition():
                return True
            time.sleep(0.05)
        return False


def posted(stand_in):
    return [[item.get("dev_addr") for item in (body or {}).get("list", [])] for body in stand_in.sets]


def nodes_of(entry):
    return [(n["s_addr"], n["pos"]) for n in entry["dis_addrs"]["dis_addr"]]


def check_clicks(d, s):
    d.load(default_cameras())
    d.click_marker("127.0.0.3")
    d.click_marker("127.0.0.5")
    answer = d.save()
    problems = []
    if s.sets:
        problems.append("clicks on 127.0.0.3 and 127.0.0.5, then 保存, posted %s" % posted(s))
    if answer != "没有改动":
        problems.append("clicks, then 保存: the page shows %r" % answer)
    return problems


def check_moved(d, s):
    d.load(default_cameras())
    d.click_marker("127.0.0.3")
    start = d.marker("127.0.0.3")
    d.drag("127.0.0.3", 120, 80)
    others = [("127.0.0.2", 2)]
    s.write_nodes("127.0.0.3", others)
    answer = d.save()
    problems = []
    stored = s.first("127.0.0.3")
    if answer != "200 all done":
        problems.append("moved: 保存 shows %r" % answer)
    if nodes_of(stored) != others:
        problems.append("moved: 127.0.0.3 was dragged only, and 保存 replaced the nodes another "
                        "client wrote (%s) with %s" % (others, nodes_of(stored)))
    if (stored["x"], stored["y"]) != (start["left"] + 120, start["top"] + 80):
        problems.append("moved: 127.0.0.3 stored at %s, not %s" % (
            (stored["x"], stored["y"]), (start["left"] + 120, start["top"] + 80)))
    items = [item for body in s.sets for item in (body or {}).get("list", [])]
    if [sorted(item) for item in items] != [["dev_addr", "name", "x", "y"]]:
        problems.append("moved: 127.0.0.3 was dragged only, and 保存 posted %s" % items)
    field = d.page.eval("document.getElementById('nodes').value")
    if field != "127.0.0.2:2":
        problems.append("moved: after 保存 the nodes field shows %r, not the stored nodes" % field)
    return problems


def check_edited(d, s):
    d.load(default_cameras())
    for addr in ("127.0.0.3", "127.0.0.5", "127.0.0.4"):
        d.click_marker(addr)
    d.type_nodes("127.0.0.2:1")
    answer = d.save()
    problems = []
    if posted(s) != [["127.0.0.4"]]:
        problems.append("edited: nodes typed for 127.0.0.4 posted %s" % posted(s))
    items = [item for body in s.sets for item in (body or {}).get("list", [])]
    if [sorted(item) for item in items] != [["dev_addr", "dis_addrs", "name"]]:
        problems.append("edited: 127.0.0.4's nodes were edited only, and 保存 posted %s" % items)
    if nodes_of(s.first("127.0.0.4")) != [("127.0.0.2", 1)]:
        problems.append("edited: 127.0.0.4 holds %s" % nodes_of(s.first("127.0.0.4")))
    for addr, cam in zip(("127.0.0.3", "127.0.0.5"), default_cameras()[1::2]):
        if s.first(addr) != cam:
            problems.append("edited: %s changed to %s" % (addr, s.first(addr)))
    if answer != "200 all done":
        problems.append("edited: 保存 shows %r" % answer)
    return problems


def check_held_save(d, s):
    d.load(default_cameras())
    s.set_hold = 1.5
    start = d.marker("127.0.0.2")
    d.drag("127.0.0.2", 40, 30)
    first = d.click_save()
    problems = []
    if not d.wait_for(lambda: len(s.sets) == 1, 20):
        return ["held save: 保存 after a drag posted nothing within 20 s"]
    if d.reply() != SAVING:
        problems.append("held save: while the save is on its way the page shows %r" % d.reply())
    d.drag("127.0.0.2", 50, 20)
    with s.lock:
        if s.sets_answered:
            problems.append("held save: the reply came before the second drag ended; "
                            "nothing was tested")
    answer = d.answer(first)
    if answer != "200 all done":
        problems.append("held save: the first 保存 shows %r" % answer)
    answer = d.save()
    want = (start["left"] + 90, start["top"] + 50)
    got = (s.first("127.0.0.2")["x"], s.first("127.0.0.2")["y"])
    if got != want:
        problems.append("held save: after a drag made while the first save's reply was held, "
                        "the next 保存 shows %r and 127.0.0.2 is stored at %s, not %s" % (
                            answer, got, want))
    return problems


def check_edges(d, s):
    problems = []
    d.load([camera("127.0.0.2", 0, 0), camera("127.0.0.3", 0, 0, [("127.0.0.4", 1)]),
            camera("127.0.0.4", 300, 250), camera("127.0.0.5", 500, 100)])
    d.drag("127.0.0.2", -300, -100)
    d.drag("127.0.0.3", 600, 300)
    answer = d.save()
    area = d.map_box()
    for addr in ("127.0.0.2", "127.0.0.3"):
        e, m = s.first(addr), d.marker(addr)
        if not (0 <= e["x"] <= area["width"] - m["width"] and 0 <= e["y"] <= area["height"] - m["height"]):
            problems.append("edges: %s dragged past the picture's edge is stored at %s (%r), outside "
                            "the %dx%d picture for a %dx%d marker" % (
                                addr, (e["x"], e["y"]), answer, area["width"], area["height"],
                                m["width"], m["height"]))

    # Positions stored outside the picture: drawn inside, kept until moved.
    outside = [camera("127.0.0.2", -294, -94), camera("127.0.0.3", 937, 306, [("127.0.0.4", 1)]),
               camera("127.0.0.4", 300, 250), camera("127.0.0.5", 500, 100)]
    d.load(outside)
    for addr in ("127.0.0.2", "127.0.0.3"):
        b, a = d.marker(addr)["box"], area["box"]
        if not (a[0] <= b[0] and a[1] <= b[1] and b[2] <= a[2] and b[3] <= a[3]):
            problems.append("edges: %s stored at %s is drawn at %s, not inside the picture %s" % (
                addr, (s.first(addr)["x"], s.first(addr)["y"]), b, a))
    if problems:
        return problems
    d.click_marker("127.0.0.2")
    answer = d.save()
    if s.sets:
        problems.append("edges: a click on a camera stored outside the picture, then 保存, "
                        "posted %s" % posted(s))
    start = d.marker("127.0.0.3")
    d.drag("127.0.0.3", -200, -100)
    answer = d.save()
    got = (s.first("127.0.0.3")["x"], s.first("127.0.0.3")["y"])
    if got != (start["left"] - 200, start["top"] - 100):
        problems.append("edges: 127.0.0.3 drawn at %s and dragged by (-200, -100) is stored at %s "
                        "(%r)" % ((start["left"], start["top"]), got, answer))
    return problems


def check_polling(d, s):
    d.load(default_cameras())
    s.hold_status(7.0)
    end = time.time() + 25
    while time.time() < end:
        time.sleep(0.2)
    with s.lock:
        most, started = s.status_most, s.status_started
    s.hold_status(0)
    problems = []
    if most > 1:
        problems.append("polling: with status replies held 7 s, %d status requests were "
                        "outstanding at once" % most)
    if started < 2:
        problems.append("polling: only %d status requests in 25 s" % started)
    return problems


CHECKS = [("clicks", check_clicks), ("moved", check_moved), ("edited", check_edited),
          ("held save", check_held_save), ("edges", check_edges), ("polling", check_polling)]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    stand_in = StandIn(sys.argv[1])
    try:
        with chrome.chromium_page() as page:
            driver = Driver(page, stand_in)
            failed = 0
            for name, run in CHECKS:
                try:
                    problems = run(driver, stand_in)
                except Exception as e:  # a check that cannot go on names why
                    problems = ["%s: %s" % (name, e)]
                problems += page.errors()
                page.events.clear()
                for p in problems:
                    print("page: " + p)
                if not problems:
                    print("page: %s: holds" % name)
                failed += bool(problems)
            return 1 if failed else 0
    finally:
        stand_in.server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
