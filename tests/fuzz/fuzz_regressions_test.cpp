// Every input in fuzz/regressions/<target>/ (each one made a fuzz target
// crash, hang or break an invariant once) runs through that target again.
// Each runs in a child process under a deadline, so an input that hangs
// again fails its case instead of stopping the suite.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_deadline.hpp"

int mw_fuzz_metadata(const std::uint8_t* data, std::size_t size);
int mw_fuzz_json_records(const std::uint8_t* data, std::size_t size);
int mw_fuzz_mcp_messages(const std::uint8_t* data, std::size_t size);
int mw_fuzz_toml_editor(const std::uint8_t* data, std::size_t size);

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using Target = int (*)(const std::uint8_t*, std::size_t);

// Far above what any of these inputs needs, sanitizers included.
constexpr auto deadline = std::chrono::seconds(30);

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run_regressions(const std::string& name, Target target) {
  const fs::path folder = fs::path(MW_FUZZ_REGRESSIONS) / name;
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << folder;
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string bytes = read_bytes(input);
    EXPECT_EQ(failure_within(deadline, [&] {
                return target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) == 0;
              }),
              "");
  }
}

TEST(FuzzRegressions, Metadata) { run_regressions("metadata", mw_fuzz_metadata); }
TEST(FuzzRegressions, JsonRecords) { run_regressions("json_records", mw_fuzz_json_records); }
TEST(FuzzRegressions, McpMessages) { run_regressions("mcp_messages", mw_fuzz_mcp_messages); }
TEST(FuzzRegressions, TomlEditor) { run_regressions("toml_editor", mw_fuzz_toml_editor); }

}  // namespace
}  // namespace mw::test
