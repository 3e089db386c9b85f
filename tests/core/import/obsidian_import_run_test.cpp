// The import run's pieces apart from any front end: the links it judges
// broken, where its copies go, its stop between files, and the vault's own
// files converted once they are notes of a real notebook.

#include "core/import/obsidian/import_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/registration/file_registrar.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::obsidian {
namespace {

namespace fs = std::filesystem;

// A real notebook with a device, that an in-place import registers the
// vault's files in before it converts them, as the front ends do.
class Notebook {
 public:
  // Without a device no file can be recorded as a note's.
  explicit Notebook(const fs::path& dir, bool with_device = true) {
    auto db = local::Db::single_file((dir / "notebook.redb").string(), {.paths = test::user_paths(dir, dir / "config")});
    if (!db) throw std::runtime_error(db.error().display());
    local_ = std::make_unique<local::LocalBackend>(std::move(*db));
    if (!with_device) return;
    auto device = local_->register_device({.name = "laptop", .platform = "linux"});
    if (!device) throw std::runtime_error(device.error().display());
    device_id_ = device->id;
  }
  ImportRunOutcome import(const ImportRun& run) {
    auto out = run_import(run, std::stop_token());
    (void)register_imported(registrar(), InjectionMethod::Frontmatter, std::nullopt, out.imported, out.pending,
                            out.result);
    return out;
  }
  FileRegistrar registrar() { return registrar(*local_); }
  // Over `backend`, which reaches this notebook.
  FileRegistrar registrar(CoreBackend& backend) {
    return {.backend = backend,
            .root_directory_id = local_->root_id(),
            .device_id = device_id_.empty() ? std::nullopt : std::optional(device_id_)};
  }
  local::LocalBackend& local() { return *local_; }

 private:
  std::unique_ptr<local::LocalBackend> local_;
  std::string device_id_;
};

// The text below a file's front matter.
std::string body_of(const std::string& text) {
  if (!text.starts_with("---\n")) return text;
  const auto end = text.find("\n---\n", 3);
  return end == std::string::npos ? text : text.substr(end + 5);
}

TEST(ImportLinks, BrokenTargetsByNameAndPath) {
  const auto names = link_names({"Home.md", "Daily/Today.md"});
  const auto broken = broken_links(
      "[[home]] [[Today]] [[Daily/Today]] [[Daily/Today.md]] [[#Heading]] [[Gone]] [[Gone|x]] [[Other/Today2]]",
      "/nonexistent-vault", names);
  EXPECT_EQ(broken, (std::vector<std::string>{"Gone", "Gone", "Other/Today2"}));
}

// What conversion leaves alone as code is no link, so no broken one.
TEST(ImportLinks, LinksInCodeAreNoneOfThem) {
  const auto broken = broken_links("`[[inline]]`\n```\n[[fenced]]\n```\n[[Gone]]\n", "/nonexistent-vault", {});
  EXPECT_EQ(broken, (std::vector<std::string>{"Gone"}));
}

// An embed of a file the vault does not hold is warned of as a broken link
// is; one of a picture or a note that is there is not.
TEST(ImportRun, EmbedsOfMissingFilesAreWarned) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  fs::create_directories(vault / "pictures");
  test::write_file(vault / "pictures" / "photo.jpg", "jpeg");
  test::write_file(vault / "Other.md", "other\n");
  test::write_file(vault / "Home.md",
                   "![[photo.jpg|200]] ![[missing.png]] ![[Other]] ![[Gone Note]] [[Other]]\n"
                   "`![[in code.png]]`\n");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);
  const ImportRun run{.vault = vault, .files = *walked, .known = {}, .convert_wiki_links = true};
  const auto out = run_import(run, std::stop_token());
  EXPECT_TRUE(out.result.errors.empty()) << out.result.errors.front().second;
  std::vector<std::string> warned;
  for (const auto& [path, message] : out.result.warnings) warned.push_back(message);
  EXPECT_EQ(warned, (std::vector<std::string>{"Broken embed: ![[missing.png]]", "Broken embed: ![[Gone Note]]"}));
  EXPECT_EQ(out.result.warning_count, 1U) << "a file counts once";
  EXPECT_EQ(out.imported.size(), 2U);
}

TEST(ImportLinks, CopyFolderIsNamedAfterTheVault) {
  EXPECT_EQ(copy_folder_for("/a/My Vault/", fs::path("/n")), fs::path("/n/My Vault"));
  EXPECT_EQ(copy_folder_for("/a/v", fs::path("/n")), fs::path("/n/v"));
  EXPECT_EQ(copy_folder_for("/", fs::path("/n")), std::nullopt);
  EXPECT_EQ(copy_folder_for("/a/v", std::nullopt), std::nullopt);
}

// A stop asked for before the run imports nothing; what the task does
// between files.
TEST(ImportRun, StopsBetweenFiles) {
  ImportRun run;
  run.files.resize(2);
  std::stop_source source;
  source.request_stop();
  const auto out = run_import(run, source.get_token());
  EXPECT_TRUE(out.imported.empty());
  EXPECT_TRUE(out.result.errors.empty());
}

// A note in a subfolder links to the vault's root note: in place and in a
// copy that keeps the folders the link leads up a folder; in a flat copy
// the two lie side by side.
TEST(ImportRun, LinksFromASubfolderLeadWhereTheVaultLedThem) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  fs::create_directories(vault / "sub");
  test::write_file(vault / "Home.md", "# Section\n");
  test::write_file(vault / "sub" / "Ideas.md", "See [[Home#Section]].\n");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);
  std::vector<fs::path> known;
  for (const auto& file : *walked) known.push_back(file.relative_path);

  struct Case {
    const char* name;
    std::optional<fs::path> copy_folder;
    bool preserve_structure;
    fs::path written;
    std::string text;
  } const cases[] = {
      {"copy keeping folders", dir / "kept", true, dir / "kept" / "sub" / "Ideas.md",
       "See [Home > Section](../Home.md#section).\n"},
      {"flat copy", dir / "flat", false, dir / "flat" / "Ideas.md", "See [Home > Section](Home.md#section).\n"},
      // Last: it converts the vault's own file.
      {"in place", std::nullopt, true, vault / "sub" / "Ideas.md", "See [Home > Section](../Home.md#section).\n"},
  };
  Notebook notebook(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportRun run{.vault = vault,
                        .files = *walked,
                        .known = known,
                        .convert_wiki_links = true,
                        .preserve_structure = c.preserve_structure,
                        .copy_folder = c.copy_folder};
    const auto out = c.copy_folder ? run_import(run, std::stop_token()) : notebook.import(run);
    EXPECT_TRUE(out.result.errors.empty()) << out.result.errors.front().second;
    EXPECT_TRUE(out.result.warnings.empty()) << out.result.warnings.front().second;
    EXPECT_EQ(out.result.success_count, 2U);
    EXPECT_EQ(body_of(test::read_file(c.written)), c.text);
  }
}

// A copy carries the pictures and files its notes link to, each once, at
// the place the converted links lead to; in place the links lead to them
// where they lie. A link leaving the vault copies nothing.
TEST(ImportRun, CopiesCarryTheAttachmentsTheirLinksLeadTo) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  fs::create_directories(vault / "sub");
  fs::create_directories(vault / "attachments");
  fs::create_directories(vault / "docs");
  const std::string png("\x89PNG\r\n\0\xff", 8);
  test::write_file(vault / "attachments" / "diagram.png", png);
  test::write_file(vault / "attachments" / "unused.png", "x");
  test::write_file(vault / "docs" / "manual.pdf", "%PDF");
  test::write_file(dir / "secret.png", "secret");
  fs::create_symlink(dir / "secret.png", vault / "attachments" / "outside.png");
  test::write_file(vault / "Home.md", "![[diagram.png]]\n");
  test::write_file(vault / "sub" / "Ideas.md", "![[diagram.png|300]] [[manual.pdf]] ![[outside.png]] ![[../secret.png]]\n");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);

  struct Case {
    const char* name;
    std::optional<fs::path> copy_folder;
    bool preserve_structure;
    fs::path ideas;
    std::string text;
    std::vector<fs::path> attachments;  // below the copy folder
  } const cases[] = {
      {"copy keeping folders", dir / "kept", true, dir / "kept" / "sub" / "Ideas.md",
       "![](../attachments/diagram.png) [manual.pdf](../docs/manual.pdf) ![](outside.png) ![](../secret.png)\n",
       {"attachments/diagram.png", "docs/manual.pdf"}},
      {"flat copy", dir / "flat", false, dir / "flat" / "Ideas.md",
       "![](diagram.png) [manual.pdf](manual.pdf) ![](outside.png) ![](../secret.png)\n", {"diagram.png", "manual.pdf"}},
      {"in place", std::nullopt, true, vault / "sub" / "Ideas.md",
       "![](../attachments/diagram.png) [manual.pdf](../docs/manual.pdf) ![](outside.png) ![](../secret.png)\n", {}},
  };
  Notebook notebook(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportRun run{.vault = vault,
                        .files = *walked,
                        .known = {},
                        .convert_wiki_links = true,
                        .preserve_structure = c.preserve_structure,
                        .copy_folder = c.copy_folder};
    const auto out = c.copy_folder ? run_import(run, std::stop_token()) : notebook.import(run);
    EXPECT_TRUE(out.result.errors.empty()) << out.result.errors.front().second;
    EXPECT_TRUE(out.result.warnings.empty()) << out.result.warnings.front().second;
    EXPECT_EQ(body_of(test::read_file(c.ideas)), c.text);
    EXPECT_EQ(out.imported.size(), 2U) << "attachments are no notes";
    if (!c.copy_folder) continue;
    std::vector<fs::path> copied;
    for (const auto& entry : fs::recursive_directory_iterator(*c.copy_folder)) {
      if (entry.is_regular_file() && entry.path().extension() != ".md") {
        copied.push_back(entry.path().lexically_relative(*c.copy_folder));
      }
    }
    std::ranges::sort(copied);
    EXPECT_EQ(copied, c.attachments);
    const fs::path diagram = *c.copy_folder / c.attachments.front();
    EXPECT_EQ(test::read_file(diagram), png);
  }
}

// A file already where an attachment would go stays: the same bytes are
// no warning, other bytes one that names it.
TEST(ImportRun, AnAttachmentNeverReplacesAFile) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  test::write_file(vault / "a.png", "picture a");
  test::write_file(vault / "b.png", "picture b");
  test::write_file(vault / "Home.md", "![[a.png]] ![[b.png]]\n");
  const fs::path copies = dir / "copies";
  fs::create_directories(copies);
  test::write_file(copies / "a.png", "picture a");
  test::write_file(copies / "b.png", "mine");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 1);
  const ImportRun run{.vault = vault, .files = *walked, .known = {}, .copy_folder = copies};
  const auto out = run_import(run, std::stop_token());
  EXPECT_EQ(out.result.success_count, 1U);
  EXPECT_EQ(out.result.warning_count, 1U);
  ASSERT_EQ(out.result.warnings.size(), 1U);
  EXPECT_EQ(out.result.warnings[0].second,
            "Attachment not copied, another file is already there: " + (copies / "b.png").string());
  EXPECT_EQ(test::read_file(copies / "b.png"), "mine");
}

// In place, each converted note's first snapshot holds the text the file
// had before it was converted, readable through the versions calls.
TEST(ImportInPlace, TheTextItConvertsIsTheNotesFirstSnapshot) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  const std::string home = "# Home\nSee [[Ideas]].\n";
  const std::string ideas = "---\ntags: [a]\n---\nBack to [[Home|home]].\n";
  test::write_file(vault / "Home.md", home);
  test::write_file(vault / "Ideas.md", ideas);
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);
  Notebook notebook(dir.path());
  const auto out = notebook.import({.vault = vault, .files = *walked, .known = {}});
  EXPECT_TRUE(out.result.errors.empty()) << out.result.errors.front().second;
  EXPECT_EQ(out.result.success_count, 2U);
  EXPECT_EQ(out.result.links_converted, 2U);
  for (const auto& [name, original] : {std::pair{"Home.md", home}, std::pair{"Ideas.md", ideas}}) {
    SCOPED_TRACE(name);
    const std::string now = test::read_file(vault / name);
    EXPECT_EQ(now.find("[["), std::string::npos) << now;
    const auto id = frontmatter_injector::extract_existing_uuid(now);
    ASSERT_TRUE(id);
    auto versions = notebook.local().fetch_note_versions({.note_id = *id});
    ASSERT_TRUE(versions) << versions.error();
    ASSERT_EQ(versions->size(), 1U);
    auto first = notebook.local().fetch_note_version({.note_id = *id, .version_number = 1});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(frontmatter_injector::extract_existing_uuid(first->content), id);
    EXPECT_EQ(body_of(first->content), body_of(original)) << first->content;
    EXPECT_NE(first->content.find(original.starts_with("---") ? "tags: [a]" : "# Home"), std::string::npos);
  }
}

// Where the history cannot keep the text, the file is not converted, and
// its entry says why.
TEST(ImportInPlace, AHistoryThatCannotKeepTheTextLeavesTheFile) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  test::write_file(vault / "Home.md", "# Home\nSee [[Ideas]].\n");
  test::write_file(vault / "Ideas.md", "# Ideas\n");
  auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);
  std::erase_if(*walked, [](const ObsidianFile& file) { return file.relative_path != "Home.md"; });
  Notebook notebook(dir.path());
  // A file where the snapshots' folder goes: no snapshot can be made.
  const auto some = notebook.local().db().version_file_path("n", 1);
  ASSERT_TRUE(some);
  const fs::path versions = some->parent_path().parent_path();
  fs::remove_all(versions);
  test::write_file(versions, "in the way");
  auto out = run_import({.vault = vault, .files = *walked, .known = {"Ideas.md"}}, std::stop_token());
  const FileRegistrar registrar = notebook.registrar();
  ASSERT_EQ(registrar.inject_and_register(out.imported, InjectionMethod::Frontmatter).success_count, 1U);
  const std::string registered = test::read_file(vault / "Home.md");
  convert_in_place(registrar, out.pending, out.result);
  EXPECT_EQ(test::read_file(vault / "Home.md"), registered);
  EXPECT_NE(registered.find("[[Ideas]]"), std::string::npos);
  EXPECT_EQ(out.result.success_count, 0U);
  EXPECT_EQ(out.result.links_converted, 0U);
  ASSERT_EQ(out.result.errors.size(), 1U);
  EXPECT_TRUE(out.result.errors.front().second.starts_with("Failed to write: ")) << out.result.errors.front().second;
  EXPECT_NE(out.result.errors.front().second.find("history"), std::string::npos) << out.result.errors.front().second;
}

// With no notebook open nothing is converted, and each file says so.
TEST(ImportInPlace, WithoutANotebookNothingIsConverted) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  test::write_file(vault / "Home.md", "See [[Home]].\n");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked);
  auto out = run_import({.vault = vault, .files = *walked, .known = {}}, std::stop_token());
  leave_unconverted(out.pending, out.result);
  EXPECT_EQ(test::read_file(vault / "Home.md"), "See [[Home]].\n");
  EXPECT_EQ(out.result.success_count, 0U);
  ASSERT_EQ(out.result.errors.size(), 1U);
  EXPECT_EQ(out.result.errors.front().second, "Not converted: no notebook is open");
}

// An editor's save before the conversion reads the file is converted with
// it, its text the note's first snapshot; one made as the conversion runs
// is kept as the editor wrote it, and the entry says so.
TEST(ImportInPlace, AnEditorsSaveMeanwhileIsKept) {
  // Writes the editor's text when the conversion asks where the note lies,
  // after it read the file and before it saves.
  class EditorSaves : public test::ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    std::function<void()> edit;
    Result<std::optional<std::string>> fetch_note_path(const ops::FetchNotePath& request) override {
      if (edit) std::exchange(edit, {})();
      return ForwardingBackend::fetch_note_path(request);
    }
  };
  struct Case {
    const char* name;
    bool as_it_converts;
  };
  for (const Case c : {Case{"before", false}, Case{"as it converts", true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path vault = dir / "Vault";
    const fs::path home = vault / "Home.md";
    fs::create_directories(vault / ".obsidian");
    test::write_file(home, "# Home\nSee [[Ideas]].\n");
    test::write_file(vault / "Ideas.md", "# Ideas\n");
    auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
    ASSERT_TRUE(walked && walked->size() == 2);
    std::erase_if(*walked, [](const ObsidianFile& file) { return file.relative_path != "Home.md"; });
    auto out = run_import({.vault = vault, .files = *walked, .known = {"Ideas.md"}}, std::stop_token());
    Notebook notebook(dir.path());
    ASSERT_EQ(notebook.registrar().inject_and_register(out.imported, InjectionMethod::Frontmatter).success_count, 1U);
    const auto edit = [&] { test::write_file(home, test::read_file(home) + "Added: [[Home]].\n"); };
    EditorSaves backend(notebook.local());
    if (c.as_it_converts) {
      backend.edit = edit;
    } else {
      edit();
    }
    const std::string edited_later = c.as_it_converts ? "" : test::read_file(home);
    convert_in_place(notebook.registrar(backend), out.pending, out.result);
    const std::string now = test::read_file(home);
    ASSERT_NE(now.find("Added: "), std::string::npos) << now;
    const auto id = frontmatter_injector::extract_existing_uuid(now);
    ASSERT_TRUE(id);
    auto versions = notebook.local().fetch_note_versions({.note_id = *id});
    ASSERT_TRUE(versions) << versions.error();
    if (c.as_it_converts) {
      EXPECT_NE(now.find("See [[Ideas]].\nAdded: [[Home]].\n"), std::string::npos) << now;
      EXPECT_EQ(out.result.success_count, 0U);
      ASSERT_EQ(out.result.errors.size(), 1U);
      EXPECT_TRUE(out.result.errors.front().second.starts_with("Failed to write: changed by another program"))
          << out.result.errors.front().second;
      EXPECT_TRUE(versions->empty());
      continue;
    }
    EXPECT_TRUE(out.result.errors.empty()) << out.result.errors.front().second;
    EXPECT_EQ(body_of(now), "# Home\nSee [Ideas](Ideas.md).\nAdded: [Home](Home.md).\n");
    EXPECT_EQ(out.result.success_count, 1U);
    EXPECT_EQ(out.result.links_converted, 2U);
    ASSERT_EQ(versions->size(), 1U);
    auto first = notebook.local().fetch_note_version({.note_id = *id, .version_number = 1});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->content, edited_later);
  }
}

// A file that did not become a note of this notebook's at its place is
// never written; its registration's entry is the one it gets.
TEST(ImportInPlace, AFileThatIsNoNoteHereStaysAsItWas) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  test::write_file(vault / "Home.md", "# Home\nSee [[Ideas]].\n");
  test::write_file(vault / "Ideas.md", "Back to [[Home]].\n");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);
  Notebook notebook(dir.path(), /*with_device=*/false);
  const auto out = notebook.import({.vault = vault, .files = *walked, .known = {}});
  EXPECT_EQ(out.result.success_count, 0U);
  EXPECT_EQ(out.result.links_converted, 0U);
  ASSERT_EQ(out.result.errors.size(), 2U);
  for (const auto& [path, message] : out.result.errors) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(message.starts_with("Metadata injection failed: ")) << message;
    EXPECT_NE(test::read_file(path).find("[["), std::string::npos);
  }
}

}  // namespace
}  // namespace mw::obsidian
