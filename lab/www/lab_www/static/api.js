// Reads of the master's REST API and of the lab's own plugins, and the
// verdict names of Buildbot's results.
const RESULTS = ["success", "warnings", "failure", "skipped", "exception", "retry", "cancelled"];
// The tag of the builders that are lab hosts (the others are the lab's own).
const HOST_TAG = "host";

export async function api(path) {
  const response = await fetch("api/v2/" + path, {cache: "no-store"});
  if (!response.ok) throw new Error(path + ": " + response.status);
  return response.json();
}

export async function apiText(path) {
  const response = await fetch("api/v2/" + path, {cache: "no-store"});
  if (!response.ok) throw new Error(path + ": " + response.status);
  return response.text();
}

// A plugin's JSON, or null where the plugin is missing or refuses.
export async function pluginJson(name) {
  try {
    const response = await fetch(name, {cache: "no-store"});
    return response.ok ? await response.json() : null;
  } catch (error) {
    return null;
  }
}

export function verdict(build) {
  return build.complete ? RESULTS[build.results] || "unknown" : "running";
}

export function property(build, name) {
  const item = (build.properties || {})[name];
  return item ? item[0] : undefined;
}

// The lab builder, and the builders of the hosts the master runs now.
export async function builders() {
  const all = (await api("builders")).builders;
  const lab = all.find(builder => builder.name === "lab");
  const hosts = all.filter(builder => (builder.tags || []).includes(HOST_TAG) &&
                                      builder.masterids.length)
                   .sort((one, other) => one.name.localeCompare(other.name));
  return {lab, hosts};
}
