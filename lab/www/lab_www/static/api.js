// Reads of the master's REST API, and the verdict names of its results.
const RESULTS = ["success", "warnings", "failure", "skipped", "exception", "retry", "cancelled"];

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

export function verdict(build) {
  return build.complete ? RESULTS[build.results] || "unknown" : "running";
}

export function property(build, name) {
  const item = (build.properties || {})[name];
  return item ? item[0] : undefined;
}

export async function builders() {
  const all = (await api("builders")).builders;
  const lab = all.find(builder => builder.name === "lab");
  const hosts = all.filter(builder => builder !== lab)
                   .sort((one, other) => one.name.localeCompare(other.name));
  return {lab, hosts};
}
