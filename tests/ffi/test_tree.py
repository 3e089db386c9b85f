"""The note tree read from a second language through libmarblewick_ffi.so:
folders and notes made through the entries in a temporary home, and the
tree's buffer decoded into its items in order.

MW_FFI_LIBRARY names the library; the generated module and this folder's
boundary.py are on PYTHONPATH.
"""

import unittest

from boundary import open_in_temp_home, root_directory

import marblewick_ffi as ffi


class NoteTree(unittest.TestCase):
    def setUp(self):
        self.core, self.data, self.notes = open_in_temp_home(self, "mw-ffi-tree-")

    def folder(self, parent_id, name):
        made = ffi.read("FfiDirectory", self.core.call(
            "create_directory", "buffer", self.core.text(parent_id), self.core.text(name)))
        return made["id"]

    def note(self, directory_id, name):
        path = self.notes / f"{name}.md"
        made = ffi.read("FfiNote", self.core.call(
            "create_note", "buffer", self.core.text(directory_id), self.core.text(name), self.core.text(str(path))))
        return made["id"]

    def test_the_tree_lists_each_folders_subtree_before_its_own_notes(self):
        root = root_directory(self.data)
        a = self.folder(root, "A")
        a1 = self.folder(a, "A1")
        self.note(a1, "p")
        self.note(a, "q")
        b = self.folder(root, "B")
        self.note(b, "r")
        self.note(root, "s")
        self.note(root, "t")

        items = ffi.read("sequence<FfiTreeItem>", self.core.call("get_tree", "buffer", self.core.text(root)))
        outline = [(item["case"], (item["directory"] if item["case"] == "Directory" else item["note"])["name"])
                   for item in items]
        self.assertEqual(outline, [("Directory", "A"), ("Directory", "A1"), ("Note", "p"), ("Note", "q"),
                                   ("Directory", "B"), ("Note", "r"), ("Note", "s"), ("Note", "t")])
        by_name = {(item["directory"] if item["case"] == "Directory" else item["note"])["name"]: item
                   for item in items}
        self.assertEqual(by_name["A1"]["directory"]["parent_id"], a)
        self.assertEqual(by_name["p"]["note"]["directory_id"], a1)
        self.assertEqual(by_name["r"]["note"]["directory_id"], b)


if __name__ == "__main__":
    unittest.main()
