"""The version history, the vault import and the GitHub link from a second
language through libmarblewick_ffi.so, each in a temporary home: a note
saved three times diffed across its snapshots; an Obsidian vault imported
beside itself (left byte for byte) and in place; an account linked against
the marblewick-github-fake program (the flow started, polled until GitHub
approves, the token kept) without a session bus, so the token lands in the
fallback file.

MW_FFI_LIBRARY names the library and MW_GITHUB_FAKE the fake; the generated
module and this folder's boundary.py are on PYTHONPATH.
"""

import hashlib
import json
import os
import pathlib
import subprocess
import tomllib
import unittest

from boundary import CallFailed, open_in_temp_home, root_directory

import marblewick_ffi as ffi


class VersionHistory(unittest.TestCase):
    def setUp(self):
        self.core, self.data, self.notes = open_in_temp_home(self, "mw-ffi-versions-")

    def test_a_note_saved_three_times_diffs_its_first_and_third_versions(self):
        path = self.notes / "plan.md"
        note = ffi.read("FfiNote", self.core.call(
            "create_note", "buffer", self.core.text(root_directory(self.data)), self.core.text("plan"),
            self.core.text(str(path))))
        for text in ("one\ntwo\n", "one\nthree\n", "zero\none\nthree\n"):
            self.core.call("update_note_content", "void", self.core.text(note["id"]), self.core.text(text))

        versions = ffi.read("sequence<FfiNoteVersionInfo>",
                            self.core.call("get_note_versions", "buffer", self.core.text(note["id"])))
        numbers = [version["version_number"] for version in versions]
        self.assertEqual(numbers, sorted(numbers, reverse=True))
        first, third = self.saved(note["id"], "one\ntwo\n"), self.saved(note["id"], "zero\none\nthree\n")

        diff = ffi.read("FfiVersionDiff", self.core.call(
            "diff_note_versions", "buffer", self.core.text(note["id"]), first, third))
        # The note's block is the same above both texts: unchanged lines.
        lines = diff["diff"].splitlines(keepends=True)
        body_at = lines.index(" ---\n", 1) + 1
        self.assertTrue(all(line.startswith(" ") for line in lines[:body_at]))
        self.assertEqual("".join(lines[body_at:]), "+zero\n one\n-two\n+three\n")
        self.assertEqual((diff["additions"], diff["deletions"]), (2, 1))
        self.assertEqual((diff["from_version"], diff["to_version"]), (first, third))

    def saved(self, note_id, text):
        """The number of the version holding `text`: a snapshot's, or the
        note's own for its present text."""
        versions = ffi.read("sequence<FfiNoteVersionInfo>",
                            self.core.call("get_note_versions", "buffer", self.core.text(note_id)))
        present = ffi.read("FfiNote", self.core.call("get_note", "buffer", self.core.text(note_id)))
        for number in [version["version_number"] for version in versions] + [present["version_number"]]:
            held = ffi.read("FfiNoteVersion", self.core.call(
                "get_note_version", "buffer", self.core.text(note_id), number))
            # The file's text, which keeps the note's block above it.
            if body_of(held["content"]) == text:
                return number
        self.fail(f"no version holds {text!r}")


def body_of(text):
    """`text` without the note's block in front."""
    if text.startswith("---\nmarblewick:\n"):
        return text.split("\n---\n", 1)[1]
    return text


def tree_digest(folder):
    """Every file below `folder` with its bytes' hash, links as their targets."""
    digest = {}
    for path in sorted(pathlib.Path(folder).rglob("*")):
        key = str(path.relative_to(folder))
        if path.is_symlink():
            digest[key] = ("link", os.readlink(path))
        elif path.is_file():
            digest[key] = ("file", hashlib.sha256(path.read_bytes()).hexdigest())
        else:
            digest[key] = ("folder",)
    return digest


class ObsidianImport(unittest.TestCase):
    def setUp(self):
        self.core, self.data, self.notes = open_in_temp_home(self, "mw-ffi-import-")
        self.home = self.data.parent
        self.vault = self.home / "Garden"
        (self.vault / ".obsidian").mkdir(parents=True)
        (self.vault / "daily").mkdir()
        (self.vault / "Home.md").write_text("# Home\nSee [[daily/Monday]] and ![[sketch.png]].\n")
        (self.vault / "daily" / "Monday.md").write_text("Back to [[Home|the start]].\n")
        (self.vault / "sketch.png").write_bytes(b"\x89PNG")

    def options(self, in_place):
        return {"convert_wiki_links": True, "preserve_structure": True, "in_place": in_place,
                "tracking_method": {"case": "Frontmatter"}}

    def run_import(self, selected, in_place):
        return ffi.read("FfiImportResult", self.core.call(
            "import_obsidian_vault", "buffer", self.core.text(str(self.vault)),
            self.core.value("sequence<text>", selected), self.core.value("FfiImportOptions", self.options(in_place))))

    def test_detect_and_scan_see_the_vault(self):
        info = ffi.read("FfiVaultInfo", self.core.take(
            self.core.sync("detect_obsidian_vault", self.core.text(str(self.vault)))))
        self.assertTrue(info["is_valid"])
        self.assertEqual(info["file_count"], 2)

    def test_an_import_beside_the_vault_leaves_the_vault_untouched(self):
        before = tree_digest(self.vault)
        result = self.run_import(["Home.md", str(self.vault / "Home.md"), "daily/Monday.md"], in_place=False)
        self.assertEqual(result["errors"], [])
        self.assertEqual(result["success_count"], 2)
        self.assertEqual(tree_digest(self.vault), before)

        copies = pathlib.Path(os.environ["MARBLEWICK_CONFIG_DIR"]) / "notes" / "Garden"
        self.assertTrue((copies / "Home.md").is_file())
        self.assertIn("marblewick", (copies / "Home.md").read_text())
        names = sorted(note["name"] for note in self.notes_in_root())
        self.assertEqual(names, ["Home"])
        # The vault's folder is kept as a directory of the notebook.
        directories = ffi.read("sequence<FfiDirectory>", self.core.call(
            "list_directories", "buffer", self.core.text(root_directory(self.data))))
        self.assertEqual([directory["name"] for directory in directories], ["daily"])
        daily = ffi.read("sequence<FfiNote>", self.core.call(
            "list_notes", "buffer", self.core.text(directories[0]["id"])))
        self.assertEqual([note["name"] for note in daily], ["Monday"])

    def test_an_import_in_place_converts_and_tracks_the_vault_itself(self):
        result = self.run_import(["Home.md", "daily/Monday.md", "../outside.md"], in_place=True)
        self.assertEqual(result["success_count"], 2)
        self.assertEqual([error["message"] for error in result["errors"]], ["File is outside selected vault"])
        self.assertGreaterEqual(result["links_converted"], 1)
        home = (self.vault / "Home.md").read_text()
        self.assertIn("marblewick", home)
        self.assertNotIn("[[daily/Monday]]", home)
        with open(self.vault / "marblewick.toml", "rb") as config:
            self.assertEqual(tomllib.load(config)["settings"]["tracked_directories"], ["./"])

    def notes_in_root(self):
        return ffi.read("sequence<FfiNote>", self.core.call(
            "list_notes", "buffer", self.core.text(root_directory(self.data))))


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
