// Drives `marblewick mcp` with the MCP TypeScript SDK's stdio client:
// initialise, list the tools, call a few, and work on a note the agent
// creates from start to end. Usage: node client.mjs MARBLEWICK
// Exits 0 when every check holds; prints what failed otherwise.

import { existsSync, readFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const binary = process.argv[2];
if (!binary) {
  console.error("usage: node client.mjs MARBLEWICK");
  process.exit(2);
}

// The server opens its notebook in HOME; it must never be the real one.
const home = mkdtempSync(join(tmpdir(), "marblewick-interop-"));

const transport = new StdioClientTransport({
  command: binary,
  args: ["mcp"],
  env: { HOME: home, MARBLEWICK_CONFIG_DIR: join(home, ".marblewick"), PATH: process.env.PATH ?? "" },
  stderr: "pipe",
});
const client = new Client({ name: "marblewick-interop", version: "1.0.0" });

function answer(result) {
  assert.equal(result.isError, false, JSON.stringify(result));
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return JSON.parse(result.content[0].text);
}

try {
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "marblewick");

  const { tools } = await client.listTools();
  assert.equal(tools.length, 43);
  assert.equal(tools[0].name, "list_notes");
  assert.equal(tools.at(-1).name, "list_devices");
  const readNote = tools.find((tool) => tool.name === "read_note");
  assert.deepEqual(readNote.inputSchema.required, ["note_id"]);
  assert.equal(readNote.annotations.readOnlyHint, true);

  assert.deepEqual(answer(await client.callTool({ name: "list_notes", arguments: {} })), []);

  const created = answer(await client.callTool({ name: "create_note", arguments: { name: "From the SDK" } }));
  assert.equal(created.name, "From the SDK");
  const fetched = answer(await client.callTool({ name: "get_note", arguments: { note_id: created.id } }));
  assert.equal(fetched.id, created.id);
  assert.deepEqual(fetched.tags, []);

  const refused = await client.callTool({ name: "get_note", arguments: { note_id: "not-a-uuid" } });
  assert.equal(refused.isError, true);
  assert.equal(refused.content[0].text, "Invalid parameters: note_id is not a valid UUID: 'not-a-uuid'");

  // A note the agent creates is a markdown file of the notes folder at once.
  const call = async (name, args) => answer(await client.callTool({ name, arguments: args }));
  const file = join(home, ".marblewick", "notes", "Agent: plan.md");
  const note = await call("create_note", { name: "Agent: plan", content: "# Plan\n\nfirst\n" });
  assert.equal(note.warning, undefined);
  const onDisk = join(home, ".marblewick", "notes", "Agent_ plan.md");
  assert.ok(!existsSync(file));
  assert.ok(readFileSync(onDisk, "utf8").includes(`id: "${note.id}"`));
  assert.ok(readFileSync(onDisk, "utf8").endsWith("# Plan\n\nfirst\n"));

  const read = await call("read_note", { note_id: note.id });
  assert.equal(read.content, readFileSync(onDisk, "utf8"));
  assert.equal(read.version, 1);

  const edited = read.content.replace("first", "second");
  assert.deepEqual(await call("edit_note", { note_id: note.id, content: edited, expected_version: 1 }), {
    id: note.id,
    status: "updated",
    version: 2,
  });
  assert.equal(readFileSync(onDisk, "utf8"), edited);

  // An edit made from the first version is recorded as a conflict, and the
  // file keeps the newer text until it is resolved.
  const stale = await call("edit_note", { note_id: note.id, content: read.content.replace("first", "mine"), expected_version: 1 });
  assert.equal(stale.status, "conflict");
  assert.equal(stale.remote_version, 2);
  assert.equal(readFileSync(onDisk, "utf8"), edited);
  const open = await call("list_conflicts", { note_id: note.id });
  assert.equal(open.length, 1);
  assert.deepEqual(await call("resolve_conflict", { conflict_id: stale.conflict_id, resolution: "keep_local" }), {
    id: stale.conflict_id,
    resolution: "keep_local",
    resolved: true,
  });
  assert.ok(readFileSync(onDisk, "utf8").includes("mine"));
  assert.equal((await call("read_note", { note_id: note.id })).content, readFileSync(onDisk, "utf8"));

  const history = await call("version_history", { note_id: note.id });
  // The first text has its snapshot, which the first edit needs no second
  // copy of; the resolution keeps the text it replaced.
  assert.deepEqual(history.map((v) => v.version_number), [2, 1], JSON.stringify(history));

  const tag = await call("create_tag", { name: "agent" });
  await call("tag_note", { note_id: note.id, tag_id: tag.id });
  assert.deepEqual((await call("get_note", { note_id: note.id })).tags.map((t) => t.name), ["agent"]);
  assert.deepEqual((await call("search_notes", { query: "PLAN" })).map((n) => n.id), [note.id]);
  assert.deepEqual((await call("search_notes", { tag: tag.id })).map((n) => n.id), [note.id]);

  // The note goes; its file stays with its last text.
  const last = readFileSync(onDisk, "utf8");
  assert.deepEqual(await call("delete_note", { note_id: note.id }), { deleted: true, id: note.id });
  assert.equal(readFileSync(onDisk, "utf8"), last);
  assert.deepEqual(await call("search_notes", { query: "plan" }), []);

  console.log("interop: all checks passed");
} catch (error) {
  console.error("interop failed:", error);
  process.exitCode = 1;
} finally {
  await client.close().catch(() => {});
  rmSync(home, { recursive: true, force: true });
}
