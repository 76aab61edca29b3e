// The lab page: shows the view its address names and redraws it every few
// seconds and whenever the address changes. `?runs=N` sets how many lab
// runs the overview's grid shows.
import {element} from "./dom.js";
import {buildView} from "./build_view.js";
import {historyView, pairHistoryView} from "./history_view.js";
import {logView} from "./log_view.js";
import {overview} from "./overview.js";
import {parseRoute} from "./routes.js";

const REFRESH_MS = 10000;
const DEFAULT_RUNS = 10;

function runCount() {
  const wanted = parseInt(new URLSearchParams(location.search).get("runs"), 10);
  return wanted > 0 ? wanted : DEFAULT_RUNS;
}

function render(route) {
  switch (route.view) {
    case "log": return logView(route.builderid, route.number, route.step, route.slug);
    case "build": return buildView(route.builderid, route.number);
    case "history": return historyView(route.builderid);
    case "pair": return pairHistoryView(route.tvg, route.r7);
    default: return overview(runCount());
  }
}

let drawing = 0;

async function draw() {
  const mine = ++drawing;
  let parts;
  try {
    parts = await render(parseRoute(location.hash));
  } catch (error) {
    parts = [element("p", String(error), "failure")];
  }
  if (mine !== drawing) return;  // the address changed meanwhile
  document.getElementById("view").replaceChildren(...parts);
  document.getElementById("refreshed").textContent = new Date().toLocaleTimeString();
  document.body.dataset.drawn = location.hash || "#";
}

window.addEventListener("hashchange", draw);
setInterval(draw, REFRESH_MS);
draw();
