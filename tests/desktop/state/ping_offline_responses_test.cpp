/*
 * Exercises a queue of ping answers that lives in a JSON file, using a real file in a temporary
 * folder. A queue reads the file when it is constructed and writes it again when its entries
 * change, so the tests check persistence by building a second queue over the same folder. The
 * limit and the one-answer-per-ping rule belong to adding; loading takes the entries as they
 * stand.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/state/ping/offline_responses.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::state {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ids_of(const OfflineResponses& queue) {
  std::vector<std::string> ids;
  for (const auto& entry : queue.entries()) ids.push_back(entry.notification_id);
  return ids;
}

class OfflineResponsesTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // The folder does not exist at first, so the first successful add has to create it.
  fs::path config() const { return dir_.path() / "config"; }
};

TEST_F(OfflineResponsesTest, AnswersSurviveARestartOldestFirstInAPrivateFile) {
  {
    // The inner scope destroys this queue, which leaves the next one only the file to learn from.
    OfflineResponses queue(config());
    EXPECT_TRUE(queue.empty()) << "no file is an empty queue";
    ASSERT_TRUE(queue.add("p1", "yes", false));
    ASSERT_TRUE(queue.add("p2", "ship it", false));
  }
  OfflineResponses again(config());
  EXPECT_EQ(again.entries(), (std::vector<OfflineResponse>{{"p1", "yes"}, {"p2", "ship it"}}));
  struct stat info {};
  ASSERT_EQ(::stat(again.path().c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  // Comparing parsed JSON ignores spacing and key order, while the order of the entries still
  // counts.
  EXPECT_EQ(nlohmann::json::parse(test::read_file(again.path())),
            nlohmann::json::parse(
                R"([{"notificationId":"p1","response":"yes"},{"notificationId":"p2","response":"ship it"}])"));
}

TEST_F(OfflineResponsesTest, OnePerPingTwentyAtMostAndNoSecrets) {
  OfflineResponses queue(config());
  EXPECT_FALSE(queue.add("p0", "hunter2", true)) << "a secret answer is never written down";
  EXPECT_TRUE(queue.empty());
  // Adding p0 to p20 makes 21 answers, so the last one pushes out p0 and leaves p1 to p20.
  for (int n = 0; n < 21; ++n) ASSERT_TRUE(queue.add(fmt::format("p{}", n), "a", false));
  EXPECT_EQ(queue.entries().size(), 20U);
  EXPECT_EQ(queue.entries().front().notification_id, "p1") << "the oldest made room";
  EXPECT_FALSE(queue.add("p5", "second thoughts", false));
  // With p1 at index 0, p5 sits at index 4.
  EXPECT_EQ(queue.entries()[4], (OfflineResponse{"p5", "a"})) << "the earlier answer stays";
  EXPECT_EQ(test::read_file(queue.path()).find("hunter2"), std::string::npos);
}

TEST_F(OfflineResponsesTest, RemovingAndClearingRewriteTheFile) {
  OfflineResponses queue(config());
  for (const char* id : {"p1", "p2", "p3"}) ASSERT_TRUE(queue.add(id, "a", false));
  // An id that is not queued is passed over without disturbing the others.
  queue.remove({"p1", "p3", "unknown"});
  EXPECT_EQ(ids_of(queue), (std::vector<std::string>{"p2"}));
  EXPECT_EQ(ids_of(OfflineResponses(config())), (std::vector<std::string>{"p2"}));
  // The result is the number of entries dropped, here only p2, and the file stays behind as an
  // empty array.
  EXPECT_EQ(queue.clear(), 1U);
  EXPECT_EQ(test::read_file(queue.path()), "[]");
}

TEST_F(OfflineResponsesTest, AFileThatDoesNotReadIsAnEmptyQueueLeftAlone) {
  fs::create_directories(config());
  // In turn: no JSON, an object where an array belongs, an id that is not a string, and an entry
  // without its response.
  for (const char* text : {"not json", R"({"notificationId":"p1"})", R"([{"notificationId":1,"response":"a"}])",
                           R"([{"notificationId":"p1"}])"}) {
    test::write_file(config() / OfflineResponses::file_name, text);
    OfflineResponses queue(config());
    EXPECT_TRUE(queue.empty()) << text;
    EXPECT_EQ(test::read_file(queue.path()), text) << "left until the next write";
  }
  // Loading keeps what the file holds, past the limit and repeated ids too.
  nlohmann::json many = nlohmann::json::array();
  for (int n = 0; n < 25; ++n) many.push_back({{"notificationId", "p"}, {"response", std::to_string(n)}});
  test::write_file(config() / OfflineResponses::file_name, many.dump());
  EXPECT_EQ(OfflineResponses(config()).entries().size(), 25U);
}

}  // namespace
}  // namespace mw::state
