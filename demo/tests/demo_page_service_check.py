#!/usr/bin/python3
"""Typed node addresses on the device-position page, against the demo's web
service: the page in headless Chromium, driven with mouse and key events over the
DevTools protocol.

    demo_page_service_check.py URL DX DY
    demo_page_service_check.py URL DX DY failed-writes
    demo_page_service_check.py URL DX DY other-client

The service lists three cameras A 127.0.0.2, B 127.0.0.3 and C 127.0.0.4, apart on
the picture. The steps, as a user takes them:
  1. C is dragged by (DX, DY); B is clicked, "192.168.100.100.backup-gateway-02:1"
     typed over its nodes, "保存" clicked: the page names B's bad address beside
     the field and says in the reply that B was not saved;
  2. C, then B is clicked: the field shows B's typed text again, with its error;
  3. "127.0.0.4:1" is typed over it, Enter pressed, "保存" clicked: the error goes
     and the reply is "200 all done";
  4. A is clicked, "192.168.1:1" typed over its nodes, Enter pressed: the page names
     A's bad address; "保存" says that A was not saved.
With "failed-writes" the service's camera writes to B fail until the caller lets
them succeed:
  1. B is dragged by (DX, DY), "127.0.0.2:1" typed over its nodes, Enter, "保存":
     the reply says that B's nodes were not written and that its position was
     saved, and not that B was not saved;
  2. the script prints "camera: let the writes succeed" and waits for a line on
     its input; "保存" again: B's nodes are posted again, the reply "200 all done";
  3. A is dragged by (DX, DY); C is clicked, five node items typed over its nodes,
     Enter: the page names C and "最多4个节点" beside the field; "保存" says that C
     was not saved and keeps the text for C.
With "two-pages" two pages A and B show the service: B is opened first, then A.
  1. A drags B by (DX, DY), "保存"; then B clicks camera B, types "127.0.0.2:2"
     over its nodes, Enter, "保存": both replies "200 all done"; the list holds B
     where A dropped it with B's nodes, and page B draws it there after its save;
  2. B gives C the nodes "127.0.0.3:1", "保存"; then A drags C by (-DX, -DY),
     "保存": the list holds C where A dropped it with those nodes, and page A shows
     them after its save.
With "other-client" B is dragged by (DX, DY) and "保存" clicked; the page's set is
held in the browser, and meanwhile another client writes the node 127.0.0.9:1 to
B through the service (with B's old position); then the set goes on: the reply is
"200 all done" and B's marker shows that node.
What the service wrote is for the caller to check. Prints what the page showed at
each step, then what did not hold. Exit 0 when all holds, 1 naming what did not,
77 when Chromium or the websocket module is missing or Chromium cannot start here.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_page_check as chrome  # noqa: E402  (exits 77 without the websocket module)
from demo_page_edits_check import Driver  # noqa: E402
import websocket  # noqa: E402  (present: demo_page_check exits 77 without it)

A, B, C = "127.0.0.2", "127.0.0.3", "127.0.0.4"
BAD = "192.168.100.100.backup-gateway-02"
PARTIAL = "192.168.1"
FIXED = "127.0.0.4:1"


def load(d, url):
    d.page.call("Page.navigate", url=url)
    if not d.page.wait("document.readyState === 'complete' &&"
                       " document.querySelectorAll('.marker').length === 3", 20):
        raise RuntimeError("the page showed no 3 markers within 20 s")
    # Counts the page's replies, so that a reply equal to the last one is seen.
    d.page.eval("""(() => { window.kxReplies = 0; new MutationObserver(() => window.kxReplies++)
        .observe(document.getElementById('reply'),
                 {childList: true, characterData: true, subtree: true}); })()""")


def key(d, name, code, number, modifiers=0, text=None, commands=None):
    down = dict(type="keyDown", key=name, code=code, windowsVirtualKeyCode=number,
                modifiers=modifiers)
    if text:
        down["text"] = text
    if commands:
        down["commands"] = commands
    d.page.call("Input.dispatchKeyEvent", **down)
    d.page.call("Input.dispatchKeyEvent", type="keyUp", key=name, code=code,
                windowsVirtualKeyCode=number, modifiers=modifiers)


def type_over_nodes(d, text, enter=False):
    """Clicks into the nodes field, selects all of it (Ctrl+A) and types text."""
    d.click_element("nodes")
    key(d, "a", "KeyA", 65, modifiers=2, commands=["selectAll"])
    d.page.call("Input.insertText", text=text)
    if enter:
        key(d, "Enter", "Enter", 13, text="\r")


def field(d):
    """The nodes field and the error beside it (null when the page has none)."""
    return d.page.eval("""(() => { const e = document.getElementById('nodes_error');
        return {value: document.getElementById('nodes').value,
                error: e ? e.textContent : null}; })()""")


def names_unsaved(reply, addr):
    """Whether the reply says that addr was not saved."""
    return "未保存" in reply and addr in reply.split("未保存", 1)[1]


def run(d, url, dx, dy):
    seen, problems = [], []
    load(d, url)

    # 1. C dragged, B given a node that is no address, 保存.
    d.drag(C, dx, dy)
    d.click_marker(B)
    type_over_nodes(d, BAD + ":1")
    reply = d.save()
    shown = field(d)
    seen.append("1. C dragged by (%d, %d), %s typed for B, 保存: reply %r, beside the field %r"
                % (dx, dy, BAD + ":1", reply, shown["error"]))
    if not shown["error"] or B not in shown["error"] or BAD not in shown["error"]:
        problems.append("1. the page does not name B's bad node beside the field")
    if not names_unsaved(reply, B):
        problems.append("1. the reply does not say that B was not saved")

    # 2. B selected again: its typed text is back for correction.
    d.click_marker(C)
    on_c = field(d)
    d.click_marker(B)
    shown = field(d)
    seen.append("2. C clicked: field %r, error %r; B clicked: field %r, error %r"
                % (on_c["value"], on_c["error"], shown["value"], shown["error"]))
    if on_c["error"]:
        problems.append("2. with C selected the page still shows an error")
    if shown["value"] != BAD + ":1" or not shown["error"]:
        problems.append("2. selecting B again does not show its bad text with its error")

    # 3. Corrected, Enter, 保存.
    type_over_nodes(d, FIXED, enter=True)
    after_enter = field(d)
    reply = d.save()
    seen.append("3. %s typed for B, Enter: error %r; 保存: reply %r"
                % (FIXED, after_enter["error"], reply))
    if after_enter["error"]:
        problems.append("3. the corrected text still shows an error after Enter")
    if reply != "200 all done":
        problems.append("3. 保存 of the corrected node shows %r, not '200 all done'" % reply)

    # 4. A partial address for A, Enter, 保存.
    d.click_marker(A)
    type_over_nodes(d, PARTIAL + ":1", enter=True)
    after_enter = field(d)
    reply = d.save()
    seen.append("4. %s typed for A, Enter: error %r; 保存: reply %r"
                % (PARTIAL + ":1", after_enter["error"], reply))
    if not after_enter["error"] or A not in after_enter["error"] or PARTIAL not in after_enter["error"]:
        problems.append("4. the page does not name A's partial address after Enter")
    if not names_unsaved(reply, A):
        problems.append("4. the reply does not say that A was not saved")
    problems += d.page.errors()
    return seen, problems


FIVE = "127.0.0.2:0, 127.0.0.3:1, 127.0.0.5:2, 127.0.0.6:0, 127.0.0.7:1"


def run_failed_writes(d, url, dx, dy):
    seen, problems = [], []
    load(d, url)

    # 1. B dragged and given a node; its write fails.
    d.drag(B, dx, dy)
    d.click_marker(B)
    type_over_nodes(d, "127.0.0.2:1", enter=True)
    reply = d.save()
    seen.append("1. B dragged by (%d, %d), 127.0.0.2:1 typed, 保存 with B's writes failing: reply %r"
                % (dx, dy, reply))
    if "节点未写入: " + B + " (位置已保存)" not in reply:
        problems.append("1. the reply does not say that B's nodes were not written and its position saved")
    if names_unsaved(reply, B):
        problems.append("1. the reply says that B was not saved")

    # 2. The writes succeed now: B's node edit goes again.
    print("camera: let the writes succeed", flush=True)
    sys.stdin.readline()
    reply = d.save()
    seen.append("2. 保存 with the writes succeeding: reply %r" % reply)
    if reply != "200 all done":
        problems.append("2. 保存 of B's kept node edit shows %r, not '200 all done'" % reply)

    # 3. A dragged; five node items for C.
    d.drag(A, dx, dy)
    d.click_marker(C)
    type_over_nodes(d, FIVE, enter=True)
    after_enter = field(d)
    reply = d.save()
    shown = field(d)
    seen.append("3. A dragged, five items typed for C, Enter: beside the field %r; 保存: reply %r, field %r"
                % (after_enter["error"], reply, shown["value"]))
    if not after_enter["error"] or C not in after_enter["error"] or "最多4个节点" not in after_enter["error"]:
        problems.append("3. the page does not name C and 最多4个节点 beside the field")
    if not names_unsaved(reply, C) or not reply.startswith("200 all done"):
        problems.append("3. the reply does not say that A was saved and C was not")
    if shown["value"] != FIVE:
        problems.append("3. the typed text for C was not kept")
    problems += d.page.errors()
    return seen, problems


OTHER_NODE = "127.0.0.9"


def wait_event(page, method, seconds):
    """The next DevTools event of that method (taken from the page's list of
    events), or None when none came within seconds."""
    end = time.time() + seconds
    while True:
        for i, event in enumerate(page.events):
            if event.get("method") == method:
                return page.events.pop(i)
        left = end - time.time()
        if left <= 0:
            return None
        page.ws.settimeout(left)
        try:
            page.events.append(json.loads(page.ws.recv()))
        except websocket.WebSocketTimeoutException:
            return None
        finally:
            page.ws.settimeout(30)


def run_other_client(d, url, dx, dy):
    seen, problems = [], []
    load(d, url)
    before = chrome.first_entries(url)[B]
    # The page's sets stop in the browser until the script lets them go on.
    d.page.call("Fetch.enable", patterns=[{"urlPattern": "*/set_device_list*", "requestStage": "Request"}])
    d.drag(B, dx, dy)
    clicked = d.click_save()
    paused = wait_event(d.page, "Fetch.requestPaused", 20)
    if paused is None:
        return seen, ["保存 after a drag of B sent no set within 20 s"]
    written = chrome.post_json(url + "set_device_list", {"list": [{
        "dev_addr": B, "name": "", "x": before["x"], "y": before["y"],
        "dis_addrs": {"time": 60, "dis_addr": [{"s_addr": OTHER_NODE, "pos": 1}]}}]})
    posted = paused["params"]["request"].get("postData", "")
    d.page.call("Fetch.continueRequest", requestId=paused["params"]["requestId"])
    reply = d.answer(clicked)
    d.page.call("Fetch.disable")
    shown = d.marker(B)["nodes"]
    seen.append("B dragged by (%d, %d), 保存; before its set went on another client wrote %s:1 to B "
                "(reply %s); the page posted %s; reply %r; B's marker shows %r"
                % (dx, dy, OTHER_NODE, written.get("state"), posted, reply, shown))
    if written.get("state") != 200:
        problems.append("the other client's node write was answered %s" % written)
    if reply != "200 all done":
        problems.append("保存 shows %r, not '200 all done'" % reply)
    if shown != "节点: %s:1" % OTHER_NODE:
        problems.append("after 保存 B's marker shows %r, not the nodes the service holds" % shown)
    problems += d.page.errors()
    return seen, problems


def run_two_pages(url, dx, dy):
    """Two pages, each changing another side of one camera, in either order."""
    seen, problems = [], []
    with chrome.chromium_page() as page_b, chrome.chromium_page() as page_a:
        b, a = Driver(page_b, None), Driver(page_a, None)
        # B is opened before A.
        load(b, url)
        load(a, url)
        for step, (camera, nodes, first) in enumerate([(B, "127.0.0.2:2", "a"), (C, "127.0.0.3:1", "b")], 1):
            start = a.marker(camera)
            want = (start["left"] + dx, start["top"] + dy) if camera == B else (start["left"] - dx,
                                                                                   start["top"] - dy)

            def drag():
                a.drag(camera, want[0] - start["left"], want[1] - start["top"])
                return a.save()

            def edit():
                b.click_marker(camera)
                type_over_nodes(b, nodes, enter=True)
                return b.save()

            if first == "a":
                replies = [("A dragged %s to %s" % (camera, want), drag()),
                           ("B, opened before, gave %s the nodes %s" % (camera, nodes), edit())]
                shown, other = b.marker(camera), "B"
            else:
                replies = [("B gave %s the nodes %s" % (camera, nodes), edit()),
                           ("A, opened before, dragged %s to %s" % (camera, want), drag())]
                shown, other = a.marker(camera), "A"
            stored = chrome.first_entries(url)[camera]
            got = (stored["x"], stored["y"])
            got_nodes = ", ".join("%s:%s" % (n["s_addr"], n["pos"]) for n in stored["dis_addrs"]["dis_addr"])
            seen.append("%d. %s; then %s; the list holds %s at %s with the nodes %s; %s's marker is "
                        "drawn at %s and shows %r" % (
                            step, "; ".join("%s, 保存: %r" % r for r in replies[:1]),
                            "; ".join("%s, 保存: %r" % r for r in replies[1:]), camera, got, got_nodes,
                            other, (shown["left"], shown["top"]), shown["nodes"]))
            for what, reply in replies:
                if reply != "200 all done":
                    problems.append("%d. %s: 保存 shows %r" % (step, what, reply))
            if got != want:
                problems.append("%d. %s is stored at %s, not where A dropped it %s" % (step, camera, got, want))
            if got_nodes != nodes:
                problems.append("%d. %s holds the nodes %r, not %r" % (step, camera, got_nodes, nodes))
            if first == "a" and (shown["left"], shown["top"]) != want:
                problems.append("%d. after its save B draws %s at %s, not where the service holds it %s"
                                % (step, camera, (shown["left"], shown["top"]), want))
            if shown["nodes"] != "节点: " + nodes:
                problems.append("%d. after its save %s shows %r for %s" % (step, other, shown["nodes"], camera))
        problems += page_a.errors() + page_b.errors()
    return seen, problems


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    url, dx, dy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    if sys.argv[4:5] == ["two-pages"]:
        try:
            seen, problems = run_two_pages(url, dx, dy)
        except Exception as e:  # a step that cannot go on names why
            seen, problems = [], ["%s: %s" % (type(e).__name__, e)]
        for line in seen:
            print("seen: " + line)
        for p in problems:
            print("page: " + p)
        if not problems:
            print("page: a drag on one page and a node edit on another, in either order, both kept")
        return 1 if problems else 0
    scenario = {"failed-writes": run_failed_writes, "other-client": run_other_client}.get(
        (sys.argv[4:5] or [""])[0], run)
    with chrome.chromium_page() as page:
        try:
            seen, problems = scenario(Driver(page, None), url, dx, dy)
        except Exception as e:  # a step that cannot go on names why
            seen, problems = [], ["%s: %s" % (type(e).__name__, e)]
        for line in seen:
            print("seen: " + line)
        for p in problems:
            print("page: " + p)
        if not problems and scenario is run:
            print("page: bad and partial node addresses named beside the field and held back "
                  "from 保存, the bad text kept for correction, the corrected node saved")
        elif not problems and scenario is run_other_client:
            print("page: a drag saved while another client wrote the camera's nodes; "
                  "the page shows those nodes")
        elif not problems:
            print("page: a failed node write told apart from a refusal and its edit saved later; "
                  "five node items named beside the field and held back from 保存")
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
