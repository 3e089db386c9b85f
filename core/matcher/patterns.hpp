#pragma once

// Glob patterns and the path rules that assign workspaces and tags.
//
// The glob language (`GlobPattern`):
//   ?          exactly one character, "/" included
//   *          zero or more characters, "/" included
//   **         zero or more whole path components; it must stand at the
//              start of the pattern or right after "/", and be followed by
//              "/" (which it takes in) or by the end of the pattern; at the
//              end of a pattern it matches whatever remains
//   [chars]    one character among chars; "a-z" is an inclusive code point
//              range; the first character after "[" belongs to the class
//              even when it is "]"; "*", "?" and "[" are literal inside
//   [!chars]   one character not among chars
//   other      that character, compared case-sensitively
// There is no escape character. A pattern matches the whole path text; "/"
// is the only separator; a leading dot needs no literal dot. Characters are
// Unicode code points, not bytes.
//
// Matching takes time proportional to the path length times the number of
// tokens, whatever the number of wildcards, and allocates nothing beyond the
// decoded path text.
//
// Compiled patterns and matchers are not changed after compilation; const
// access from several threads at once is safe. A `MatchResult` belongs to
// the one caller that fills it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/outcomes.hpp"
#include "core/error/error.hpp"

namespace mw {

// The text of raw path bytes: each byte sequence that is not valid UTF-8
// (each maximal ill-formed subpart) becomes one U+FFFD. Never fails.
std::u32string decode_path_text(std::string_view bytes);

// One element of a compiled glob pattern.
struct GlobToken {
  enum class Kind : std::uint8_t {
    Literal,            // `literal`
    AnyChar,            // ?
    AnySequence,        // *
    RecursiveSequence,  // ** with its trailing "/", if any
    CharClass,          // [chars]
    NegatedClass,       // [!chars]
  };
  // An inclusive code point range; a single character has first == last.
  struct Range {
    char32_t first = 0;
    char32_t last = 0;
    bool operator==(const Range&) const = default;
  };

  Kind kind = Kind::Literal;
  char32_t literal = 0;       // Literal only
  std::vector<Range> ranges;  // the two class kinds only, in pattern order

  bool operator==(const GlobToken&) const = default;
};

// One compiled glob pattern: its source text and its tokens.
class GlobPattern {
 public:
  // Compiles `text` (UTF-8; invalid bytes read as U+FFFD). Fails with Config
  // "invalid glob pattern: Pattern syntax error near position <n>: <reason>",
  // n counting characters from 0:
  //   "recursive wildcards must form a single path component": "**" after a
  //     character other than "/" (n is that character) or before one (n is
  //     that character);
  //   "wildcards are either regular `*` or recursive `**`": three or more
  //     stars in a row (n is the third star);
  //   "invalid range pattern": a "[" with no closing "]" or with no room for
  //     a character before it (n is the "[").
  // The empty text compiles to a pattern that matches only the empty path.
  // Runs of "**" components collapse into one token.
  [[nodiscard]] static Result<GlobPattern> compile(std::string_view text);

  const std::string& source() const noexcept { return source_; }
  std::span<const GlobToken> tokens() const noexcept { return tokens_; }

  // Whether the pattern matches the whole path, whose bytes are decoded as
  // by `decode_path_text`.
  bool matches(const std::filesystem::path& path) const;
  // The same for text that is already decoded; allocates nothing.
  bool matches_text(std::u32string_view text) const noexcept;

 private:
  GlobPattern(std::string source, std::vector<GlobToken> tokens)
      : source_(std::move(source)), tokens_(std::move(tokens)) {}

  std::string source_;
  std::vector<GlobToken> tokens_;
};

// One rule's include and exclude patterns, compiled once.
struct CompiledPatterns {
  std::vector<GlobPattern> include;  // in the order given
  std::vector<GlobPattern> exclude;  // in the order given

  // Compiles the include texts, then the exclude texts, each in order. The
  // first invalid text fails the whole call with its Config error (see
  // `GlobPattern::compile`); nothing is returned then. Empty lists compile
  // to empty lists.
  [[nodiscard]] static Result<CompiledPatterns> compile(std::span<const std::string> include,
                                                        std::span<const std::string> exclude);

  // True when some include pattern matches the path and no exclude pattern
  // does; with no include pattern, false. The path's bytes are decoded as by
  // `decode_path_text`. Never fails.
  bool matches(const std::filesystem::path& path) const;
};

// The workspaces and tags collected for one file, each name with the
// sources that assigned it, in the order of assignment. A name is present
// only once assigned, so its list is never empty; repeats are kept.
struct MatchResult {
  std::map<std::string, std::vector<AssignmentSource>, std::less<>> workspaces;
  std::map<std::string, std::vector<AssignmentSource>, std::less<>> tags;

  // Appends `source` to the list of `name`, creating the list first.
  void add_workspace(std::string_view name, AssignmentSource source);
  void add_tag(std::string_view name, AssignmentSource source);
};

// One configured workspace or tag rule, as the configuration lists it.
struct PatternRule {
  std::string name;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
};

// The compiled workspace and tag rules of one configuration. The order of
// the pairs carries no meaning: every rule is tested.
struct WorkspaceTagMatcher {
  std::vector<std::pair<std::string, CompiledPatterns>> workspaces;
  std::vector<std::pair<std::string, CompiledPatterns>> tags;

  // Compiles every workspace rule, then every tag rule, each in order. The
  // first invalid pattern fails the whole call with its Config error.
  [[nodiscard]] static Result<WorkspaceTagMatcher> compile(std::span<const PatternRule> workspace_rules,
                                                           std::span<const PatternRule> tag_rules);
};

}  // namespace mw
