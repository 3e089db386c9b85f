// The line diff and the three-way merge of note texts. The input is up to
// three texts split at 0xff bytes: `from`/base, `to`/local, remote.
// fuzz seeds: tests/fixtures/notes

#include "fuzz/targets/fuzz_target.hpp"

#include "core/merge/line_diff.hpp"
#include "core/merge/three_way_merge.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace mw;

// The lines of `text`, each with its terminator (LF, CR LF or a lone CR).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// `text` as the diff gives it back: a last line without a terminator gets a
// line feed.
std::string as_given_back(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';
  return out;
}

void check_diff(std::string_view from, std::string_view to) {
  const merge::LineDiff diff = merge::diff_lines(from, to);
  std::string old_side;
  std::string new_side;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  bool adding = false;  // a "+" line came since the last common line
  for (const std::string_view line : lines_of(diff.text)) {
    MW_FUZZ_CHECK(!line.empty());
    const std::string_view rest = line.substr(1);
    switch (line.front()) {
      case ' ':
        old_side += rest;
        new_side += rest;
        adding = false;
        break;
      case '-':
        MW_FUZZ_CHECK(!adding);
        old_side += rest;
        ++deletions;
        break;
      case '+':
        new_side += rest;
        ++additions;
        adding = true;
        break;
      default:
        MW_FUZZ_CHECK(false);
    }
  }
  MW_FUZZ_CHECK(old_side == as_given_back(from));
  MW_FUZZ_CHECK(new_side == as_given_back(to));
  MW_FUZZ_CHECK(diff.additions == additions);
  MW_FUZZ_CHECK(diff.deletions == deletions);
  if (from == to) MW_FUZZ_CHECK(additions == 0 && deletions == 0);
}

// A text merged with itself on every side: how the merge writes it.
std::optional<std::string> settled(std::string_view text) {
  auto merged = merge::three_way_merge(text, text, text);
  MW_FUZZ_CHECK(merged.has_value());
  return *merged;
}

void check_merge(std::string_view base, std::string_view local, std::string_view remote) {
  auto merged = merge::three_way_merge(base, local, remote);
  if (merged && merged->find("<<<<<<<") != std::string::npos) {
    MW_FUZZ_CHECK(base.find("<<<<<<<") != std::string_view::npos ||
                  local.find("<<<<<<<") != std::string_view::npos ||
                  remote.find("<<<<<<<") != std::string_view::npos);
  }
  if (base.empty()) return;
  // One side unchanged: the other side's text.
  auto only_local = merge::three_way_merge(base, local, base);
  MW_FUZZ_CHECK(only_local.has_value() && *only_local == settled(local));
  auto only_remote = merge::three_way_merge(base, base, remote);
  MW_FUZZ_CHECK(only_remote.has_value() && *only_remote == settled(remote));
  // The same change on both sides: taken once.
  auto both = merge::three_way_merge(base, local, local);
  MW_FUZZ_CHECK(both.has_value() && *both == settled(local));
}

}  // namespace

MW_FUZZ_TARGET(line_merge) {
  const std::string_view input = mw::fuzz::as_text(data, size);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = input.find('\xff'); at != std::string_view::npos && parts.size() < 2;
       at = input.find('\xff', start)) {
    parts.push_back(input.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(input.substr(start));
  while (parts.size() < 3) parts.push_back(parts.back());
  check_diff(parts[0], parts[1]);
  check_merge(parts[0], parts[1], parts[2]);
  return 0;
}
