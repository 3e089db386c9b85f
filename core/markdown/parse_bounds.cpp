#include "core/markdown/parse_bounds.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace mw::markdown::detail {
namespace {

struct Line {
  std::size_t start;
  std::size_t end;  // before its line ending
};

// Both lists are counted before they are filled: for a text of short
// lines each is several times the text, and a vector grown by doubling
// holds up to twice that, three times while it moves.
std::vector<Line> parser_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t count = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++count;
  }
  lines.reserve(count);
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.push_back({at, text.size()});
      return lines;
    }
    lines.push_back({at, end});
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

bool is_space_or_tab(char c) noexcept { return c == ' ' || c == '\t'; }

// Only spaces and tabs: the parser's blank line, which ends a paragraph.
bool is_blank_line(std::string_view text, const Line& line) {
  for (std::size_t i = line.start; i < line.end; ++i) {
    if (!is_space_or_tab(text[i])) return false;
  }
  return true;
}

// Runs of lines between blank ones, as byte ranges: a paragraph, and so
// any inline scan, lies within one.
struct Stretch {
  std::size_t first_line;
  std::size_t last_line;
  std::size_t start;
  std::size_t end;
};

std::vector<Stretch> stretches_of(std::string_view text, const std::vector<Line>& lines) {
  std::vector<Stretch> stretches;
  std::size_t count = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_blank_line(text, lines[i]) && (i == 0 || is_blank_line(text, lines[i - 1]))) ++count;
  }
  stretches.reserve(count);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_blank_line(text, lines[i])) continue;
    std::size_t last = i;
    while (last + 1 < lines.size() && !is_blank_line(text, lines[last + 1])) ++last;
    stretches.push_back({i, last, lines[i].start, lines[last].end});
    i = last;
  }
  return stretches;
}

// Whether the byte at `at` follows an odd run of backslashes.
bool is_escaped(std::string_view text, std::size_t at, std::size_t floor) {
  std::size_t backslashes = 0;
  while (at > floor + backslashes && text[at - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The work a bound allows a text of `bytes`, in the units of its class.
constexpr std::size_t work_floor = std::size_t{1} << 20;
constexpr std::size_t work_per_byte = 16;

std::size_t allowed_work(std::size_t bytes) { return work_floor + work_per_byte * bytes; }

// The copy the parser reads, made on the first byte that stands for
// another. Stand-ins are control characters the text does not hold; the
// parser keeps them as they are and gives them no meaning.
class Rewrite {
 public:
  explicit Rewrite(std::string_view text) : given_(text), text_(text) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) < 128) present_[static_cast<unsigned char>(c)] = true;
    }
  }

  [[nodiscard]] std::string_view text() const noexcept { return text_; }

  void stand_in(std::size_t at, char original) {
    if (copy_.empty()) {
      copy_ = std::string(given_);
      text_ = copy_;
    }
    copy_[at] = stand_in_for(original);
  }

  ParserInput finish(bool tables) {
    ParserInput input;
    input.text = std::move(copy_);
    input.original = original_;
    input.tables = tables;
    return input;
  }

 private:
  char stand_in_for(char original) {
    for (std::size_t b = 0; b < original_.size(); ++b) {
      if (original_[b] == original) return static_cast<char>(b);
    }
    for (const char b : pool_) {
      const auto byte = static_cast<unsigned char>(b);
      if (!present_[byte] && original_[byte] == 0) {
        original_[byte] = original;
        return b;
      }
    }
    // A text that holds nearly every control character: the stand-in may
    // then also be one of its own bytes, which a literal the parser
    // rewrote would show as the original.
    const auto byte = static_cast<unsigned char>(pool_.back());
    if (original_[byte] == 0) original_[byte] = original;
    return pool_.back();
  }

  static constexpr std::string_view pool_{
      "\x01\x02\x03\x04\x05\x06\x07\x08\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"};
  std::string_view given_;
  std::string_view text_;
  std::string copy_;
  std::array<bool, 128> present_{};
  std::array<char, 128> original_{};
};

// ---- containers: block quotes and list items ---------------------------------
//
// The depth open after a line is at most what its leading markers and
// indentation can open or continue: a quote takes its ">", a list item
// two columns or its marker. A lazy or blank line keeps the depth above
// it and opens nothing, so no line is deeper than the most one line's
// prefix reaches. Past the bound a marker is made text.

// Where the thematic breaks among the line's suffixes start ("- - -" is
// a break, not three lists): from `first` up to `last`, none when
// first > last.
struct BreakSuffixes {
  std::size_t first = 1;
  std::size_t last = 0;
};

BreakSuffixes break_suffixes(std::string_view text, const Line& line) {
  char mark = 0;
  std::size_t marks = 0;
  BreakSuffixes found;
  for (std::size_t i = line.end; i-- > line.start;) {
    const char c = text[i];
    if (is_space_or_tab(c)) continue;
    if (mark == 0 && (c == '-' || c == '*' || c == '_')) mark = c;
    if (c != mark) break;
    if (++marks == 3) found.last = i;
    if (marks >= 3) found.first = i;
  }
  return found;
}

void bound_containers(Rewrite& rewrite, const std::vector<Line>& lines) {
  const std::string_view text = rewrite.text();
  for (const Line& line : lines) {
    std::size_t levels = 0;
    std::size_t column = 0;
    std::size_t blank_columns = 0;
    std::optional<BreakSuffixes> breaks;
    const auto next_is_blank = [&](std::size_t i) { return i + 1 >= line.end || is_space_or_tab(text[i + 1]); };
    for (std::size_t i = line.start; i < line.end;) {
      const char c = text[i];
      if (is_space_or_tab(c)) {
        const std::size_t next = c == '\t' ? column + 4 - column % 4 : column + 1;
        blank_columns += next - column;
        column = next;
        ++i;
        continue;
      }
      std::size_t marker = i;  // the marker's punctuation
      if (c == '-' || c == '+' || c == '*') {
        if (!next_is_blank(i)) break;
        if (!breaks) breaks = break_suffixes(text, line);
        if (i >= breaks->first && i <= breaks->last) break;
      } else if (c >= '0' && c <= '9') {
        std::size_t j = i;
        while (j < line.end && j - i < 9 && text[j] >= '0' && text[j] <= '9') ++j;
        if (j >= line.end || (text[j] != '.' && text[j] != ')') || !next_is_blank(j)) break;
        marker = j;
      } else if (c != '>') {
        break;
      }
      ++levels;
      if (levels + (blank_columns + 1) / 2 > max_container_levels) {
        rewrite.stand_in(marker, text[marker]);
        break;
      }
      column += marker + 1 - i;
      i = marker + 1;
    }
  }
}

// ---- scans and walks over openers ---------------------------------------------

struct Opener {
  std::size_t at;
  std::size_t work;  // what the parser spends on it
};

// Make the costliest openers text until what is left is within the bound.
void bound_openers(Rewrite& rewrite, std::vector<Opener> openers, std::size_t allowed) {
  std::size_t total = 0;
  for (const Opener& opener : openers) total += opener.work;
  if (total <= allowed) return;
  std::sort(openers.begin(), openers.end(), [](const Opener& a, const Opener& b) { return a.work > b.work; });
  const std::string_view text = rewrite.text();
  for (const Opener& opener : openers) {
    if (total <= allowed) break;
    rewrite.stand_in(opener.at, text[opener.at]);
    total -= opener.work;
  }
}

// An image opener waits for its "]"; each "]" after it in its stretch may
// walk back over it. Its "!" made text leaves a link's "[", which the
// parser passes over once.
std::vector<Opener> image_openers(std::string_view text, const std::vector<Stretch>& stretches) {
  std::vector<Opener> openers;
  for (const Stretch& stretch : stretches) {
    const std::size_t first = openers.size();
    std::size_t closers = 0;
    for (std::size_t i = stretch.start; i < stretch.end; ++i) {
      if (text[i] == ']') {
        ++closers;
      } else if (text[i] == '!' && i + 1 < stretch.end && text[i + 1] == '[' && !is_escaped(text, i, stretch.start)) {
        openers.push_back({i, closers});
      }
    }
    // Each was given the closers before it; it waits for those after.
    for (std::size_t k = first; k < openers.size(); ++k) openers[k].work = closers - openers[k].work;
  }
  return openers;
}

// An inline HTML opener is read up to its closer, or to the end of its
// paragraph when none follows. Its "<" made text opens nothing.
struct HtmlKind {
  std::string_view opener;
  std::string_view closer;
  std::size_t next = 0;  // where its closer was last found
};

std::vector<Opener> html_openers(std::string_view text, const std::vector<Stretch>& stretches) {
  std::array<HtmlKind, 4> kinds{{{"<?", "?>"}, {"<!--", "--"}, {"<![CDATA[", "]]>"}, {"<!", ">"}}};
  std::vector<Opener> openers;
  for (const Stretch& stretch : stretches) {
    const std::string_view within = text.substr(0, stretch.end);
    for (std::size_t i = within.find('<', stretch.start); i != std::string_view::npos; i = within.find('<', i + 1)) {
      const std::string_view rest = within.substr(i);
      HtmlKind* kind = nullptr;
      for (HtmlKind& candidate : kinds) {
        if (rest.starts_with(candidate.opener)) {
          kind = &candidate;
          break;
        }
      }
      if (kind == nullptr) continue;
      // A declaration opens with a letter; "<!" before anything else is text.
      if (kind == &kinds[3] && (rest.size() < 3 || rest[2] < 'A' || rest[2] > 'Z')) continue;
      if (is_escaped(text, i, stretch.start)) continue;
      const std::size_t from = i + kind->opener.size();
      if (kind->next < from) kind->next = std::min(text.find(kind->closer, from), text.size());
      const std::size_t end = std::min(kind->next + kind->closer.size(), stretch.end);
      openers.push_back({i, end - i});
    }
  }
  return openers;
}

// ---- tables -------------------------------------------------------------------

constexpr std::size_t max_table_columns = 128;
constexpr std::size_t table_cells_floor = 16384;
constexpr std::size_t table_cells_per_byte = 1;
// A delimiter row under a paragraph costs the paragraph's lines times its
// bytes.
constexpr std::size_t reread_floor = std::size_t{1} << 24;
constexpr std::size_t reread_per_byte = 256;

std::size_t pipes_in(std::string_view text, const Line& line) {
  return static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(line.start),
                                             text.begin() + static_cast<std::ptrdiff_t>(line.end), '|'));
}

bool is_table_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The cells a line could give as a table's delimiter row ("|---|:-:|",
// or "-" alone), container markers before it set aside; none for any
// other line. An upper bound: a pipe at either end counts as a cell.
std::size_t delimiter_row_cells(std::string_view text, const Line& line) {
  std::size_t i = line.start;
  while (i < line.end && (is_table_blank(text[i]) || text[i] == '>')) ++i;
  bool dash = false;
  std::size_t pipes = 0;
  for (; i < line.end; ++i) {
    const char c = text[i];
    if (c == '-') {
      dash = true;
    } else if (c == '|') {
      ++pipes;
    } else if (c != ':' && !is_table_blank(c)) {
      return 0;
    }
  }
  return dash ? pipes + 1 : 0;
}

bool tables_stay_bounded(std::string_view text, const std::vector<Line>& lines, const std::vector<Stretch>& stretches) {
  const std::size_t cells_allowed = table_cells_floor + table_cells_per_byte * text.size();
  const std::size_t reread_allowed = reread_floor + reread_per_byte * text.size();
  std::size_t cells = 0;
  std::size_t reread = 0;
  for (const Stretch& stretch : stretches) {
    bool in_table = false;  // rows below a delimiter row: each one's cells count
    std::size_t lines_above = 0;
    std::size_t bytes_above = 0;
    for (std::size_t i = stretch.first_line; i <= stretch.last_line; ++i) {
      const Line& line = lines[i];
      if (const std::size_t width = delimiter_row_cells(text, line); width > 0) {
        if (width > max_table_columns) return false;
        if (i > stretch.first_line && pipes_in(text, lines[i - 1]) > max_table_columns) return false;
        cells += width * (stretch.last_line - i + 2);
        if (lines_above > 0) reread += lines_above * bytes_above;
        if (cells > cells_allowed || reread > reread_allowed) return false;
        in_table = true;
      } else if (in_table && pipes_in(text, line) > max_table_columns) {
        return false;
      }
      ++lines_above;
      bytes_above += line.end - line.start + 1;
    }
  }
  return true;
}

}  // namespace

ParserInput bounded_parser_input(std::string_view text) {
  Rewrite rewrite(text);
  const std::vector<Line> lines = parser_lines(text);
  bound_containers(rewrite, lines);
  const std::vector<Stretch> stretches = stretches_of(text, lines);
  bound_openers(rewrite, image_openers(rewrite.text(), stretches), allowed_work(text.size()));
  bound_openers(rewrite, html_openers(rewrite.text(), stretches), allowed_work(text.size()));
  return rewrite.finish(tables_stay_bounded(rewrite.text(), lines, stretches));
}

std::string as_given(std::string_view text, const ParserInput& input) {
  std::string given(text);
  for (char& c : given) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < input.original.size() && input.original[byte] != 0) c = input.original[byte];
  }
  return given;
}

}  // namespace mw::markdown::detail
