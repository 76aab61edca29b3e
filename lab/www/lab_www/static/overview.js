// The overview: each host's worker and health, the grid of hosts x the last
// lab runs with the lab's answers, the inventory of the benches' identities,
// and the flaky tests among those runs.
import {api, builders, pluginJson, property, verdict} from "./api.js";
import {element, link, shortened, table, time, verdictClass, wrap} from "./dom.js";
import {benchHealth, healthCell} from "./health.js";
import {inventory} from "./inventory.js";
import {labRuns} from "./lab_runs.js";
import {buildRoute, hostRoute} from "./routes.js";
import {flakyTests} from "./test_results.js";

const REVISION_LENGTH = 8;
// The health a cell names beside the lab's answer: the bench's after the run.
const DOUBTFUL = ["suspect", "bad"];

export async function overview(runCount) {
  const {lab, hosts} = await builders();
  const [runs, health] = await Promise.all([labRuns(lab, runCount), benchHealth()]);
  const hostBuilds = runs.flatMap(item => item.hostBuilds);
  return [element("h2", "Hosts"), await hostTable(hosts, health),
          element("h2", `Lab runs (the last ${runCount})`), grid(hosts, runs),
          element("h2", "Inventory (each bench's latest identity)"), ...(await inventory(hosts)),
          element("h2", "Flaky tests (failed and passed on one bench at one revision)"),
          flakyTable(await flakyTests(hostBuilds), hosts)];
}

function workerState(worker, events) {
  if (!worker) return element("span", "no worker", "offline");
  const state = worker.connected_to.length ? "connected" : "offline";
  const seen = events && events.workers[worker.workerid];
  let since = "";
  if (seen) since = ` since ${time(seen.at)}`;
  else if (events && state === "offline") since = ` since the master started (${time(events.master_started)})`;
  const flags = [worker.paused ? "paused" : "", worker.graceful ? "shutting down" : ""].filter(Boolean);
  return element("span", state + since + (flags.length ? ` (${flags.join(", ")})` : ""),
                 worker.paused ? "paused" : state);
}

async function hostTable(hosts, health) {
  const [workers, events] = await Promise.all([api("workers"), pluginJson("lab_workers")]);
  const byName = new Map(workers.workers.map(worker => [worker.name, worker]));
  return table(["host", "worker", "health"], hosts.map(host => [
      link(host.name, hostRoute(host.builderid)), workerState(byName.get(host.name), events),
      healthCell(health[host.name])]));
}

function runHeader(lab) {
  const word = (property(lab, "lab_verdict") || {}).word || verdict(lab);
  const cell = wrap("span", link(`lab #${lab.number}`, buildRoute(lab.builderid, lab.number)));
  cell.append(element("br"), shortened(property(lab, "program_revision"), REVISION_LENGTH),
              element("br"), element("span", word, verdictClass(word)));
  cell.title = (property(lab, "lab_verdict") || {}).headline || verdict(lab);
  return cell;
}

function buildLink(build) {
  const node = link(`#${build.number}`, buildRoute(build.builderid, build.number), verdict(build));
  const suspect = property(build, "suspect");
  node.title = `${property(build, "lab_purpose") || "build"}: ${verdict(build)}` +
               (suspect ? `; suspect: ${suspect}` : "");
  return suspect ? wrap("span", node, " (suspect)") : node;
}

// The lab's answer for the host, then its builds in the run.
function hostCell(answer, builds) {
  const cell = element("span");
  if (answer) {
    const word = answer.verdict === "not run" ? `not run: ${answer.health}` : answer.verdict;
    const shown = element("span", word, verdictClass(answer.verdict));
    shown.title = answer.answer || word;
    cell.append(shown);
    if (answer.verdict !== "not run" && DOUBTFUL.includes(answer.health)) {
      cell.append(" ", element("span", `(${answer.health})`, "health-" + answer.health));
    }
  } else if (!builds.length) {
    cell.append(element("span", "not run"));
  }
  for (const build of builds) cell.append(" ", buildLink(build));
  return cell;
}

function grid(hosts, runs) {
  if (!runs.length) return element("p", "no lab run yet");
  const rows = hosts.map(host => [link(host.name, hostRoute(host.builderid)),
      ...runs.map(item => hostCell((property(item.run, "host_builds") || {})[host.name],
                                   item.hostBuilds.filter(build => build.builderid === host.builderid)))]);
  const node = table(["host", ...runs.map(item => runHeader(item.run))], rows);
  node.id = "grid";
  return node;
}

export function flakyTable(flaky, hosts) {
  if (!flaky.length) return element("p", "none");
  const names = new Map(hosts.map(host => [host.builderid, host.name]));
  const builds = list => wrap("span", ...list.flatMap((build, index) => [
      index ? ", " : "", link(`#${build.number}`, buildRoute(build.builderid, build.number))]));
  return table(["test", "revision", "bench", "passed in", "failed in"],
               flaky.map(item => [element("span", item.test + " (flaky)", "flaky"), item.revision,
                                  names.get(item.builderid) || "", builds(item.passed),
                                  builds(item.failed)]));
}
