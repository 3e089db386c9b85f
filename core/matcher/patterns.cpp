#include "core/matcher/patterns.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "core/text/utf8.hpp"

namespace mw {

namespace {

using Kind = GlobToken::Kind;

constexpr std::string_view recursive_reason = "recursive wildcards must form a single path component";
constexpr std::string_view wildcards_reason = "wildcards are either regular `*` or recursive `**`";
constexpr std::string_view range_reason = "invalid range pattern";

Error syntax_error(std::size_t position, std::string_view reason) {
  return Error::config(
      fmt::format("invalid glob pattern: Pattern syntax error near position {}: {}", position, reason));
}

// A character followed by "-" and another is a range; anything else stands
// for itself, so a leading or trailing "-" is literal.
std::vector<GlobToken::Range> parse_class(std::u32string_view body) {
  std::vector<GlobToken::Range> ranges;
  std::size_t i = 0;
  while (i < body.size()) {
    if (i + 2 < body.size() && body[i + 1] == U'-') {
      ranges.push_back({body[i], body[i + 2]});
      i += 3;
    } else {
      ranges.push_back({body[i], body[i]});
      i += 1;
    }
  }
  return ranges;
}

bool in_class(const std::vector<GlobToken::Range>& ranges, char32_t c) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const GlobToken::Range& range) { return range.first <= c && c <= range.last; });
}

GlobToken make_token(Kind kind, char32_t literal = 0, std::vector<GlobToken::Range> ranges = {}) {
  GlobToken token;
  token.kind = kind;
  token.literal = literal;
  token.ranges = std::move(ranges);
  return token;
}

bool is_sequence(Kind kind) { return kind == Kind::AnySequence || kind == Kind::RecursiveSequence; }

bool matches_one(const GlobToken& token, char32_t c) {
  switch (token.kind) {
    case Kind::Literal:
      return c == token.literal;
    case Kind::AnyChar:
      return true;
    case Kind::CharClass:
      return in_class(token.ranges, c);
    case Kind::NegatedClass:
      return !in_class(token.ranges, c);
    case Kind::AnySequence:
    case Kind::RecursiveSequence:
      break;
  }
  return false;
}

}  // namespace

std::u32string decode_path_text(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  // One U+FFFD per maximal ill-formed subpart.
  for (const utf8::CodePoint& c : utf8::code_points(bytes)) {
    text.push_back(c.well_formed() ? static_cast<char32_t>(c.value) : U'\uFFFD');
  }
  return text;
}

Result<GlobPattern> GlobPattern::compile(std::string_view text) {
  const std::u32string chars = decode_path_text(text);
  const std::size_t n = chars.size();
  std::vector<GlobToken> tokens;
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = chars[i];
    if (c == U'?') {
      tokens.push_back(make_token(Kind::AnyChar));
      ++i;
    } else if (c == U'*') {
      const std::size_t start = i;
      while (i < n && chars[i] == U'*') ++i;
      const std::size_t count = i - start;
      if (count > 2) return std::unexpected(syntax_error(start + 2, wildcards_reason));
      if (count == 1) {
        tokens.push_back(make_token(Kind::AnySequence));
        continue;
      }
      if (start > 0 && chars[start - 1] != U'/') return std::unexpected(syntax_error(start - 1, recursive_reason));
      if (i < n) {
        if (chars[i] != U'/') return std::unexpected(syntax_error(i, recursive_reason));
        ++i;  // the separator belongs to the token, so "**/" can match nothing
      }
      // "**/**/" matches exactly what "**/" does; one token keeps matching lean.
      if (tokens.empty() || tokens.back().kind != Kind::RecursiveSequence) {
        tokens.push_back(make_token(Kind::RecursiveSequence));
      }
    } else if (c == U'[') {
      const bool negated = i + 1 < n && chars[i + 1] == U'!';
      const std::size_t body = i + (negated ? 2 : 1);
      // The first character of the body is a member even when it is "]".
      const std::size_t close = body < n ? chars.find(U']', body + 1) : std::u32string::npos;
      if (close == std::u32string::npos) return std::unexpected(syntax_error(i, range_reason));
      tokens.push_back(make_token(negated ? Kind::NegatedClass : Kind::CharClass, 0,
                                  parse_class(std::u32string_view(chars).substr(body, close - body))));
      i = close + 1;
    } else {
      tokens.push_back(make_token(Kind::Literal, c));
      ++i;
    }
  }
  return GlobPattern(std::string(text), std::move(tokens));
}

bool GlobPattern::matches(const std::filesystem::path& path) const {
  return matches_text(decode_path_text(path.native()));
}

// Greedy matching with a single resume point: after a wildcard, the fixed
// tokens that follow are placed at the earliest position that fits, and a
// later mismatch only moves that placement forward; earlier wildcards are
// never revisited. That is complete here because a later wildcard can absorb
// whatever an earlier one would have taken instead: "*" takes anything, and
// "**" always follows a literal "/", so any later place the text could
// resume it from is itself just after a "/", which "**" reaches from an
// earlier start too. Each resume point moves only forward, so the work is
// bounded by text length times token count instead of growing exponentially
// with the number of wildcards.
bool GlobPattern::matches_text(std::u32string_view text) const noexcept {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  const std::size_t n = text.size();
  const std::size_t m = tokens_.size();
  std::size_t ti = 0;
  std::size_t pi = 0;
  std::size_t resume_ti = none;
  std::size_t resume_pi = 0;
  bool resume_recursive = false;
  for (;;) {
    if (ti < m) {
      const GlobToken& token = tokens_[ti];
      if (is_sequence(token.kind)) {
        // A final "*" or "**" takes whatever remains.
        if (ti + 1 == m) return true;
        resume_ti = ti + 1;
        resume_pi = pi;
        resume_recursive = token.kind == Kind::RecursiveSequence;
        ++ti;
        continue;
      }
      if (pi < n && matches_one(token, text[pi])) {
        ++ti;
        ++pi;
        continue;
      }
    } else if (pi == n) {
      return true;
    }
    if (resume_ti == none) return false;
    if (resume_recursive) {
      // "**" resumes only after a "/" that it consumes.
      const std::size_t slash = text.find(U'/', resume_pi);
      if (slash == std::u32string_view::npos) return false;
      resume_pi = slash + 1;
    } else {
      if (resume_pi == n) return false;
      ++resume_pi;
    }
    ti = resume_ti;
    pi = resume_pi;
  }
}

Result<CompiledPatterns> CompiledPatterns::compile(std::span<const std::string> include,
                                                   std::span<const std::string> exclude) {
  CompiledPatterns compiled;
  compiled.include.reserve(include.size());
  compiled.exclude.reserve(exclude.size());
  for (const std::string& text : include) {
    auto pattern = GlobPattern::compile(text);
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    compiled.include.push_back(std::move(*pattern));
  }
  for (const std::string& text : exclude) {
    auto pattern = GlobPattern::compile(text);
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    compiled.exclude.push_back(std::move(*pattern));
  }
  return compiled;
}

bool CompiledPatterns::matches(const std::filesystem::path& path) const {
  if (include.empty()) return false;
  const std::u32string text = decode_path_text(path.native());
  const auto hit = [&text](const GlobPattern& pattern) { return pattern.matches_text(text); };
  return std::any_of(include.begin(), include.end(), hit) && std::none_of(exclude.begin(), exclude.end(), hit);
}

namespace {

void add_source(std::map<std::string, std::vector<AssignmentSource>, std::less<>>& names, std::string_view name,
                AssignmentSource source) {
  auto it = names.find(name);
  if (it == names.end()) it = names.emplace(std::string(name), std::vector<AssignmentSource>{}).first;
  it->second.push_back(source);
}

Result<std::vector<std::pair<std::string, CompiledPatterns>>> compile_rules(std::span<const PatternRule> rules) {
  std::vector<std::pair<std::string, CompiledPatterns>> compiled;
  compiled.reserve(rules.size());
  for (const PatternRule& rule : rules) {
    auto patterns = CompiledPatterns::compile(rule.include, rule.exclude);
    if (!patterns) return std::unexpected(std::move(patterns.error()));
    compiled.emplace_back(rule.name, std::move(*patterns));
  }
  return compiled;
}

}  // namespace

void MatchResult::add_workspace(std::string_view name, AssignmentSource source) {
  add_source(workspaces, name, source);
}

void MatchResult::add_tag(std::string_view name, AssignmentSource source) { add_source(tags, name, source); }

Result<WorkspaceTagMatcher> WorkspaceTagMatcher::compile(std::span<const PatternRule> workspace_rules,
                                                         std::span<const PatternRule> tag_rules) {
  auto workspaces = compile_rules(workspace_rules);
  if (!workspaces) return std::unexpected(std::move(workspaces.error()));
  auto tags = compile_rules(tag_rules);
  if (!tags) return std::unexpected(std::move(tags.error()));
  return WorkspaceTagMatcher{.workspaces = std::move(*workspaces), .tags = std::move(*tags)};
}

}  // namespace mw
