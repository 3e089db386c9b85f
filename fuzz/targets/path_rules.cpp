// The path rules the user writes: ignore files (.gitignore and the like)
// and the glob patterns of marblewick.toml's excludes, workspaces and tags.
// The input is a rules text, then after a 0xff byte the paths to match, one
// a line.

#include "fuzz/targets/fuzz_target.hpp"

#include "core/discovery/ignore_rules.hpp"
#include "core/matcher/patterns.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace mw;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

bool has_wildcard(std::string_view pattern) { return pattern.find_first_of("*?[") != std::string_view::npos; }

}  // namespace

MW_FUZZ_TARGET(path_rules) {
  const std::string_view input = mw::fuzz::as_text(data, size);
  const std::size_t cut = input.find('\xff');
  const std::string_view rules_text = input.substr(0, cut);
  const std::vector<std::string> paths =
      lines_of(cut == std::string_view::npos ? std::string_view("a/b.md\nnotes\nx") : input.substr(cut + 1));

  // Ignore rules: a text and its lines one by one are the same rules.
  const auto rules = discovery::IgnoreRules::parse(rules_text);
  const auto one_by_one = discovery::IgnoreRules::from_lines(lines_of(rules_text));
  MW_FUZZ_CHECK(rules.size() == one_by_one.size());
  for (const std::string& path : paths) {
    for (const bool is_dir : {false, true}) {
      const auto verdict = rules.match(path, is_dir);
      MW_FUZZ_CHECK(verdict == one_by_one.match(path, is_dir));
    }
  }

  // Each line as a glob pattern.
  for (const std::string& line : lines_of(rules_text)) {
    auto pattern = GlobPattern::compile(line);
    if (!pattern) continue;
    // A pattern without wildcards matches its own text and nothing else.
    if (!has_wildcard(line)) MW_FUZZ_CHECK(pattern->matches(std::filesystem::path(line)));
    for (const std::string& path : paths) {
      const bool matched = pattern->matches(std::filesystem::path(path));
      if (!has_wildcard(line) && matched) MW_FUZZ_CHECK(decode_path_text(path) == decode_path_text(line));
      // "*" after a pattern matches all it matched, and more.
      if (matched) {
        auto wider = GlobPattern::compile(line + "*");
        if (wider) MW_FUZZ_CHECK(wider->matches(std::filesystem::path(path)));
      }
    }
  }
  return 0;
}
