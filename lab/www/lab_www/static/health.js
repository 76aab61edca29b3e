// Each bench's health as the master keeps it (the plugin lab_health): its
// state, since when, by whom and why, and every change before.
import {pluginJson} from "./api.js";
import {element, time} from "./dom.js";

export async function benchHealth() {
  const health = await pluginJson("lab_health");
  return health ? health.hosts : {};
}

export function healthState(record) {
  const changes = (record && record.changes) || [];
  return changes.length ? changes[changes.length - 1].state : "unknown";
}

export function changeText(change) {
  return `${change.state} since ${time(change.at)}${change.by ? " by " + change.by : ""}: ` +
         change.reason;
}

export function healthCell(record) {
  const changes = (record && record.changes) || [];
  const text = changes.length ? changeText(changes[changes.length - 1]) : "unknown: a new bench";
  return element("span", text, "health-" + healthState(record));
}
