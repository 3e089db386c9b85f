"""The boundary from a second language: Python's ctypes over the shared
library, with the generated module's checksums, types and golden bytes.

MW_FFI_LIBRARY names libmarblewick_ffi.so; the generated module is on
PYTHONPATH.
"""

import ctypes
import importlib.util
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import marblewick_ffi as ffi

SOURCE = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = SOURCE / "core" / "ffi" / "gen_ffi.py"
TABLE = SOURCE / "core" / "ffi" / "interface.toml"
LIBRARY = os.environ["MW_FFI_LIBRARY"]


class Library(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="mw-ffi-py-")
        os.environ["HOME"] = cls.home
        os.environ["MARBLEWICK_CONFIG_DIR"] = os.path.join(cls.home, "config")
        cls.lib = ffi.bind(LIBRARY)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.home, ignore_errors=True)

    def test_both_sides_were_made_from_one_table(self):
        self.assertEqual(self.lib.mw_contract_version(), ffi.CONTRACT_VERSION)
        for function, expected in ffi.CHECKSUMS.items():
            with self.subTest(function=function):
                self.assertEqual(getattr(self.lib, ffi.CHECKSUM_NAMES[function])(), expected)

    def test_the_library_shows_only_its_c_entries(self):
        listed = subprocess.run(["nm", "-D", "--defined-only", LIBRARY], check=True, capture_output=True,
                                text=True).stdout.split("\n")
        names = [line.split()[-1] for line in listed if line.strip()]
        self.assertIn("mw_core_new", names)
        self.assertEqual([n for n in names if not n.startswith("mw_")], [])

    def test_a_core_object_made_asked_and_let_go(self):
        status = ffi.MwCallStatus()
        core = self.lib.mw_core_new(ctypes.byref(status))
        self.assertEqual(status.code, 0)
        self.assertEqual(self.lib.mw_core_is_initialized(self.lib.mw_core_clone(core, ctypes.byref(status)),
                                                         ctypes.byref(status)), 0)
        self.assertEqual(self.lib.mw_core_get_pending_sync_count(self.lib.mw_core_clone(core, ctypes.byref(status)),
                                                                 ctypes.byref(status)), 0)
        self.lib.mw_core_free(core, ctypes.byref(status))
        self.assertEqual(status.code, 0)

    def test_buffers_round_trip(self):
        status = ffi.MwCallStatus()
        data = (ctypes.c_uint8 * 3)(0x61, 0x00, 0x62)
        buffer = self.lib.mw_buffer_from_bytes(ffi.MwForeignBytes(3, data), ctypes.byref(status))
        self.assertEqual(status.code, 0)
        self.assertEqual(bytes(buffer.data[:buffer.len]), b"a\x00b")
        self.lib.mw_buffer_free(buffer, ctypes.byref(status))


class WireForm(unittest.TestCase):
    def test_golden_values_write_their_bytes_and_read_back(self):
        for name, wire, value, hex_bytes in ffi.GOLDEN:
            with self.subTest(name):
                expected = ffi.golden_value(wire, value)
                self.assertEqual(ffi.write(wire, expected).hex(), hex_bytes)
                self.assertEqual(ffi.read(wire, bytes.fromhex(hex_bytes)), expected)

    def test_errors_carry_a_message_only_where_their_case_has_one(self):
        self.assertEqual(ffi.read("FfiError", bytes.fromhex("00000008")), {"case": "NotInitialized"})
        self.assertEqual(ffi.read("FfiError", bytes.fromhex("00000002 00000002 6f6b")), {"case": "IoError", "message": "ok"})
        with self.assertRaises(ffi.WireError):
            ffi.read("FfiError", bytes.fromhex("0000000d"))

    def test_the_reader_refuses_what_the_core_never_writes(self):
        cases = [
            ("bool", "02", "unexpected byte for Boolean"),
            ("optional<text>", "02", "unexpected tag byte for Option"),
            ("text", "00000001 61 00", "junk data left in buffer after lifting (count: 1)"),
            ("text", "0000000a 61", "not enough bytes in buffer (need 10, 1 left)"),
            ("FfiNoteOrigin", "00000004", "invalid enum value: 4"),
        ]
        for wire, hex_bytes, refusal in cases:
            with self.subTest(wire=wire, bytes=hex_bytes):
                with self.assertRaises(ffi.WireError) as raised:
                    ffi.read(wire, bytes.fromhex(hex_bytes))
                self.assertEqual(str(raised.exception), refusal)


class Checksums(unittest.TestCase):
    """What a change of the table does to the checksums."""

    ROWS = '''
[[functions]]
name = "probe_one"
kind = "method"
call = "async"
args = [["{first}", "text"], ["pinned", "bool"]]
result = "FfiNote"
can_fail = true

[[functions]]
name = "probe_two"
kind = "method"
call = "sync"
args = [["name", "text"]]
result = "text"
can_fail = true
'''

    def checksums(self, first):
        with tempfile.TemporaryDirectory() as out:
            table = pathlib.Path(out) / "interface.toml"
            table.write_text(TABLE.read_text(encoding="utf-8") + self.ROWS.format(first=first), encoding="utf-8")
            subprocess.run([sys.executable, str(GENERATOR), str(table), out], check=True)
            found = importlib.util.spec_from_file_location("probe_ffi", pathlib.Path(out) / "python" / "marblewick_ffi.py")
            module = importlib.util.module_from_spec(found)
            found.loader.exec_module(module)
            return module.CHECKSUMS

    def test_renaming_one_argument_changes_only_its_functions_checksum(self):
        before, after = self.checksums("note_id"), self.checksums("id")
        changed = [name for name in before if before[name] != after[name]]
        self.assertEqual(changed, ["mw_core_probe_one"])


if __name__ == "__main__":
    unittest.main()
