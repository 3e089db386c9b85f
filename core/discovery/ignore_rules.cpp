/*
 * Turns gitignore-style lines into rules and tests paths against them. Each line is trimmed,
 * decoded into units that remember their escapes, split at slashes into segments and tokenised,
 * then appended in order; a line that does not parse adds no rule and leaves the others working.
 * Matching decodes the path the same way and walks the rules from last to first until one hits.
 * One wildcard routine serves two levels: tokens against the characters of a name, and segments
 * against the components of a path.
 */
#include "core/discovery/ignore_rules.hpp"

#include <algorithm>
#include <optional>

#include "core/text/utf8.hpp"

namespace mw::discovery {

namespace {

// One character of a rule line and whether a backslash made it literal.
struct Unit {
  char32_t c = 0;
  bool escaped = false;
};

// Wildcards, slashes and brackets count as syntax only when this holds, so `\*` becomes a literal
// star.
bool is_plain(const Unit& unit, char32_t c) { return !unit.escaped && unit.c == c; }

// Bytes that are not UTF-8 map one by one onto lone low surrogates, which no
// decoded character can be, so a rule and a path with the same invalid bytes
// still match each other and nothing else.
std::u32string decode_lossless(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // Working on characters rather than bytes lets "?" or a bracket class take a whole "é", which
    // is two bytes in UTF-8.
    const utf8::CodePoint c = utf8::decode(bytes, i);
    if (c.well_formed()) {
      text.push_back(static_cast<char32_t>(c.value));
      i = c.end();
    } else {
      text.push_back(static_cast<char32_t>(0xDC00 | static_cast<unsigned char>(bytes[i])));
      ++i;
    }
  }
  return text;
}

// The line up to its last character that is not an unescaped trailing space.
std::string_view without_trailing_spaces(std::string_view line) {
  std::size_t keep = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      keep = i + 1;
    } else if (line[i] != ' ') {
      keep = i + 1;
    }
  }
  return line.substr(0, keep);
}

// The line as units; nothing when it ends in a lone backslash.
std::optional<std::vector<Unit>> to_units(std::string_view line) {
  const std::u32string chars = decode_lossless(line);
  std::vector<Unit> units;
  units.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'\\') {
      if (i + 1 == chars.size()) return std::nullopt;
      units.push_back({chars[++i], true});
    } else {
      units.push_back({chars[i], false});
    }
  }
  return units;
}

using Range = std::pair<char32_t, char32_t>;

// The inclusive ranges of a POSIX class name, ASCII only. An unknown name gives nothing, which
// makes add_line drop the rule.
std::optional<std::vector<Range>> posix_class(std::u32string_view name) {
  using R = std::vector<Range>;
  if (name == U"alnum") return R{{U'0', U'9'}, {U'A', U'Z'}, {U'a', U'z'}};
  if (name == U"alpha") return R{{U'A', U'Z'}, {U'a', U'z'}};
  if (name == U"blank") return R{{U' ', U' '}, {U'\t', U'\t'}};
  if (name == U"cntrl") return R{{0, 31}, {127, 127}};
  if (name == U"digit") return R{{U'0', U'9'}};
  if (name == U"graph") return R{{33, 126}};
  if (name == U"lower") return R{{U'a', U'z'}};
  if (name == U"print") return R{{32, 126}};
  if (name == U"punct") return R{{33, 47}, {58, 64}, {91, 96}, {123, 126}};
  if (name == U"space") return R{{9, 13}, {32, 32}};
  if (name == U"upper") return R{{U'A', U'Z'}};
  if (name == U"xdigit") return R{{U'0', U'9'}, {U'A', U'F'}, {U'a', U'f'}};
  return std::nullopt;
}

}  // namespace

IgnoreRules IgnoreRules::parse(std::string_view text) {
  IgnoreRules rules;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a final newline `end` is npos and substr takes the rest of the text.
    rules.add_line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return rules;
}

IgnoreRules IgnoreRules::from_lines(std::span<const std::string> lines) {
  IgnoreRules rules;
  // Cutting at the first newline keeps one string to at most one rule; whatever follows the
  // newline is ignored.
  for (const std::string& line : lines) rules.add_line(std::string_view(line).substr(0, line.find('\n')));
  return rules;
}

// Adds at most one rule. The rule is built locally and stored in the last step, so every early
// return leaves the earlier rules as they were.
void IgnoreRules::add_line(std::string_view line) {
  // Must come before the space trimming: in "foo \r" the carriage return would otherwise count as
  // the last character to keep, and the space with it.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Only an unescaped "#" in the first column starts a comment; `\#x` is a rule for the name "#x".
  if (line.empty() || line.front() == '#') return;
  line = without_trailing_spaces(line);
  Rule rule;
  if (!line.empty() && line.front() == '!') {
    rule.negated = true;
    line.remove_prefix(1);
  }
  auto parsed = to_units(line);
  if (!parsed) return;
  std::vector<Unit>& units = *parsed;
  if (!units.empty() && is_plain(units.back(), U'/')) {
    rule.directory_only = true;
    units.pop_back();
  }
  // Decided after the trailing slash is gone and before the leading one is: "build/" stays
  // unanchored and matches at any depth, while "/build" and "a/build" match from the top only.
  rule.anchored = std::any_of(units.begin(), units.end(), [](const Unit& u) { return is_plain(u, U'/'); });
  if (rule.anchored && is_plain(units.front(), U'/')) units.erase(units.begin());
  if (units.empty()) return;

  std::vector<std::vector<Unit>> components(1);
  for (const Unit& unit : units) {
    if (is_plain(unit, U'/')) {
      components.emplace_back();
    } else {
      components.back().push_back(unit);
    }
  }

  for (const std::vector<Unit>& component : components) {
    Segment segment;
    // Only a whole component "**" in an anchored rule spans directories. Elsewhere, as in "a**b",
    // the stars collapse into one run within a name.
    if (rule.anchored && component.size() == 2 && is_plain(component[0], U'*') && is_plain(component[1], U'*')) {
      // "**/**" means what "**" means; one segment keeps matching lean.
      if (rule.segments.empty() || !rule.segments.back().recursive) {
        segment.recursive = true;
        rule.segments.push_back(std::move(segment));
      }
      continue;
    }
    const std::size_t n = component.size();
    std::size_t i = 0;
    while (i < n) {
      const Unit& unit = component[i];
      Token token;
      if (is_plain(unit, U'*')) {
        while (i < n && is_plain(component[i], U'*')) ++i;
        token.kind = Token::Kind::AnyRun;
        segment.tokens.push_back(std::move(token));
        continue;
      }
      if (is_plain(unit, U'?')) {
        token.kind = Token::Kind::AnyChar;
      } else if (is_plain(unit, U'[')) {
        token.kind = Token::Kind::Class;
        std::size_t j = i + 1;
        if (j < n && (is_plain(component[j], U'!') || is_plain(component[j], U'^'))) {
          token.negated = true;
          ++j;
        }
        bool closed = false;
        for (bool first = true; j < n; first = false) {
          // A "]" in first place is a member, not the end, so "[]a]" takes "]" or "a".
          if (!first && is_plain(component[j], U']')) {
            closed = true;
            break;
          }
          if (is_plain(component[j], U'[') && j + 1 < n && is_plain(component[j + 1], U':')) {
            std::u32string name;
            std::size_t k = j + 2;
            while (k + 1 < n && !(is_plain(component[k], U':') && is_plain(component[k + 1], U']'))) {
              name.push_back(component[k].c);
              ++k;
            }
            if (k + 1 >= n) return;  // "[:" never closed
            auto members = posix_class(name);
            if (!members) return;
            for (const auto& [first_c, last_c] : *members) token.ranges.push_back({first_c, last_c});
            j = k + 2;
            continue;
          }
          const char32_t low = component[j].c;
          // A "-" right before the closing bracket is an ordinary member: "[a-c]" is one range,
          // "[a-]" is "a" and "-".
          if (j + 2 < n && is_plain(component[j + 1], U'-') && !is_plain(component[j + 2], U']')) {
            token.ranges.push_back({low, component[j + 2].c});
            j += 3;
          } else {
            token.ranges.push_back({low, low});
            j += 1;
          }
        }
        // An unclosed bracket drops the whole rule; "[" is not taken literally.
        if (!closed) return;
        i = j + 1;
        segment.tokens.push_back(std::move(token));
        continue;
      } else {
        token.literal = unit.c;
      }
      segment.tokens.push_back(std::move(token));
      ++i;
    }
    rule.segments.push_back(std::move(segment));
  }

  // A trailing "**" must take at least one component: "dir/**" covers what
  // is below dir, never dir itself.
  if (rule.segments.back().recursive) {
    Segment any;
    any.tokens.push_back(Token{.kind = Token::Kind::AnyRun});
    rule.segments.insert(rule.segments.end() - 1, std::move(any));
  }
  rules_.push_back(std::move(rule));
}

namespace {

template <class Token>
bool token_takes(const Token& token, char32_t c) {
  switch (token.kind) {
    case Token::Kind::Literal:
      return c == token.literal;
    case Token::Kind::AnyChar:
      return c != U'/';
    case Token::Kind::Class: {
      if (c == U'/') return false;
      const bool member = std::any_of(token.ranges.begin(), token.ranges.end(),
                                      [c](const auto& range) { return range.first <= c && c <= range.last; });
      // With "[!a]", "b" is no member and the token is negated, so it is taken.
      return member != token.negated;
    }
    case Token::Kind::AnyRun:
      break;
  }
  return false;
}

// Wildcard matching with one resume point: each fixed item takes exactly one
// element, so after the latest "*" only its own extent needs widening, and
// earlier wildcards never need revisiting. The resume point only moves
// forward, which bounds the work by items times elements.
template <class Item, class Element, class IsRun, class Takes>
bool match_sequence(std::span<const Item> items, std::span<const Element> elements, IsRun is_run, Takes takes) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t item = 0;
  std::size_t element = 0;
  std::size_t resume_item = none;
  std::size_t resume_element = 0;
  while (element < elements.size()) {
    if (item < items.size() && is_run(items[item])) {
      // A run first takes nothing and is widened by one element per later mismatch. For "*ab" on
      // "aab", "b" fails at the second "a"; matching resumes at item 1 and element 1 and then
      // succeeds.
      resume_item = ++item;
      resume_element = element;
      continue;
    }
    if (item < items.size() && takes(items[item], elements[element])) {
      ++item;
      ++element;
      continue;
    }
    // A mismatch before any run is final, since there is nothing to widen.
    if (resume_item == none) return false;
    item = resume_item;
    element = ++resume_element;
  }
  while (item < items.size() && is_run(items[item])) ++item;
  return item == items.size();
}

}  // namespace

// Judges this one path and not its parents: with the rule "build/", "build" as a directory is
// ignored but "build/x" gives None. The path must be relative to the place the rules apply to,
// without a leading slash, which would add an empty first component.
IgnoreMatch IgnoreRules::match(std::string_view path, bool is_dir) const {
  if (rules_.empty() || path.empty()) return IgnoreMatch::None;
  const std::u32string text = decode_lossless(path);
  std::vector<std::u32string_view> components;
  for (std::size_t start = 0;;) {
    const std::size_t slash = text.find(U'/', start);
    components.push_back(std::u32string_view(text).substr(start, slash - start));
    if (slash == std::u32string::npos) break;
    start = slash + 1;
  }

  const auto component_matches = [](const Segment& segment, std::u32string_view component) {
    return match_sequence(
        std::span<const Token>(segment.tokens), std::span<const char32_t>(component),
        [](const Token& token) { return token.kind == Token::Kind::AnyRun; },
        [](const Token& token, char32_t c) { return token_takes(token, c); });
  };

  // The last matching rule decides, so after "*.log" and "!keep.log" the file "keep.log" is
  // Whitelist.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->directory_only && !is_dir) continue;
    bool hit = false;
    if (rule->anchored) {
      hit = match_sequence(
          std::span<const Segment>(rule->segments), std::span<const std::u32string_view>(components),
          [](const Segment& segment) { return segment.recursive; }, component_matches);
    } else {
      // An unanchored rule holds no separator and so has exactly one segment, compared with the
      // last component alone.
      hit = component_matches(rule->segments.front(), components.back());
    }
    if (hit) return rule->negated ? IgnoreMatch::Whitelist : IgnoreMatch::Ignore;
  }
  return IgnoreMatch::None;
}

}  // namespace mw::discovery
