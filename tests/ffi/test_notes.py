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
        # The text the note was made with, then each save.
        history = self.data / "versions" / created["id"]
        self.assertEqual(sorted(p.name for p in history.iterdir()), ["1.md", "2.md", "3.md"])
        self.assertEqual([(history / f"{n}.md").read_text(encoding="utf-8") for n in (1, 2, 3)], [made] + saved)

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
