// Saving the notebook screen's modified editors, over the local notebook in
// memory with the notes' files in a temporary directory, and real git with
// a bare remote.

#include "core/encryption/content_encryption.hpp"
#include "core/local/store/auto_commit.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/security/integrity.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tui/save/save.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

const std::string kId = "0190a5b2-0000-7000-8000-000000000001";
const std::string kBlock = "---\nmarblewick:\n  enabled: true\n  id: " + kId + "\n---\n";
const std::string kBlockCrlf = "---\r\nmarblewick:\r\n  enabled: true\r\n  id: " + kId + "\r\n---\r\n";

// The block a save gives a note's file that names no note, in the line
// endings of `body`.
std::string block_of(const std::string& id, std::string_view body) {
  const std::string_view eol = body.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string block;
  for (std::string_view line : {"---", "marblewick:", "  enabled: true"}) block.append(line).append(eol);
  block.append("  id: \"" + id + "\"").append(eol).append("---").append(eol);
  return block;
}

// The local notebook, with the cloud's encryption and user settings the
// test chooses.
class SavingBackend : private std::unique_ptr<CoreBackend>, public test::ForwardingBackend {
 public:
  explicit SavingBackend(std::unique_ptr<CoreBackend> inner)
      : std::unique_ptr<CoreBackend>(std::move(inner)), ForwardingBackend(**this) {}

  bool cloud_encryption = false;
  std::optional<std::string> user_remote;
  std::vector<std::string> marked_encrypted;

  bool supports_cloud_encryption() const override { return cloud_encryption; }
  // The notebook in memory keeps no versions; the snapshots are counted here.
  bool supports_version_history() const override { return true; }
  Result<NoteVersion> create_note_version(const ops::CreateNoteVersion& request) override {
    if (refused_snapshot) return std::unexpected(Error::file_write(*refused_snapshot));
    snapshot_contents.push_back(request.content);
    return NoteVersion{};
  }
  // Set: the back end cannot keep a text (its history's disk fails), and
  // says this.
  std::optional<std::string> refused_snapshot;
  std::vector<std::string> snapshot_contents;
  Result<std::optional<UserSettingsRecord>> fetch_user_settings(const ops::FetchUserSettings& request) override {
    if (!user_remote) return ForwardingBackend::fetch_user_settings(request);
    UserSettingsRecord record;
    record.settings.git_remote = user_remote;
    return record;
  }
  // Set: the store's save fails at its first call, the read of the stored
  // text, as on a server that is gone (a back end whose files are not here).
  bool failing_writes = false;
  int write_attempts = 0;
  const CoreBackend& as_any() const override { return failing_writes ? *this : ForwardingBackend::as_any(); }
  CoreBackend& as_any_mut() override { return failing_writes ? *this : ForwardingBackend::as_any_mut(); }
  Result<std::string> fetch_note_content(const ops::FetchNoteContent& request) override {
    if (!failing_writes) return ForwardingBackend::fetch_note_content(request);
    ++write_attempts;
    return std::unexpected(Error::network(HttpError{.code = 7, .message = "connection refused"}));
  }
  Result<void> set_note_encryption_status(const ops::SetNoteEncryptionStatus& request) override {
    if (request.is_encrypted && request.encryption_version == 1) marked_encrypted.push_back(request.note_id);
    return {};
  }
};

class Saving : public AppFixture {
 protected:
  Saving() {
    auto s = services();
    auto local = s.openers;
    s.openers.memory = [this, local]() -> store::OpenedBackend {
      auto inner = local.memory();
      if (!inner) return std::unexpected(std::move(inner.error()));
      auto wrapped = std::make_unique<SavingBackend>(std::move(*inner));
      backend = wrapped.get();
      return wrapped;
    };
    make({}, std::move(s));
    open_memory_notebook();
  }

  // A note of the notebook; its tab (with `file` when given) opened.
  // A file that names `kId` is that note's, as a file names its own note.
  std::string add_note(const std::string& name, std::optional<fs::path> file = std::nullopt) {
    const bool named = file && fs::exists(*file) && test::read_file(*file).find(kId) != std::string::npos;
    auto note = named ? backend->add_note_with_id({.note_id = kId, .directory_id = backend->root_id(), .name = name})
                      : backend->add_note({.directory_id = backend->root_id(), .name = name});
    EXPECT_TRUE(note) << note.error().display();
    auto inner = app->store.get_inner();
    EXPECT_TRUE(inner);
    // The store opens tabs only for notes it opened itself; this one is
    // opened here, as the store would have it.
    const_cast<store::NotebookState*>(*inner)->tabs.push_back(store::Tab{.note = *note, .path = file ? std::optional(file->string()) : std::nullopt});
    return note->id;
  }
  void edit(const std::string& id, std::string_view text) {
    auto& editor = app->context.notebook.editors[id];
    editor.textarea = TextArea::from_text(text);
    editor.dirty = true;
  }
  bool dirty(const std::string& id) { return app->context.notebook.editors[id].dirty; }
  fs::path notes() {
    const auto dir = temp_.path() / "notes";
    fs::create_directories(dir);
    return dir;
  }

  // The editor of `id` opened on `file` as the store opens it: the display
  // text, and the hash of the whole text read.
  void open_from_file(const std::string& id, const fs::path& file) {
    const std::string text = test::read_file(file);
    auto parsed = ParsedDocument::parse(text);
    app->context.notebook.open_note(id, parsed ? parsed->display_content() : text,
                                    security::compute_content_hash(text));
  }
  // The note `name` whose file in the notes folder holds `text`, open in
  // its editor as read from it; its id.
  std::string open_file_note(const std::string& name, const std::string& text) {
    const auto file = notes() / name;
    test::write_file(file, text);
    const auto id = add_note(name, file);
    open_from_file(id, file);
    return id;
  }
  std::string shown(const std::string& id) { return app->context.notebook.editors[id].textarea.text(); }

  SavingBackend* backend = nullptr;
};

TEST_F(Saving, TheMetadataBlockSurvivesEverySave) {
  const auto file = notes() / "a.md";
  test::write_file(file, kBlock + "first");
  const auto id = add_note("a.md", file);
  for (const char* body : {"second", "third\nline", "fourth"}) {
    edit(id, body);
    app->save();
    EXPECT_EQ(test::read_file(file), kBlock + body);
    EXPECT_FALSE(dirty(id));
  }
  EXPECT_TRUE(app->context.last_saved_at);
}

TEST_F(Saving, AFileKeepsItsLineEndingsAndItsFinalLineBreak) {
  const auto crlf = notes() / "crlf.md";
  const auto lf = notes() / "lf.md";
  test::write_file(crlf, kBlockCrlf + "one\r\ntwo\r\n");
  test::write_file(lf, "one\ntwo\n");
  const auto crlf_id = add_note("crlf.md", crlf);
  const auto lf_id = add_note("lf.md", lf);
  edit(crlf_id, "one\nthree");
  edit(lf_id, "one\nthree");
  app->save();
  EXPECT_EQ(test::read_file(crlf), kBlockCrlf + "one\r\nthree\r\n");
  EXPECT_EQ(test::read_file(lf), block_of(lf_id, "\n") + "one\nthree\n") << "a file without a block gains the note's";
}

// The body's line endings decide, and the block is written in them: a CR LF
// note under a block another tool wrote with line feeds stays CR LF, and a
// file without a block gains the note's in the body's line endings.
TEST_F(Saving, TheBodysLineEndingsAreTheWholeFilesAfterASave) {
  struct Case {
    std::string file;
    std::string saved;  // after the note's own block when the file had none
    bool gains_block = false;
  };
  const std::string comment = "<!-- marblewick:{\"enabled\":true,\"id\":\"0190a5b2-0000-7000-8000-000000000001\"} -->";
  const std::vector<Case> cases = {
      {kBlock + "one\r\ntwo\r\n", kBlockCrlf + "edited\r\ntwo\r\n"},
      {comment + "\none\r\ntwo\r\n", comment + "\r\nedited\r\ntwo\r\n"},
      {kBlockCrlf + "one\ntwo\n", kBlock + "edited\ntwo\n"},
      // A body of one line: the first break of the file decides.
      {kBlockCrlf + "one", kBlockCrlf + "edited"},
      {"one\r\ntwo\r\n", "edited\r\ntwo\r\n", true},
      {"one\ntwo\n", "edited\ntwo\n", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto id = open_file_note("endings" + std::to_string(i) + ".md", cases[i].file);
    std::string text = shown(id);
    text.replace(0, 3, "edited");
    edit(id, text);
    app->save();
    const std::string saved = cases[i].gains_block ? block_of(id, cases[i].saved) + cases[i].saved : cases[i].saved;
    EXPECT_EQ(test::read_file(notes() / ("endings" + std::to_string(i) + ".md")), saved) << i;
    EXPECT_FALSE(dirty(id)) << i;
    // The next case's file may name the same note.
    app->context.notebook.editors.erase(id);
    ASSERT_TRUE(backend->remove_note({.note_id = id}));
  }
}

// Opened as the store opens a note (its display text), the first line
// edited, saved: every line break at the end is the file's as it was.
TEST_F(Saving, AFileKeepsEveryLineBreakAtItsEnd) {
  struct Case {
    std::string file;
    std::string saved;  // after the note's own block when the file had none
    bool gains_block = false;
  };
  const std::vector<Case> cases = {
      {kBlock + "one", kBlock + "edited one"},
      {kBlock + "one\n", kBlock + "edited one\n"},
      {kBlock + "one\n\n", kBlock + "edited one\n\n"},
      {kBlock + "one\ntwo\n\n\n", kBlock + "edited one\ntwo\n\n\n"},
      {kBlock, kBlock + "edited "},
      {kBlock + "\n", kBlock + "edited \n"},
      {kBlock + "\n\n", kBlock + "edited \n\n"},
      {"one\n\n", "edited one\n\n", true},
      {"\n", "edited \n", true},
      {kBlockCrlf + "one\r\n\r\n", kBlockCrlf + "edited one\r\n\r\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto file = notes() / ("case" + std::to_string(i) + ".md");
    test::write_file(file, c.file);
    const auto id = add_note(file.filename().string(), file);
    auto parsed = ParsedDocument::parse(c.file);
    ASSERT_TRUE(parsed) << i;
    app->context.notebook.open_note(id, parsed->display_content());
    edit(id, "edited " + app->context.notebook.editors[id].textarea.text());
    const std::string saved = c.gains_block ? block_of(id, c.saved) + c.saved : c.saved;
    for (int save = 0; save < 2; ++save) {
      app->save();
      EXPECT_EQ(test::read_file(file), saved) << "case " << i << ", save " << save;
      edit(id, app->context.notebook.editors[id].textarea.text());
    }
    // The next case's file names the same note.
    app->context.notebook.editors.erase(id);
    ASSERT_TRUE(backend->remove_note({.note_id = id}));
  }
}

// Saved again and again (a save comes whenever the editor rests between
// keys), the file holds the shown text and the last line break the file had
// when the editor read it: a text saved with an empty last line leaves a
// line break at the file's end that is that line's, never one the next save
// adds again.
TEST_F(Saving, EverySaveWritesTheShownTextAndTheLastBreakTheFileWasReadWith) {
  struct Case {
    std::string block;
    std::string body;                // as the editor read it
    std::vector<std::string> shown;  // the editor's text at each save
    std::string end;                 // on disk after each of them
  };
  const std::vector<Case> cases = {
      {kBlock, "one", {"one\n", "one\ntwo"}, ""},
      {kBlock, "one", {"one\n", "one\n"}, ""},
      {kBlock, "one", {"one\n\n", "one\n", "one"}, ""},
      {kBlock, "", {"\n", "x"}, ""},
      {kBlock, "one\n", {"one\n", "one\ntwo", "one"}, "\n"},
      {kBlock, "one\n\n", {"one\ntwo", "one\n"}, "\n"},
      {kBlockCrlf, "one", {"one\n", "one\ntwo"}, ""},
      {kBlockCrlf, "one\r\n", {"one\n", "one\ntwo"}, "\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string name = "again" + std::to_string(i) + ".md";
    const auto id = open_file_note(name, c.block + c.body);
    for (const std::string& text : c.shown) {
      edit(id, text);
      app->save();
      std::string body = text + c.end;
      if (c.block == kBlockCrlf) body = metadata::with_line_breaks(body, "\r\n");
      EXPECT_EQ(test::read_file(notes() / name), c.block + body)
          << "case " << i << ", shown " << ::testing::PrintToString(text);
      EXPECT_FALSE(dirty(id)) << i;
    }
    app->context.notebook.editors.erase(id);
    ASSERT_TRUE(backend->remove_note({.note_id = id}));
  }
}

// Deleted behind the editor, the file is written again with the note's id
// in its metadata block, so it is still that note's file.
// Deleted by another program: the save writes nothing there until the
// user says yes, then the file comes back with the note's metadata block.
TEST_F(Saving, AFileDeletedOutsideComesBackWithTheNotesMetadataBlockOnceAsked) {
  const auto file = notes() / "gone.md";
  test::write_file(file, kBlock + "first");
  const auto id = add_note("gone.md", file);
  app->context.notebook.open_note(id, "first");
  fs::remove(file);
  edit(id, "first\nand more");
  app->save();
  EXPECT_FALSE(fs::exists(file)) << "not written again unasked";
  EXPECT_TRUE(dirty(id));
  ASSERT_TRUE(app->context.confirm);
  EXPECT_NE(app->context.confirm->message.find("is gone"), std::string::npos) << app->context.confirm->message;
  EXPECT_EQ(app->context.confirm->action, Action(tui::make<TuiActionKind::RewriteNoteFile>(id)));
  app->context.confirm.reset();
  app->rewrite_note_file(id);
  ASSERT_TRUE(fs::exists(file));
  auto written = ParsedDocument::parse(test::read_file(file));
  ASSERT_TRUE(written) << test::read_file(file);
  EXPECT_EQ(written->marblewick_id(), id) << test::read_file(file);
  EXPECT_EQ(written->display_content(), "first\nand more") << test::read_file(file);
  EXPECT_FALSE(dirty(id));
}

TEST_F(Saving, OneFileThatCannotBeWrittenLeavesTheOtherSaved) {
  const auto good = notes() / "good.md";
  test::write_file(good, kBlock + "old");
  const auto target = notes() / "elsewhere.md";
  test::write_file(target, "kept");
  const auto link = notes() / "link.md";
  fs::create_symlink(target, link);
  const auto good_id = add_note("good.md", good);
  const auto bad_id = add_note("link.md", link);
  edit(good_id, "new");
  edit(bad_id, "lost?");
  app->save();
  EXPECT_EQ(test::read_file(good), kBlock + "new");
  EXPECT_FALSE(dirty(good_id));
  EXPECT_EQ(test::read_file(target), "kept");
  EXPECT_TRUE(dirty(bad_id));
  ASSERT_TRUE(app->context.alert_message);
  EXPECT_TRUE(app->context.alert_message->starts_with("Failed to save file: ")) << *app->context.alert_message;
  EXPECT_TRUE(app->context.last_saved_at);
}

TEST_F(Saving, WithoutAModifiedEditorNothingHappens) {
  const auto file = notes() / "a.md";
  test::write_file(file, "as it was");
  const auto id = add_note("a.md", file);
  app->context.notebook.editors[id].textarea = TextArea::from_text("changed but not marked");
  app->save();
  EXPECT_EQ(test::read_file(file), "as it was");
  EXPECT_FALSE(app->context.last_saved_at);
  EXPECT_FALSE(app->context.alert_message);
}

TEST_F(Saving, ADatabaseNoteWithoutCloudEncryptionIsStoredPlain) {
  app->context.encryption_key = encryption::EncryptionKey::generate();
  const auto id = add_note("db.md");
  edit(id, "plain text");
  app->save();
  EXPECT_EQ(backend->fetch_note_content({.note_id = id}).value(), "plain text");
  EXPECT_FALSE(dirty(id)) << "the store's answer marks it clean";
  EXPECT_TRUE(backend->marked_encrypted.empty());
  EXPECT_TRUE(app->context.last_saved_at);
}

TEST_F(Saving, ADatabaseNoteWithCloudEncryptionIsStoredSealed) {
  backend->cloud_encryption = true;
  app->context.encryption_key = encryption::EncryptionKey::generate();
  const auto& key = *app->context.encryption_key;
  const auto id = add_note("db.md");
  edit(id, "secret text");
  app->save();
  const auto stored = backend->fetch_note_content({.note_id = id}).value();
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  const auto opened = encryption::decrypt_from_text(key, stored);
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_EQ(std::string(opened->begin(), opened->end()), "secret text");
  EXPECT_EQ(backend->marked_encrypted, std::vector<std::string>{id});
}

TEST_F(Saving, AFailedDispatchSetsNoEncryptionStatusAndNoIndicator) {
  backend->cloud_encryption = true;
  app->context.encryption_key = encryption::EncryptionKey::generate();
  const std::string missing = "0190a5b2-0000-7000-8000-00000000dead";
  edit(missing, "nowhere to go");
  app->context.notebook.tabs.clear();
  app->save();
  EXPECT_TRUE(backend->marked_encrypted.empty());
  EXPECT_FALSE(app->context.last_saved_at);
  EXPECT_TRUE(dirty(missing));
}

// ---- a save that fails --------------------------------------------------------

class FailedSave : public Saving {
 protected:
  std::vector<fs::path> recovered() {
    std::vector<fs::path> files;
    if (!fs::exists(config_dir() / "recovery")) return files;
    for (const auto& entry : fs::directory_iterator(config_dir() / "recovery")) files.push_back(entry.path());
    std::ranges::sort(files);
    return files;
  }
  std::string alert() { return app->context.alert_message.value_or(""); }
};

// A file the save must not write over: the user's read-only one, and one
// that another note's file took the place of. The file stays as it is, the
// failure names it, and the typed text is kept.
TEST_F(FailedSave, AFileThatIsNotToBeWrittenOverKeepsTheTextAside) {
  const std::string another = "---\nmarblewick:\n  id: 0190a5b2-0000-7000-8000-0000000000ee\n---\nnot mine\n";
  struct Case {
    const char* name;
    std::string file;
    fs::perms mode;
  } const cases[] = {
      {"read-only.md", kBlock + "first\n", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
      {"taken.md", another, fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = notes() / c.name;
    test::write_file(file, kBlock + "first\n");
    const auto id = add_note(c.name, file);
    open_from_file(id, file);
    test::write_file(file, c.file);
    fs::permissions(file, c.mode);
    const std::string typed = std::string("first\ntyped into ") + c.name;
    edit(id, typed);
    app->save();

    EXPECT_EQ(test::read_file(file), c.file);
    EXPECT_TRUE(alert().starts_with("Failed to save file: ")) << alert();
    EXPECT_NE(alert().find(c.name), std::string::npos) << alert();
    EXPECT_TRUE(dirty(id));
    ASSERT_TRUE(app->context.notebook.editors[id].kept_in);
    EXPECT_EQ(test::read_file(*app->context.notebook.editors[id].kept_in), typed);
    app->context.notebook.editors.erase(id);
    ASSERT_TRUE(backend->remove_note({.note_id = id}));
  }
}

// A back end that cannot keep the text a save would replace: the file is
// not written, the refusal says why, and the typed text is kept.
TEST_F(FailedSave, ASaveWhoseReplacedTextCannotBeKeptWritesNothingAndKeepsTheTypedText) {
  const auto file = notes() / "plan.md";
  test::write_file(file, kBlock + "first\n");
  const auto id = add_note("plan.md", file);
  open_from_file(id, file);
  backend->refused_snapshot = "sync versions/1.md: Input/output error (os error 5)";
  const std::string typed = "first\ntyped over it";
  edit(id, typed);
  app->save();

  EXPECT_EQ(test::read_file(file), kBlock + "first\n");
  EXPECT_TRUE(backend->snapshot_contents.empty());
  EXPECT_TRUE(alert().starts_with("Failed to save file: ")) << alert();
  EXPECT_NE(alert().find("could not be kept in its history"), std::string::npos) << alert();
  EXPECT_NE(alert().find("Input/output error"), std::string::npos) << alert();
  EXPECT_TRUE(dirty(id));
  ASSERT_EQ(recovered().size(), 1u);
  EXPECT_EQ(test::read_file(recovered()[0]), typed);
  EXPECT_FALSE(app->context.last_saved_at);

  // Once the history keeps texts again, the same save goes through and
  // keeps the text it replaced first.
  backend->refused_snapshot.reset();
  app->save();
  EXPECT_EQ(test::read_file(file), kBlock + typed + "\n");
  ASSERT_EQ(backend->snapshot_contents.size(), 1u);
  EXPECT_EQ(backend->snapshot_contents[0], kBlock + "first\n");
  EXPECT_FALSE(dirty(id));
}

// The text that cannot reach the back end is said, kept where the user can
// take it back, and written to the log; the editor stays modified.
TEST_F(FailedSave, TheTextIsKeptInARecoveryFileAndTheFailureSaid) {
  const auto id = add_note("db.md");
  backend->failing_writes = true;
  edit(id, "the line typed");
  app->save();

  ASSERT_EQ(recovered().size(), 1u);
  const fs::path kept = recovered()[0];
  EXPECT_EQ(test::read_file(kept), "the line typed");
  EXPECT_EQ(test::mode_of(kept), 0600u);
  EXPECT_TRUE(alert().starts_with("Failed to save note: ")) << alert();
  EXPECT_NE(alert().find("connection refused"), std::string::npos) << alert();
  EXPECT_NE(alert().find(kept.filename().string()), std::string::npos) << alert();
  EXPECT_NE(test::read_file(config_dir() / "logs.csv").find("Failed to save note: "), std::string::npos);
  EXPECT_TRUE(dirty(id));
  EXPECT_EQ(app->context.notebook.editors[id].kept_in, kept);
  EXPECT_FALSE(app->context.last_saved_at);
}

// The same text is not sent again on every pass: the next try waits, and
// longer after each failure; a new text is tried at once, and kept in the
// note's one recovery file.
TEST_F(FailedSave, TheSameTextIsTriedAgainOnlyAfterAPause) {
  const auto id = add_note("db.md");
  backend->failing_writes = true;
  edit(id, "first");
  app->save();
  const int after_first = backend->write_attempts;
  app->context.alert_message.reset();
  for (int pass = 0; pass < 10; ++pass) app->save(App::SaveKind::Pending);
  EXPECT_EQ(backend->write_attempts, after_first);

  clock.advance(std::chrono::seconds(2));
  app->save(App::SaveKind::Pending);
  EXPECT_GT(backend->write_attempts, after_first);
  EXPECT_FALSE(app->context.alert_message) << "the same text, already kept, is not said again";
  EXPECT_EQ(recovered().size(), 1u);
  const int after_second = backend->write_attempts;
  clock.advance(std::chrono::seconds(2));
  app->save(App::SaveKind::Pending);
  EXPECT_EQ(backend->write_attempts, after_second) << "the second pause is longer";

  edit(id, "first and more");
  app->save();
  EXPECT_GT(backend->write_attempts, after_second);
  ASSERT_EQ(recovered().size(), 1u);
  EXPECT_EQ(test::read_file(recovered()[0]), "first and more");
  EXPECT_FALSE(app->context.alert_message) << "a repeat failure is only marked";

  backend->failing_writes = false;
  edit(id, "first and more, at last");
  app->save();
  EXPECT_FALSE(dirty(id));
  EXPECT_EQ(backend->fetch_note_content({.note_id = id}).value(), "first and more, at last");
}

// A save the user asks for (a key that saves, leaving insert mode) is tried
// at once, the same text too, however long the pause after the failures.
TEST_F(FailedSave, ASaveTheUserAsksForIsNotPutOff) {
  const auto id = add_note("db.md");
  backend->failing_writes = true;
  edit(id, "first");
  app->save();
  app->save(App::SaveKind::Pending);
  const int after_failure = backend->write_attempts;
  app->save(App::SaveKind::Pending);
  EXPECT_EQ(backend->write_attempts, after_failure) << "the main loop's save waits";

  backend->failing_writes = false;
  app->save();
  EXPECT_FALSE(dirty(id));
  EXPECT_EQ(backend->fetch_note_content({.note_id = id}).value(), "first");
  EXPECT_TRUE(app->context.last_saved_at);
}

// Typed into after a failed save: no pass saves while insert mode lasts,
// so no alert takes a key, until the back-off is over; leaving insert
// mode tries again at once, and a repeat failure is not an alert.
TEST_F(FailedSave, TypingIntoTheNoteTriesNoSaveUntilInsertModeIsLeft) {
  const auto id = add_note("db.md");
  auto& notebook = app->context.notebook;
  notebook.tabs.push_back((*app->store.get_inner())->tabs.back());
  notebook.active_tab = notebook.tabs.size() - 1;
  backend->failing_writes = true;
  edit(id, "first");
  app->save();
  ASSERT_TRUE(app->context.alert_message);
  app->context.alert_message.reset();
  const int after_first = backend->write_attempts;

  notebook.mode = NotebookMode(NotebookModeKind::EditorInsert);
  std::string typed = "first\n";
  for (const char c : std::string("SLOWTYPING")) {
    typed += c;
    notebook.editors[id].textarea = TextArea::from_text(typed);
    app->save(App::SaveKind::Pending);
    EXPECT_FALSE(app->context.alert_message) << typed;
  }
  EXPECT_EQ(backend->write_attempts, after_first);

  clock.advance(std::chrono::seconds(2));
  app->save(App::SaveKind::Pending);
  EXPECT_GT(backend->write_attempts, after_first) << "the back-off is over";
  EXPECT_FALSE(app->context.alert_message);
  const int after_back_off = backend->write_attempts;
  notebook.editors[id].textarea = TextArea::from_text(typed + "!");
  app->save(App::SaveKind::Pending);
  EXPECT_EQ(backend->write_attempts, after_back_off);

  notebook.mode = NotebookMode::editor_normal(true);
  app->save();
  EXPECT_GT(backend->write_attempts, after_back_off) << "leaving insert mode tries again";
  EXPECT_FALSE(app->context.alert_message);
  ASSERT_EQ(recovered().size(), 1u);
  EXPECT_EQ(test::read_file(recovered()[0]), typed + "!");
  EXPECT_TRUE(notebook.editors[id].save_failed);
}

// Quitting with a text that could not be saved asks first; its yes quits,
// and the text stays in its recovery file.
TEST_F(FailedSave, QuittingWithAnUnsavedTextAsksFirst) {
  const auto id = add_note("db.md");
  backend->failing_writes = true;
  app->context.notebook.editors[id].textarea = TextArea::from_text("typed in insert mode");

  std::ostringstream err;
  auto* previous = std::cerr.rdbuf(err.rdbuf());
  const auto end = app->quit_after_save(Action(TuiActionKind::Quit));
  std::cerr.rdbuf(previous);
  EXPECT_EQ(end, App::PassEnd::Continue);
  ASSERT_TRUE(app->context.confirm);
  EXPECT_TRUE(app->context.confirm->message.starts_with("Failed to save note: ")) << app->context.confirm->message;
  EXPECT_TRUE(app->context.confirm->message.ends_with("Quit anyway? (y/n)")) << app->context.confirm->message;
  ASSERT_EQ(recovered().size(), 1u);
  EXPECT_EQ(test::read_file(recovered()[0]), "typed in insert mode");

  // Its answer: the key the dialog gives back quits.
  const auto answer = app->context.consume(KeyInput::ch(U'y'));
  ASSERT_EQ(answer, Action(TuiActionKind::QuitUnsaved));
  EXPECT_EQ(app->quit_after_save(answer), App::PassEnd::Quit);
}

// Leaving for the entry screen with a text that cannot be saved asks as
// quitting does; its yes leaves. Nothing is written to standard error.
TEST_F(FailedSave, LeavingTheNotebookWithAnUnsavedTextAsksFirst) {
  const auto id = add_note("db.md");
  backend->failing_writes = true;
  app->context.notebook.editors[id].textarea = TextArea::from_text("typed in insert mode");
  std::ostringstream err;
  auto* previous = std::cerr.rdbuf(err.rdbuf());
  (void)app->handle_action(Action(TuiActionKind::LeaveNotebook));
  std::cerr.rdbuf(previous);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(app->context.screen, Screen::Notebook);
  ASSERT_TRUE(app->context.confirm);
  EXPECT_TRUE(app->context.confirm->message.ends_with("Leave anyway? (y/n)")) << app->context.confirm->message;
  const auto answer = app->context.consume(KeyInput::ch(U'y'));
  ASSERT_EQ(answer, Action(TuiActionKind::ReturnToEntry));
  (void)app->handle_action(answer);
  EXPECT_EQ(app->context.screen, Screen::Entry);

  // With everything saved it leaves at once.
  open_memory_notebook();
  const auto other = add_note("other.md");
  app->context.notebook.editors[other].textarea = TextArea::from_text("saved");
  (void)app->handle_action(Action(TuiActionKind::LeaveNotebook));
  EXPECT_FALSE(app->context.confirm);
  EXPECT_EQ(app->context.screen, Screen::Entry);
}

TEST_F(FailedSave, QuittingAfterEverythingIsSavedAsksNothing) {
  const auto id = add_note("db.md");
  app->context.notebook.editors[id].textarea = TextArea::from_text("typed in insert mode");
  EXPECT_EQ(app->quit_after_save(Action(TuiActionKind::Quit)), App::PassEnd::Quit);
  EXPECT_FALSE(app->context.confirm);
  EXPECT_EQ(backend->fetch_note_content({.note_id = id}).value(), "typed in insert mode");
  EXPECT_TRUE(recovered().empty());
}

// ---- timed autosave -----------------------------------------------------------

class Autosave : public Saving {
 protected:
  // The note open in insert mode, its editor focused and unmodified.
  std::string typing_into(const std::string& name, std::optional<fs::path> file = std::nullopt) {
    const auto id = add_note(name, file);
    auto& notebook = app->context.notebook;
    notebook.tabs = (*app->store.get_inner())->tabs;
    notebook.active_tab = 0;
    notebook.editors[id].textarea = TextArea::from_text("");
    notebook.mode = NotebookModeKind::EditorInsert;
    return id;
  }
  std::string stored(const std::string& id) { return backend->fetch_note_content({.note_id = id}).value(); }
  std::size_t snapshots() { return backend->snapshot_contents.size(); }
  // A file-backed note open in insert mode, its file holding only `kBlock`.
  std::string typing_into_file(fs::path& file) {
    file = notes() / "typed.md";
    test::write_file(file, kBlock);
    return typing_into("typed.md", file);
  }
};

TEST_F(Autosave, TheSaveComesOnceTheDelayHasPassedSinceTheLastKey) {
  app->context.autosave_enabled = true;
  app->context.autosave_duration = 5;
  const auto id = typing_into("typed.md");
  pass(KeyInput::ch(U'h'));
  clock.advance(std::chrono::seconds(4));
  pass(KeyInput::ch(U'i'));
  clock.advance(std::chrono::seconds(4));
  pass();
  EXPECT_EQ(stored(id), "") << "4 s after the last key";
  clock.advance(std::chrono::seconds(1));
  pass();
  EXPECT_EQ(stored(id), "hi");
  EXPECT_FALSE(app->context.last_edit_at);
}

TEST_F(Autosave, ADelayOfZeroWaitsOneSecondAfterTheLastKey) {
  app->context.autosave_enabled = true;
  app->context.autosave_duration = 0;
  fs::path file;
  typing_into_file(file);
  for (int i = 0; i < 30; ++i) pass(KeyInput::ch(U'a'));
  pass();
  EXPECT_EQ(test::read_file(file), kBlock) << "no write on each key";
  EXPECT_EQ(snapshots(), 0U);
  clock.advance(std::chrono::milliseconds(999));
  pass();
  EXPECT_EQ(test::read_file(file), kBlock);
  clock.advance(std::chrono::milliseconds(1));
  pass();
  EXPECT_EQ(test::read_file(file), kBlock + std::string(30, 'a'));
  EXPECT_EQ(snapshots(), 1U);
}

// Autosaves write every time, and each keeps the text it replaces, however
// soon after the last: no text a save replaced is left out of the history.
TEST_F(Autosave, EverySaveKeepsTheTextItReplacesWhateverThePeriod) {
  app->context.autosave_duration = 5;
  fs::path file;
  const auto id = typing_into_file(file);
  struct Step {
    const char* text;
    int after_seconds;
    App::SaveKind kind;
    std::size_t snapshots;
  };
  const std::vector<Step> steps = {
      {"one", 0, App::SaveKind::Autosave, 1},    // the file's block alone replaced
      {"two", 4, App::SaveKind::Autosave, 2},    // 4 s after the last
      {"three", 1, App::SaveKind::Autosave, 3},  // 1 s after
      {"four", 0, App::SaveKind::Ordinary, 4},   // any other save
      {"four", 0, App::SaveKind::Autosave, 4},   // nothing replaced
  };
  std::string replaced = kBlock;
  for (const auto& step : steps) {
    const std::size_t before = snapshots();
    clock.advance(std::chrono::seconds(step.after_seconds));
    edit(id, step.text);
    app->save(step.kind);
    EXPECT_EQ(test::read_file(file), kBlock + step.text);
    ASSERT_EQ(snapshots(), step.snapshots) << step.text;
    if (snapshots() > before) {
      EXPECT_EQ(backend->snapshot_contents.back(), replaced) << step.text;
    }
    replaced = kBlock + step.text;
  }
}

// Ctrl+C in insert mode right after a key: saved, and the text of the
// autosave a moment before kept.
TEST_F(Autosave, TheSaveOnQuittingKeepsTheAutosavedText) {
  app->context.autosave_enabled = true;
  app->context.autosave_duration = 5;
  fs::path file;
  typing_into_file(file);
  pass(KeyInput::ch(U'a'));
  clock.advance(std::chrono::seconds(5));
  pass();
  EXPECT_EQ(test::read_file(file), kBlock + "a");
  EXPECT_EQ(snapshots(), 1U);
  pass(KeyInput::ch(U'b'));
  EXPECT_EQ(pass(KeyInput::ctrl(U'c')), App::PassEnd::Quit);
  EXPECT_EQ(test::read_file(file), kBlock + "ab");
  ASSERT_EQ(snapshots(), 2U);
  EXPECT_EQ(backend->snapshot_contents.back(), kBlock + "a");
}

TEST_F(Autosave, WithoutAutosaveTypedTextWaitsForInsertModeToEnd) {
  const auto id = typing_into("typed.md");
  pass(KeyInput::ch(U'h'));
  clock.advance(std::chrono::hours(1));
  pass();
  EXPECT_EQ(stored(id), "");
  EXPECT_EQ(app->context.notebook.editors[id].textarea.text(), "h");
}

// ---- git auto-commit ---------------------------------------------------------

class SavingToGit : public Saving {
 protected:
  SavingToGit() {
    git.git(git.path(), {"init", "--bare", "-q", "remote.git"});
    git.git(git.path(), {"init", "-q", "-b", "main", "work"});
    git.git(work(), {"remote", "add", "origin", (git.path() / "remote.git").string()});
    test::write_file(work() / "marblewick.toml", "version = 1\n\n[sync]\ngit_auto_commit = true\n");
    test::write_file(work() / "note.md", kBlock + "start\n");
    git.git(work(), {"add", "."});
    git.git(work(), {"commit", "-q", "-m", "start"});
    git.git(work(), {"push", "-q", "-u", "origin", "main"});
  }
  fs::path work() { return git.path() / "work"; }
  int commits(const fs::path& repository) {
    return std::stoi(git.git(repository, {"rev-list", "--count", "main"}));
  }

  test::GitSandbox git;
};

TEST_F(SavingToGit, ASaveIsCommittedAndPushed) {
  const auto id = add_note("note.md", work() / "note.md");
  edit(id, "changed");
  app->save();
  app->auto_committer().wait();
  EXPECT_EQ(test::read_file(work() / "note.md"), kBlock + "changed\n");
  EXPECT_EQ(commits(work()), 2);
  EXPECT_EQ(commits(git.path() / "remote.git"), 2);
  EXPECT_EQ(git.git(work(), {"log", "-1", "--format=%s"}), "marblewick: auto-save\n");
}

TEST_F(SavingToGit, AnUnchangedTextIsNeitherWrittenNorCommitted) {
  const auto id = add_note("note.md", work() / "note.md");
  edit(id, "start");
  app->save();
  app->auto_committer().wait();
  EXPECT_EQ(test::read_file(work() / "note.md"), kBlock + "start\n");
  EXPECT_EQ(commits(work()), 1);
  EXPECT_FALSE(dirty(id));
}

TEST_F(SavingToGit, AHostileRemoteFromTheUserSettingsIsNeverPushedTo) {
  const auto evil = git.path() / "evil.git";
  git.git(git.path(), {"init", "--bare", "-q", "evil.git"});
  const auto id = add_note("note.md", work() / "note.md");
  for (const std::string& remote : std::vector<std::string>{evil.string(), "--receive-pack=touch " + (git.path() / "pwned").string(),
                                   "file://" + evil.string(), "nosuchremote"}) {
    backend->user_remote = remote;
    edit(id, "text for " + remote);
    app->save();
    app->auto_committer().wait();
  }
  EXPECT_FALSE(fs::exists(git.path() / "pwned"));
  EXPECT_EQ(git.run_git(evil, {"rev-parse", "--verify", "-q", "main"}).exit_code, 1) << "nothing pushed there";
  EXPECT_EQ(commits(git.path() / "remote.git"), 5) << "the project's remote got every save";
}

TEST_F(SavingToGit, AUserRemoteConfiguredInTheRepositoryIsUsed) {
  git.git(git.path(), {"init", "--bare", "-q", "mine.git"});
  git.git(work(), {"remote", "add", "mine", (git.path() / "mine.git").string()});
  backend->user_remote = "mine";
  const auto id = add_note("note.md", work() / "note.md");
  edit(id, "to mine");
  app->save();
  app->auto_committer().wait();
  EXPECT_EQ(commits(git.path() / "mine.git"), 2);
  EXPECT_EQ(commits(git.path() / "remote.git"), 1);
}

TEST_F(SavingToGit, OutsideAnyRepositoryNoCommitStarts) {
  const auto outside = notes();
  test::write_file(outside / "marblewick.toml", "version = 1\n\n[sync]\ngit_auto_commit = true\n");
  test::write_file(outside / "loose.md", "x");
  const auto id = add_note("loose.md", outside / "loose.md");
  edit(id, "y");
  app->save();
  app->auto_committer().wait();
  EXPECT_EQ(test::read_file(outside / "loose.md"), block_of(id, "y") + "y");
  EXPECT_FALSE(dirty(id));
  EXPECT_FALSE(fs::exists(outside / ".git"));
}

// Another program wrote the file after the editor read it: the save keeps
// the file, puts the editor's text in a conflict copy beside it (past the
// names already taken) and the editor shows the file; the next edit saves
// over the file as usual.
TEST_F(Saving, AFileChangedOutsideIsKeptAndTheEditorsTextGoesToAConflictCopy) {
  const auto file = notes() / "plan.md";
  const auto id = open_file_note("plan.md", kBlock + "first\n");
  test::write_file(notes() / "plan.conflict.md", "an earlier copy");
  const std::string outside = kBlock + "first\nfrom another program\n";
  test::write_file(file, outside);

  edit(id, "first\nmine");
  app->save();
  EXPECT_EQ(test::read_file(file), outside);
  EXPECT_EQ(test::read_file(notes() / "plan.conflict.1.md"), "first\nmine\n") << "the editor's text, without the id";
  EXPECT_EQ(test::read_file(notes() / "plan.conflict.md"), "an earlier copy");
  EXPECT_EQ(app->context.alert_message,
            "Another program changed plan.md: it is kept, and your text was saved to plan.conflict.1.md");
  EXPECT_EQ(shown(id), "first\nfrom another program");
  EXPECT_FALSE(dirty(id));
  EXPECT_TRUE(backend->snapshot_contents.empty());

  edit(id, "first\nfrom another program\nand mine");
  app->save();
  EXPECT_EQ(test::read_file(file), kBlock + "first\nfrom another program\nand mine\n");
  EXPECT_FALSE(fs::exists(notes() / "plan.conflict.2.md"));
}

// A save while the note is typed into finds the file changed: the typed
// text goes to a conflict copy, said on the status line, which the copy's
// own indexing does not overwrite. Insert mode left without another key
// keeps no second copy of the same text: the editor moves on to the file,
// and the alert names the copy that holds the text.
TEST_F(Saving, AConflictKeptWhileTypingIsKeptOnceAndItsWordsStay) {
  const auto file = notes() / "plan.md";
  const auto id = open_file_note("plan.md", kBlock + "first\n");
  auto& notebook = app->context.notebook;
  notebook.tabs = (*app->store.get_inner())->tabs;
  notebook.active_tab = notebook.tabs.size() - 1;
  app->context.screen = Screen::Notebook;
  notebook.mode = NotebookMode(NotebookModeKind::EditorInsert);
  const std::string outside = kBlock + "first\nfrom another program\n";
  test::write_file(file, outside);

  edit(id, "first\nmine");
  app->save(App::SaveKind::Autosave);
  ASSERT_EQ(test::read_file(notes() / "plan.conflict.md"), "first\nmine\n");
  EXPECT_EQ(status(), "Changed elsewhere: kept in plan.conflict.md");
  app->apply_index_update(index::update::FileAdded{notes() / "plan.conflict.md"});
  EXPECT_EQ(status(), "Changed elsewhere: kept in plan.conflict.md") << "the copy's indexing says less";
  app->apply_index_update(index::update::FileAdded{notes() / "other.md"});
  EXPECT_EQ(status(), "File indexed: " + (notes() / "other.md").string()) << "any other file is said";

  notebook.mode = NotebookMode::editor_normal(true);
  notebook.mark_dirty();
  app->save();
  EXPECT_FALSE(fs::exists(notes() / "plan.conflict.1.md"));
  EXPECT_EQ(test::read_file(notes() / "plan.conflict.md"), "first\nmine\n");
  EXPECT_EQ(test::read_file(file), outside);
  EXPECT_EQ(app->context.alert_message,
            "Another program changed plan.md: it is kept, and your text was saved to plan.conflict.md");
  EXPECT_EQ(shown(id), "first\nfrom another program");
  EXPECT_FALSE(dirty(id));

  // What is typed next is saved over the file.
  edit(id, "first\nfrom another program\nand mine");
  app->save();
  EXPECT_EQ(test::read_file(file), kBlock + "first\nfrom another program\nand mine\n");
  EXPECT_FALSE(fs::exists(notes() / "plan.conflict.1.md"));
}

// On the way out no dialog is drawn: the conflict is told on standard
// error, which the terminal shows once it is back.
TEST_F(Saving, AConflictOnTheWayOutIsToldOnStandardError) {
  const auto file = notes() / "plan.md";
  const auto id = open_file_note("plan.md", kBlock + "first\n");
  test::write_file(file, kBlock + "changed elsewhere\n");
  app->context.notebook.editors[id].textarea = TextArea::from_text("typed in insert mode");

  std::ostringstream err;
  auto* previous = std::cerr.rdbuf(err.rdbuf());
  EXPECT_TRUE(app->save_before_quit()) << "the text is in the conflict copy";
  std::cerr.rdbuf(previous);
  EXPECT_EQ(err.str(), "Another program changed plan.md: it is kept, and your text was saved to plan.conflict.md\n");
  EXPECT_EQ(test::read_file(notes() / "plan.conflict.md"), "typed in insert mode\n");
  EXPECT_EQ(test::read_file(file), kBlock + "changed elsewhere\n");
}

// The file-index update of an open note's file: an editor without changes
// of its own shows the new text (the status says so); one holding typed
// text keeps it; the update that follows the editor's own save changes
// nothing.
TEST_F(Saving, AnUpdatedFileReloadsOnlyAnEditorWithoutChanges) {
  const auto file = notes() / "plan.md";
  const auto id = open_file_note("plan.md", kBlock + "first\n");

  test::write_file(file, kBlock + "first\nsecond\n");
  app->apply_index_update(index::update::FileUpdated{file});
  EXPECT_EQ(shown(id), "first\nsecond");
  EXPECT_EQ(status(), "Reloaded from disk: plan.md");

  // Typed in insert mode: nothing marked yet, the text differs.
  app->context.notebook.editors[id].textarea = TextArea::from_text("first\nsecond\ntyped");
  test::write_file(file, kBlock + "first\nsecond\nthird\n");
  app->apply_index_update(index::update::FileUpdated{file});
  EXPECT_EQ(shown(id), "first\nsecond\ntyped");
  EXPECT_EQ(status(), "File updated: plan.md");

  open_from_file(id, file);
  edit(id, "first\nsecond\nthird\nsaved here");
  app->save();
  app->apply_index_update(index::update::FileUpdated{file});
  EXPECT_EQ(status(), "File updated: plan.md");
  EXPECT_EQ(shown(id), "first\nsecond\nthird\nsaved here");
}

}  // namespace
}  // namespace mw::tui::testing
