// `marblewick mcp` and the MCP filesystem reference server, driven side by
// side by one MCP SDK client over stdio, on the same notes: listing, reading
// and writing, one call of each server in turn so that the machine's load
// falls on both alike. Prints each tool's median and 99th percentile round
// trip and the ratio of the medians (marblewick / reference), the SDK's
// ping beside the read.
//
// Usage: node compare.mjs MARBLEWICK HOME PLAN [list | tracked]
//   HOME is a prepared home whose notebook tracks the notes of PLAN;
//   PLAN is a JSON file {"notes_dir": ..., "note_ids": [...], "file_names": [...]};
//   "list" compares the listings only.
//   "tracked": PLAN is {"notes_dir": ..., "tracked": N} and HOME's notebook
//   starts empty: N files "note-I.md" of "# Note I" are written into the
//   folder and tracked one by one with track_file, as an agent would, and
//   the listings are compared on a server started afresh, once for a
//   notebook unchanged since the last listing and once right after a
//   change (a note's pin, toggled untimed before each listing).
// The reference server works on a copy of the notes folder, so neither
// server sees the other's writes.

import { closeSync, cpSync, fsyncSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, unlinkSync, writeFileSync,
  writeSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// The SDK and the reference server are the interoperability test's npm
// packages, pinned in its lock file.
const interop = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "mcp", "interop");
const require = createRequire(join(interop, "package.json"));
const { Client } = require("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = require("@modelcontextprotocol/sdk/client/stdio.js");
const reference = join(interop, "node_modules", "@modelcontextprotocol", "server-filesystem", "dist", "index.js");

const [binary, home, planFile, only] = process.argv.slice(2);
if (!planFile || (only !== undefined && only !== "list" && only !== "tracked")) {
  console.error("usage: node compare.mjs MARBLEWICK HOME PLAN [list | tracked]");
  process.exit(2);
}
const plan = JSON.parse(readFileSync(planFile, "utf8"));
const tracked = only === "tracked";
const notes = tracked ? plan.tracked : plan.note_ids.length;
if (tracked) plan.file_names = Array.from({ length: notes }, (_, i) => `note-${i}.md`);

// A note of about 3 KB: the size an agent's working note has.
const paragraph = "A line of text that the benchmark reads, and then replaces with another of its kind.\n";
const text = (i) => `# Note ${i}\n\n${paragraph.repeat(36)}`;
for (let i = 0; i < notes; ++i) writeFileSync(join(plan.notes_dir, plan.file_names[i]), text(i));
const scratch = mkdtempSync(join(home, "reference-"));
const referenceDir = join(scratch, "notes");
cpSync(plan.notes_dir, referenceDir, { recursive: true });

async function connect(command, args, env) {
  const transport = new StdioClientTransport({ command, args, env, stderr: "ignore" });
  const client = new Client({ name: "marblewick-bench", version: "1.0.0" });
  await client.connect(transport);
  return client;
}

const ourEnv = { HOME: home, MARBLEWICK_CONFIG_DIR: join(home, "config"), PATH: process.env.PATH ?? "" };
let ours = await connect(binary, ["mcp"], ourEnv);
if (tracked) {
  for (const name of plan.file_names) await call(ours, "track_file", { path: join(plan.notes_dir, name) });
  await ours.close();
  ours = await connect(binary, ["mcp"], ourEnv);
}
const theirs = await connect(process.execPath, [reference, referenceDir], { PATH: process.env.PATH ?? "" });

async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  if (result.isError) throw new Error(`${name} failed: ${JSON.stringify(result.content)}`);
  return result;
}

async function timed(fn) {
  const start = process.hrtime.bigint();
  await fn();
  return Number(process.hrtime.bigint() - start) / 1000;
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

// One durable small-file write, the floor a durable edit stands on: a new
// file created, written, synced and closed, on the notes' own disk (removed
// again untimed).
const floorDir = join(scratch, "durable");
mkdirSync(floorDir);
async function durableWrite(i, content) {
  const path = join(floorDir, `write-${i}.md`);
  const took = await timed(async () => {
    const fd = openSync(path, "wx");
    writeSync(fd, content);
    fsyncSync(fd);
    closeSync(fd);
  });
  unlinkSync(path);
  return took;
}

// Alternates one call of each server (and, given `floorCall`, one durable
// write), `calls` times after `warm` untimed rounds, and prints the figures
// and the ratios of the medians.
async function compare(label, calls, warm, ourCall, theirCall, floorCall) {
  const a = [];
  const b = [];
  const c = [];
  for (let i = 0; i < warm + calls; ++i) {
    const mine = await timed(() => ourCall(i));
    const ref = await timed(() => theirCall(i));
    const floor = floorCall ? await floorCall(i) : 0;
    if (i >= warm) {
      a.push(mine);
      b.push(ref);
      c.push(floor);
    }
  }
  a.sort((x, y) => x - y);
  b.sort((x, y) => x - y);
  c.sort((x, y) => x - y);
  const line = (who, s) =>
    `${who.padEnd(36)} median ${quantile(s, 0.5).toFixed(1).padStart(9)} us   p99 ${quantile(s, 0.99).toFixed(1).padStart(9)} us`;
  console.log(`  ${label}`);
  console.log(`    ${line("marblewick", a)}`);
  console.log(`    ${line("reference", b)}`);
  console.log(`    ratio of the medians: ${(quantile(a, 0.5) / quantile(b, 0.5)).toFixed(2)}x`);
  if (floorCall) {
    console.log(`    ${line("one durable write", c)}`);
    console.log(`    marblewick / one durable write: ${(quantile(a, 0.5) / quantile(c, 0.5)).toFixed(2)}x`);
  }
}

const pick = (i) => (i * 7919) % notes;
try {
  console.log(`marblewick mcp against the filesystem reference server, ${notes} notes of about 3 KB:`);
  const what = tracked ? "files tracked from one folder" : "entries";
  await compare(`list_notes / list_directory (${notes} ${what})`, 200, 5,
    () => call(ours, "list_notes", {}),
    () => call(theirs, "list_directory", { path: referenceDir }));
  if (tracked) await compareListingsAfterAChange();
  if (only === undefined) await compareReadsAndWrites();
} finally {
  await ours.close();
  await theirs.close();
  rmSync(scratch, { recursive: true, force: true });
}

// Each listing of ours right after a change, which it must read anew.
async function compareListingsAfterAChange() {
  const listed = JSON.parse((await call(ours, "list_notes", {})).content[0].text);
  const a = [];
  const b = [];
  for (let i = 0; i < 105; ++i) {
    await call(ours, "toggle_note_pin", { note_id: listed[(i * 7919) % listed.length].id });
    const mine = await timed(() => call(ours, "list_notes", {}));
    const ref = await timed(() => call(theirs, "list_directory", { path: referenceDir }));
    if (i >= 5) {
      a.push(mine);
      b.push(ref);
    }
  }
  a.sort((x, y) => x - y);
  b.sort((x, y) => x - y);
  console.log(`  list_notes right after a change / list_directory (${notes} ${"files tracked from one folder"})`);
  console.log(`    marblewick median ${quantile(a, 0.5).toFixed(1)} us, reference median ${quantile(b, 0.5).toFixed(1)} us`);
  console.log(`    ratio of the medians: ${(quantile(a, 0.5) / quantile(b, 0.5)).toFixed(2)}x`);
}

async function compareReadsAndWrites() {
  // The SDK's round trip alone: what a read adds above it is the read's.
  await compare("ping / ping", 2000, 20, () => ours.ping(), () => theirs.ping());
  await compare("read_note / read_text_file", 2000, 20,
    (i) => call(ours, "read_note", { note_id: plan.note_ids[pick(i)] }),
    (i) => call(theirs, "read_text_file", { path: join(referenceDir, plan.file_names[pick(i)]) }));
  await compare("edit_note (durable, with its snapshot) / write_file (not synced)", 1000, 10,
    (i) => call(ours, "edit_note", { note_id: plan.note_ids[pick(i)], content: text(i) + `Revision ${i}\n` }),
    (i) => call(theirs, "write_file", { path: join(referenceDir, plan.file_names[pick(i)]), content: text(i) + `Revision ${i}\n` }),
    (i) => durableWrite(i, text(i) + `Revision ${i}\n`));
  // The same notes again: each note's text is now the one this server
  // wrote, the common case of an agent's edits.
  await compare("edit_note again (the text it replaces its own) / write_file (not synced)", 1000, 10,
    (i) => call(ours, "edit_note", { note_id: plan.note_ids[pick(i)], content: text(i) + `Second revision ${i}\n` }),
    (i) => call(theirs, "write_file", { path: join(referenceDir, plan.file_names[pick(i)]), content: text(i) + `Second revision ${i}\n` }),
    (i) => durableWrite(i, text(i) + `Second revision ${i}\n`));
}
