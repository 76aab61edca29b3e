// The page's addresses: the same fragments as Buildbot's own dashboard
// (#builders/B/builds/N, .../steps/S/logs/SLUG), so that links in the lab's
// messages lead to the same thing with either; and the lab's own history of
// a board pair by its serial numbers (#pairs/TVG/R7).
export function buildRoute(builderid, number) {
  return `#builders/${builderid}/builds/${number}`;
}

export function hostRoute(builderid) {
  return `#builders/${builderid}`;
}

export function logRoute(builderid, number, step, slug) {
  return `${buildRoute(builderid, number)}/steps/${step}/logs/${slug}`;
}

export function pairRoute(tvgSerial, r7Serial) {
  return `#pairs/${encodeURIComponent(tvgSerial)}/${encodeURIComponent(r7Serial)}`;
}

export function parseRoute(hash) {
  const parts = hash.replace(/^#\/?/, "").split("/").filter(part => part);
  if (parts[0] === "pairs" && parts.length === 3) {
    return {view: "pair", tvg: decodeURIComponent(parts[1]), r7: decodeURIComponent(parts[2])};
  }
  if (parts[0] !== "builders" || parts.length < 2) return {view: "overview"};
  const [, builderid, , number, , step, , slug] = parts;
  if (parts.length >= 8) return {view: "log", builderid, number, step, slug};
  if (parts.length >= 4) return {view: "build", builderid, number};
  return {view: "history", builderid};
}
