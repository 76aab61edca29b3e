// Each build's test results (kept once the build has ended: they no longer
// change), and the tests that both failed and passed on one bench at one
// revision. Only verdicts count: a test that a stop interrupted or left out
// neither failed nor passed.
import {api, property} from "./api.js";

const PASSED = "1", FAILED = "0";
const ended = new Map();

export async function testResults(build) {
  if (ended.has(build.buildid)) return ended.get(build.buildid);
  const results = new Map();
  for (const set of (await api(`builds/${build.buildid}/test_result_sets`)).test_result_sets) {
    for (const item of (await api(`test_result_sets/${set.test_result_setid}/results`)).test_results) {
      results.set(item.test_name, item.value);
    }
  }
  if (build.complete) ended.set(build.buildid, results);
  return results;
}

// [{test, revision, builderid, passed: [build], failed: [build]}] over `builds`.
export async function flakyTests(builds) {
  const seen = new Map();
  for (const build of builds) {
    const revision = property(build, "program_revision");
    if (!revision) continue;
    for (const [test, value] of await testResults(build)) {
      if (value !== PASSED && value !== FAILED) continue;
      const key = [build.builderid, revision, test].join("\n");
      if (!seen.has(key)) {
        seen.set(key, {test, revision, builderid: build.builderid, passed: [], failed: []});
      }
      seen.get(key)[value === PASSED ? "passed" : "failed"].push(build);
    }
  }
  return [...seen.values()].filter(item => item.passed.length && item.failed.length);
}
