// `marblewick mcp` on a disk whose syncs fail under the history's folder
// (a failing sector, a quota or a full volume under ~/.marblewick while the
// notes lie elsewhere), through a shim the test builds and preloads: every
// write that would replace a text it cannot keep is refused with its
// reason, and no text is lost.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/subprocess.hpp"
#include "nlohmann/json.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::mcp {
namespace {

namespace fs = std::filesystem;


std::string call(int id, const std::string& tool, const nlohmann::json& arguments) {
  return nlohmann::json{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", arguments}}}}
             .dump() +
         "\n";
}

// One tool answer: its text, and whether it is an error.
struct Answer {
  std::string text;
  bool error = false;
};

class HistoryOnAFailingDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Command build{.program = "cc",
                            .arguments = {"-shared", "-fPIC", "-o", shim_.string(),
                                          MW_SOURCE_DIR "/tests/support/fail_syncs_below.c", "-ldl"}};
    build.timeout = std::chrono::seconds(120);
    auto built = platform::SystemProcessRunner().run(build);
    if (!built || built->exit_code != 0) {
      GTEST_SKIP() << "no C compiler to build the shim: " << (built ? built->standard_error : built.error().display());
    }
  }

  // Runs the server once over `calls` (ids from 1), syncs under the
  // history failing when `failing`, and answers each call in order.
  std::vector<Answer> run(const std::vector<std::string>& calls, bool failing) {
    std::string input = R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
    for (const std::string& line : calls) input += line;
    platform::Command command{.program = MW_BINARY, .arguments = {"mcp"}};
    command.standard_input = std::move(input);
    command.environment = {{"HOME", home_.path().string()}, {"MARBLEWICK_CONFIG_DIR", data_.string()}};
    if (failing) {
      command.environment["LD_PRELOAD"] = shim_.string();
      command.environment["FAIL_SYNC_BELOW"] = (data_ / "versions").string();
#if defined(__SANITIZE_ADDRESS__)
      // The shim is loaded before the sanitizer's runtime, which would
      // refuse to start.
      command.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
#endif
    }
    command.timeout = std::chrono::seconds(120);
    auto completed = platform::SystemProcessRunner().run(command);
    EXPECT_TRUE(completed && !completed->timed_out);
    std::vector<Answer> answers;
    if (!completed) return answers;
    EXPECT_EQ(completed->exit_code, 0) << completed->standard_error;
    std::istringstream lines(completed->standard_output);
    for (std::string line; std::getline(lines, line);) {
      const auto message = nlohmann::json::parse(line);
      const auto& result = message["result"];
      answers.push_back({result["content"][0]["text"].get<std::string>(), result.value("isError", false)});
    }
    EXPECT_EQ(answers.size(), calls.size()) << completed->standard_error;
    return answers;
  }

  std::string note_text() {
    std::ostringstream out;
    out << std::ifstream(note_).rdbuf();
    return out.str();
  }

  test::TempDir home_;
  fs::path data_ = home_ / ".marblewick";
  fs::path shim_ = home_ / "fail_history_syncs.so";
  fs::path note_;
};

TEST_F(HistoryOnAFailingDisk, AnEditOrRestoreWhoseReplacedTextCannotBeKeptIsRefusedAndLosesNothing) {
  auto made = run({call(1, "create_note", {{"name", "Plan"}, {"content", "first\n"}})}, false);
  ASSERT_EQ(made.size(), 1u);
  ASSERT_FALSE(made[0].error) << made[0].text;
  const std::string id = nlohmann::json::parse(made[0].text)["id"].get<std::string>();
  for (const auto& entry : fs::directory_iterator(data_ / "notes")) note_ = entry.path();
  ASSERT_FALSE(note_.empty());
  auto edited = run({call(2, "edit_note", {{"note_id", id}, {"content", "second\n"}})}, false);
  ASSERT_EQ(edited.size(), 1u);
  ASSERT_FALSE(edited[0].error) << edited[0].text;
  const std::string second = note_text();
  const auto history_before = run({call(3, "version_history", {{"note_id", id}})}, false);
  ASSERT_EQ(history_before.size(), 1u);

  // "second" is in no snapshot yet: neither an edit nor a restore may
  // replace it while its snapshot cannot reach the disk.
  const auto refused = run({call(4, "edit_note", {{"note_id", id}, {"content", "third\n"}}),
                            call(5, "restore_version", {{"note_id", id}, {"version_number", 1}}),
                            call(6, "read_note", {{"note_id", id}})},
                           true);
  ASSERT_EQ(refused.size(), 3u);
  for (std::size_t at = 0; at < 2; ++at) {
    SCOPED_TRACE(at == 0 ? "edit_note" : "restore_version");
    EXPECT_TRUE(refused[at].error) << refused[at].text;
    EXPECT_NE(refused[at].text.find("could not be kept in its history"), std::string::npos) << refused[at].text;
    EXPECT_NE(refused[at].text.find("Input/output error"), std::string::npos) << refused[at].text;
  }
  EXPECT_NE(refused[2].text.find("second"), std::string::npos) << refused[2].text;
  EXPECT_EQ(note_text(), second);

  // The disk mended: nothing of the refused writes stays, and the next
  // edit keeps "second" as its snapshot.
  const auto after = run({call(7, "version_history", {{"note_id", id}}),
                          call(8, "edit_note", {{"note_id", id}, {"content", "third\n"}})},
                         false);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(after[0].text), nlohmann::json::parse(history_before[0].text));
  ASSERT_FALSE(after[1].error) << after[1].text;
  const auto history = nlohmann::json::parse(run({call(9, "version_history", {{"note_id", id}})}, false).at(0).text);
  ASSERT_FALSE(history.empty());
  const auto newest = run(
      {call(10, "read_version", {{"note_id", id}, {"version_number", history[0]["version_number"]}})}, false);
  EXPECT_EQ(nlohmann::json::parse(newest.at(0).text)["content"], second);
}

}  // namespace
}  // namespace mw::mcp
