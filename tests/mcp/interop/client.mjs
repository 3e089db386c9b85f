// Drives `marblewick mcp` with the MCP TypeScript SDK's stdio client:
// initialise, list the tools, call a few. Usage: node client.mjs MARBLEWICK
// Exits 0 when every check holds; prints what failed otherwise.

import { mkdtempSync, rmSync } from "node:fs";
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

  console.log("interop: all checks passed");
} catch (error) {
  console.error("interop failed:", error);
  process.exitCode = 1;
} finally {
  await client.close().catch(() => {});
  rmSync(home, { recursive: true, force: true });
}
