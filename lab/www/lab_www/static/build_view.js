// One build: its verdict, its steps with a link to each log, the summary of
// a lab run shown in place with links to the host builds it triggered (and
// why each ran: lab build, rerun, health check), and for a host build the
// lab run it belongs to.
import {api, apiText, property, verdict} from "./api.js";
import {element, link, table, time, wrap} from "./dom.js";
import {buildRoute, hostRoute, logRoute} from "./routes.js";

export async function buildView(builderid, number) {
  const [builder] = (await api(`builders/${builderid}`)).builders;
  const [build] = (await api(`builders/${builderid}/builds/${number}`)).builds;
  const steps = (await api(`builds/${build.buildid}/steps`)).steps;
  const parts = [element("h2", `${builder.name} #${build.number}: ${verdict(build)}`, verdict(build)),
                 element("p", `${build.state_string}; started ${time(build.started_at)}` +
                              (build.complete_at ? `, ended ${time(build.complete_at)}` : "")),
                 wrap("p", link(`history of ${builder.name}`, hostRoute(builderid)))];
  const labRun = await parentRun(build);
  if (labRun) {
    parts.push(wrap("p", "part of ", link(`lab #${labRun.number}`, buildRoute(labRun.builderid, labRun.number))));
  }
  const rows = [];
  for (const step of steps) {
    const logs = (await api(`steps/${step.stepid}/logs`)).logs;
    for (const log of logs.filter(log => log.name === "summary")) {
      parts.push(element("h3", `${step.name}: summary`), element("pre", await apiText(`logs/${log.logid}/raw`)));
    }
    rows.push([step.name, element("span", step.state_string, verdict(step)),
               wrap("span", ...logs.flatMap((log, index) => [index ? " | " : "",
                   link(`${step.name} / ${log.name}`, logRoute(builderid, number, step.number, log.slug))]))]);
  }
  const triggered = await triggeredBuilds(build);
  if (triggered.length) parts.push(element("h3", "Host builds of this lab run"), await buildList(triggered));
  parts.push(element("h3", "Steps"), table(["step", "result", "logs"], rows));
  return parts;
}

async function parentRun(build) {
  const [request] = (await api(`buildrequests/${build.buildrequestid}`)).buildrequests;
  const [buildset] = (await api(`buildsets/${request.buildsetid}`)).buildsets;
  if (!buildset.parent_buildid) return null;
  return (await api(`builds/${buildset.parent_buildid}`)).builds[0];
}

async function triggeredBuilds(build) {
  const builds = [];
  for (const buildset of (await api(`buildsets?parent_buildid=${build.buildid}`)).buildsets) {
    for (const request of (await api(`buildrequests?buildsetid=${buildset.bsid}`)).buildrequests) {
      builds.push(...(await api(`builds?buildrequestid=${request.buildrequestid}&property=lab_purpose`)).builds);
    }
  }
  return builds.sort((one, other) => one.buildid - other.buildid);
}

async function buildList(builds) {
  const names = new Map((await api("builders")).builders.map(item => [item.builderid, item.name]));
  return table(["host build", "purpose", "verdict"], builds.map(build => [
      link(`${names.get(build.builderid)} #${build.number}`, buildRoute(build.builderid, build.number)),
      property(build, "lab_purpose") || "",
      element("span", `${verdict(build)}: ${build.state_string}`, verdict(build))]));
}
