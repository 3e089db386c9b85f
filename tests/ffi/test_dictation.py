"""Dictation through libmarblewick_ffi.so from a second language, as an
application would drive it: the defaults of a new daemon, the preset rules
and the shortcut check without one, an argument out of range refused, and,
under a headless X server of the test's own, dictation turned on and its
hotkey pressed with xdotool reaching the daemon.

MW_FFI_LIBRARY names the library; the generated module and this folder's
boundary.py are on PYTHONPATH.
"""

import ctypes
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from boundary import CallFailed, Core

import marblewick_ffi as ffi


class Dictation(unittest.TestCase):
    def setUp(self):
        home = tempfile.TemporaryDirectory(prefix="mw-ffi-dictation-")
        self.addCleanup(home.cleanup)
        self.home = home.name
        saved = {name: os.environ.get(name) for name in ("HOME", "DISPLAY")}
        self.addCleanup(lambda: [os.environ.pop(k, None) if v is None else os.environ.__setitem__(k, v)
                                 for k, v in saved.items()])
        os.environ["HOME"] = self.home
        os.environ.pop("DISPLAY", None)
        self.core = Core()
        self.addCleanup(self.core.close)

    def free(self, name, *args):
        """A free synchronous entry: its result, the status checked."""
        status = ffi.MwCallStatus()
        result = getattr(self.core.lib, f"mw_{name}")(*args, ctypes.byref(status))
        self.core._check(status)
        return result

    def read(self, wire, name, *args):
        return ffi.read(wire, self.core.take(self.free(name, *args)))

    def state(self):
        return self.read("DictationState", "get_dictation_state")

    def test_a_new_daemon_its_presets_and_a_refused_size(self):
        self.assertEqual(self.state(), {"case": "Disabled"})
        settings = self.read("DictationSettings", "get_dictation_settings")
        self.assertEqual((settings["hotkeyKey"], settings["hotkeyModifiers"]), ("Space", ["Control", "Option"]))
        self.assertFalse(settings["enabled"])
        self.assertTrue(os.path.isdir(os.path.join(self.home, ".marblewick", "models", "whisper.cpp")))

        presets = self.read("sequence<AppFormattingRule>", "get_preset_app_rules")
        self.assertEqual(len(presets), 30)
        self.assertEqual(presets[0]["bundleId"], "com.apple.Terminal")
        conflict = self.read("optional<text>", "check_hotkey_conflict", self.core.text("space"),
                             self.core.value("sequence<text>", ["command"]))
        self.assertEqual(conflict, "Spotlight")

        size_five = self.core.buffer(bytes([0, 0, 0, 5]))
        with self.assertRaises(CallFailed) as refused:
            self.free("download_whisper_model", size_five, self.core.text("en"))
        self.assertEqual(refused.exception.code, 2)
        self.assertIn("Failed to convert arg 'size': Invalid ModelSize enum value: 5", str(refused.exception.detail))

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "Xvfb or xdotool is not installed")
    def test_the_hotkey_reaches_the_daemon(self):
        server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp"], stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (server.terminate(), server.wait(10), server.stdout.close()))
        os.environ["DISPLAY"] = ":" + server.stdout.readline().strip()

        settings = self.read("DictationSettings", "get_dictation_settings")
        settings["enabled"] = True
        self.free("save_dictation_settings", self.core.value("DictationSettings", settings))
        self.assertEqual(self.state(), {"case": "Idle"})
        self.addCleanup(lambda: self.free("save_dictation_settings",
                                          self.core.value("DictationSettings", dict(settings, enabled=False))))

        # No model in the store: the press starts dictation, which says so.
        subprocess.run(["xdotool", "keydown", "ctrl+alt+space", "keyup", "space", "keyup", "alt", "keyup", "ctrl"],
                       check=True)
        wanted = {"case": "Error", "message": "Model base (en) not downloaded"}
        deadline = time.monotonic() + 20
        while self.state() != wanted and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.state(), wanted)


if __name__ == "__main__":
    unittest.main()
