#!/usr/bin/env python3
"""System calls of one `read_note` (or `edit_note`) request to `marblewick mcp`, counted.

A figure that does not move with the machine's load: the server is run
under `strace -f -c` twice over one tracked note of about 3 KB in a fresh
home, once answering N requests and once 2N; the difference divided by N
is what one request costs, the start-up and the end cancelling out. Prints
the total and each system call's share; the syncs (fsync, fdatasync) are
the figure an edit's time follows.

The note's file lies where --layout says: "notes" (the default) made with
`create_note` in the notes folder; "outside" a file of the home tracked
with `track_file`, the notes folder never made; "outside-with-notes" the
same with a notes folder present.

    bench/mcp/read_syscalls.py [--edit] [--layout=notes|outside|outside-with-notes] [path/to/marblewick] [N]
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time


TEXT = "# Bench\n\n" + "A line of text.\n" * 190


def requests(note_id, count, edit, start=0):
    lines = [{"jsonrpc": "2.0", "method": "notifications/initialized"}]
    for i in range(start, start + count):
        # Each edit a new text, so that every one writes and keeps a snapshot.
        arguments = {"note_id": note_id, "content": TEXT + f"Revision {i}\n"} if edit else {"note_id": note_id}
        lines.append({"jsonrpc": "2.0", "id": i + 10, "method": "tools/call",
                      "params": {"name": "edit_note" if edit else "read_note", "arguments": arguments}})
    return "".join(json.dumps(line) + "\n" for line in lines)


def serve(binary, env, text):
    done = subprocess.run([binary, "mcp"], input=text, env=env, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        sys.exit(f"marblewick mcp failed: {done.stderr}")
    return done.stdout


# Asked first, then left for a moment: the notebook's folder changed as the
# server opened its database, and for 100 ms after a change a folder that is
# not there is looked at again on each request (one made within a clock
# tick would go unseen otherwise). What is counted is the steady state.
WARM_UP = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "ping"}) + "\n"


def counted(binary, env, text, out):
    server = subprocess.Popen(["strace", "-f", "-c", "-o", out, binary, "mcp"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    server.stdin.write(WARM_UP)
    server.stdin.flush()
    server.stdout.readline()
    time.sleep(0.3)
    server.stdin.write(text)
    server.stdin.close()
    server.stdout.read()
    if server.wait(timeout=300) != 0:
        sys.exit("marblewick mcp failed under strace")
    calls = {}
    with open(out) as table:
        for line in table:
            # "% time  seconds  usecs/call  calls  [errors]  syscall"
            fields = line.split()
            if len(fields) >= 5 and re.fullmatch(r"[\d.]+", fields[0]) and fields[-1] != "total":
                calls[fields[-1]] = (int(fields[3]), int(fields[4]) if len(fields) == 6 else 0)
    return calls


def call(binary, env, name, arguments):
    request = {"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": name, "arguments": arguments}}
    answer = serve(binary, env, json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"}) + "\n" +
                   json.dumps(request) + "\n")
    return json.loads(json.loads(answer.splitlines()[0])["result"]["content"][0]["text"])


def made_note(binary, env, home, layout):
    if layout == "notes":
        return call(binary, env, "create_note", {"name": "bench", "content": TEXT})["id"]
    docs = os.path.join(home, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "bench.md")
    with open(path, "w") as file:
        file.write(TEXT)
    tracked = call(binary, env, "track_file", {"path": path})
    if tracked["success_count"] != 1:
        sys.exit(f"track_file failed: {tracked}")
    notes = os.path.join(home, ".marblewick", "notes")
    if layout == "outside-with-notes":
        os.makedirs(notes, exist_ok=True)
    elif os.path.exists(notes):
        sys.exit(f"the notes folder was made: {notes}")
    with open(path) as file:
        return re.search(r"id: \"?([0-9a-f-]{36})", file.read()).group(1)


def main():
    args = sys.argv[1:]
    edit = "--edit" in args
    layout = "notes"
    for arg in list(args):
        if arg.startswith("--layout="):
            layout = arg.split("=", 1)[1]
    if layout not in ("notes", "outside", "outside-with-notes"):
        sys.exit(f"unknown layout: {layout}")
    args = [arg for arg in args if not arg.startswith("--")]
    binary = args[0] if args else os.path.join(os.path.dirname(__file__), "../../build/bin/marblewick")
    reads = int(args[1]) if len(args) > 1 else (50 if edit else 200)
    with tempfile.TemporaryDirectory() as home:
        env = {"HOME": home, "MARBLEWICK_CONFIG_DIR": os.path.join(home, ".marblewick"), "PATH": os.environ["PATH"]}
        note_id = made_note(binary, env, home, layout)
        # The edits' texts never repeat from one run to the next.
        once = counted(binary, env, requests(note_id, reads, edit), os.path.join(home, "once.txt"))
        twice = counted(binary, env, requests(note_id, 2 * reads, edit, reads), os.path.join(home, "twice.txt"))
    per_call = {}
    for name in set(once) | set(twice):
        calls = (twice.get(name, (0, 0))[0] - once.get(name, (0, 0))[0]) / reads
        errors = (twice.get(name, (0, 0))[1] - once.get(name, (0, 0))[1]) / reads
        if calls >= 0.05:
            per_call[name] = (calls, errors)
    total = sum(calls for calls, _ in per_call.values())
    failed = sum(errors for _, errors in per_call.values())
    syncs = sum(per_call.get(name, (0, 0))[0] for name in ("fsync", "fdatasync", "sync_file_range", "msync"))
    print(f"{'edit_note' if edit else 'read_note'} ({layout}): {total:.1f} system calls a request ({failed:.1f} failing), "
          f"{syncs:.1f} syncs, over {reads} requests")
    for name, (calls, errors) in sorted(per_call.items(), key=lambda item: -item[1][0]):
        print(f"  {name:<16} {calls:5.1f}" + (f"  ({errors:.1f} failing)" if errors >= 0.05 else ""))


if __name__ == "__main__":
    main()
