// The inventory: each host's bench identity from its latest build that
// recorded one (both boards' fields as the identity step printed them, and
// the sha256 of each board tool and the board library), with a value that
// differs from most benches' or that changed in the host's recent builds
// flagged.
import {api, property} from "./api.js";
import {element, link, shortened, table, wrap} from "./dom.js";
import {buildRoute, pairRoute} from "./routes.js";

const LOOKED_AT_BUILDS = 20;
const HASH_DIGITS = 8;
const HASH = " sha256";

// Fields that tell one bench from another, which are not compared across benches.
function perBench(key) {
  return key.endsWith(" unit") || key.includes("serial");
}

// {latest: {identity, build} or null, older: [{identity, build}]} of a host, newest first.
export async function hostIdentity(builderid) {
  const builds = (await api(`builders/${builderid}/builds?order=-number&limit=${LOOKED_AT_BUILDS}` +
                            "&property=bench_identity")).builds;
  const recorded = builds.filter(build => Object.keys(property(build, "bench_identity") || {}).length)
                         .map(build => ({identity: property(build, "bench_identity"), build}));
  return {latest: recorded[0] || null, older: recorded.slice(1)};
}

export function pairOf(identity) {
  return identity && identity["TVG serial number"] && identity["R7 serial number"]
      ? {tvg: identity["TVG serial number"], r7: identity["R7 serial number"]} : null;
}

function mostCommon(values) {
  const counts = new Map();
  for (const value of values) counts.set(value, (counts.get(value) || 0) + 1);
  const sorted = [...counts].sort((one, other) => other[1] - one[1]);
  return sorted.length && (sorted.length === 1 || sorted[0][1] > sorted[1][1]) ? sorted[0][0] : undefined;
}

function valueCell(key, value, most, older) {
  const text = key.endsWith(HASH) && value !== "missing" ? shortened(value, HASH_DIGITS)
                                                               : element("span", value);
  const cell = wrap("span", text);
  if (most !== undefined && value !== most) {
    cell.className = "drift";
    cell.append(` (most benches: ${key.endsWith(HASH) ? most.slice(0, HASH_DIGITS) : most})`);
  }
  const before = older.find(item => item.identity[key] !== undefined && item.identity[key] !== value);
  if (before) {
    cell.className = "drift";
    cell.append(` (changed since #${before.build.number}: was ${before.identity[key]})`);
  }
  return cell;
}

// Two tables, each host a row: its boards' fields, and its tools' sha256.
export async function inventory(hosts) {
  const found = await Promise.all(hosts.map(host => hostIdentity(host.builderid)));
  const known = hosts.map((host, index) => ({host, ...found[index]})).filter(item => item.latest);
  if (!known.length) return [element("p", "no host has recorded its identity yet")];
  const keys = [...new Set(known.flatMap(item => Object.keys(item.latest.identity)))];
  const most = new Map(keys.filter(key => !perBench(key)).map(key => [key, mostCommon(
      known.map(item => item.latest.identity[key]).filter(value => value !== undefined))]));
  const hashes = keys.filter(key => key.endsWith(HASH));
  const boards = inventoryTable(known, keys.filter(key => !hashes.includes(key)).sort(), most,
                                key => key);
  const tools = inventoryTable(known, hashes, most, key => key.slice(0, -HASH.length));
  boards.id = "inventory";
  tools.id = "tools";
  return [boards, element("h3", "Board tools and library (sha256)"), tools];
}

function inventoryTable(known, keys, most, heading) {
  return table(["host (build)", "pair", ...keys.map(heading)], known.map(({host, latest, older}) => {
    const pair = pairOf(latest.identity);
    return [link(`${host.name} #${latest.build.number}`, buildRoute(host.builderid, latest.build.number)),
            pair ? link("history", pairRoute(pair.tvg, pair.r7)) : "",
            ...keys.map(key => latest.identity[key] === undefined ? "" :
                valueCell(key, latest.identity[key], most.get(key), older))];
  }));
}
