#pragma once

// Ignore rules in gitignore syntax, as .gitignore, .ignore, a repository's
// info/exclude and the global excludes file write them, matched without any
// repository.
//
// Each line of a rules text is one rule:
//   - a blank line matches nothing; a line starting with "#" is a comment
//     ("\#" starts a literal "#"); a trailing CR is dropped;
//   - trailing spaces are dropped unless escaped ("\ ");
//   - a leading "!" re-includes what an earlier rule excluded ("\!" starts a
//     literal "!");
//   - a trailing "/" restricts the rule to directories;
//   - a rule with a "/" anywhere else is anchored: it matches the path
//     relative to the rules' base directory ("/" at its start just anchors);
//     a rule without one matches the entry's own name at any depth;
//   - "*" matches any run of characters within one path component, "?" one
//     character other than "/", "[...]" one character of a class ("!" or "^"
//     first negates it, "a-z" is a range, a "]" right after the opening is a
//     member, "[:alpha:]" and the other POSIX class names are ASCII classes);
//   - "**" as a whole component: a leading "**/" matches in any directory, a
//     trailing "/**" everything below the directory (not the directory
//     itself), an interior "/**/" zero or more directories; any other "**"
//     is a plain "*";
//   - "\" makes the next character literal.
// Matching is case-sensitive and goes by code point; bytes that are not
// UTF-8 stand for themselves. A rule that does not compile (an unclosed "[",
// a lone "\" at the end, an unknown class name) is left out and the others
// still apply. The last rule that matches decides.
//
// Matching one path takes time bounded by the product of the rule's and the
// path's lengths, whatever the number of wildcards. Rules are immutable once
// built; const use from several threads at once is safe.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mw::discovery {

enum class IgnoreMatch : std::uint8_t {
  None,       // no rule matches
  Ignore,     // the last matching rule excludes the entry
  Whitelist,  // the last matching rule is a "!" rule
};

class IgnoreRules {
 public:
  IgnoreRules() = default;

  // Every line of `text`, in order.
  [[nodiscard]] static IgnoreRules parse(std::string_view text);
  // One rule per element, each read as a line of a rules text (an element
  // holding a line feed is cut at it).
  [[nodiscard]] static IgnoreRules from_lines(std::span<const std::string> lines);

  // The verdict for `path`: "/"-separated, relative to the rules' base
  // directory, neither starting nor ending with "/". `is_dir` says whether
  // the entry is a directory (a symbolic link never is).
  [[nodiscard]] IgnoreMatch match(std::string_view path, bool is_dir) const;

  // The number of rules that compiled.
  std::size_t size() const noexcept { return rules_.size(); }
  bool empty() const noexcept { return rules_.empty(); }

 private:
  // One element of a component pattern.
  struct Token {
    enum class Kind : std::uint8_t { Literal, AnyChar, AnyRun, Class };
    // An inclusive code point range; a single character has first == last.
    struct Range {
      char32_t first = 0;
      char32_t last = 0;
    };
    Kind kind = Kind::Literal;
    char32_t literal = 0;       // Literal only
    bool negated = false;       // Class only
    std::vector<Range> ranges;  // Class only, POSIX classes expanded
  };
  // One "/"-separated component of a rule: a pattern for one path
  // component, or "**" standing for any number of them.
  struct Segment {
    bool recursive = false;
    std::vector<Token> tokens;
  };
  struct Rule {
    bool negated = false;
    bool directory_only = false;
    // Anchored rules match the whole relative path, the others its last
    // component against their one segment.
    bool anchored = false;
    std::vector<Segment> segments;
  };

  void add_line(std::string_view line);

  std::vector<Rule> rules_;
};

}  // namespace mw::discovery
