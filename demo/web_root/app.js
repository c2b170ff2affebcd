// The device-position page: one marker per camera of /get_device_list at its
// (x, y) on the background picture, its nodes and its free/total counts from
// /get_device_status every 5 s. Markers can be dragged and the selected camera's
// nodes edited; "保存" posts to /set_device_list only the cameras whose position or
// nodes were changed here, and shows the reply.
//
// The list may name a camera more than once (the demo lists a camera once per row
// of its main list); the service reads and writes the first entry of an address,
// so the page keeps the first one too. A camera at (0, 0) has no position yet: its
// marker is drawn in a row along the top edge, apart from the others, and nothing
// is stored for it until it is moved and saved.
"use strict";

const cameras = new Map();  // dev_addr -> {entry, element, moved, nodesChanged}
let selected = null;

const GAP = 6;  // between markers without a position

function nodesText(entry) {
  return entry.dis_addrs.dis_addr.map(n => n.s_addr + ":" + n.pos).join(", ");
}

function parseNodes(text) {
  const nodes = [];
  for (const part of text.split(",")) {
    const item = part.trim();
    if (!item) continue;
    const [address, pos] = item.split(":");
    nodes.push({ s_addr: address.trim(), pos: Math.max(0, Math.min(2, parseInt(pos, 10) || 0)) });
  }
  return nodes.slice(0, 4);
}

function positioned(entry) {
  return entry.x !== 0 || entry.y !== 0;
}

function render(camera) {
  const el = camera.element;
  if (positioned(camera.entry)) {
    el.style.left = camera.entry.x + "px";
    el.style.top = camera.entry.y + "px";
  }
  el.querySelector(".addr").textContent = camera.entry.dev_addr +
      (camera.entry.name ? " " + camera.entry.name : "");
  el.querySelector(".nodes").textContent = "节点: " + (nodesText(camera.entry) || "无");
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

// Takes the text of the nodes field into the selected camera when it names other
// nodes than the camera has.
function applyNodes() {
  if (!selected) return;
  const nodes = parseNodes(document.getElementById("nodes").value);
  if (JSON.stringify(nodes) === JSON.stringify(selected.entry.dis_addrs.dis_addr)) return;
  selected.entry.dis_addrs.dis_addr = nodes;
  selected.nodesChanged = true;
  render(selected);
}

function select(camera) {
  applyNodes();
  if (selected) selected.element.classList.remove("selected");
  selected = camera;
  camera.element.classList.add("selected");
  document.getElementById("editing").textContent = camera.entry.dev_addr;
  document.getElementById("nodes").value = nodesText(camera.entry);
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
  const camera = { entry, element: el, moved: false, nodesChanged: false };
  el.addEventListener("pointerdown", event => {
    select(camera);
    const startX = event.clientX, startY = event.clientY;
    // From where the marker is drawn, also when it has no position yet.
    const x0 = parseInt(el.style.left, 10) || 0, y0 = parseInt(el.style.top, 10) || 0;
    el.setPointerCapture(event.pointerId);
    const move = e => {
      const x = Math.max(-32768, Math.min(32767, Math.round(x0 + e.clientX - startX)));
      const y = Math.max(-32768, Math.min(32767, Math.round(y0 + e.clientY - startY)));
      if (x === x0 && y === y0) return;
      camera.entry.x = x;
      camera.entry.y = y;
      camera.moved = true;
      render(camera);
    };
    const up = () => {
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerup", up);
    };
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerup", up);
  });
  document.getElementById("map").appendChild(el);
  return camera;
}

// The first entry of each address of the service's device list.
async function fetchList() {
  const reply = await fetch("/get_device_list", { cache: "no-store" });
  const first = new Map();
  for (const entry of await reply.json())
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
  try {
    const reply = await fetch("/get_device_status", { cache: "no-store" });
    const list = await reply.json();
    for (const status of list) {
      const camera = cameras.get(status.ip);
      if (camera)
        camera.element.querySelector(".free").textContent =
            "空闲/总数: " + status.free + "/" + status.totle;
    }
  } catch (e) {
    document.getElementById("reply").textContent = "状态获取失败";
  }
}

async function save() {
  applyNodes();
  const out = document.getElementById("reply");
  const changed = [...cameras.values()].filter(c => c.moved || c.nodesChanged);
  if (changed.length === 0) {
    out.textContent = "没有改动";
    return;
  }
  try {
    // A set writes a camera's nodes as well as its position: a camera that was
    // only moved takes the nodes the service holds now, which may have been
    // written since this page loaded.
    const current = await fetchList();
    const list = [];
    for (const camera of changed) {
      const e = camera.entry;
      const now = current.get(e.dev_addr);
      if (!camera.nodesChanged && now) e.dis_addrs.dis_addr = now.dis_addrs.dis_addr;
      list.push({ dev_addr: e.dev_addr, name: "", x: e.x, y: e.y,
                  dis_addrs: { dis_addr: e.dis_addrs.dis_addr, time: 60 } });
      render(camera);
    }
    const reply = await fetch("/set_device_list", { method: "POST", body: JSON.stringify({ list }) });
    const result = await reply.json();
    out.textContent = result.state + " " + result.error_msg;
    // Cameras named in a failure keep their change for the next "保存".
    const failed = result.state === 200 ? [] : String(result.error_msg).replace(/]$/, "").split(",");
    for (const camera of changed) {
      if (!failed.includes(camera.entry.dev_addr)) camera.moved = camera.nodesChanged = false;
    }
  } catch (e) {
    out.textContent = "保存失败";
  }
}

document.getElementById("save").addEventListener("click", save);
document.getElementById("nodes").addEventListener("change", applyNodes);
loadList().then(loadStatus).catch(() => {
  document.getElementById("reply").textContent = "设备列表获取失败";
});
setInterval(loadStatus, 5000);
