#pragma once

// Styled text: a `Span` is a text in one style, a `Line` a row of spans,
// a `Text` a list of lines. Styles nest: a span's style is patched over
// its line's, the line's over its text's (or the widget's).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/geometry.hpp"
#include "tui/toolkit/style.hpp"

namespace mw::tui {

enum class Alignment : std::uint8_t { Left, Center, Right };

struct Span {
  std::string content;
  Style style;

  Span() = default;
  Span(std::string text, Style s = {}) : content(std::move(text)), style(s) {}  // NOLINT: a text is a span
  Span(std::string_view text, Style s = {}) : content(text), style(s) {}        // NOLINT
  Span(const char* text, Style s = {}) : content(text), style(s) {}             // NOLINT

  // The columns the text takes as drawn.
  std::size_t width() const { return display_width(content); }

  friend bool operator==(const Span&, const Span&) = default;
};

struct Line {
  std::vector<Span> spans;
  Style style;
  // Where the line sits in its row; unset, the widget's alignment holds.
  std::optional<Alignment> alignment;

  Line() = default;
  Line(std::vector<Span> s, Style st = {}) : spans(std::move(s)), style(st) {}  // NOLINT
  Line(std::initializer_list<Span> s) : spans(s) {}
  Line(Span s) { spans.push_back(std::move(s)); }                               // NOLINT
  Line(std::string text, Style st = {}) { spans.emplace_back(std::move(text), st); }  // NOLINT
  Line(const char* text, Style st = {}) { spans.emplace_back(text, st); }             // NOLINT

  Line& aligned(Alignment a) {
    alignment = a;
    return *this;
  }
  std::size_t width() const;

  // Draws the line on row `y` within columns [x, x + width), placed by its
  // own alignment or else `fallback`, skipping its first `skip` columns;
  // `base` lies under the line's style. A line wider than the row shows its
  // start.
  void render(Buffer& buffer, std::uint16_t x, std::uint16_t y, std::uint16_t width, Alignment fallback,
              const Style& base = {}, std::size_t skip = 0) const;

  friend bool operator==(const Line&, const Line&) = default;
};

struct Text {
  std::vector<Line> lines;
  Style style;
  std::optional<Alignment> alignment;

  Text() = default;
  Text(std::vector<Line> l, Style s = {}) : lines(std::move(l)), style(s) {}  // NOLINT
  Text(std::initializer_list<Line> l) : lines(l) {}
  Text(Line line) { lines.push_back(std::move(line)); }  // NOLINT
  // A plain text: one line per line of `text`.
  static Text raw(std::string_view text, Style s = {});

  std::size_t width() const;
  std::size_t height() const { return lines.size(); }

  friend bool operator==(const Text&, const Text&) = default;
};

}  // namespace mw::tui
