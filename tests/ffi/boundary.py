"""Driving the core through libmarblewick_ffi.so as the application does:
argument buffers made by the core, futures polled until ready, completed
and freed, results and errors read back."""

import ctypes
import os
import pathlib
import sqlite3
import tempfile
import threading

import marblewick_ffi as ffi


class CallFailed(Exception):
    """A call that ended with status 1 (its FfiError as a dict) or 2 (a text)."""

    def __init__(self, code, detail):
        super().__init__(f"status {code}: {detail}")
        self.code, self.detail = code, detail


class Core:
    def __init__(self, library=None):
        self.lib = ffi.bind(library or os.environ["MW_FFI_LIBRARY"])
        status = ffi.MwCallStatus()
        self.handle = self.lib.mw_core_new(ctypes.byref(status))
        self._check(status)

    def close(self):
        """Lets the application's reference go; once only, so that a test may
        end an object before its clean-up runs."""
        if self.handle is None:
            return
        handle, self.handle = self.handle, None
        status = ffi.MwCallStatus()
        self.lib.mw_core_free(handle, ctypes.byref(status))
        self._check(status)

    def reference(self):
        status = ffi.MwCallStatus()
        handle = self.lib.mw_core_clone(self.handle, ctypes.byref(status))
        self._check(status)
        return handle

    def buffer(self, data):
        status = ffi.MwCallStatus()
        raw = (ctypes.c_uint8 * len(data)).from_buffer_copy(data) if data else None
        made = self.lib.mw_buffer_from_bytes(ffi.MwForeignBytes(len(data), raw), ctypes.byref(status))
        self._check(status)
        return made

    def text(self, value):
        return self.buffer(value.encode("utf-8"))

    def value(self, wire, value):
        return self.buffer(ffi.write(wire, value))

    def take(self, buffer):
        """The bytes of a core buffer, handed back to the core."""
        data = bytes(buffer.data[:buffer.len]) if buffer.data else b""
        status = ffi.MwCallStatus()
        self.lib.mw_buffer_free(buffer, ctypes.byref(status))
        return data

    def _check(self, status):
        if status.code == 0:
            return
        detail = self.take(status.error_buf)
        if status.code == 1:
            raise CallFailed(1, ffi.read("FfiError", detail) if "FfiError" in ffi.TYPES else detail)
        raise CallFailed(status.code, detail.decode("utf-8", "replace"))

    def sync(self, name, *args):
        """A synchronous method: its lowered result."""
        status = ffi.MwCallStatus()
        result = getattr(self.lib, f"mw_core_{name}")(self.reference(), *args, ctypes.byref(status))
        self._check(status)
        return result

    def call(self, name, kind, *args):
        """An asynchronous method driven to its end: its lowered result."""
        future = getattr(self.lib, f"mw_core_{name}")(self.reference(), *args)
        try:
            while True:
                answered = threading.Event()
                codes = []

                def woke(_data, code):
                    codes.append(code)
                    answered.set()

                callback = ffi.POLL_CALLBACK(woke)
                getattr(self.lib, f"mw_future_poll_{kind}")(future, callback, 0)
                if not answered.wait(30):
                    raise TimeoutError(f"{name} was never answered")
                if codes[0] == 0:
                    break
            status = ffi.MwCallStatus()
            result = getattr(self.lib, f"mw_future_complete_{kind}")(future, ctypes.byref(status))
            self._check(status)
            return self.take(result) if kind == "buffer" else result
        finally:
            getattr(self.lib, f"mw_future_free_{kind}")(future)


def open_in_temp_home(test, prefix):
    """A core with the notebook of a fresh temporary home open, HOME and
    MARBLEWICK_CONFIG_DIR pointed into that home; all of it goes after
    `test`. Answers the core, the notebook's data directory and an empty
    folder for note files."""
    home = tempfile.TemporaryDirectory(prefix=prefix)
    test.addCleanup(home.cleanup)
    os.environ["HOME"] = home.name
    os.environ["MARBLEWICK_CONFIG_DIR"] = os.path.join(home.name, "config")
    data = pathlib.Path(home.name) / ".marblewick"
    notes = pathlib.Path(home.name) / "notes"
    notes.mkdir()
    core = Core()
    test.addCleanup(core.close)
    core.call("open_local_backend", "void", core.text(str(data)))
    return core, data, notes


def root_directory(data):
    """The root directory's id, read from the notebook's file beside the core."""
    with sqlite3.connect(f"file:{data / 'data.redb'}?mode=ro", uri=True) as db:
        return db.execute("SELECT id FROM Directory WHERE id = parent_id OR parent_id IS NULL").fetchone()[0]
