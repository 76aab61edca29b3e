// The last lab runs and the host builds each of them triggered, joined from
// a few listings: host build -> build request -> buildset -> parent lab build.
import {api} from "./api.js";

const PROPERTIES = "property=program_revision&property=failed_tests";

export async function labRuns(lab, count) {
  if (!lab) return [];
  const runs = (await api(`builders/${lab.builderid}/builds?order=-number&limit=${count}&${PROPERTIES}`)).builds;
  const runIds = new Set(runs.map(run => run.buildid));
  const window = `order=-buildid&limit=${Math.max(200, count * 50)}`;
  const [buildsets, requests, builds] = await Promise.all([
    api(`buildsets?order=-bsid&limit=${Math.max(200, count * 10)}`),
    api(`buildrequests?order=-buildrequestid&limit=${Math.max(200, count * 50)}`),
    api(`builds?${window}&${PROPERTIES}`)]);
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
