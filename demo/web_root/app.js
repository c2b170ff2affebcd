// The device-position page: one marker per camera of /get_device_list at its
// (x, y) on the background picture, its nodes and its free/total counts from
// /get_device_status. Markers can be dragged and the selected camera's nodes
// edited; "保存" posts to /set_device_list only the cameras the user moved or
// whose nodes the user edited here, and shows the reply. A camera only moved is
// posted without its nodes ("dis_addrs" left out): the service then stores its
// position alone and the camera keeps whatever nodes it holds. A camera whose
// nodes alone were edited is posted without "x" and "y": the service then keeps
// the position it holds, also one another page stored meanwhile. After a save
// the page shows, for each camera saved, what the service holds of the side it
// did not change.
//
// Typed nodes are checked when the field is left, on Enter and at "保存": each
// item is a whole dotted address (four numbers 0-255 without a leading zero), with
// ":0", ":1" or ":2" after it or nothing (0), and there are at most four items. A
// text with a bad item or more than four items is named beside the field and kept
// for its camera (selecting the camera again shows it); that camera is not posted
// at all, not even a move of it, until the text is corrected, and the reply line
// says which cameras "保存" left out and why. A camera the service names in a 300
// reply keeps its changes for the next "保存", except that one named in
// "nodes_failed" (its node write failed, its position was taken) keeps only its
// node edit, and the reply line says so; a 300 that names something other than
// the posted cameras keeps the changes of them all.
//
// The list may name a camera more than once (the demo lists a camera once per row
// of its main list); the service reads and writes the first entry of an address,
// so the page keeps the first one too. A camera at (0, 0) has no position yet: its
// marker is drawn in a row along the top edge, apart from the others, and nothing
// is stored for it until it is moved and saved.
//
// Positions are the top-left corner of a marker on the picture (the map). A drag
// keeps the marker whole inside the map; a stored position outside it (an older
// file, another client) is drawn at the nearest place inside, and stays stored as
// it is until the user moves that marker.
//
// The service answers one request at a time and a status request asks every
// camera, so the status is asked again only STATUS_PAUSE after the last answer
// (or failure), never while a save is on its way, and every request has a time
// limit so that one that never ends does not stop the page.
"use strict";

// dev_addr -> {entry, element, moved, nodesEdited, badNodes, changes}. "changes"
// counts the user's moves and node edits; a save clears a camera's flags only when
// the count is still what it was when the save took its snapshot. "badNodes" is
// {text, reason, detail} while the user's text for the camera's nodes is refused
// (parseNodes), else null.
const cameras = new Map();
let selected = null;
let saving = false;
// The text the page itself last put into the nodes field: only a field that
// holds other text was edited by the user.
let fieldText = "";

const GAP = 6;                  // between markers without a position
const STATUS_PAUSE = 5000;      // ms from the end of one status request to the next
const STATUS_LIMIT = 60000;     // ms a status request may take
const LIST_LIMIT = 30000;       // ms for /get_device_list
const SAVE_LIMIT = 60000;       // ms for /set_device_list
const SAVING = "正在保存…";
const BAD_NODES = "节点地址有误";
const TOO_MANY_NODES = "最多4个节点";
const MAX_NODES = 4;
// One number of an address: 0 to 255 without a leading zero.
const NUMBER = "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";
const WHOLE_ADDRESS = new RegExp("^" + NUMBER + "(?:\\." + NUMBER + "){3}$");

function nodesOf(entry) {
  return entry.dis_addrs.dis_addr;
}

function nodesText(entry) {
  return nodesOf(entry).map(n => n.s_addr + ":" + n.pos).join(", ");
}

// The nodes of a typed text ("address" or "address:pos" items joined by commas)
// and what is wrong with it: {reason: BAD_NODES, detail} for the first bad item
// (its address when that is not a whole address, else the whole item), or
// {reason: TOO_MANY_NODES, detail: the count} for more than four items; null when
// nothing is.
function parseNodes(text) {
  const nodes = [];
  for (const part of text.split(",")) {
    const item = part.trim();
    if (!item) continue;
    const [address, pos, ...rest] = item.split(":").map(t => t.trim());
    if (!WHOLE_ADDRESS.test(address))
      return { nodes: [], bad: { reason: BAD_NODES, detail: address || item } };
    if (rest.length || (pos !== undefined && !/^[012]$/.test(pos)))
      return { nodes: [], bad: { reason: BAD_NODES, detail: item } };
    nodes.push({ s_addr: address, pos: pos === undefined ? 0 : Number(pos) });
  }
  if (nodes.length > MAX_NODES)
    return { nodes: [], bad: { reason: TOO_MANY_NODES, detail: String(nodes.length) } };
  return { nodes, bad: null };
}

// Two node lists are the same when they name the same addresses with the same
// directions in the same order (whatever the order of the keys in their objects).
function sameNodes(a, b) {
  return a.length === b.length &&
         a.every((n, i) => n.s_addr === b[i].s_addr && Number(n.pos) === Number(b[i].pos));
}

function positioned(entry) {
  return entry.x !== 0 || entry.y !== 0;
}

// The nearest top-left corner at which the marker lies whole inside the map.
function inside(el, x, y) {
  const map = document.getElementById("map");
  const maxX = Math.max(0, map.clientWidth - el.offsetWidth);
  const maxY = Math.max(0, map.clientHeight - el.offsetHeight);
  return [Math.max(0, Math.min(maxX, Math.round(x))), Math.max(0, Math.min(maxY, Math.round(y)))];
}

function render(camera) {
  const el = camera.element;
  el.querySelector(".addr").textContent = camera.entry.dev_addr +
      (camera.entry.name ? " " + camera.entry.name : "");
  el.querySelector(".nodes").textContent = "节点: " + (nodesText(camera.entry) || "无");
  if (positioned(camera.entry)) {
    const [x, y] = inside(el, camera.entry.x, camera.entry.y);
    el.style.left = x + "px";
    el.style.top = y + "px";
  }
}

// Lays the markers without a position side by side along the top edge, wrapping
// into further rows at the map's width.
function placeUnpositioned() {
  const width = document.getElementById("map").clientWidth;
  let left = GAP, top = GAP, rowHeight = 0;
  for (const camera of cameras.values()) {
    if (positioned(camera.entry)) continue;
    const el = camera.element;
    if (left > GAP && left + el.offsetWidth > width) {
      left = GAP;
      top += rowHeight + GAP;
      rowHeight = 0;
    }
    el.style.left = left + "px";
    el.style.top = top + "px";
    left += el.offsetWidth + GAP;
    rowHeight = Math.max(rowHeight, el.offsetHeight);
  }
}

// What is wrong with the camera's typed nodes, shown beside the field ("127.0.0.3
// 的节点地址有误: 192.168.1", "127.0.0.3 的节点有5个: 最多4个节点"); "" when nothing
// is.
function showNodesError(camera) {
  const bad = camera && camera.badNodes;
  let text = "";
  if (bad && bad.reason === TOO_MANY_NODES)
    text = camera.entry.dev_addr + " 的节点有" + bad.detail + "个: " + TOO_MANY_NODES;
  else if (bad)
    text = camera.entry.dev_addr + " 的" + BAD_NODES + ": " + bad.detail;
  document.getElementById("nodes_error").textContent = text;
}

// The camera's nodes in the field, or the user's text for them while it has a
// bad item.
function showNodes(camera) {
  fieldText = !camera ? "" : camera.badNodes ? camera.badNodes.text : nodesText(camera.entry);
  document.getElementById("nodes").value = fieldText;
  showNodesError(camera);
}

// Takes the text of the nodes field into the selected camera when the user
// changed the text and it names other nodes than the camera has. A refused text
// (a bad item, more than four items) is kept as the camera's unsaved edit and
// holds the camera back from "保存" until the user corrects it.
function applyNodes() {
  const field = document.getElementById("nodes");
  if (!selected || field.value === fieldText) return;
  fieldText = field.value;
  const { nodes, bad } = parseNodes(field.value);
  if (bad !== null) {
    selected.badNodes = { text: field.value, ...bad };
    selected.changes++;
    showNodesError(selected);
    return;
  }
  selected.badNodes = null;
  showNodesError(selected);
  if (sameNodes(nodes, nodesOf(selected.entry))) return;
  selected.entry.dis_addrs.dis_addr = nodes;
  selected.nodesEdited = true;
  selected.changes++;
  render(selected);
}

function select(camera) {
  applyNodes();
  if (selected) selected.element.classList.remove("selected");
  selected = camera;
  camera.element.classList.add("selected");
  document.getElementById("editing").textContent = camera.entry.dev_addr;
  showNodes(camera);
}

function makeMarker(entry) {
  const el = document.createElement("div");
  el.className = "marker";
  el.dataset.addr = entry.dev_addr;
  for (const cls of ["addr", "nodes", "free"]) {
    const line = document.createElement("div");
    line.className = cls;
    el.appendChild(line);
  }
  el.querySelector(".free").textContent = "空闲/总数: -/-";
  const camera = { entry, element: el, moved: false, nodesEdited: false, badNodes: null, changes: 0 };
  el.addEventListener("pointerdown", event => {
    select(camera);
    const startX = event.clientX, startY = event.clientY;
    // From where the marker is drawn, also when it has no position yet or its
    // stored one lies outside the map.
    const x0 = parseInt(el.style.left, 10) || 0, y0 = parseInt(el.style.top, 10) || 0;
    el.setPointerCapture(event.pointerId);
    const move = e => {
      let [x, y] = inside(el, x0 + e.clientX - startX, y0 + e.clientY - startY);
      if (x === 0 && y === 0) x = 1;  // (0, 0) would read as "no position"
      if (x === camera.entry.x && y === camera.entry.y) return;
      if (x === x0 && y === y0 && !camera.moved) return;
      camera.entry.x = x;
      camera.entry.y = y;
      camera.moved = true;
      camera.changes++;
      render(camera);
    };
    const up = () => {
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerup", up);
      el.removeEventListener("pointercancel", up);
    };
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerup", up);
    el.addEventListener("pointercancel", up);
  });
  document.getElementById("map").appendChild(el);
  return camera;
}

// fetch with a time limit: a request the service never answers ends as an
// AbortError after `limit` ms.
async function fetchJson(url, options, limit) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), limit);
  try {
    const reply = await fetch(url, { cache: "no-store", ...options, signal: abort.signal });
    if (!reply.ok) throw new Error("HTTP " + reply.status);
    return await reply.json();
  } finally {
    clearTimeout(timer);
  }
}

// The first entry of each address of the service's device list.
async function fetchList() {
  const first = new Map();
  for (const entry of await fetchJson("/get_device_list", {}, LIST_LIMIT))
    if (!first.has(entry.dev_addr)) first.set(entry.dev_addr, entry);
  return first;
}

async function loadList() {
  for (const entry of (await fetchList()).values()) {
    const camera = makeMarker(entry);
    cameras.set(entry.dev_addr, camera);
    render(camera);
  }
  placeUnpositioned();
}

async function loadStatus() {
  const out = document.getElementById("status");
  try {
    for (const status of await fetchJson("/get_device_status", {}, STATUS_LIMIT)) {
      const camera = cameras.get(status.ip);
      if (!camera) continue;
      camera.element.querySelector(".free").textContent =
          "空闲/总数: " + status.free + "/" + status.totle;
      render(camera);  // a wider count may need the marker moved back inside
    }
    out.textContent = "";
  } catch (e) {
    out.textContent = "状态获取失败";
  }
}

// One status request at a time: the next starts STATUS_PAUSE after this one
// ended, and waits while a save is on its way.
async function pollStatus() {
  if (!saving) await loadStatus();
  setTimeout(pollStatus, STATUS_PAUSE);
}

// "未保存: a, b (节点地址有误)" for the cameras a save leaves unsaved; "" for none.
function unsavedText(refused, held) {
  const names = refused.map(c => c.entry.dev_addr)
      .concat(held.map(c => c.entry.dev_addr + " (" + c.badNodes.reason + ")"));
  return names.length ? "未保存: " + names.join(", ") : "";
}

// "节点未写入: a, b (位置已保存)" for the cameras whose position was saved while
// their node write failed; "" for none.
function unwrittenText(unwritten) {
  return unwritten.length
      ? "节点未写入: " + unwritten.map(c => c.entry.dev_addr).join(", ") + " (位置已保存)" : "";
}

// The names of a reply list ("a,b]").
function replyNames(text) {
  return String(text).replace(/]$/, "").split(",");
}

// After a save: the cameras saved without a node edit show the nodes the service
// holds for them now, and those saved without a move the position it holds now
// (another client may have written either since this page loaded). A camera
// changed again meanwhile keeps that change. A list that cannot be had leaves
// them as they were.
async function showStored(saved) {
  let current;
  try {
    current = await fetchList();
  } catch (e) {
    return;
  }
  let unplaced = false;
  for (const camera of saved) {
    const now = current.get(camera.entry.dev_addr);
    if (!now) continue;
    if (!camera.moved && (now.x !== camera.entry.x || now.y !== camera.entry.y)) {
      camera.entry.x = now.x;
      camera.entry.y = now.y;
      unplaced = unplaced || !positioned(camera.entry);
      render(camera);
    }
    if (camera.nodesEdited || camera.badNodes) continue;
    camera.entry.dis_addrs.dis_addr = nodesOf(now);
    render(camera);
    // The field shows them unless the user is typing in it.
    if (camera === selected && document.getElementById("nodes").value === fieldText)
      showNodes(camera);
  }
  if (unplaced) placeUnpositioned();
}

async function save() {
  if (saving) return;
  applyNodes();
  const out = document.getElementById("reply");
  const button = document.getElementById("save");
  const held = [...cameras.values()].filter(c => c.badNodes);
  const changed = [...cameras.values()].filter(c => (c.moved || c.nodesEdited) && !c.badNodes);
  if (!changed.length) {
    out.textContent = held.length ? unsavedText([], held) : "没有改动";
    return;
  }
  saving = true;
  button.disabled = true;
  out.textContent = SAVING;
  try {
    // Only what the user changed: a camera whose nodes the user did not edit goes
    // without "dis_addrs", and one the user did not move without "x" and "y"; the
    // service then keeps the other side as it holds it, so nodes or a position
    // another client stores at any time before the set lands stay.
    const snapshot = new Map(changed.map(c => [c, c.changes]));
    const list = [];
    for (const camera of changed) {
      const e = camera.entry;
      const element = { dev_addr: e.dev_addr, name: "" };
      if (camera.moved) {
        element.x = e.x;
        element.y = e.y;
      }
      if (camera.nodesEdited)
        element.dis_addrs = { dis_addr: nodesOf(e).map(n => ({ s_addr: n.s_addr, pos: n.pos })), time: 60 };
      list.push(element);
    }
    const result = await fetchJson("/set_device_list",
                                   { method: "POST", headers: { "Content-Type": "application/json" },
                                     body: JSON.stringify({ list }) }, SAVE_LIMIT);
    // A failure names the cameras not wholly saved ("a,b]"); "nodes_failed" names
    // those among them whose position was saved though their nodes were not
    // written. When the reply names anything else (an element by its place, a
    // message, a count), which of the posted cameras were stored is not known, and
    // all of them are taken as refused.
    let refused = [];
    let unwritten = [];
    if (result.state !== 200) {
      const names = replyNames(result.error_msg);
      if (names.some(name => !changed.some(c => c.entry.dev_addr === name))) {
        refused = changed;
      } else {
        const failed = typeof result.nodes_failed === "string" ? replyNames(result.nodes_failed) : [];
        unwritten = changed.filter(c => failed.includes(c.entry.dev_addr));
        refused = changed.filter(c => names.includes(c.entry.dev_addr) && !unwritten.includes(c));
      }
    }
    // Refused cameras, and cameras changed again while the save was on its way,
    // keep their flags for the next "保存"; a camera whose nodes were not written
    // keeps its node edit.
    for (const [camera, changes] of snapshot) {
      if (refused.includes(camera) || camera.changes !== changes) continue;
      camera.moved = false;
      if (!unwritten.includes(camera)) camera.nodesEdited = false;
    }
    const notes = [unwrittenText(unwritten), unsavedText(refused, held)].filter(t => t);
    out.textContent = result.state + " " + result.error_msg + notes.map(t => "; " + t).join("");
    await showStored(changed.filter(c => !refused.includes(c)));
  } catch (e) {
    const unsaved = unsavedText([], held);
    out.textContent = (e.name === "AbortError" ? "保存失败: 服务没有应答, 改动未确认保存"
                                               : "保存失败: " + (e.message || e)) +
                      (unsaved ? "; " + unsaved : "");
  } finally {
    saving = false;
    button.disabled = false;
  }
}

document.getElementById("save").addEventListener("click", save);
document.getElementById("nodes").addEventListener("change", applyNodes);
document.getElementById("nodes").addEventListener("keydown", event => {
  if (event.key === "Enter" && !event.isComposing) applyNodes();
});
loadList().then(pollStatus, () => {
  document.getElementById("reply").textContent = "设备列表获取失败";
});
