"""A notebook used from a second language through libmarblewick_ffi.so:
opened in a temporary home, a note made and saved, and the same notebook
refused to a second process while it is open.

MW_FFI_LIBRARY names the library; the generated module and this folder's
boundary.py are on PYTHONPATH.
"""

import os
import subprocess
import sys
import unittest

from boundary import CallFailed, Core, open_in_temp_home, root_directory

import marblewick_ffi as ffi

# A second process's attempt to open the notebook named by argv[1].
SECOND_OPENER = """
import sys
from boundary import CallFailed, Core
core = Core()
try:
    core.call("open_local_backend", "void", core.text(sys.argv[1]))
    print("opened")
except CallFailed as failed:
    print(failed.detail["case"], failed.detail.get("message", ""))
"""

# A save in a process whose syncs below the notebook's history fail
# (argv: the data directory, the note's id, the text).
SAVE_ON_A_FAILING_DISK = """
import sys
from boundary import CallFailed, Core
core = Core()
core.call("open_local_backend", "void", core.text(sys.argv[1]))
try:
    core.call("update_note_content", "void", core.text(sys.argv[2]), core.text(sys.argv[3]))
    print("saved")
except CallFailed as failed:
    print(failed.detail["case"], failed.detail.get("message", ""))
"""


class Notebook(unittest.TestCase):
    def setUp(self):
        self.core, self.data, self.notes = open_in_temp_home(self, "mw-ffi-notes-")

    def test_a_note_made_and_saved_twice_has_version_three_and_every_text_in_its_history(self):
        self.assertEqual(self.core.sync("is_initialized"), 1)
        proposal = ffi.read("FfiNoteName", self.core.take(
            self.core.sync("generate_unique_note_name", self.core.text(str(self.notes)))))
        self.assertEqual(proposal["name"], "Untitled.md")

        path = self.notes / "Plan.md"
        created = ffi.read("FfiNote", self.core.call(
            "create_note", "buffer", self.core.text(root_directory(self.data)), self.core.text("Plan"),
            self.core.text(str(path))))
        self.assertEqual(created["name"], "Plan")
        self.assertEqual(created["version_number"], 1)
        self.assertIn(created["id"], path.read_text(encoding="utf-8"))

        made = path.read_text(encoding="utf-8")
        saved = [made.replace("# Plan\n", "# Plan\n\nfirst\n"), made.replace("# Plan\n", "# Plan\n\nsecond\n")]
        for text in saved:
            self.core.call("update_note_content", "void", self.core.text(created["id"]), self.core.text(text))
        self.assertEqual(path.read_text(encoding="utf-8"), saved[1])

        note = ffi.read("FfiNote", self.core.call("get_note", "buffer", self.core.text(created["id"])))
        self.assertEqual(note["version_number"], 3)
        # The text the note was made with and the first save are snapshots,
        # each kept as a save replaced it; the second save is the present
        # text, read as version 3.
        history = self.data / "versions" / created["id"]
        self.assertEqual(sorted(p.name for p in history.iterdir()), ["1.md", "2.md"])
        self.assertEqual([(history / f"{n}.md").read_text(encoding="utf-8") for n in (1, 2)], [made, saved[0]])
        versions = [ffi.read("FfiNoteVersion", self.core.call(
            "get_note_version", "buffer", self.core.text(created["id"]), n))["content"] for n in (1, 2, 3)]
        self.assertEqual(versions, [made] + saved)

    def test_a_save_whose_replaced_text_cannot_reach_the_disk_is_refused_and_loses_nothing(self):
        shim = self.data.parent / "fail_syncs_below.so"
        built = subprocess.run(["cc", "-shared", "-fPIC", "-o", str(shim), "tests/support/fail_syncs_below.c", "-ldl"],
                               capture_output=True, text=True, timeout=120)
        if built.returncode != 0:
            self.skipTest("no C compiler to build the shim: " + built.stderr)
        path = self.notes / "Plan.md"
        created = ffi.read("FfiNote", self.core.call(
            "create_note", "buffer", self.core.text(root_directory(self.data)), self.core.text("Plan"),
            self.core.text(str(path))))
        made = path.read_text(encoding="utf-8")
        # The text saved now is in no snapshot yet: the next save must keep it.
        self.core.call("update_note_content", "void", self.core.text(created["id"]),
                       self.core.text(made + "first\n"))
        first = path.read_text(encoding="utf-8")
        history = self.data / "versions" / created["id"]
        kept = sorted(p.name for p in history.iterdir())
        self.core.close()

        failing = dict(os.environ, LD_PRELOAD=str(shim), FAIL_SYNC_BELOW=str(self.data / "versions"))
        second = subprocess.run([sys.executable, "-c", SAVE_ON_A_FAILING_DISK, str(self.data), created["id"],
                                 made + "second\n"], capture_output=True, text=True, env=failing, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("could not be kept in its history", second.stdout)
        self.assertIn("Input/output error", second.stdout)
        self.assertEqual(path.read_text(encoding="utf-8"), first)
        self.assertEqual(sorted(p.name for p in history.iterdir()), kept)

    def test_a_second_process_is_refused_while_the_notebook_is_open(self):
        second = subprocess.run([sys.executable, "-c", SECOND_OPENER, str(self.data)], capture_output=True,
                                text=True, env=os.environ, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertTrue(second.stdout.startswith("DatabaseLocked "), second.stdout)

    def test_a_notebook_method_before_opening_is_refused(self):
        fresh = Core()
        self.addCleanup(fresh.close)
        with self.assertRaises(CallFailed) as refused:
            fresh.call("list_notes", "buffer", fresh.text("00000000-0000-0000-0000-000000000000"))
        self.assertEqual(refused.exception.detail, {"case": "NotInitialized"})


if __name__ == "__main__":
    unittest.main()
