// One host's history: its last builds with the revision each ran, its
// verdict and failed tests, and the tests that were flaky on this host.
import {api, property, verdict} from "./api.js";
import {element, link, table, time} from "./dom.js";
import {flakyTable} from "./overview.js";
import {buildRoute} from "./routes.js";
import {flakyTests} from "./test_results.js";

const HISTORY_LENGTH = 30;

export async function historyView(builderid) {
  const [builder] = (await api(`builders/${builderid}`)).builders;
  const builds = (await api(`builders/${builderid}/builds?order=-number&limit=${HISTORY_LENGTH}` +
                            "&property=program_revision&property=failed_tests")).builds;
  const flaky = await flakyTests(builds);
  const flakyAt = new Set(flaky.map(item => item.revision + "\n" + item.test));
  const rows = builds.map(build => {
    const revision = property(build, "program_revision") || "";
    const failed = (property(build, "failed_tests") || [])
        .map(test => flakyAt.has(revision + "\n" + test) ? `${test} (flaky)` : test);
    return [link(`${builder.name} #${build.number}`, buildRoute(builderid, build.number)),
            time(build.started_at), revision, element("span", verdict(build), verdict(build)),
            build.state_string, failed.join(", ")];
  });
  return [element("h2", `History of ${builder.name} (the last ${HISTORY_LENGTH} builds)`),
          table(["build", "started", "revision", "verdict", "state", "failed tests"], rows),
          element("h3", "Flaky tests on this host"), flakyTable(flaky, [builder])];
}
