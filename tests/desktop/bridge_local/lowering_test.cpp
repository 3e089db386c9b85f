// The argument forms that are easy to get wrong on the way into the core:
// the bytes the bindings send, and what the core made of them, read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon/error_log.hpp"
#include "desktop/bridge/values.hpp"
#include "tests/core/ffi/bytes.hpp"
#include "tests/desktop/bridge_local/local_home.hpp"
#include "tests/support/files.hpp"

namespace mw::bridge {
namespace {

namespace fs = std::filesystem;
using ffi::FfiConflictResolution;
using ffi::FfiErrorKind;
using ffi::FfiInjectionMethod;
using ffi::FfiTomlConfigType;
using test::hex_of;
using test::wait;

// Runs the bindings' converter on one value and renders its bytes as hex. A refused value fails
// the expectation here and comes back as "<refused>", which matches no expected hex, so the table
// row that compares it fails as well and names the case.
template <class T>
std::string lowered_hex(const T& value) {
  auto bytes = Converter<T>::lower(value);
  EXPECT_TRUE(bytes);
  return bytes ? hex_of(*bytes) : std::string("<refused>");
}

// What the bindings sent for one argument, and what the core reads there.
struct LoweredArgument {
  const char* what;
  std::string hex;
  std::string expected;
};

class BridgeLocalLowering : public test::LocalNotebookHome {};

TEST_F(BridgeLocalLowering, EachArgumentCrossesInItsOwnByteForm) {
  // The hex is computed while the table is built, so a refusal is reported before the loop starts.
  // An optional opens with one presence byte, and text carries a four-byte big-endian length that
  // counts bytes, not characters: "é" gives 01, then 00 00 00 02, then C3 A9. An enum is a
  // four-byte number counted from 1, so the first enumerator is 00 00 00 01 and never zero. A bool
  // takes a single byte after its presence byte.
  const LoweredArgument cases[] = {
      {"absent text", lowered_hex(std::optional<std::string>()), "00"},
      {"empty text", lowered_hex(std::optional<std::string>("")), "01 00 00 00 00"},
      {"text", lowered_hex(std::optional<std::string>("é")), "01 00 00 00 02 C3 A9"},
      {"enabled absent", lowered_hex(std::optional<bool>()), "00"},
      {"enabled false", lowered_hex(std::optional<bool>(false)), "01 00"},
      {"enabled true", lowered_hex(std::optional<bool>(true)), "01 01"},
      {"frontmatter", lowered_hex(FfiInjectionMethod::Frontmatter), "00 00 00 01"},
      {"html comment", lowered_hex(FfiInjectionMethod::HtmlComment), "00 00 00 02"},
      {"user toml", lowered_hex(FfiTomlConfigType::User), "00 00 00 01"},
      {"project toml", lowered_hex(FfiTomlConfigType::Project), "00 00 00 02"},
      {"keep local", lowered_hex(FfiConflictResolution::keepLocal), "00 00 00 01"},
      {"keep remote", lowered_hex(FfiConflictResolution::keepRemote), "00 00 00 02"},
      {"auto merge", lowered_hex(FfiConflictResolution::autoMerge), "00 00 00 03"},
  };
  for (const LoweredArgument& c : cases) EXPECT_EQ(c.hex, c.expected) << c.what;
}

// An empty optional text is a present one: the core judges it, where an
// absent one clears.
TEST_F(BridgeLocalLowering, AnEmptyOptionalTextIsNotAnAbsentOne) {
  const ffi::FfiNote note = made_note("Aliased");
  // A real alias goes in first. With none set, a refused empty alias and a cleared one would read
  // back alike.
  ASSERT_TRUE(wait(core_.set_note_alias(note.id, "Short")));
  EXPECT_EQ(wait(core_.get_note(note.id))->alias, "Short");

  const auto empty = wait(core_.set_note_alias(note.id, ""));
  ASSERT_TRUE(test::core_error_of(empty)) << "an empty alias is judged, not taken for a clear";
  EXPECT_EQ(test::core_error_of(empty)->kind, FfiErrorKind::InvalidInput);
  // The refusal must also leave the stored alias alone, so the check is on the record and not just
  // on the error.
  EXPECT_EQ(wait(core_.get_note(note.id))->alias, "Short");

  // An absent value is what clears the alias. If the bindings turned it into an empty text, this
  // call would be refused as the one above was.
  ASSERT_TRUE(wait(core_.set_note_alias(note.id, std::nullopt)));
  EXPECT_EQ(wait(core_.get_note(note.id))->alias, std::nullopt);

  // A tag keeps an empty description as one, and no description as none.
  auto described = wait(core_.create_tag("described", "", std::nullopt, "pin"));
  ASSERT_TRUE(described) << described.error().description();
  // Three optional arguments in a row cross in three states: empty, absent and given. A swapped
  // pair or a merged state shows up in one of these three checks.
  EXPECT_EQ(described->description, std::optional<std::string>(""));
  EXPECT_EQ(described->color, std::nullopt);
  EXPECT_EQ(described->icon, std::optional<std::string>("pin"));
}

TEST_F(BridgeLocalLowering, SignedSortOrdersComeBackAsGiven) {
  const ffi::FfiNote note = made_note("Ordered");
  auto folder = wait(core_.create_directory(root_, "Ordered folder"));
  ASSERT_TRUE(folder) << folder.error().description();
  // A negative number and both ends of the 64-bit range. A conversion through an unsigned or
  // narrower type on the way in or out would change at least one of them.
  for (const std::int64_t order : {std::int64_t{-5}, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(order);
    ASSERT_TRUE(wait(core_.reorder_note(note.id, order)));
    EXPECT_EQ(wait(core_.get_note(note.id))->sort_order, order);
    ASSERT_TRUE(wait(core_.reorder_directory(folder->id, order)));
    auto listed = wait(core_.list_directories(root_));
    // The folder made above is the one directory in the root, so front() is that folder. The size
    // is asserted first because front() on an empty list is undefined.
    ASSERT_TRUE(listed && listed->size() == 1U);
    EXPECT_EQ(listed->front().sort_order, order);
  }
}

TEST_F(BridgeLocalLowering, TheErrorCountIsPassedAsIs) {
  // The path comes from the same function the daemon code offers, so the lines written here land
  // where the core reads them.
  const auto log = daemon::error_log_path(paths());
  ASSERT_TRUE(log);
  std::string lines;
  for (int n = 1; n <= 3; ++n) {
    // One JSON object per line, oldest first. For n = 2 the pieces join to
    // {"timestamp":"t2","error_type":"sync","message":"m2"} and a newline.
    lines += R"({"timestamp":"t)" + std::to_string(n) + R"(","error_type":"sync","message":"m)" + std::to_string(n) +
             "\"}\n";
  }
  fs::create_directories(log->parent_path());
  test::write_file(*log, lines);
  // Zero, fewer than the log holds, and far more. 4,000,000,000 fits an unsigned 32-bit number but
  // lies above the signed limit of 2,147,483,647, so a signed step on the way would turn it
  // negative.
  for (const std::uint32_t count : {0U, 2U, 4'000'000'000U}) {
    SCOPED_TRACE(count);
    auto entries = wait(core_.get_recent_errors_in_worker(count));
    ASSERT_TRUE(entries) << entries.error().description();
    // The answer is the smaller of the count and the three lines in the log: 0 gives 0, 2 gives 2,
    // 4,000,000,000 gives 3.
    ASSERT_EQ(entries->size(), std::min<std::size_t>(count, 3));
    // A count of 0 gives an empty list, on which back() must not be called. Otherwise the last
    // entry is the newest line, so a count of 2 has to cut from the old end of the log.
    if (!entries->empty()) {
      EXPECT_EQ(entries->back().message, "m3");
    }
  }
}

TEST_F(BridgeLocalLowering, TheInjectionMethodDecidesHowTheIdIsWritten) {
  // The device comes first because registering a file takes its id.
  auto device = wait(core_.register_device("Desk", "linux"));
  ASSERT_TRUE(device) << device.error().description();
  struct Case {
    FfiInjectionMethod method;
    std::string opening;
  };
  for (const Case& c : {Case{FfiInjectionMethod::Frontmatter, "---\n"}, Case{FfiInjectionMethod::HtmlComment, "<!--"}}) {
    // The method's number goes into the file name, so each pass starts from a fresh file and the
    // first pass's block cannot satisfy the second.
    const fs::path file = notes_dir() / ("injected " + std::to_string(static_cast<int>(c.method)) + ".md");
    test::write_file(file, "# Found\n");
    auto registered = wait(core_.inject_and_register({file.string()}, c.method, root_, device->id));
    ASSERT_TRUE(registered) << registered.error().description();
    // The call succeeds as a whole and reports per file, so the count and the error list are
    // checked apart from the result.
    EXPECT_EQ(registered->success_count, 1U);
    EXPECT_TRUE(registered->errors.empty());
    const std::string text = test::read_file(file);
    // The block has to be the very first thing in the file, which is why the test is for a prefix.
    // The next check makes sure the text that was there before is still present.
    EXPECT_TRUE(text.starts_with(c.opening)) << text;
    EXPECT_NE(text.find("# Found\n"), std::string::npos) << text;
  }
}

TEST_F(BridgeLocalLowering, TheTomlKindDecidesWhichConfigurationTracksTheFile) {
  const fs::path user_file = notes_dir() / "by user.md";
  const fs::path project_file = notes_dir() / "by project.md";
  test::write_file(user_file, "# U\n");
  test::write_file(project_file, "# P\n");
  const fs::path project = home() / "project";
  fs::create_directories(project);

  // User tracking gets no project root and must still work. The file's path then appears in the
  // configuration directory's TOML, and no project file comes into being.
  auto by_user = wait(core_.track_via_toml({user_file.string()}, FfiTomlConfigType::User, root_, "", std::nullopt));
  ASSERT_TRUE(by_user) << by_user.error().description();
  EXPECT_EQ(by_user->success_count, 1U);
  EXPECT_NE(test::read_file(config_dir() / "marblewick.toml").find(user_file.string()), std::string::npos);
  // Checked before the project call below, which writes this very file.
  EXPECT_FALSE(fs::exists(project / "marblewick.toml"));

  auto by_project = wait(
      core_.track_via_toml({project_file.string()}, FfiTomlConfigType::Project, root_, "", project.string()));
  ASSERT_TRUE(by_project) << by_project.error().description();
  EXPECT_EQ(by_project->success_count, 1U);
  EXPECT_NE(test::read_file(project / "marblewick.toml").find(project_file.string()), std::string::npos);
  // The other half of the distinction: the user TOML already exists by now, so its contents are
  // searched for the project's file, where a test for existence would prove nothing.
  EXPECT_EQ(test::read_file(config_dir() / "marblewick.toml").find(project_file.string()), std::string::npos);

  // Project tracking without a root is refused by the core itself, which shows that the absent
  // root reached it as absent. Kind and message are compared together.
  auto rootless = wait(core_.track_via_toml({project_file.string()}, FfiTomlConfigType::Project, root_, "",
                                            std::nullopt));
  ASSERT_TRUE(test::core_error_of(rootless));
  EXPECT_EQ(*test::core_error_of(rootless),
            (ffi::FfiError{FfiErrorKind::InvalidInput, "project_root is required for project TOML tracking"}));
}

TEST_F(BridgeLocalLowering, TheOptionalEnabledFlagSwitchesAMirrorOrLeavesIt) {
  const ffi::FfiNote note = made_note("Mirrored");
  fs::create_directories(home() / "mirrors");
  const fs::path target = home() / "mirrors" / "copy.md";
  auto mirror = wait(core_.create_mirror(note_file("Mirrored"), target.string()));
  ASSERT_TRUE(mirror) << mirror.error().description();
  // The cases below count on starting from an enabled mirror, or the first of them would switch
  // nothing.
  ASSERT_TRUE(mirror->enabled);
  struct Case {
    std::optional<bool> enabled;
    bool after;
  };
  // The order matters, as each case starts from the state the one before it left. Absent follows
  // false and must stay false, then follows true and must stay true. Were absent sent as false the
  // last case would fail, and were it sent as true the second would.
  for (const Case& c : {Case{false, false}, Case{std::nullopt, false}, Case{true, true}, Case{std::nullopt, true}}) {
    SCOPED_TRACE(lowered_hex(c.enabled));
    auto updated = wait(core_.update_mirror(mirror->id, c.enabled, std::nullopt));
    ASSERT_TRUE(updated) << updated.error().description();
    EXPECT_EQ(updated->enabled, c.after);
    // The target is passed as absent each time, so it must keep the path given when the mirror was
    // made.
    EXPECT_EQ(updated->target_path, target.string());
    // Reads the stored record again, since the answer of the update alone would not prove that the
    // flag was kept.
    EXPECT_EQ(wait(core_.get_mirror(mirror->id))->enabled, c.after);
  }
}

}  // namespace
}  // namespace mw::bridge
