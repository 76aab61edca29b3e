// One log, shown in the page as plain text.
import {api, apiText} from "./api.js";
import {element, link, wrap} from "./dom.js";
import {buildRoute} from "./routes.js";

export async function logView(builderid, number, step, slug) {
  const [builder] = (await api(`builders/${builderid}`)).builders;
  const [stepItem] = (await api(`builders/${builderid}/builds/${number}/steps/${step}`)).steps;
  const [log] = (await api(`builders/${builderid}/builds/${number}/steps/${step}/logs/${slug}`)).logs;
  const text = element("pre", await apiText(`logs/${log.logid}/raw`));
  text.id = "log";
  return [element("h2", `${builder.name} #${number}, ${stepItem.name} / ${log.name}`),
          wrap("p", link(`back to ${builder.name} #${number}`, buildRoute(builderid, number)), " | ",
               link(`download ${log.name}`, `api/v2/logs/${log.logid}/raw`)),
          text];
}
