// The File Mirrors window's model over the real core in a temporary home:
// the selection across loads and creations, one sync per mirror, the
// create sheet's refusals and its question before an overwrite, the toggle
// from the stored value, removal with the target, and the error banner.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/windows/discovery/file_picker.hpp"
#include "desktop/views/windows/mirrors/mirror_paths.hpp"
#include "desktop/views/windows/mirrors/mirrors_window_model.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::views::mirrors {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::wait;
using test::write_file;

// The parent folders come first, as writing a file does not make them. Folders that already exist
// are left as they are, so several files can be planted in one folder. The path is returned so
// that a test can plant and name a file in one line.
fs::path plant(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  write_file(path, text);
  return path;
}

// Each test gets a fresh model over a started core, with a scripted picker in place of a file
// dialog. Nothing is loaded here: a test first puts its mirrors in the core and then calls
// load_mirrors() itself.
class MirrorsWindowTest : public test::StartedStateHome {
 protected:
  void SetUp() override {
    // The base class goes first, since the model is given a raw pointer to state_ and does not own
    // it.
    StartedStateHome::SetUp();
    model_ = std::make_unique<MirrorsWindowModel>(MirrorsWindowOptions{
        .state = state_.get(), .picker = picker_, .on_close = [this] { ++closed_; }});
  }
  // Lets the model go while the state it points to still exists; the base class's members are
  // destroyed only after TearDown().
  void TearDown() override { model_.reset(); }

  // A mirror made in the core behind the window's back.
  models::FileMirror make_mirror(const fs::path& source, const fs::path& target) {
    // The core refuses a target whose folder does not exist, so the folder is made here.
    fs::create_directories(target.parent_path());
    auto made = wait(state_->core().create_mirror(source.string(), target.string()));
    EXPECT_TRUE(made) << (made ? "" : made.error().description());
    // Only the id is filled in; paths and dates have to be read through the model. A failed
    // creation is reported by the EXPECT and gives an empty id, because an ASSERT cannot leave a
    // function that returns a value.
    models::FileMirror mirror;
    if (made) mirror.id = made->id;
    return mirror;
  }

  // The sheet filled in as the user would: both pickers, then the name.
  void fill_sheet(const fs::path& source, const fs::path& folder, const QString& name) {
    CreateMirrorSheet& sheet = model_->sheet();
    // Both answers are queued before either button is pressed, so the picker has them when it is
    // asked.
    picker_->queue_files({source});
    picker_->queue_folder(folder);
    sheet.browseSourceFile();
    sheet.browseTargetFolder();
    // The scripted picker answers on the next turn of the event loop.
    QCoreApplication::processEvents();
    // Proves that the picker's answers have arrived. Without it a test could go on with a half
    // filled sheet and see a refusal for the wrong reason.
    EXPECT_EQ(sheet.target_folder(), QString::fromStdString(folder.string()));
    // Set last, so the test's own name stands whatever the choice of a source may have put in the
    // field.
    sheet.set_target_filename(name);
  }

  [[nodiscard]] std::vector<std::string> listed_ids() {
    std::vector<std::string> ids;
    for (const auto& mirror : model_->list().mirrors()) ids.push_back(mirror.id);
    return ids;
  }

  test::TempDir work_;
  // Shared with the model, so a test can go on queueing answers after the model was built.
  std::shared_ptr<discovery::ScriptedFilePicker> picker_ = std::make_shared<discovery::ScriptedFilePicker>();
  std::unique_ptr<MirrorsWindowModel> model_;
  int closed_ = 0;
};

TEST_F(MirrorsWindowTest, TheFirstLoadSelectsTheFirstMirrorAndACreationIsAppendedAndSelected) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "context");
  // One source may feed several mirrors; here the targets alone tell the two apart.
  make_mirror(source, work_.path() / "a" / "AGENTS.md");
  make_mirror(source, work_.path() / "b" / "AGENTS.md");

  wait(model_->load_mirrors());
  ASSERT_EQ(model_->mirror_count(), 2);
  ASSERT_TRUE(model_->has_selection());
  EXPECT_EQ(model_->selected()->id, model_->list().mirrors().front().id);

  // Another row chosen stays chosen across a reload.
  model_->selectRow(1);
  // The id is kept, not the row number, because it is the same mirror that must stay selected when
  // the list is read again.
  const std::string second = model_->selected()->id;
  wait(model_->load_mirrors());
  EXPECT_EQ(model_->selected()->id, second);

  model_->openCreateSheet();
  // The folder has to be there before the creation, for the core does not make it.
  fs::create_directories(work_.path() / "c");
  const bool created = wait(model_->create_mirror(source.string(), (work_.path() / "c" / "CLAUDE.md").string()));
  ASSERT_TRUE(created);
  EXPECT_FALSE(model_->show_create_sheet());
  ASSERT_EQ(model_->mirror_count(), 3);
  // The new mirror goes to the end of the list and takes the selection from the second row, which
  // had held through the reload.
  EXPECT_EQ(model_->selected()->id, model_->list().mirrors().back().id);
  EXPECT_EQ(model_->selected()->target_path, (work_.path() / "c" / "CLAUDE.md").string());
  EXPECT_EQ(model_->count_badge_text(), QStringLiteral("3 mirrors"));
  // All three count as enabled without any toggle: a new mirror starts enabled.
  EXPECT_EQ(model_->enabled_footer_text(), QStringLiteral("3 enabled mirrors"));
}

// The selection is empty and not row 0, so callers have to ask has_selection() before they use
// selected().
TEST_F(MirrorsWindowTest, NoMirrorsLeavesNothingSelectedAndNothingToSync) {
  wait(model_->load_mirrors());
  EXPECT_EQ(model_->mirror_count(), 0);
  EXPECT_FALSE(model_->has_selection());
  EXPECT_FALSE(model_->can_sync_all());
  EXPECT_EQ(model_->enabled_footer_text(), QStringLiteral("0 enabled mirrors"));
}

TEST_F(MirrorsWindowTest, SyncingAMirrorTwiceAtOnceRunsOneSync) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "the source");
  const fs::path target = work_.path() / "out" / "AGENTS.md";
  make_mirror(source, target);
  wait(model_->load_mirrors());
  // A copy, so that both calls name the same mirror whatever happens to the list's row while the
  // sync runs.
  const models::FileMirror mirror = *model_->selected();

  // The task runs up to its first wait before the call returns, so the mirror is already marked as
  // syncing although the event loop has not turned yet.
  auto first = model_->sync_mirror(mirror);
  EXPECT_TRUE(model_->is_syncing(mirror.id));
  EXPECT_TRUE(model_->selected_is_syncing());
  EXPECT_FALSE(model_->can_sync_all());
  // The second press finds the first still running and does nothing.
  auto second = model_->sync_mirror(mirror);
  // A task that is ready at once never waited for anything: it saw the mark and returned. The
  // first is still open, which shows that the second was refused and did not just finish quickly.
  EXPECT_TRUE(second.isReady());
  EXPECT_FALSE(first.isReady());

  wait(std::move(first));
  EXPECT_FALSE(model_->is_syncing_any());
  // The file comes from the sync, as creating a mirror does not write its target.
  EXPECT_EQ(read_file(target), "the source");
  ASSERT_TRUE(model_->selected()->last_synced.has_value());
}

// Whether `done` is set once the task ends.
QCoro::Task<void> noting_end(QCoro::Task<void> task, bool* done) {
  // The task is taken by value, so this coroutine's frame keeps it alive while it is awaited. The
  // flag is a bare pointer and must outlive the coroutine, as the test's local variable does.
  co_await std::move(task);
  *done = true;
}

// One running sync blocks the bulk sync as a whole, not only for the mirror it is busy with. The
// shortcut reaches sync_all_enabled() without the button, so the method has to refuse by itself.
TEST_F(MirrorsWindowTest, ShiftSWhileOneMirrorSyncsRunsNothingMore) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "shared");
  make_mirror(source, work_.path() / "a" / "AGENTS.md");
  make_mirror(source, work_.path() / "b" / "AGENTS.md");
  wait(model_->load_mirrors());
  const models::FileMirror first = model_->list().mirrors().front();

  bool single_done = false;
  auto single = noting_end(model_->sync_mirror(first), &single_done);
  // Shift+S while the single sync runs, with Sync All Enabled disabled: the
  // bulk sync would sync the first mirror a second time.
  EXPECT_FALSE(model_->can_sync_all());
  auto bulk = model_->sync_all_enabled();
  EXPECT_TRUE(bulk.isReady()) << "refused at once, as its button is";
  // The other mirror was free, yet the refused call did not start it either.
  EXPECT_FALSE(model_->is_syncing(model_->list().mirrors().back().id));
  wait(std::move(single));
  EXPECT_TRUE(single_done);
  EXPECT_FALSE(model_->is_syncing_any());
  // A missing file is proof enough here, since a mirror's target is first written by a sync.
  EXPECT_FALSE(fs::exists(work_.path() / "b" / "AGENTS.md")) << "only the mirror S synced";

  // Once nothing runs, Shift+S syncs every enabled mirror.
  EXPECT_TRUE(model_->can_sync_all());
  wait(model_->sync_all_enabled());
  EXPECT_EQ(read_file(work_.path() / "b" / "AGENTS.md"), "shared");
}

// Each name would leave the folder, name a folder, or hold a byte that no file name can hold. The
// refusal has to come before anything is created, and the sheet stays open for another try.
TEST_F(MirrorsWindowTest, TheSheetRefusesNamesThatAreNotOnePlainFileName) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "x");
  const fs::path folder = work_.path() / "out";
  fs::create_directories(folder);
  model_->openCreateSheet();
  // Starts from a source, a folder and a name that are all in order, so in the loop only the name
  // can be at fault.
  fill_sheet(source, folder, QStringLiteral("CONTEXT.md"));

  // The length 6 counts a, the zero byte, b, the dot, m and d. Without it the string would end at
  // the zero byte and be "a", a perfectly good name.
  const std::vector<std::string> names = {"a/b.md", "../x", ".", "..", "/", std::string("a\0b.md", 6)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The size is passed here for the same reason: it carries the zero byte into the QString,
    // where reading up to the first zero would cut the name short.
    model_->sheet().set_target_filename(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    wait(model_->sheet().submitted());
    EXPECT_TRUE(model_->sheet().has_error());
    EXPECT_FALSE(model_->sheet().is_creating());
    EXPECT_TRUE(model_->show_create_sheet());
  }
  wait(model_->load_mirrors());
  EXPECT_EQ(model_->mirror_count(), 0);
  // Where "../x" would have landed: out/../x is x beside the folder. The next line looks for the
  // folder that "a/b.md" would have needed.
  EXPECT_FALSE(fs::exists(work_.path() / "x"));
  EXPECT_FALSE(fs::exists(folder / "a"));
}

// Only text is composed here; none of these folders has to exist. A trailing slash or the root
// folder must not give a doubled slash.
TEST(MirrorTargetPaths, AComposedPathLiesDirectlyInsideTheFolder) {
  EXPECT_EQ(compose_target_path("/w/out", "AGENTS.md"), fs::path("/w/out/AGENTS.md"));
  EXPECT_EQ(compose_target_path("/w/out/", "AGENTS.md"), fs::path("/w/out/AGENTS.md"));
  EXPECT_EQ(compose_target_path("/", "AGENTS.md"), fs::path("/AGENTS.md"));
  // Beside the plain cases, "x/.." begins like a good name but leads back to the folder itself. An
  // empty name is refused too.
  for (const std::string_view name : {"", ".", "..", "/", "a/b.md", "../x", "x/.."}) {
    const auto composed = compose_target_path("/w/out", name);
    ASSERT_FALSE(composed) << name;
    // The whole error is compared, kind and message, as the sheet shows this text to the user.
    EXPECT_EQ(composed.error(), (models::MarblewickError{.kind = models::MarblewickErrorKind::validation,
                                                          .payload = std::string(bad_name_message)}))
        << name;
  }
}

// A mirror onto its own source would write a file over itself. Comparing the paths as text would
// catch only the last case, where they are equal; the other two need the links resolved.
TEST_F(MirrorsWindowTest, TheSameFileReachedThroughALinkIsRefused) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "x");
  // The folder a link to the source's own folder; then a link to the
  // source itself in a folder of its own.
  fs::create_directory_symlink(work_.path() / "src", work_.path() / "alias");
  // Here the link has another name and lies in another folder than the source, so neither part of
  // its path gives it away.
  const fs::path links = work_.path() / "links";
  fs::create_directories(links);
  fs::create_symlink(source, links / "AGENTS.md");

  struct Case {
    fs::path folder;
    QString name;
  };
  for (const Case& each : {Case{work_.path() / "alias", "CONTEXT.md"}, Case{links, "AGENTS.md"},
                           Case{work_.path() / "src", "CONTEXT.md"}}) {
    SCOPED_TRACE(each.folder.string());
    model_->openCreateSheet();
    fill_sheet(source, each.folder, each.name);
    wait(model_->sheet().submitted());
    EXPECT_EQ(model_->sheet().error_message(), QString::fromUtf8(same_file_message.data()));
    // The target exists in all three cases, so the question about overwriting would be due. The
    // check for the same file has to win over it, or a yes from the user could destroy the source.
    EXPECT_FALSE(model_->sheet().confirming_overwrite());
    // Closed after each case, so that the next one opens the sheet anew.
    model_->closeCreateSheet();
  }
  wait(model_->load_mirrors());
  EXPECT_EQ(model_->mirror_count(), 0);
  // The source still has its text after the three refused attempts.
  EXPECT_EQ(read_file(source), "x");
}

// The sheet stops at the question and waits: submitted() ends without creating, and only
// overwrite_confirmed() carries on from there.
TEST_F(MirrorsWindowTest, AnExistingTargetIsOverwrittenOnlyOnceTheUserSaysSo) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "new text");
  const fs::path target = plant(work_.path() / "out" / "AGENTS.md", "the user's own file");
  model_->openCreateSheet();
  fill_sheet(source, target.parent_path(), QStringLiteral("AGENTS.md"));

  wait(model_->sheet().submitted());
  EXPECT_TRUE(model_->sheet().confirming_overwrite());
  // While the question is open nothing runs, so the sheet must not look busy.
  EXPECT_FALSE(model_->sheet().is_creating());
  model_->sheet().cancelOverwrite();
  wait(model_->load_mirrors());
  EXPECT_EQ(model_->mirror_count(), 0);
  EXPECT_EQ(read_file(target), "the user's own file");

  // Submitting again asks again: the answer given before was for that one attempt and is not
  // remembered.
  wait(model_->sheet().submitted());
  ASSERT_TRUE(model_->sheet().confirming_overwrite());
  wait(model_->sheet().overwrite_confirmed());
  EXPECT_FALSE(model_->show_create_sheet());
  ASSERT_EQ(model_->mirror_count(), 1);
  EXPECT_EQ(model_->selected()->target_path, target.string());
}

TEST_F(MirrorsWindowTest, TheSheetChecksTheSourceAndFillsTheNameOnce) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "x");
  const fs::path other = plant(work_.path() / "src" / "OTHER.md", "y");
  model_->openCreateSheet();
  CreateMirrorSheet& sheet = model_->sheet();
  // The sheet is still empty, and can_create() wants its fields filled before it allows a
  // creation.
  EXPECT_FALSE(sheet.can_create());
  fill_sheet(source, work_.path() / "out", QStringLiteral("CONTEXT.md"));
  EXPECT_EQ(sheet.target_filename(), QStringLiteral("CONTEXT.md"));
  sheet.set_target_filename(QStringLiteral("AGENTS.md"));
  // Another source must not replace a name that is already there: AGENTS.md stays and does not
  // turn into OTHER.md.
  sheet.set_source_path(QString::fromStdString(other.string()));
  EXPECT_EQ(sheet.target_filename(), QStringLiteral("AGENTS.md"));
  sheet.set_target_filename(QString());
  EXPECT_FALSE(sheet.can_create());
  sheet.set_target_filename(QStringLiteral("AGENTS.md"));

  // The source is taken away after it was chosen, so the check has to be made on submitting and
  // not only on choosing. The test never makes the target folder either, yet the message is about
  // the source.
  fs::remove(other);
  wait(sheet.submitted());
  EXPECT_EQ(sheet.error_message(), QString::fromUtf8(source_missing_message.data()));
}

TEST_F(MirrorsWindowTest, AToggleWritesTheOppositeOfTheStoredValue) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "x");
  make_mirror(source, work_.path() / "out" / "AGENTS.md");
  wait(model_->load_mirrors());
  ASSERT_TRUE(model_->selected_enabled());

  // A copy seen before another toggle landed: it says off, the core says on.
  models::FileMirror stale = *model_->selected();
  stale.enabled = false;
  wait(model_->toggle_enabled(stale));
  EXPECT_FALSE(model_->selected_enabled());
  EXPECT_EQ(model_->enabled_count(), 0);
  // A mirror exists but none is enabled, and that alone leaves Sync All Enabled with nothing to
  // do.
  EXPECT_FALSE(model_->can_sync_all());

  wait(model_->toggle_enabled(*model_->selected()));
  EXPECT_TRUE(model_->selected_enabled());
}

// Run one after the other, two toggles would go from on to off and back to on. The result off
// shows that one ran.
TEST_F(MirrorsWindowTest, TwoQuickTogglesOfOneMirrorRunOne) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "x");
  make_mirror(source, work_.path() / "out" / "AGENTS.md");
  wait(model_->load_mirrors());
  ASSERT_TRUE(model_->selected_enabled());

  // E, E: the second press finds the first still reading and writing.
  auto first = model_->toggle_enabled(*model_->selected());
  auto second = model_->toggle_enabled(*model_->selected());
  // Ready at once means that the second call was refused while the first, started up to its first
  // wait, is still open.
  EXPECT_TRUE(second.isReady());
  EXPECT_FALSE(first.isReady());
  wait(std::move(first));
  EXPECT_FALSE(model_->selected_enabled()) << "one toggle: off";
  // Asked of the core as well, so that the model's list is not the only witness.
  auto stored = wait(state_->core().get_mirror(model_->selected()->id));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->enabled);

  // Its end lets the next press through.
  wait(model_->toggle_enabled(*model_->selected()));
  EXPECT_TRUE(model_->selected_enabled());
}

// A stored mirror row the list cannot read back (a timestamp that is no
// time), written through a connection of its own as another program would.
void spoil_listing(const fs::path& database, const std::string& mirror_id) {
  // A broken value cannot come through the core's own calls, so the row is changed below it. A
  // failed ASSERT leaves only this function; the test checks afterwards that the listing really
  // fails.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE FileMirror SET updated_at = ?1 WHERE id = ?2", -1, &statement, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  // SQLITE_STATIC tells SQLite that the literal outlives the statement and needs no copy. The id
  // below belongs to the caller's string, so SQLITE_TRANSIENT has SQLite make its own copy.
  sqlite3_bind_text(statement, 1, "not a time", -1, SQLITE_STATIC);
  sqlite3_bind_text(statement, 2, mirror_id.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
  // An UPDATE that matches no row also ends with SQLITE_DONE. Only the count shows that the mirror
  // was found and spoiled.
  EXPECT_EQ(sqlite3_changes(db), 1);
  // The statement has to go first: sqlite3_close() refuses with SQLITE_BUSY while one is left, and
  // the connection would stay open beside the core's.
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// Creating and reading the list again are two steps that can fail apart. When only the second
// fails the answer must still be true and the sheet must close, or the user would try to create
// the same mirror again.
TEST_F(MirrorsWindowTest, AMirrorCreatedIsReportedSoWhenOnlyTheReloadAfterItFails) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "x");
  const models::FileMirror spoiled = make_mirror(source, work_.path() / "a" / "AGENTS.md");
  wait(model_->load_mirrors());
  ASSERT_EQ(model_->mirror_count(), 1);
  // Spoiled after the first load, so the model already holds one good row. The file is an SQLite
  // database whatever its ending.
  spoil_listing(config_dir() / "data.redb", spoiled.id);
  ASSERT_FALSE(wait(state_->core().get_mirrors())) << "the listing must fail for this test";

  model_->openCreateSheet();
  fs::create_directories(work_.path() / "c");
  const fs::path target = work_.path() / "c" / "CLAUDE.md";
  const bool created = wait(model_->create_mirror(source.string(), target.string()));
  EXPECT_TRUE(created) << "the mirror exists";
  EXPECT_FALSE(model_->show_create_sheet()) << "nothing to try again";
  // One row from the earlier load and one from the creation itself. As the list could not be read,
  // the new row can only come from what the creation returned.
  ASSERT_EQ(model_->mirror_count(), 2);
  EXPECT_EQ(model_->selected()->target_path, target.string());
  // Only the beginning is compared, since the reason from the failed reading follows it.
  EXPECT_TRUE(model_->error_message().startsWith(
      QStringLiteral("The mirror was created, but the mirror list could not be read again: ")))
      << model_->error_message().toStdString();
}

TEST_F(MirrorsWindowTest, RemovingWithTheTargetNamesItAndDeletesIt) {
  const fs::path source = plant(work_.path() / "src" / "notes.md", "x");
  const fs::path kept = work_.path() / "keep" / "notes.md";
  const fs::path target = work_.path() / "out" / "AGENTS.md";
  make_mirror(source, kept);
  make_mirror(source, target);
  wait(model_->load_mirrors());
  // The targets are written by this sync; without it there would be no file for the removal to
  // delete.
  wait(model_->sync_all_enabled());
  ASSERT_TRUE(fs::exists(target));

  model_->selectRow(1);
  model_->askToRemoveSelected();
  EXPECT_TRUE(model_->show_remove_alert());
  // The selected target is AGENTS.md, so the name in the question is the file name of the source.
  // The label of the deleting button shows the full target path, because that is the file that
  // will be lost.
  EXPECT_EQ(model_->remove_alert_message(), QStringLiteral("Remove the mirror for \"notes.md\"?"));
  EXPECT_TRUE(model_->remove_and_delete_label().contains(QString::fromStdString(target.string())));

  // The second argument asks for the target file to be deleted along with the mirror.
  wait(model_->remove_mirror(*model_->mirror_to_remove(), true));
  EXPECT_FALSE(fs::exists(target));
  // The other mirror has the same source. Its file must survive, so the deletion goes by the
  // mirror's own target.
  EXPECT_TRUE(fs::exists(kept));
  ASSERT_EQ(model_->mirror_count(), 1);
  // The selection moves to the first remaining mirror.
  EXPECT_EQ(model_->selected()->target_path, kept.string());
  EXPECT_FALSE(model_->mirror_to_remove().has_value());
}

TEST_F(MirrorsWindowTest, FailedOperationsShowTheirErrorInTheBanner) {
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "x");
  make_mirror(source, work_.path() / "out" / "AGENTS.md");
  wait(model_->load_mirrors());

  // A copy of a real mirror under an id that the core does not hold, so each of the three
  // operations has a well formed mirror and still fails.
  models::FileMirror gone = *model_->selected();
  gone.id = "00000000-0000-4000-8000-000000000000";
  for (int operation = 0; operation < 3; ++operation) {
    SCOPED_TRACE(operation);
    // Clears the error of the round before, so the one found below belongs to this operation.
    model_->dismissError();
    if (operation == 0) wait(model_->toggle_enabled(gone));
    if (operation == 1) wait(model_->sync_mirror(gone));
    if (operation == 2) wait(model_->remove_mirror(gone, true));
    EXPECT_TRUE(model_->has_error());
    EXPECT_FALSE(model_->error_message().isEmpty());
    // With a mirror listed, the error goes in the banner above the list. The error state that
    // takes the list's place is for an empty list, as the next test shows.
    EXPECT_FALSE(model_->shows_error_state());
  }
  // The failed sync must take its mark off again; left behind, it would refuse every later sync of
  // that id.
  EXPECT_FALSE(model_->is_syncing_any());

  model_->dismissError();
  // The source was never planted, so the creation fails and the list keeps its one mirror.
  const bool created =
      wait(model_->create_mirror((work_.path() / "missing.md").string(), (work_.path() / "t.md").string()));
  EXPECT_FALSE(created);
  EXPECT_TRUE(model_->has_error());
  EXPECT_EQ(model_->mirror_count(), 1);
}

// With no mirror listed a failure turns on the error state of the window. The sheet has to stay
// open over it, so that the user can correct the entry.
TEST_F(MirrorsWindowTest, AFailedFirstCreationKeepsTheSheetOpenOverTheErrorState) {
  wait(model_->load_mirrors());
  model_->openCreateSheet();
  const fs::path source = plant(work_.path() / "src" / "CONTEXT.md", "x");
  // The core refuses a target whose folder does not exist.
  const bool created = wait(model_->create_mirror(source.string(), (work_.path() / "none" / "t.md").string()));
  EXPECT_FALSE(created);
  EXPECT_TRUE(model_->show_create_sheet());
  EXPECT_TRUE(model_->shows_error_state());
  EXPECT_FALSE(model_->error_message().isEmpty());

  // A load clears the message.
  wait(model_->load_mirrors());
  EXPECT_FALSE(model_->has_error());
}

// Both dates of a mirror, in the row and in the detail, are one absolute
// form: the abbreviated date and the short time, never a time ago.
TEST_F(MirrorsWindowTest, TheLastSyncAndTheCreationAreShownAsAbsoluteDatesAndTimes) {
  // A model of its own with a fixed locale and time zone, so the expected texts do not depend on
  // the machine's settings.
  MirrorsWindowModel model(MirrorsWindowOptions{
      .state = state_.get(),
      .picker = picker_,
      .dates = std::make_shared<const sheets::NoteInfoDates>(icu::Locale("en", "US"), "Europe/Berlin")});
  models::FileMirror mirror;
  mirror.id = "m";
  mirror.source_path = "/w/src/CONTEXT.md";
  mirror.target_path = "/w/out/AGENTS.md";
  mirror.enabled = true;
  // In March, before summer time, Berlin is one hour ahead of UTC, so 09:20 is shown as 10:20 AM.
  mirror.created_at = *models::read_date("2024-03-05T09:20:00Z");
  // One hour later is 00:05 on the next day, which is also the next year. A date formatted in UTC
  // would still read Dec 31, 2026.
  mirror.last_synced = *models::read_date("2026-12-31T23:05:00Z");
  // The row is put straight into the list, so neither a core nor real files are needed for these
  // paths.
  model.list().assign({mirror});
  // Replaces that space by a plain one before comparing, so one expected text serves whichever of
  // the two ICU writes.
  const auto same = [](const QString& shown, const char* expected) {
    // ICU writes a narrow no-break space before AM and PM in some versions.
    return QString(shown).replace(QChar(0x202F), QChar(' ')) == QString::fromUtf8(expected);
  };
  const QModelIndex row = model.list().index(0);
  const QString synced = row.data(MirrorList::LastSyncedTextRole).toString();
  EXPECT_TRUE(same(synced, "Jan 1, 2027, 12:05 AM")) << synced.toStdString();
  // The row and the detail are read by different calls; both must give the same text for the last
  // sync.
  model.selectRow(0);
  EXPECT_TRUE(same(model.selected_last_synced_text(), "Jan 1, 2027, 12:05 AM"))
      << model.selected_last_synced_text().toStdString();
  EXPECT_TRUE(same(model.selected_created_text(), "Mar 5, 2024, 10:20 AM"))
      << model.selected_created_text().toStdString();
  // The two roles split a path: the last part for the source, the folder without the file name for
  // the target.
  EXPECT_EQ(row.data(MirrorList::SourceFileNameRole).toString(), QStringLiteral("CONTEXT.md"));
  EXPECT_EQ(row.data(MirrorList::TargetDirectoryRole).toString(), QStringLiteral("/w/out"));
}

// The model closes nothing itself. It calls on_close once and leaves the rest to the owner of the
// window.
TEST_F(MirrorsWindowTest, CloseAsksTheWindowToClose) {
  model_->close();
  EXPECT_EQ(closed_, 1);
}

}  // namespace
}  // namespace mw::views::mirrors
