"use strict";
// Every text from the sign (headlines, sites, feed names, logbook lines) goes in as text, never
// as markup: textContent only.

const texts = {
  en: {
    live: "Live view", connecting: "Connecting…", connected: "Live", disconnected: "Not connected; trying again…",
    now: "Now showing", state: "State", start: "Start", stop: "Stop", read: "Read now", speed: "Speed",
    brightness: "Brightness", messages: "Messages", push: "Push a message", text: "Text", times: "Times",
    until: "Until (optional)", send: "Send", feeds: "Feeds", on: "On", name: "Name", address: "Address",
    result: "Last result", add: "Add", edit: "Edit", save: "Save", remove: "Delete", logbook: "Logbook",
    confirmDelete: "Delete this feed?", showing: "showing", stopped: "stopped", reading: "reading",
    "board missing": "board missing", queued: "queued", done: "done", other: "日本語",
  },
  ja: {
    live: "ライブ表示", connecting: "接続中…", connected: "ライブ", disconnected: "接続なし。再接続します…",
    now: "表示中", state: "状態", start: "表示開始", stop: "表示停止", read: "今すぐ読込", speed: "速度",
    brightness: "明るさ", messages: "メッセージ", push: "メッセージを送る", text: "テキスト", times: "回数",
    until: "終了時刻（任意）", send: "送信", feeds: "フィード", on: "有効", name: "名前", address: "アドレス",
    result: "前回の結果", add: "追加", edit: "編集", save: "保存", remove: "削除", logbook: "ログ",
    confirmDelete: "このフィードを削除しますか？", showing: "表示中", stopped: "停止", reading: "読込中",
    "board missing": "ボードなし", queued: "待ち", done: "完了", other: "English",
  },
};
let language = (localStorage.getItem("language") || navigator.language || "en").startsWith("ja") ? "ja" : "en";
const t = (key) => texts[language][key] ?? key;
const $ = (id) => document.getElementById(id);

function applyLanguage() {
  document.documentElement.lang = language;
  for (const element of document.querySelectorAll("[data-t]")) element.textContent = t(element.dataset.t);
  $("language").textContent = t("other");
  if (lastState) showState(lastState);
}

async function api(method, path, body) {
  const answer = await fetch(path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (answer.status === 401) location.href = "/login";
  const data = await answer.json().catch(() => ({}));
  if (!answer.ok) throw new Error(data.error || answer.statusText);
  return data;
}

function notice(text) {
  $("notice").textContent = text;
}

async function act(method, path, body) {
  try {
    const data = await api(method, path, body);
    notice("");
    return data;
  } catch (error) {
    notice(error.message);
    return null;
  }
}

// ---- live view ----
const cell = 4;
let shown = [];
function drawBoard(columns) {
  const canvas = $("board");
  const width = columns.length;
  if (canvas.width !== width * cell) {
    canvas.width = width * cell;
    canvas.height = 16 * cell;
  }
  const g = canvas.getContext("2d");
  g.fillStyle = "#000";
  g.fillRect(0, 0, canvas.width, canvas.height);
  const lit = getComputedStyle(document.documentElement).getPropertyValue("--lit");
  const unlit = getComputedStyle(document.documentElement).getPropertyValue("--unlit");
  for (let x = 0; x < width; ++x) {
    for (let y = 0; y < 16; ++y) {
      g.fillStyle = columns[x] & (0x8000 >> y) ? lit : unlit;
      g.fillRect(x * cell, y * cell, cell - 1, cell - 1);
    }
  }
  shown = columns;
}

function decodeColumns(base64) {
  const bytes = atob(base64);
  const columns = new Array(bytes.length / 2);
  for (let i = 0; i < columns.length; ++i) columns[i] = (bytes.charCodeAt(2 * i) << 8) | bytes.charCodeAt(2 * i + 1);
  return columns;
}

let socket = null;
function connect() {
  socket = new WebSocket(`${location.protocol === "https:" ? "wss" : "ws"}://${location.host}/api/live`);
  socket.onopen = () => { $("connection").textContent = t("connected"); };
  socket.onclose = () => {
    $("connection").textContent = t("disconnected");
    setTimeout(connect, 2000);
  };
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.type === "frame") drawBoard(decodeColumns(message.columns));
    else if (message.type === "state") showState(message);
    else if (message.type === "log") addLogLine(message.line);
  };
}

// ---- now showing ----
let lastState = null;
function showState(state) {
  const changedList = !lastState || lastState.count !== state.count || lastState.index !== state.index;
  lastState = state;
  $("state").textContent = t(state.state);
  $("position").textContent = state.position;
  $("headline").textContent = state.headline;
  $("site").textContent = state.site;
  $("speed").value = String(state.speed);
  $("brightness").value = String(state.brightness);
  $("start").disabled = state.running || state.reading;
  $("stop").disabled = !state.running;
  $("read").disabled = state.reading;
  showPushes(state.pushes);
  if (changedList) loadMessages();
}

function showPushes(pushes) {
  const list = $("pushes");
  list.replaceChildren();
  for (const push of pushes) {
    const item = document.createElement("li");
    item.textContent = `${t(push.state)} (${push.shown}/${push.times}): ${push.text}`;
    item.dataset.state = push.state;
    list.append(item);
  }
}

async function loadMessages() {
  const data = await act("GET", "/api/messages");
  if (!data) return;
  const list = $("messages");
  list.replaceChildren();
  for (const message of data.messages) {
    const item = document.createElement("li");
    const headline = document.createElement("span");
    headline.textContent = message.headline;
    if (message.new) headline.className = "new";
    item.append(headline);
    if (message.site) item.append(document.createTextNode(` 【${message.site}】`));
    if (lastState && lastState.index === message.index) item.className = "current";
    list.append(item);
  }
}

// ---- feeds ----
async function loadFeeds() {
  const data = await act("GET", "/api/feeds");
  if (!data) return;
  const body = $("feeds").tBodies[0];
  body.replaceChildren();
  for (const feed of data.feeds) {
    const row = body.insertRow();
    const enabled = document.createElement("input");
    enabled.type = "checkbox";
    enabled.checked = feed.enabled;
    enabled.setAttribute("aria-label", t("on"));
    enabled.onchange = async () => {
      await act("PUT", `/api/feeds/${feed.index}`, { enabled: enabled.checked });
      loadFeeds();
    };
    row.insertCell().append(enabled);
    row.insertCell().textContent = feed.name;
    const address = row.insertCell();
    address.className = "address";
    address.textContent = feed.address;
    row.insertCell().textContent = `${feed.status} — ${feed.reason}`;
    const buttons = row.insertCell();
    const edit = document.createElement("button");
    edit.type = "button";
    edit.textContent = t("edit");
    edit.onclick = () => editFeed(row, address, feed);
    const remove = document.createElement("button");
    remove.type = "button";
    remove.textContent = t("remove");
    remove.onclick = async () => {
      if (!confirm(t("confirmDelete"))) return;
      await act("DELETE", `/api/feeds/${feed.index}`);
      loadFeeds();
    };
    buttons.append(edit, " ", remove);
  }
}

function editFeed(row, cellOfAddress, feed) {
  const input = document.createElement("input");
  input.value = feed.address;
  input.size = 40;
  const save = document.createElement("button");
  save.type = "button";
  save.textContent = t("save");
  save.onclick = async () => {
    await act("PUT", `/api/feeds/${feed.index}`, { address: input.value });
    loadFeeds();
  };
  cellOfAddress.replaceChildren(input, save);
  input.focus();
}

// ---- logbook ----
const logLines = [];
function addLogLine(line) {
  logLines.push(line);
  while (logLines.length > 200) logLines.shift();
  const pre = $("logbook");
  const follow = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
  pre.textContent = logLines.join("\n");
  if (follow) pre.scrollTop = pre.scrollHeight;
}

async function loadLogbook() {
  const data = await act("GET", "/api/logbook");
  if (!data) return;
  logLines.length = 0;
  for (const line of data.lines) addLogLine(line);
}

// ---- wiring ----
function fillSelect(select, last) {
  for (let i = 0; i <= last; ++i) select.append(new Option(String(i), String(i)));
}

window.addEventListener("DOMContentLoaded", async () => {
  fillSelect($("speed"), 9);
  fillSelect($("brightness"), 10);
  applyLanguage();
  $("language").onclick = () => {
    language = language === "ja" ? "en" : "ja";
    localStorage.setItem("language", language);
    applyLanguage();
    loadFeeds();
  };
  $("start").onclick = async () => { const s = await act("POST", "/api/display", { run: true }); if (s) showState(s); };
  $("stop").onclick = async () => { const s = await act("POST", "/api/display", { run: false }); if (s) showState(s); };
  $("read").onclick = () => act("POST", "/api/read", {});
  $("speed").onchange = () => act("POST", "/api/display", { speed: Number($("speed").value) });
  $("brightness").onchange = () => act("POST", "/api/display", { brightness: Number($("brightness").value) });
  $("push-form").onsubmit = async (event) => {
    event.preventDefault();
    const body = { text: $("push-text").value, times: Number($("push-times").value) };
    if ($("push-until").value) body.until = new Date($("push-until").value).toISOString();
    if (await act("POST", "/api/messages", body)) $("push-text").value = "";
    const state = await act("GET", "/api/state");
    if (state) showState(state);
  };
  $("feed-form").onsubmit = async (event) => {
    event.preventDefault();
    if (await act("POST", "/api/feeds", { address: $("feed-address").value })) $("feed-address").value = "";
    loadFeeds();
  };
  const state = await act("GET", "/api/state");
  if (state) showState(state);
  loadFeeds();
  loadLogbook();
  connect();
});
