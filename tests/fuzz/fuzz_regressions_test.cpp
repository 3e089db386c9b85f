// Every fuzz target runs over its checked-in inputs: fuzz/regressions/<target>/
// (each made the target crash, hang or break an invariant once) and its seeds
// in fuzz/seeds/<target>/, so a target that no longer holds on them fails here
// before anyone fuzzes. Each input runs in a child process under a deadline,
// so an input that hangs again fails its case instead of stopping the suite.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_target.hpp"
#include "tests/support/child_deadline.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// Far above what any of these inputs needs, sanitizers included.
constexpr auto deadline = std::chrono::seconds(30);

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> inputs_in(const fs::path& folder) {
  std::vector<fs::path> inputs;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) inputs.push_back(it->path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::vector<fuzz::RegisteredTarget> targets_by_name() {
  std::vector<fuzz::RegisteredTarget> targets = fuzz::registered_targets();
  std::sort(targets.begin(), targets.end(),
            [](const auto& a, const auto& b) { return std::string_view(a.name) < std::string_view(b.name); });
  return targets;
}

class FuzzTarget : public testing::TestWithParam<fuzz::RegisteredTarget> {};

TEST_P(FuzzTarget, HoldsOnItsCheckedInInputs) {
  const fuzz::RegisteredTarget target = GetParam();
  std::vector<fs::path> inputs = inputs_in(fs::path(MW_FUZZ_INPUTS) / "regressions" / target.name);
  const std::vector<fs::path> seeds = inputs_in(fs::path(MW_FUZZ_INPUTS) / "seeds" / target.name);
  inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  ASSERT_FALSE(inputs.empty()) << "no regressions or seeds for " << target.name;
  // A child ends without its destructors: the scratch homes its targets
  // keep for the whole run go with this folder.
  const TempDir scratch;
  const ScopedEnv scratch_base("TMPDIR", scratch.path().string());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.string());
    const std::string bytes = read_bytes(input);
    EXPECT_EQ(failure_within(deadline, [&] {
                return target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) == 0;
              }),
              "");
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzTarget, testing::ValuesIn(targets_by_name()),
                         [](const testing::TestParamInfo<fuzz::RegisteredTarget>& info) {
                           return std::string(info.param.name);
                         });

TEST(FuzzTargets, EveryTargetIsLinked) {
  std::size_t sources = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(MW_FUZZ_INPUTS) / "targets")) {
    if (entry.path().extension() == ".cpp") ++sources;
  }
  EXPECT_EQ(fuzz::registered_targets().size(), sources);
}

}  // namespace
}  // namespace mw::test
