"""The vault from a second language through libmarblewick_ffi.so: a sealed
note in a temporary home, the key rotated, and a second core object on the
same home that unlocks with the password and reads the note back.

No entry marks a note sealed yet (notes arrive sealed from the cloud), so
the note's row is marked through the notebook's file beside the core; its
text is then saved through the entry, which seals it with the held key.

MW_FFI_LIBRARY names the library; the generated module and this folder's
boundary.py are on PYTHONPATH.
"""

import base64
import sqlite3
import unittest

from boundary import CallFailed, Core, open_in_temp_home, root_directory

import marblewick_ffi as ffi

PASSWORD = "correct horse battery"


class Vault(unittest.TestCase):
    def setUp(self):
        self.core, self.data, self.notes = open_in_temp_home(self, "mw-ffi-vault-")

    def note(self, name):
        path = self.notes / f"{name}.md"
        made = ffi.read("FfiNote", self.core.call(
            "create_note", "buffer", self.core.text(root_directory(self.data)), self.core.text(name),
            self.core.text(str(path))))
        return made["id"], path

    def mark_sealed(self, note_id):
        with sqlite3.connect(self.data / "data.redb") as db:
            db.execute("UPDATE Note SET is_encrypted = 1, encryption_version = 1 WHERE id = ?", (note_id,))

    def test_a_sealed_note_survives_a_rotation_and_a_restart(self):
        self.core.call("setup_encryption", "void", self.core.text(PASSWORD))
        note_id, path = self.note("secret")
        self.mark_sealed(note_id)
        self.core.call("update_note_content", "void", self.core.text(note_id), self.core.text("# Secret\n\nonly mine\n"))
        sealed = path.read_text()
        self.assertNotIn("only mine", sealed)
        base64.b64decode(sealed, validate=True)

        self.core.call("rotate_encryption_key", "void", self.core.text(PASSWORD))
        self.assertNotEqual(path.read_text(), sealed, "sealed again under the new key")
        self.assertFalse((self.data / "keys.enc.previous").exists())

        # The first object lets the notebook go; the second opens it as the
        # application does after a restart.
        self.core.close()
        self.core = Core()
        self.addCleanup(self.core.close)
        status = ffi.read("FfiEncryptionStatus", self.core.take(self.core.sync("get_encryption_status")))
        self.assertEqual(status, {"is_configured": True, "is_unlocked": False})
        self.core.call("open_local_backend", "void", self.core.text(str(self.data)))
        with self.assertRaises(CallFailed) as locked:
            self.core.call("get_note_content", "buffer", self.core.text(note_id))
        self.assertEqual(locked.exception.detail["case"], "VaultLocked")

        self.core.call("unlock_vault", "void", self.core.text(PASSWORD))
        text = self.core.call("get_note_content", "buffer", self.core.text(note_id))
        self.assertEqual(text.decode("utf-8"), "# Secret\n\nonly mine\n")


if __name__ == "__main__":
    unittest.main()
