// The Discover Files window's model over folders the tests build: what
// picks and scans list, which preview is read, the ticks and the
// highlight, the scan's failure, cap and cancel, the method and its sheet,
// and, over the real core in a temporary home, a scan tracked to the end.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <QtTest/QTest>

#include <QCoro/QCoroTask>

#include <unicode/locid.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/discovery/discovery_scan.hpp"
#include "desktop/views/windows/discovery/discovery_window_model.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::views::discovery::window_model_tests {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Creates the folders on the way to the file and returns the path, so that a file can be made and
// named at once.
fs::path make(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  write_file(path, text);
  return path;
}

// Runs the Qt event loop until the task ends, because the model's work resumes on this thread
// through that loop. Other queued events are handled meanwhile too.
void finish(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// Locale and time zone are fixed so that formatted sizes and dates do not depend on the machine.
// Without arguments there is no tracking target and no close callback, which is enough for tests
// that only list and preview.
DiscoveryWindowOptions options_with(std::shared_ptr<TrackingTarget> target = nullptr,
                                    std::function<void()> on_close = {}) {
  DiscoveryWindowOptions options;
  options.target = std::move(target);
  options.on_close = std::move(on_close);
  options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
  options.dates = FileDates(icu::Locale("en_US"), "UTC");
  return options;
}

// The names come in row order, so comparing with a vector checks the order and the absence of
// duplicates as well as the content.
std::vector<std::string> names_of(const DiscoveryWindowModel& model) {
  std::vector<std::string> names;
  for (const auto& file : model.list().files()) names.push_back(file.file_name());
  return names;
}

// Goes through data() with an index, as a view does, so the tests see the roles a row really shows
// and not just the record behind it.
QVariant role_of(const DiscoveryWindowModel& model, int row, DiscoveredFileList::Role role) {
  return model.list().data(model.list().index(row), role);
}

// The folder is declared before the model, so the model is destroyed first and the folder is still
// there while it goes.
class DiscoveryWindowModelTest : public ::testing::Test {
 protected:
  test::TempDir temp_;
  DiscoveryWindowModel model_{options_with()};
};

TEST_F(DiscoveryWindowModelTest, PickedMarkdownFilesAreListedOnceInTheirOrder) {
  // The ending is in capitals to show that its case does not matter, while plan.txt is dropped
  // without an error.
  const fs::path readme = make(temp_ / "README.MD", "# Readme\n");
  const fs::path notes = make(temp_ / "notes.markdown", "notes\n");
  const fs::path plan = make(temp_ / "plan.txt", "plan\n");
  EXPECT_EQ(model_.selection_summary(), "No files selected");
  EXPECT_EQ(model_.file_count_text(), "Files (0)");

  finish(model_.add_files({readme, notes, plan}));
  EXPECT_EQ(names_of(model_), (std::vector<std::string>{"README.MD", "notes.markdown"}));
  EXPECT_EQ(model_.file_count_text(), "Files (2)");
  EXPECT_EQ(model_.selection_summary(), "2 files selected");
  EXPECT_EQ(model_.preview_path(), QString::fromStdString(readme.string())) << "the first listed file is previewed";

  const fs::path later = make(temp_ / "later.md", "later\n");
  // One file already listed and one new: the list grows from 2 to 3, with the new file at the end.
  finish(model_.add_files({notes, later}));
  EXPECT_EQ(names_of(model_), (std::vector<std::string>{"README.MD", "notes.markdown", "later.md"}))
      << "a listed file is not listed again";
  EXPECT_EQ(model_.preview_path(), QString::fromStdString(readme.string())) << "adding files keeps the preview";
}

TEST_F(DiscoveryWindowModelTest, OnlyThePreviewedRowIsRead) {
  std::map<std::string, std::string> texts = {
      {"one.md", "# One\nfirst"}, {"two.md", "# Two\nsecond"}, {"three.md", "# Three\nthird"}};
  for (const auto& [name, text] : texts) make(temp_ / "notes" / name, text);

  finish(model_.scan(temp_ / "notes"));
  ASSERT_EQ(model_.file_count(), 3);
  // A reference to the model's own list, not a copy, so previews filled in later show through it.
  // No files are added after this point.
  const auto& files = model_.list().files();
  // The order in which a scan lists the files is not assumed: the expected text is looked up by
  // the name of whatever came first.
  const std::string first = files[0].file_name();
  EXPECT_EQ(model_.preview_path(), QString::fromStdString(files[0].path.string()));
  // The path is set at once, but the text is read in the background, so the test polls until it
  // arrives.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model_.preview_text().isEmpty(); }));
  EXPECT_EQ(model_.preview_text().toStdString(), texts[first]);
  EXPECT_TRUE(files[1].preview.empty()) << "a row not previewed is not read";
  EXPECT_TRUE(files[2].preview.empty());

  model_.previewRow(2);
  EXPECT_EQ(model_.preview_path(), QString::fromStdString(files[2].path.string()));
  // This wait relies on previewRow having emptied the old text: if the first file's text were
  // still shown, the wait would end at once and the comparison below would see the wrong file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model_.preview_text().isEmpty(); }));
  EXPECT_EQ(model_.preview_text().toStdString(), texts[files[2].file_name()]);
  EXPECT_EQ(files[2].preview, texts[files[2].file_name()]) << "the text stays with its record";
  EXPECT_TRUE(files[1].preview.empty());
}

TEST_F(DiscoveryWindowModelTest, TickingThePreviewedRowTakesItsHighlightButNotItsPreview) {
  make(temp_ / "a.md", "a\n");
  make(temp_ / "b.md", "b\n");
  finish(model_.scan(temp_.path()));
  ASSERT_EQ(model_.file_count(), 2);
  // The first row's text must have arrived before the tick changes, so that a late read does not
  // mix with what is tested here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model_.preview_text().isEmpty(); }));
  EXPECT_TRUE(role_of(model_, 0, DiscoveredFileList::IsPreviewedRole).toBool());
  EXPECT_FALSE(role_of(model_, 1, DiscoveredFileList::IsPreviewedRole).toBool());

  // Scanned files start ticked, so this unticks row 0 and leaves 1 of 2. The pane holds a copy of
  // the record taken at the preview; the listed record changes, the copy does not, and the row no
  // longer counts as the previewed one.
  model_.toggleSelected(0);
  EXPECT_FALSE(role_of(model_, 0, DiscoveredFileList::IsSelectedRole).toBool());
  EXPECT_FALSE(role_of(model_, 0, DiscoveredFileList::IsPreviewedRole).toBool());
  EXPECT_EQ(model_.selection_summary(), "1 file selected");
  EXPECT_TRUE(model_.has_preview()) << "the pane keeps its copy";

  model_.previewRow(0);
  EXPECT_TRUE(role_of(model_, 0, DiscoveredFileList::IsPreviewedRole).toBool()) << "a new tap takes a new copy";
}

TEST_F(DiscoveryWindowModelTest, LinksAreListedButNeverTickedOrRead) {
  // The target lies outside the scanned folder and is not Markdown, so its text could reach the
  // model only through the link.
  const fs::path target = make(temp_ / "elsewhere" / "target.txt", "secret\n");
  make(temp_ / "notes" / "real.md", "real\n");
  fs::create_symlink(target, temp_ / "notes" / "x.md");

  finish(model_.scan(temp_ / "notes"));
  ASSERT_EQ(model_.file_count(), 2);
  const auto& files = model_.list().files();
  // The scan's order is not assumed; with two rows, the link is row 1 whenever it is not row 0.
  const int link = files[0].is_symbolic_link ? 0 : 1;
  ASSERT_TRUE(files[static_cast<std::size_t>(link)].is_symbolic_link);
  EXPECT_TRUE(role_of(model_, link, DiscoveredFileList::IsLinkRole).toBool());
  EXPECT_FALSE(role_of(model_, link, DiscoveredFileList::IsSelectedRole).toBool());
  EXPECT_EQ(model_.selected_count(), 1);

  // Three ways to tick a row, for one row directly, by toggling and for the whole list, must all
  // leave the link unticked. The count stays at 1, for real.md.
  model_.setSelected(link, true);
  model_.toggleSelected(link);
  model_.selectAll();
  EXPECT_FALSE(role_of(model_, link, DiscoveredFileList::IsSelectedRole).toBool());
  EXPECT_EQ(model_.selection_summary(), "1 file selected");
  model_.deselectAll();
  EXPECT_EQ(model_.selection_summary(), "No files selected");
  // With real.md unticked only the link is left, and it does not count as something to track.
  EXPECT_FALSE(model_.can_track());

  model_.previewRow(link);
  // There is no signal to wait for when nothing should happen. The pause lets a read start if one
  // was asked for, the pool then finishes it, and only after that can processEvents deliver its
  // text; in another order a late result would be missed.
  QTest::qWait(50);
  mw::work::work_pool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_TRUE(model_.preview_text().isEmpty()) << "a link's target is never read";
  EXPECT_TRUE(files[static_cast<std::size_t>(link)].preview.empty());
}

TEST_F(DiscoveryWindowModelTest, ScanningAddsOnlyWhatIsNotListedAndKeepsThePreview) {
  make(temp_ / "docs" / "a.md", "a\n");
  finish(model_.scan(temp_ / "docs"));
  ASSERT_EQ(model_.file_count(), 1);
  const QString previewed = model_.preview_path();

  make(temp_ / "docs" / "b.md", "b\n");
  // The same folder again: a.md is found a second time and skipped, b.md is added, so the list
  // holds 2 files and not 3.
  finish(model_.scan(temp_ / "docs"));
  EXPECT_EQ(names_of(model_), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(model_.preview_path(), previewed) << "a later scan does not move the preview";
  EXPECT_FALSE(model_.is_scanning());
}

TEST_F(DiscoveryWindowModelTest, AFolderThatCannotBeScannedSaysSoAndAnEarlierMessageStaysUntilOk) {
  make(temp_ / "docs" / "a.md", "a\n");
  finish(model_.scan(temp_ / "docs"));
  ASSERT_EQ(model_.file_count(), 1);

  // Two different failures, a path that does not exist and a path that is a file instead of a
  // folder, give the same message.
  for (const fs::path& unreadable : {temp_ / "missing", temp_ / "docs" / "a.md"}) {
    SCOPED_TRACE(unreadable);
    finish(model_.scan(unreadable));
    EXPECT_EQ(model_.error_message(), "Could not scan directory");
    EXPECT_EQ(model_.file_count(), 1) << "the list is left as it was";
    EXPECT_FALSE(model_.is_scanning());
  }

  make(temp_ / "more" / "b.md", "b\n");
  // A good scan still adds its file, 1 + 1 = 2, but leaves the earlier message for the user to
  // dismiss, so an error cannot vanish unread.
  finish(model_.scan(temp_ / "more"));
  EXPECT_EQ(model_.file_count(), 2);
  EXPECT_EQ(model_.error_message(), "Could not scan directory") << "a scan that works clears no message";

  model_.dismissError();
  EXPECT_FALSE(model_.has_error());
}

TEST_F(DiscoveryWindowModelTest, AScanStoppedAtTheCapSaysSoUntilTheNextScan) {
  const fs::path many = temp_ / "many";
  fs::create_directories(many);
  // The loop runs up to and including the cap, so there is one file more than a scan may list and
  // the scan has to stop early.
  for (std::size_t i = 0; i <= scan_file_cap; ++i) write_file(many / ("n" + std::to_string(i) + ".md"), "");

  finish(model_.scan(many));
  EXPECT_EQ(model_.file_count(), static_cast<int>(scan_file_cap));
  EXPECT_EQ(model_.cap_notice().toStdString(), scan_cap_notice());
  // Reaching the cap is a notice and not an error: the files found up to then are listed and
  // usable.
  EXPECT_FALSE(model_.has_error());

  make(temp_ / "few" / "a.md", "a\n");
  finish(model_.scan(temp_ / "few"));
  // The cap holds for one scan and not for the list, so a second, small scan brings the total to
  // the cap plus one. It also clears the notice, which speaks of the latest scan only.
  EXPECT_EQ(model_.file_count(), static_cast<int>(scan_file_cap) + 1);
  EXPECT_TRUE(model_.cap_notice().isEmpty());
}

TEST_F(DiscoveryWindowModelTest, AScanWhoseWindowClosedIsStoppedAndItsResultDropped) {
  const fs::path many = temp_ / "many";
  fs::create_directories(many);
  // Enough files to give the worker real work while the window goes away.
  for (int i = 0; i < 2000; ++i) write_file(many / ("n" + std::to_string(i) + ".md"), "");

  // A model of its own, not the fixture's, because the test has to destroy it in the middle of a
  // scan. The QPointer turns null by itself when that happens.
  auto model = std::make_unique<DiscoveryWindowModel>(options_with());
  QPointer<DiscoveryWindowModel> watched(model.get());
  (void)model->scan(many);
  // The scan marks itself as running before it first gives up control, so this holds without the
  // event loop having run.
  ASSERT_TRUE(model->is_scanning());
  model.reset();
  // The scan's worker ends and its answer finds no window to fill.
  mw::work::work_pool().waitForDone();
  // The worker's answer is queued for this thread, so it is delivered only here, after the worker
  // has ended and the model is gone. The test passes if handling it touches no destroyed object.
  QCoreApplication::processEvents();
  EXPECT_TRUE(watched.isNull());
}

TEST_F(DiscoveryWindowModelTest, TheMethodStartsAsFrontMatterAndOutlivesItsSheet) {
  EXPECT_EQ(model_.selected_tracking_method(), TrackingMethod::frontmatter);
  EXPECT_EQ(model_.selected_method_name(), "Frontmatter Injection");
  EXPECT_EQ(model_.selected_method_icon(), "text.badge.plus");

  model_.openTrackingMethodSheet();
  // The sheet opens only when a file is ticked; here the list is still empty.
  EXPECT_FALSE(model_.showing_tracking_method_sheet()) << "nothing ticked: Track Selected does nothing";

  make(temp_ / "a.md", "a\n");
  // A picked file is ticked on arrival, which is all the sheet needs to open.
  finish(model_.add_files({temp_ / "a.md"}));
  model_.openTrackingMethodSheet();
  EXPECT_TRUE(model_.showing_tracking_method_sheet());
  // The method is set by plain number. 3 picks projectToml, while 4 and -1 match no method and are
  // ignored, so the earlier choice stays.
  model_.set_selected_tracking_method_number(3);
  EXPECT_EQ(model_.selected_tracking_method(), TrackingMethod::projectToml);
  model_.set_selected_tracking_method_number(4);
  model_.set_selected_tracking_method_number(-1);
  EXPECT_EQ(model_.selected_tracking_method(), TrackingMethod::projectToml) << "no such method";
  // Cancelling closes the sheet but does not undo the choice, which is still there when the sheet
  // opens again.
  model_.cancelTrackingMethodSheet();
  EXPECT_FALSE(model_.showing_tracking_method_sheet());
  model_.openTrackingMethodSheet();
  EXPECT_EQ(model_.selected_tracking_method(), TrackingMethod::projectToml);
  EXPECT_EQ(model_.selected_method_name(), "Project TOML");
}

class DiscoveryWindowTrackingTest : public test::StartedStateHome {};

TEST_F(DiscoveryWindowTrackingTest, AScannedFolderIsTrackedButForTheUntickedFileAndTheWindowCloses) {
  const fs::path project = home() / "projects" / "app";
  const fs::path a = make(project / "a.md", "# A\n");
  const fs::path b = make(project / "b.md", "# B\n");
  const fs::path c = make(project / "docs" / "c.md", "# C\n");
  fs::create_symlink(a, project / "x.md");
  // Declared before the model, whose callback holds a reference to it, so it outlives the model.
  // It counts calls, so closing twice would show up too.
  int closed = 0;
  DiscoveryWindowModel model(
      options_with(std::make_shared<AppStateTrackingTarget>(state_.get()), [&closed] { ++closed; }));

  finish(model.scan(project));
  // Three files and the link; docs/c.md shows that the scan goes into subfolders.
  ASSERT_EQ(model.file_count(), 4);
  const auto& files = model.list().files();
  // The row is looked up by path because the scan's order is not assumed; its distance from the
  // start of the list is the row number the model expects.
  const auto row_b = std::ranges::find_if(files, [&](const auto& file) { return file.path == b; });
  ASSERT_NE(row_b, files.end());
  model.toggleSelected(static_cast<int>(row_b - files.begin()));
  // Of 4 rows, the link was not ticked and b.md has just been unticked, which leaves a.md and
  // c.md.
  EXPECT_EQ(model.selection_summary(), "2 files selected") << "the link is not ticked";

  model.openTrackingMethodSheet();
  ASSERT_TRUE(model.showing_tracking_method_sheet());
  // No method was chosen, so the default applies and the files get front matter, which is why
  // "---" is expected below.
  finish(model.track_selected());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(model.has_error()) << model.error_message().toStdString();
  EXPECT_FALSE(model.is_tracking());

  for (const fs::path& tracked : {a, c}) {
    const std::string text = read_file(tracked);
    EXPECT_TRUE(text.starts_with("---\n")) << tracked << ": " << text;
    EXPECT_NE(text.find("marblewick:"), std::string::npos) << text;
  }
  EXPECT_EQ(read_file(b), "# B\n") << "the unticked file is untouched";
  // The link must still be a link: its target a.md was rewritten, but the link was not replaced by
  // a regular file.
  EXPECT_TRUE(fs::is_symlink(project / "x.md"));
  auto notes = test::wait(state_->core().list_notes(root_id()));
  ASSERT_TRUE(notes) << notes.error().description();
  // One note each for a.md and c.md; neither the unticked file nor the link has added one.
  EXPECT_EQ(notes->size(), 2U);
}

// A file the core cannot read as text fails alone: the other is tracked,
// and the window stays open naming the one that failed and why.
TEST_F(DiscoveryWindowTrackingTest, AFileThatFailsKeepsTheWindowOpenWithItsNameAndReason) {
  const fs::path project = home() / "projects" / "mixed";
  // Here the accented letter is stored as UTF-8, in two bytes. In the next file it is the single
  // byte E9, which is not valid UTF-8 before a newline, so that file cannot be read as text.
  const fs::path utf8 = make(project / "caf\u00e9.md", "# Caf\u00e9\n");
  const fs::path latin1 = make(project / "latin1.md", "# Caf\xe9\n");
  int closed = 0;
  DiscoveryWindowModel model(
      options_with(std::make_shared<AppStateTrackingTarget>(state_.get()), [&closed] { ++closed; }));
  finish(model.add_files({utf8, latin1}));
  // Both files are listed and ticked: the unreadable text does not show when picking, only when
  // tracking.
  ASSERT_EQ(model.selection_summary(), "2 files selected");

  finish(model.track_selected());
  EXPECT_EQ(closed, 0) << "a file failed: the window stays";
  ASSERT_TRUE(model.has_error());
  const std::string said = model.error_message().toStdString();
  const auto lines = test::lines_of(said);
  ASSERT_EQ(lines.size(), 1U) << said;
  EXPECT_TRUE(lines[0].starts_with(latin1.string() + ": ")) << said;
  EXPECT_GT(lines[0].size(), latin1.string().size() + 2) << "the reason follows the name";
  // The name is searched in the whole message, so the tracked file may not turn up inside the
  // other file's reason either.
  EXPECT_EQ(said.find(utf8.filename().string()), std::string::npos) << "the tracked file is not listed: " << said;
  EXPECT_EQ(model.file_count(), 2) << "the list stays as it was";

  EXPECT_NE(read_file(utf8).find("marblewick:"), std::string::npos) << read_file(utf8);
  EXPECT_EQ(read_file(latin1), "# Caf\xe9\n") << "the file that failed is left as it was";
  auto notes = test::wait(state_->core().list_notes(root_id()));
  ASSERT_TRUE(notes) << notes.error().description();
  // Only the readable file became a note, although both were sent together.
  EXPECT_EQ(notes->size(), 1U);

  // Dismissing the message just clears it; it does not close the window in place of the tracking
  // that failed.
  model.dismissError();
  EXPECT_FALSE(model.has_error());
  EXPECT_EQ(closed, 0);

  // The tracked file is not offered again; Track a second time has only the
  // one that failed, and ticking everything leaves the tracked one out.
  EXPECT_EQ(model.selection_summary(), "1 file selected");
  // Select All is tried because it could tick the tracked file again; the count staying at 1 shows
  // that it leaves that file out.
  model.selectAll();
  EXPECT_EQ(model.selection_summary(), "1 file selected");
  // The text is kept with its mark in place, so a second mark or a changed id would show in the
  // comparison below.
  const std::string tracked_once = read_file(utf8);
  finish(model.track_selected());
  EXPECT_EQ(read_file(utf8), tracked_once) << "not tracked a second time";
  auto again = test::wait(state_->core().list_notes(root_id()));
  ASSERT_TRUE(again) << again.error().description();
  // The second attempt had only the unreadable file to work on, so the number of notes stays at 1.
  EXPECT_EQ(again->size(), 1U);
}

}  // namespace
}  // namespace mw::views::discovery::window_model_tests
