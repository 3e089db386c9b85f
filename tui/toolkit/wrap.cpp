#include "tui/toolkit/wrap.hpp"

#include <unicode/uchar.h>

#include <functional>
#include <utility>

#include "core/text/utf8.hpp"

namespace mw::tui {
namespace {

// One symbol of the line and the span it came from; `count` of the same
// one in a row, for a run of blanks.
struct Piece {
  std::string symbol;
  std::size_t width;  // of one
  std::size_t span;
  bool blank;
  std::size_t count = 1;
};

using Row = std::vector<Piece>;

bool is_blank(std::string_view symbol) {
  if (symbol[0] == ' ') return true;
  if (static_cast<unsigned char>(symbol[0]) < 0x80) return false;
  const utf8::CodePoint c = utf8::decode(symbol, 0);
  // No-break spaces hold their words together.
  return c.well_formed() && c.value != 0xA0 && c.value != 0x2007 && c.value != 0x202F && u_isUWhiteSpace(c.value);
}

// Hands each row over as soon as it is settled, so that what it holds
// stays within a row and the word or blanks after it, however long the
// line: a word wider than the row goes at once, a run of one blank is one
// piece.
class Wrapper {
 public:
  Wrapper(const Line& line, std::size_t width, bool trim, const std::function<void(const Line&)>& sink)
      : line_(line), width_(width), trim_(trim), sink_(sink) {}

  void add(Piece p) {
    if (p.blank) {
      if (!word_.empty()) place_word();
      breaking_word_ = false;
      blanks_width_ += p.width;
      if (!blanks_.empty() && blanks_.back().span == p.span && blanks_.back().symbol == p.symbol) {
        ++blanks_.back().count;
        return;
      }
      blanks_.push_back(std::move(p));
      return;
    }
    if (breaking_word_) {
      push(std::move(p));
      return;
    }
    // A symbol of no width that begins its span rides on the one before.
    if (p.width == 0 && !word_.empty() && word_.back().span == p.span) {
      word_.back().symbol += p.symbol;
      return;
    }
    word_width_ += p.width;
    word_.push_back(std::move(p));
    // Wider than the row, the word is broken at the row's width whatever
    // follows it.
    if (word_width_ > width_) {
      place_word();
      breaking_word_ = true;
    }
  }

  void finish() && {
    place_word();
    // Blanks ending the line stay while they fit.
    for (Piece& p : blanks_) {
      std::size_t kept = 0;
      while (kept < p.count && !dropped_here() && row_width_ + p.width <= width_) {
        row_width_ += p.width;
        ++kept;
      }
      const bool all = kept == p.count;
      p.count = kept;
      if (kept > 0) row_.push_back(std::move(p));
      if (!all) break;
    }
    hand_over();
  }

 private:
  // Blanks beginning a row after a break go when trimming.
  bool dropped_here() const { return trim_ && continuation_ && row_.empty(); }

  void append(Piece&& p) {
    row_width_ += p.width * p.count;
    row_.push_back(std::move(p));
  }

  void hand_over() {
    out_.spans.clear();
    std::size_t last_span = line_.spans.size();
    for (const Piece& p : row_) {
      if (p.span != last_span) {
        out_.spans.emplace_back(std::string(), line_.spans[p.span].style);
        last_span = p.span;
      }
      for (std::size_t i = 0; i < p.count; ++i) out_.spans.back().content += p.symbol;
    }
    sink_(out_);
  }

  void emit() {
    hand_over();
    row_.clear();
    row_width_ = 0;
    continuation_ = true;
  }

  // One piece at a time, breaking the row wherever it is full.
  void push(Piece&& p) {
    if (p.width > width_) return;  // a wide symbol in a one-column row never fits
    for (std::size_t i = 0; i < p.count; ++i) {
      if (row_width_ + p.width > width_) emit();
      if (p.blank && dropped_here()) continue;
      if (!row_.empty() && row_.back().span == p.span && row_.back().symbol == p.symbol) {
        ++row_.back().count;
        row_width_ += p.width;
      } else {
        append(Piece{p.symbol, p.width, p.span, p.blank});
      }
    }
  }

  void place_word() {
    if (word_.empty()) return;
    if (dropped_here()) clear_blanks();
    if (row_width_ + blanks_width_ + word_width_ > width_ && !row_.empty()) {
      emit();
      if (trim_) clear_blanks();
    }
    if (row_width_ + blanks_width_ + word_width_ <= width_) {
      for (Piece& p : blanks_) append(std::move(p));
      for (Piece& p : word_) append(std::move(p));
    } else {
      for (Piece& p : blanks_) push(std::move(p));
      for (Piece& p : word_) push(std::move(p));
    }
    clear_blanks();
    word_.clear();
    word_width_ = 0;
  }

  void clear_blanks() {
    blanks_.clear();
    blanks_width_ = 0;
  }

  const Line& line_;
  std::size_t width_;
  bool trim_;
  const std::function<void(const Line&)>& sink_;
  Line out_;  // the row handed over, reused
  Row row_;
  std::size_t row_width_ = 0;
  bool continuation_ = false;
  Row blanks_;
  std::size_t blanks_width_ = 0;
  Row word_;
  std::size_t word_width_ = 0;
  bool breaking_word_ = false;
};

}  // namespace

void wrap_line_rows(const Line& line, std::size_t width, bool trim, const std::function<void(const Line&)>& row) {
  if (width == 0) return;
  Wrapper wrapper(line, width, trim, row);
  std::string symbol;
  int w = 0;
  for (std::size_t i = 0; i < line.spans.size(); ++i) {
    SymbolReader reader(line.spans[i].content);
    while (reader.next(symbol, w)) {
      const bool blank = w > 0 && is_blank(symbol);
      wrapper.add({symbol, static_cast<std::size_t>(w), i, blank});
    }
  }
  std::move(wrapper).finish();
}

std::vector<Line> wrap_line(const Line& line, std::size_t width, bool trim) {
  std::vector<Line> rows;
  wrap_line_rows(line, width, trim, [&](const Line& row) {
    Line& out = rows.emplace_back(row);
    out.style = line.style;
    out.alignment = line.alignment;
  });
  return rows;
}

std::vector<std::string> word_wrap(std::string_view text, std::size_t width, bool trim) {
  std::vector<std::string> rows;
  for (const Line& line : Text::raw(text).lines) {
    for (const Line& row : wrap_line(line, width, trim)) {
      std::string plain;
      for (const Span& s : row.spans) plain += s.content;
      rows.push_back(std::move(plain));
    }
  }
  return rows;
}

}  // namespace mw::tui
