// One log, shown in the page as plain text; a log that the janitor pruned
// says so.
import {api, apiText} from "./api.js";
import {element, link, wrap} from "./dom.js";
import {buildRoute} from "./routes.js";

// Buildbot's type of a log whose content was deleted.
const PRUNED = "d";

export async function logView(builderid, number, step, slug) {
  const [builder] = (await api(`builders/${builderid}`)).builders;
  const [stepItem] = (await api(`builders/${builderid}/builds/${number}/steps/${step}`)).steps;
  const [log] = (await api(`builders/${builderid}/builds/${number}/steps/${step}/logs/${slug}`)).logs;
  const head = [element("h2", `${builder.name} #${number}, ${stepItem.name} / ${log.name}`),
                wrap("p", link(`back to ${builder.name} #${number}`, buildRoute(builderid, number)))];
  if (log.type === PRUNED) {
    return [...head, element("p", `This log was pruned: the master keeps build logs for the lab's ` +
                                  "keep_days only (its report and run logs went with it).", "pruned")];
  }
  head[1].append(" | ", link(`download ${log.name}`, `api/v2/logs/${log.logid}/raw`));
  const text = element("pre", await apiText(`logs/${log.logid}/raw`));
  text.id = "log";
  return [...head, text];
}
