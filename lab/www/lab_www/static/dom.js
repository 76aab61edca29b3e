// Building the page's elements.
export function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

export function link(text, href, className) {
  const node = element("a", text, className);
  node.href = href;
  return node;
}

export function table(head, rows) {
  const node = element("table");
  const header = node.createTHead().insertRow();
  for (const cell of head) header.append(cell instanceof Node ? wrap("th", cell) : element("th", cell));
  const body = node.createTBody();
  for (const row of rows) {
    const line = body.insertRow();
    for (const cell of row) line.append(cell instanceof Node ? wrap("td", cell) : element("td", cell));
  }
  return node;
}

export function wrap(tag, ...children) {
  const node = element(tag);
  node.append(...children);
  return node;
}

export function time(epoch) {
  return epoch ? new Date(epoch * 1000).toLocaleString() : "";
}

// A long text cut to its first characters, whole on hover (revisions, hashes).
export function shortened(text, length, className) {
  const value = text || "";
  const node = element("span", value.length > length + 2 ? value.slice(0, length) + "…" : value,
                       className);
  node.title = value;
  return node;
}

// A verdict's text as a class name ("bench fault" -> "bench-fault").
export function verdictClass(text) {
  return (text || "").replace(/\s+/g, "-");
}
