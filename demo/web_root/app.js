// The device-position page: one marker per camera of /get_device_list at its
// (x, y) on the background picture, its nodes and its free/total counts from
// /get_device_status every 5 s. Markers can be dragged; "保存" posts every camera's
// position and nodes to /set_device_list and shows the reply.
"use strict";

const cameras = new Map();  // dev_addr -> {entry, element}
let selected = null;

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

function render(camera) {
  const el = camera.element;
  el.style.left = camera.entry.x + "px";
  el.style.top = camera.entry.y + "px";
  el.querySelector(".addr").textContent = camera.entry.dev_addr +
      (camera.entry.name ? " " + camera.entry.name : "");
  el.querySelector(".nodes").textContent = "节点: " + (nodesText(camera.entry) || "无");
}

function select(camera) {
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
  const camera = { entry, element: el };
  el.addEventListener("pointerdown", event => {
    select(camera);
    const startX = event.clientX, startY = event.clientY;
    const x0 = camera.entry.x, y0 = camera.entry.y;
    el.setPointerCapture(event.pointerId);
    const move = e => {
      camera.entry.x = Math.max(-32768, Math.min(32767, Math.round(x0 + e.clientX - startX)));
      camera.entry.y = Math.max(-32768, Math.min(32767, Math.round(y0 + e.clientY - startY)));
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

async function loadList() {
  const reply = await fetch("/get_device_list", { cache: "no-store" });
  const list = await reply.json();
  for (const entry of list) {
    let camera = cameras.get(entry.dev_addr);
    if (!camera) {
      camera = makeMarker(entry);
      cameras.set(entry.dev_addr, camera);
    }
    camera.entry = entry;
    render(camera);
  }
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
  if (selected)
    selected.entry.dis_addrs.dis_addr = parseNodes(document.getElementById("nodes").value);
  const list = [];
  for (const camera of cameras.values()) {
    const e = camera.entry;
    list.push({ dev_addr: e.dev_addr, name: "", x: e.x, y: e.y,
                dis_addrs: { dis_addr: e.dis_addrs.dis_addr, time: 60 } });
    render(camera);
  }
  const out = document.getElementById("reply");
  try {
    const reply = await fetch("/set_device_list", { method: "POST", body: JSON.stringify({ list }) });
    const result = await reply.json();
    out.textContent = result.state + " " + result.error_msg;
  } catch (e) {
    out.textContent = "保存失败";
  }
}

document.getElementById("save").addEventListener("click", save);
loadList().then(loadStatus).catch(() => {
  document.getElementById("reply").textContent = "设备列表获取失败";
});
setInterval(loadStatus, 5000);
