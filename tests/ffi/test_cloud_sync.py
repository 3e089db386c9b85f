"""Two devices syncing through the cloud from a second language, through
libmarblewick_ffi.so as the application calls it: the hosted-backend
emulator as a program, a session signed in over its HTTP interface, device A
pushing a folder and a note, device B (another home) pulling them into its
notes folder, and A's later edit reaching B's file, by a pull or by the
row change the application's realtime feed hands over.

MW_FFI_LIBRARY names the library, MW_CLOUD_EMULATOR the emulator program;
the generated module and this folder's boundary.py are on PYTHONPATH.
"""

import json
import os
import pathlib
import subprocess
import tempfile
import unittest
import urllib.request

from boundary import CallFailed, Core, root_directory

import marblewick_ffi as ffi

EMAIL = "a@example.com"
PASSWORD = "passphrase123"


class CloudSync(unittest.TestCase):
    def setUp(self):
        self.emulator = subprocess.Popen(
            [os.environ["MW_CLOUD_EMULATOR"], "--user", f"{EMAIL}:{PASSWORD}"],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_emulator)
        settings = dict(self.emulator.stdout.readline().strip().split("=", 1) for _ in range(2))
        self.url, self.anon_key = settings["SUPABASE_URL"], settings["SUPABASE_ANON_KEY"]

    def stop_emulator(self):
        self.emulator.terminate()
        self.emulator.wait(10)
        self.emulator.stdout.close()

    def session(self):
        request = urllib.request.Request(
            f"{self.url}/auth/v1/token?grant_type=password",
            data=json.dumps({"email": EMAIL, "password": PASSWORD}).encode(),
            headers={"apikey": self.anon_key, "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)

    def device(self, name):
        """A core object in a home of its own, its notebook open, registered
        and connected."""
        home = tempfile.TemporaryDirectory(prefix=f"mw-ffi-sync-{name}-")
        self.addCleanup(home.cleanup)
        # The core reads its home when it is made.
        os.environ["HOME"] = home.name
        os.environ["MARBLEWICK_CONFIG_DIR"] = os.path.join(home.name, "config")
        core = Core()
        self.addCleanup(core.close)
        data = pathlib.Path(home.name) / ".marblewick"
        core.call("open_local_backend", "void", core.text(str(data)))
        core.call("register_device", "buffer", core.text(f"Laptop {name}"), core.text("linux"))
        tokens = self.session()
        core.call("connect_supabase", "void", core.text(self.url), core.text(self.anon_key),
                  core.text(tokens["access_token"]), core.text(tokens["refresh_token"]),
                  core.text(tokens["user"]["id"]), core.text(EMAIL), tokens["expires_at"])
        self.addCleanup(lambda: core.call("disconnect_supabase", "void"))
        return core, data, pathlib.Path(home.name)

    def test_a_second_device_pulls_the_notebook_and_later_edits(self):
        a, a_data, a_home = self.device("A")
        folder = ffi.read("FfiDirectory", a.call(
            "create_directory", "buffer", a.text(root_directory(a_data)), a.text("Projects")))
        note_file = a_home / "notes" / "plan.md"
        note_file.parent.mkdir()
        note = ffi.read("FfiNote", a.call(
            "create_note", "buffer", a.text(folder["id"]), a.text("plan"), a.text(str(note_file))))
        text = a.call("get_note_content", "buffer", a.text(note["id"])).decode()
        a.call("update_note_content", "void", a.text(note["id"]), a.text(text + "first words\n"))
        pushed = ffi.read("FfiSyncAllResult", a.call("sync_all_notes_to_cloud", "buffer"))
        self.assertEqual((pushed["synced"], pushed["directories_synced"], pushed["errors"]), (1, 1, []))

        b, _b_data, b_home = self.device("B")
        pulled = ffi.read("FfiSyncAllResult", b.call("pull_all_notes_from_cloud", "buffer"))
        self.assertEqual((pulled["synced"], pulled["directories_synced"], pulled["errors"]), (1, 1, []))
        b_file = b_home / "config" / "notes" / "plan.md"
        self.assertIn(note["id"], b_file.read_text())
        self.assertTrue(b_file.read_text().endswith("first words\n"))
        b_note = ffi.read("FfiNote", b.call("get_note", "buffer", b.text(note["id"])))
        self.assertEqual(b_note["directory_id"], folder["id"])

        text = a.call("get_note_content", "buffer", a.text(note["id"])).decode()
        a.call("update_note_content", "void", a.text(note["id"]), a.text(text + "a later line\n"))
        a.call("sync_note_to_cloud", "buffer", a.text(note["id"]))
        again = ffi.read("FfiSyncAllResult", b.call("pull_all_notes_from_cloud", "buffer"))
        self.assertEqual(again["synced"], 1)
        self.assertTrue(b_file.read_text().endswith("first words\na later line\n"))
        self.assertIn(note["id"], b_file.read_text(), "B's file keeps its block")

    def cloud_note_row(self, note_id):
        """The note's row as the application's realtime feed hands it on."""
        tokens = self.session()
        request = urllib.request.Request(
            f"{self.url}/rest/v1/notes?id=eq.{note_id}",
            headers={"apikey": self.anon_key, "Authorization": f"Bearer {tokens['access_token']}"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            rows = json.load(answer)
        self.assertEqual(len(rows), 1)
        return json.dumps(rows[0])

    def test_a_realtime_row_brings_a_remote_edit_into_the_file(self):
        a, a_data, a_home = self.device("A")
        note_file = a_home / "notes" / "todo.md"
        note_file.parent.mkdir()
        note = ffi.read("FfiNote", a.call(
            "create_note", "buffer", a.text(root_directory(a_data)), a.text("todo"), a.text(str(note_file))))
        text = a.call("get_note_content", "buffer", a.text(note["id"])).decode()
        a.call("update_note_content", "void", a.text(note["id"]), a.text(text + "milk\n"))
        a.call("sync_note_to_cloud", "buffer", a.text(note["id"]))

        b, _b_data, b_home = self.device("B")
        b.call("pull_all_notes_from_cloud", "buffer")
        b_file = b_home / "config" / "notes" / "todo.md"
        self.assertTrue(b_file.read_text().endswith("milk\n"))

        text = a.call("get_note_content", "buffer", a.text(note["id"])).decode()
        a.call("update_note_content", "void", a.text(note["id"]), a.text(text + "eggs\n"))
        a.call("sync_note_to_cloud", "buffer", a.text(note["id"]))
        b.call("process_realtime_event", "void", b.text("UPDATE"), b.text("notes"),
               b.text(self.cloud_note_row(note["id"])))
        self.assertTrue(b_file.read_text().endswith("milk\neggs\n"))
        self.assertIn(note["id"], b_file.read_text(), "B's file keeps its block")

        # A row B cannot read is the caller's fault, and changes nothing.
        with self.assertRaises(CallFailed) as refused:
            b.call("process_realtime_event", "void", b.text("UPDATE"), b.text("notes"), b.text("{"))
        self.assertEqual(refused.exception.code, 1)
        self.assertEqual(refused.exception.detail["case"], "InvalidInput")
        self.assertTrue(refused.exception.detail["message"].startswith("Invalid notes JSON payload: "))
        self.assertTrue(b_file.read_text().endswith("milk\neggs\n"))


if __name__ == "__main__":
    unittest.main()
