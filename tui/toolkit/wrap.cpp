#include "tui/toolkit/wrap.hpp"

#include <unicode/uchar.h>

#include <utility>

#include "core/text/utf8.hpp"

namespace mw::tui {
namespace {

// One symbol of the line and the span it came from.
struct Piece {
  std::string symbol;
  std::size_t width;
  std::size_t span;
  bool blank;
};

using Row = std::vector<Piece>;

bool is_blank(std::string_view symbol) {
  if (symbol[0] == ' ') return true;
  if (static_cast<unsigned char>(symbol[0]) < 0x80) return false;
  const utf8::CodePoint c = utf8::decode(symbol, 0);
  // No-break spaces hold their words together.
  return c.well_formed() && c.value != 0xA0 && c.value != 0x2007 && c.value != 0x202F && u_isUWhiteSpace(c.value);
}

class Wrapper {
 public:
  Wrapper(std::size_t width, bool trim) : width_(width), trim_(trim) {}

  void add(Piece p) {
    if (p.blank) {
      if (!word_.empty()) place_word();
      blanks_width_ += p.width;
      blanks_.push_back(std::move(p));
    } else {
      word_width_ += p.width;
      word_.push_back(std::move(p));
    }
  }

  std::vector<Row> finish() && {
    place_word();
    // Blanks ending the line stay while they fit.
    for (Piece& p : blanks_) {
      if (dropped_here() || row_width_ + p.width > width_) break;
      append(std::move(p));
    }
    rows_.push_back(std::move(row_));
    return std::move(rows_);
  }

 private:
  // Blanks beginning a row after a break go when trimming.
  bool dropped_here() const { return trim_ && continuation_ && row_.empty(); }

  void append(Piece&& p) {
    row_width_ += p.width;
    row_.push_back(std::move(p));
  }

  void emit() {
    rows_.push_back(std::move(row_));
    row_.clear();
    row_width_ = 0;
    continuation_ = true;
  }

  // One piece at a time, breaking the row wherever it is full.
  void push(Piece&& p) {
    if (p.width > width_) return;  // a wide symbol in a one-column row never fits
    if (row_width_ + p.width > width_) emit();
    if (p.blank && dropped_here()) return;
    append(std::move(p));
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

  std::size_t width_;
  bool trim_;
  std::vector<Row> rows_;
  Row row_;
  std::size_t row_width_ = 0;
  bool continuation_ = false;
  Row blanks_;
  std::size_t blanks_width_ = 0;
  Row word_;
  std::size_t word_width_ = 0;
};

}  // namespace

std::vector<Line> wrap_line(const Line& line, std::size_t width, bool trim) {
  if (width == 0) return {};
  Wrapper wrapper(width, trim);
  std::string symbol;
  int w = 0;
  for (std::size_t i = 0; i < line.spans.size(); ++i) {
    SymbolReader reader(line.spans[i].content);
    while (reader.next(symbol, w)) {
      const bool blank = w > 0 && is_blank(symbol);
      wrapper.add({symbol, static_cast<std::size_t>(w), i, blank});
    }
  }
  std::vector<Line> rows;
  for (Row& row : std::move(wrapper).finish()) {
    Line out;
    out.style = line.style;
    out.alignment = line.alignment;
    std::size_t last_span = line.spans.size();
    for (Piece& p : row) {
      if (p.span != last_span) {
        out.spans.emplace_back(std::string(), line.spans[p.span].style);
        last_span = p.span;
      }
      out.spans.back().content += p.symbol;
    }
    rows.push_back(std::move(out));
  }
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
