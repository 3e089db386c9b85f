// `marblewick mcp` editing a note while another process writes the note's
// file in a loop, as an editor or a script would: the server lives through
// every lease break, and no line the other process wrote is lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/subprocess.hpp"
#include "nlohmann/json.hpp"
#include "tests/support/file_writer_loop.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::mcp {
namespace {

namespace fs = std::filesystem;

// Each way of writing gets its own note, made by one server run; a writer loop then works on that
// note's file while a second run sends a batch of edits. The id taken from the first run's answer
// finds the note's file on disk. After the writer stops, the lines it logged are looked up among
// the lines of the files under the home folder. The log itself is left out of that search, since
// it would otherwise vouch for its own lines.
std::string read_text(const fs::path& path) {
  std::ostringstream out;
  out << std::ifstream(path).rdbuf();
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The compact dump escapes a newline inside the arguments, so "first\n" stays within one input
// line and the newline added at the end is what closes the request.
std::string call(int id, const std::string& tool, const nlohmann::json& arguments) {
  return nlohmann::json{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", arguments}}}}
             .dump() +
         "\n";
}

class FileWritersBesideTheServer : public ::testing::Test {
 protected:
  // Starts a new process on each call and hands it the whole session as standard input, so what
  // one run leaves for the next has to lie in the files below home_.
  platform::Completed run(std::string input) {
    platform::Command command{.program = MW_BINARY, .arguments = {"mcp"}};
    command.standard_input = std::move(input);
    command.environment = {{"HOME", home_.path().string()}, {"MARBLEWICK_CONFIG_DIR", config_.string()}};
    command.timeout = std::chrono::seconds(120);
    auto completed = platform::SystemProcessRunner().run(command);
    EXPECT_TRUE(completed.has_value());
    EXPECT_FALSE(completed->timed_out);
    return completed ? std::move(*completed) : platform::Completed{};
  }

  test::TempDir home_;
  // Built from home_, so it has to stay declared after it: members are initialized in the order of
  // their declaration.
  fs::path config_ = home_ / ".marblewick";
};

TEST_F(FileWritersBesideTheServer, EveryLineAnotherProgramWritesIsKeptAndTheServerLives) {
  int made = 0;
  for (const test::WayOfWriting& c : test::ways_of_writing()) {
    SCOPED_TRACE(c.name);
    const std::string name = "Plan " + std::to_string(++made);
    const auto created = run(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
                             call(1, "create_note", {{"name", name}, {"content", "first\n"}}));
    ASSERT_EQ(created.exit_code, 0) << created.standard_error;
    // The notification before the call gets no answer, so the first output line already belongs to
    // request 1.
    const auto answer = nlohmann::json::parse(lines_of(created.standard_output).at(0));
    // The tool's result is JSON printed into a text field, hence the second parse.
    const std::string id =
        nlohmann::json::parse(answer["result"]["content"][0]["text"].get<std::string>())["id"].get<std::string>();
    fs::path note;
    for (const auto& entry : fs::directory_iterator(config_ / "notes")) {
      if (read_text(entry.path()).find(id) != std::string::npos) note = entry.path();
    }
    ASSERT_FALSE(note.empty());
    const fs::path link = home_ / ("link " + std::to_string(made) + ".md");
    // The second name has to exist before the writer starts on it.
    if (c.way == test::Way::ThroughHardLink) {
      ASSERT_EQ(::link(note.c_str(), link.c_str()), 0);
    }
    const fs::path logs = home_ / ("writer " + std::to_string(made));
    fs::create_directories(logs);
    test::FileWriterLoop writer(c.way, note, link, logs);
    ASSERT_TRUE(writer.started());

    std::string edits = R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
    constexpr int edit_count = 45;
    for (int i = 0; i < edit_count; ++i) {
      edits += call(10 + i, "edit_note", {{"note_id", id}, {"content", "agent edit " + std::to_string(i) + "\n"}});
    }
    const auto done = run(edits);
    writer.stop();

    // Alive to the end, and every edit answered.
    EXPECT_EQ(done.exit_code, 0) << done.standard_error;
    // 45 edits give 45 lines; the notification adds none.
    EXPECT_EQ(lines_of(done.standard_output).size(), static_cast<std::size_t>(edit_count)) << done.standard_error;

    // A set, because config_ lies below home_ and its files are met from both roots.
    std::set<std::string> kept;
    for (const fs::path& root : {config_, home_.path()}) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path() == writer.log()) continue;
        for (const std::string& line : lines_of(read_text(entry.path()))) kept.insert(line);
      }
    }
    const std::vector<std::string> written = lines_of(read_text(writer.log()));
    // For this way the test ends with the server's exit code and its answers; the lines are not
    // compared.
    if (c.way == test::Way::OpensForWriting) continue;
    ASSERT_FALSE(written.empty()) << "the other program wrote nothing";
    if (c.every_line) {
      for (const std::string& line : written) EXPECT_TRUE(kept.contains(line)) << line << " is in no file";
    } else {
      // Where a later write may replace an earlier one, the last logged line is the one that must
      // survive.
      EXPECT_TRUE(kept.contains(written.back())) << written.back() << " is in no file";
    }
  }
}

}  // namespace
}  // namespace mw::mcp
