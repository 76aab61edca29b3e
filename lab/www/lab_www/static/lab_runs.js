// The last lab runs and the host builds each of them triggered, joined from
// a few listings: host build -> build request -> buildset -> parent lab build.
import {api} from "./api.js";

const RUN_PROPERTIES = ["program_revision", "host_builds", "lab_verdict"];
export const BUILD_PROPERTIES = ["program_revision", "failed_tests", "lab_purpose", "suspect"];

export function properties(names) {
  return names.map(name => `property=${name}`).join("&");
}

export async function labRuns(lab, count) {
  if (!lab) return [];
  const runs = (await api(`builders/${lab.builderid}/builds?order=-number&limit=${count}&` +
                          properties(RUN_PROPERTIES))).builds;
  const runIds = new Set(runs.map(run => run.buildid));
  const window = `order=-buildid&limit=${Math.max(200, count * 50)}`;
  const [buildsets, requests, builds] = await Promise.all([
    api(`buildsets?order=-bsid&limit=${Math.max(200, count * 10)}`),
    api(`buildrequests?order=-buildrequestid&limit=${Math.max(200, count * 50)}`),
    api(`builds?${window}&${properties(BUILD_PROPERTIES)}`)]);
  const parentOf = new Map(buildsets.buildsets.filter(set => runIds.has(set.parent_buildid))
                                              .map(set => [set.bsid, set.parent_buildid]));
  const runOf = new Map(requests.buildrequests.filter(request => parentOf.has(request.buildsetid))
                                              .map(request => [request.buildrequestid,
                                                               parentOf.get(request.buildsetid)]));
  const hostBuilds = new Map(runs.map(run => [run.buildid, []]));
  for (const build of builds.builds.sort((one, other) => one.buildid - other.buildid)) {
    if (runOf.has(build.buildrequestid)) hostBuilds.get(runOf.get(build.buildrequestid)).push(build);
  }
  return runs.map(run => ({run, hostBuilds: hostBuilds.get(run.buildid)}));
}
