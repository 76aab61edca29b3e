// One host's history: its health and every change of it, its last builds
// with the revision each ran, why (lab build, rerun, health check), its
// verdict and failed tests, flaky and suspect results marked, and the tests
// that were flaky on this host; and a board pair's history across hosts.
import {api, property, verdict} from "./api.js";
import {element, link, shortened, table, time, wrap} from "./dom.js";
import {benchHealth, changeText, healthCell} from "./health.js";
import {pairOf} from "./inventory.js";
import {BUILD_PROPERTIES, properties} from "./lab_runs.js";
import {flakyTable} from "./overview.js";
import {buildRoute, pairRoute} from "./routes.js";
import {flakyTests} from "./test_results.js";

const HISTORY_LENGTH = 30;
const PAIR_BUILDS_LOOKED_AT = 500;
const REVISION_LENGTH = 12;

function failedTests(build, flakyAt) {
  const revision = property(build, "program_revision") || "";
  return (property(build, "failed_tests") || [])
      .map(test => flakyAt.has([build.builderid, revision, test].join("\n")) ? `${test} (flaky)` : test)
      .join(", ");
}

function notes(build) {
  const purpose = property(build, "lab_purpose") || "";
  const suspect = property(build, "suspect");
  return suspect ? `${purpose} (suspect: ${suspect})`.trim() : purpose;
}

function pairLink(build) {
  const pair = pairOf(property(build, "bench_identity"));
  return pair ? link(`${pair.tvg} / ${pair.r7}`, pairRoute(pair.tvg, pair.r7)) : "";
}

export async function historyView(builderid) {
  const [builder] = (await api(`builders/${builderid}`)).builders;
  const builds = (await api(`builders/${builderid}/builds?order=-number&limit=${HISTORY_LENGTH}&` +
                            properties([...BUILD_PROPERTIES, "bench_identity"]))).builds;
  const flaky = await flakyTests(builds);
  const flakyAt = new Set(flaky.map(item => [item.builderid, item.revision, item.test].join("\n")));
  const record = (await benchHealth())[builder.name];
  const rows = builds.map(build => [
      link(`${builder.name} #${build.number}`, buildRoute(builderid, build.number)),
      time(build.started_at), shortened(property(build, "program_revision"), REVISION_LENGTH),
      element("span", verdict(build), verdict(build)), build.state_string,
      failedTests(build, flakyAt), pairLink(build), notes(build)]);
  const changes = ((record && record.changes) || []).slice().reverse();
  return [element("h2", `History of ${builder.name} (the last ${HISTORY_LENGTH} builds)`),
          wrap("p", "health: ", healthCell(record)),
          table(["build", "started", "revision", "verdict", "state", "failed tests",
                 "pair (serial numbers)", "notes"], rows),
          element("h3", "Health changes"),
          changes.length ? table(["change"], changes.map(change => [changeText(change)]))
                         : element("p", "none yet"),
          element("h3", "Flaky tests on this host"), flakyTable(flaky, [builder])];
}

// Every build that recorded the pair with these serial numbers, on any host.
export async function pairHistoryView(tvgSerial, r7Serial) {
  const names = new Map((await api("builders")).builders.map(item => [item.builderid, item.name]));
  const builds = (await api(`builds?order=-buildid&limit=${PAIR_BUILDS_LOOKED_AT}&` +
                            properties([...BUILD_PROPERTIES, "bench_identity"]))).builds
      .filter(build => {
        const pair = pairOf(property(build, "bench_identity"));
        return pair && pair.tvg === tvgSerial && pair.r7 === r7Serial;
      });
  const rows = builds.map(build => [
      link(`${names.get(build.builderid)} #${build.number}`, buildRoute(build.builderid, build.number)),
      time(build.started_at), shortened(property(build, "program_revision"), REVISION_LENGTH),
      element("span", verdict(build), verdict(build)),
      (property(build, "failed_tests") || []).join(", "), notes(build)]);
  return [element("h2", `History of the pair TVG ${tvgSerial} / R7 ${r7Serial} (serial numbers)`),
          rows.length ? table(["build", "started", "revision", "verdict", "failed tests", "notes"], rows)
                      : element("p", "no build recorded this pair")];
}
