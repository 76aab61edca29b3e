// The overview: each worker's state, the grid of hosts x the last lab runs,
// and the flaky tests among those runs.
import {api, builders, property, verdict} from "./api.js";
import {element, link, table, time, wrap} from "./dom.js";
import {labRuns} from "./lab_runs.js";
import {buildRoute, hostRoute} from "./routes.js";
import {flakyTests} from "./test_results.js";

export async function overview(runCount) {
  const {lab, hosts} = await builders();
  const runs = await labRuns(lab, runCount);
  const hostBuilds = runs.flatMap(item => item.hostBuilds);
  return [element("h2", "Workers"), await workerTable(),
          element("h2", `Lab runs (the last ${runCount})`), grid(hosts, runs),
          element("h2", "Flaky tests (failed and passed at one revision)"),
          flakyTable(await flakyTests(hostBuilds), hosts)];
}

async function workerEvents() {
  try {
    const response = await fetch("lab_workers", {cache: "no-store"});
    return response.ok ? await response.json() : null;
  } catch (error) {
    return null;
  }
}

function workerState(worker, events) {
  const state = worker.connected_to.length ? "connected" : "offline";
  const seen = events && events.workers[worker.workerid];
  let since = "";
  if (seen) since = ` since ${time(seen.at)}`;
  else if (events && state === "offline") since = ` since the master started (${time(events.master_started)})`;
  const flags = [worker.paused ? "paused" : "", worker.graceful ? "shutting down" : ""].filter(Boolean);
  return element("span", state + since + (flags.length ? ` (${flags.join(", ")})` : ""),
                 worker.paused ? "paused" : state);
}

async function workerTable() {
  const [workers, events] = await Promise.all([api("workers"), workerEvents()]);
  const rows = workers.workers.sort((one, other) => one.name.localeCompare(other.name))
                              .map(worker => [worker.name, workerState(worker, events)]);
  return table(["worker", "state"], rows);
}

function runHeader(lab) {
  const cell = wrap("span", link(`lab #${lab.number}`, buildRoute(lab.builderid, lab.number), verdict(lab)));
  cell.append(element("br"), property(lab, "program_revision") || "", element("br"),
              element("span", verdict(lab), verdict(lab)));
  return cell;
}

function hostCell(builds) {
  if (!builds.length) return element("span", "not run");
  const cell = element("span");
  builds.forEach((build, index) => {
    if (index) cell.append(" then ");
    cell.append(link(`#${build.number} ${verdict(build)}`, buildRoute(build.builderid, build.number),
                     verdict(build)));
  });
  return cell;
}

function grid(hosts, runs) {
  if (!runs.length) return element("p", "no lab run yet");
  const rows = hosts.map(host => [link(host.name, hostRoute(host.builderid)),
                                  ...runs.map(item => hostCell(item.hostBuilds.filter(
                                      build => build.builderid === host.builderid)))]);
  const node = table(["host", ...runs.map(item => runHeader(item.run))], rows);
  node.id = "grid";
  return node;
}

export function flakyTable(flaky, hosts) {
  if (!flaky.length) return element("p", "none");
  const names = new Map(hosts.map(host => [host.builderid, host.name]));
  const builds = list => wrap("span", ...list.flatMap((build, index) => [
      index ? ", " : "", link(`${names.get(build.builderid)} #${build.number}`,
                              buildRoute(build.builderid, build.number))]));
  return table(["test", "revision", "passed in", "failed in"],
               flaky.map(item => [element("span", item.test + " (flaky)", "flaky"), item.revision,
                                  builds(item.passed), builds(item.failed)]));
}
