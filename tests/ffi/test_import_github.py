"""The GitHub link from a second language through libmarblewick_ffi.so: an
account linked against the marblewick-github-fake program (the flow
started, polled until GitHub approves, the token kept) in a temporary home
without a session bus, so the token lands in the fallback file.

MW_FFI_LIBRARY names the library and MW_GITHUB_FAKE the fake; the generated
module and this folder's boundary.py are on PYTHONPATH.
"""

import json
import os
import subprocess
import unittest

from boundary import CallFailed, open_in_temp_home

import marblewick_ffi as ffi


class GitHubLinkTest(unittest.TestCase):
    def setUp(self):
        saved = {name: os.environ.get(name) for name in
                 ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "MARBLEWICK_GITHUB_HOST", "GITHUB_CLIENT_ID")}
        self.addCleanup(self.restore_environment, saved)
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.core, self.data, _ = open_in_temp_home(self, "mw-ffi-github-")
        os.environ["XDG_RUNTIME_DIR"] = str(self.data.parent)
        os.environ["GITHUB_CLIENT_ID"] = "Iv1.0123456789abcdef"

        self.github = subprocess.Popen([os.environ["MW_GITHUB_FAKE"], "--approve-after", "2"],
                                       stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_github)
        host = self.github.stdout.readline().strip()
        self.assertTrue(host.startswith("MARBLEWICK_GITHUB_HOST=http://127.0.0.1:"), host)
        os.environ["MARBLEWICK_GITHUB_HOST"] = host.split("=", 1)[1]

    @staticmethod
    def restore_environment(saved):
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value

    def stop_github(self):
        self.github.terminate()
        self.github.wait(timeout=30)
        self.github.stdout.close()

    def sync_value(self, wire, name, *args):
        return ffi.read(wire, self.core.take(self.core.sync(name, *args)))

    def status(self):
        return ffi.read("FfiGitHubSyncStatus", self.core.call("github_get_status", "buffer"))

    def test_a_linked_account_is_connecting_until_a_repository_is_set(self):
        self.assertEqual(self.status(), {"case": "Disconnected"})

        started = self.sync_value("FfiDeviceFlowResponse", "github_start_device_flow")
        self.assertEqual(started["user_code"], "WDJB-MJHT")
        polled = self.sync_value("FfiPollStatus", "github_poll_once", self.core.text(started["device_code"]))
        self.assertEqual(polled, {"case": "Pending"})
        polled = self.sync_value("FfiPollStatus", "github_poll_once", self.core.text(started["device_code"]))
        self.assertEqual(polled["case"], "Success")

        self.core.sync("github_store_token", self.core.text(polled["token"]))
        self.assertEqual(self.sync_value("optional<text>", "github_get_token"), polled["token"])
        with open(os.path.join(os.environ["MARBLEWICK_CONFIG_DIR"], "auth-secrets.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["github_token"], polled["token"])
        self.assertEqual(self.status(), {"case": "Connecting"})

        self.core.call("github_set_repo_config", "void",
                       self.core.text("octo"), self.core.text("notes"), self.core.text(""))
        self.assertEqual(self.status(), {"case": "Connected", "repo_owner": "octo", "repo_name": "notes",
                                         "branch": "main", "last_sync": None})

        self.core.call("github_disconnect", "void")
        self.assertEqual(self.status(), {"case": "Disconnected"})
        self.assertIsNone(self.sync_value("optional<text>", "github_get_token"))

    def test_without_a_client_id_nothing_is_asked(self):
        del os.environ["GITHUB_CLIENT_ID"]
        with self.assertRaises(CallFailed) as failed:
            self.core.sync("github_start_device_flow")
        self.assertEqual(failed.exception.detail, {
            "case": "NetworkError",
            "message": "authentication failed: no OAuth client id configured; set GITHUB_CLIENT_ID"})


if __name__ == "__main__":
    unittest.main()
