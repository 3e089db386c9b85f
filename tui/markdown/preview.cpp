#include "tui/markdown/preview.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/markdown/events.hpp"
#include "tui/markdown/styles.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui::markdown::preview {
namespace {

using mw::markdown::ElementKind;
using mw::markdown::EventKind;
using theme::Slot;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Hands each line over as it ends (`merging`: neighbouring pieces of one
// style joined as they come, so a long paragraph is one piece, not two a
// word).
class Renderer {
 public:
  Renderer(const theme::Palette& palette, std::size_t max_prefix_columns, const std::function<void(Line&&)>& sink,
           bool merging)
      : palette_(palette), max_prefix_columns_(max_prefix_columns), sink_(sink), merging_(merging) {}

  void render(std::string_view markdown) {
    mw::markdown::EventSource events(markdown);
    while (const auto event = events.next()) {
      switch (event->kind) {
        case EventKind::Start:
          start(event->element.kind);
          break;
        case EventKind::End:
          end(event->element.kind);
          break;
        case EventKind::Text:
          text(event->text);
          break;
        case EventKind::InlineCode:
          append(Span(" " + std::string(event->text) + " ",
                      slot_fg(palette_, Slot::md_code).patch(bg(palette_[Slot::md_code_background]))));
          break;
        case EventKind::SoftBreak:
          if (quote_depth_ == 0) {
            append(Span(" "));
          } else {
            end_line();
            begin_quoted_line();
          }
          break;
        case EventKind::HardBreak:
          end_line();
          break;
        case EventKind::ThematicBreak:
          end_line();
          append_line_of(Span(repeated("─", 40), slot_fg(palette_, Slot::md_blockquote)));
          emit(Line());
          break;
        case EventKind::TaskMarker:
          append(event->checked ? Span("☑ ", slot_fg(palette_, Slot::md_checkbox_done))
                                : Span("☐ ", slot_fg(palette_, Slot::md_checkbox_todo)));
          break;
        case EventKind::Html:
          break;
      }
    }
    end_line();
  }

 private:
  [[nodiscard]] const Style& top() const { return styles_.empty() ? default_ : styles_.back(); }

  void start(ElementKind kind) {
    const auto own = element_style(kind, palette_);
    styles_.push_back(own ? top().patch(*own) : top());
    switch (kind) {
      case ElementKind::Heading:
      case ElementKind::Table:
        end_line();
        break;
      case ElementKind::BlockQuote:
        end_line();
        if (quote_depth_ < std::numeric_limits<std::size_t>::max()) ++quote_depth_;
        break;
      case ElementKind::CodeBlock:
        end_line();
        in_code_block_ = true;
        break;
      case ElementKind::Paragraph:
        if (emitted_ && holds_content()) end_line();
        break;
      case ElementKind::List:
        if (list_depth_ < std::numeric_limits<std::size_t>::max()) ++list_depth_;
        break;
      case ElementKind::Item:
        // An item that opens with a list shows that list's bullet beside
        // its own, as a browser does, rather than on a line of its own:
        // "- - - a" is one line however many levels it opens.
        if (bullets_only_ && !current_.empty()) {
          current_.back().content += "• ";
        } else {
          end_line();
          append(Span(repeated("  ", indent_levels()) + "• ", slot_fg(palette_, Slot::md_list_marker)));
          bullets_only_ = true;
        }
        break;
      case ElementKind::TableCell:
        if (holds_content()) append(Span(" │ ", slot_fg(palette_, Slot::text_tertiary)));
        break;
      default:
        break;
    }
  }

  void end(ElementKind kind) {
    switch (kind) {
      case ElementKind::Paragraph:
      case ElementKind::Item:
      case ElementKind::Table:
      case ElementKind::TableRow:
        end_line();
        break;
      case ElementKind::BlockQuote:
        end_line();
        if (quote_depth_ > 0) --quote_depth_;
        break;
      case ElementKind::Heading:
        end_line();
        emit(Line());
        break;
      case ElementKind::CodeBlock:
        end_line();
        in_code_block_ = false;
        emit(Line());
        break;
      case ElementKind::List:
        if (list_depth_ > 0) --list_depth_;
        if (list_depth_ == 0) emit(Line());
        break;
      case ElementKind::TableHead:
        end_line();
        append_line_of(Span(repeated("─", 40), slot_fg(palette_, Slot::text_tertiary)));
        break;
      default:
        break;
    }
    if (!styles_.empty()) styles_.pop_back();
  }

  void text(std::string_view content) {
    if (!in_code_block_ && quote_depth_ == 0) {
      append(Span(content, top()));
      return;
    }
    // One rendered line per source line; a final line feed starts none.
    bool first = true;
    std::size_t at = 0;
    while (at < content.size()) {
      const std::size_t feed = content.find('\n', at);
      const std::string_view line =
          content.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
      if (!first) end_line();
      first = false;
      append(Span(in_code_block_ ? "  " + std::string(line) : std::string(line), top()));
      if (feed == std::string_view::npos) break;
      at = feed + 1;
    }
    if (in_code_block_ && content.ends_with('\n') && holds_content()) end_line();
  }

  // Each level of quote or list draws two columns on every line it holds,
  // so deep nesting would draw in the square of the text; past what the
  // pane can show, the levels are drawn no further in.
  [[nodiscard]] std::size_t quote_levels() const { return std::min(quote_depth_, max_prefix_columns_ / 2); }
  [[nodiscard]] std::size_t indent_levels() const {
    const std::size_t levels = list_depth_ > 0 ? list_depth_ - 1 : 0;
    return std::min(levels, (max_prefix_columns_ - std::min(max_prefix_columns_, 2 * quote_levels())) / 2);
  }

  // Whether the current line holds anything besides its quote prefix.
  [[nodiscard]] bool holds_content() const { return current_.size() > (quoted_line_ ? 1u : 0u); }

  // Every rendered line inside a quote begins with its prefix, once.
  void begin_quoted_line() {
    if (quote_depth_ == 0 || !current_.empty()) return;
    current_.emplace_back(repeated("│ ", quote_levels()), slot_fg(palette_, Slot::md_blockquote));
    quoted_line_ = true;
  }

  void append(Span piece) {
    begin_quoted_line();
    // Never into the quote prefix, which holds_content() counts apart.
    if (merging_ && holds_content() && current_.back().style == piece.style) {
      current_.back().content += piece.content;
    } else {
      current_.push_back(std::move(piece));
    }
    bullets_only_ = false;
  }

  void append_line_of(Span piece) {
    std::vector<Span> line;
    if (quote_depth_ > 0) line.emplace_back(repeated("│ ", quote_levels()), slot_fg(palette_, Slot::md_blockquote));
    line.push_back(std::move(piece));
    emit(Line(std::move(line)));
  }

  void emit(Line&& line) {
    emitted_ = true;
    sink_(std::move(line));
  }

  void end_line() {
    if (holds_content()) emit(Line(std::move(current_)));
    current_.clear();
    quoted_line_ = false;
    bullets_only_ = false;
  }

  const theme::Palette& palette_;
  const std::size_t max_prefix_columns_;
  const Style default_{};
  const std::function<void(Line&&)>& sink_;
  const bool merging_;
  bool emitted_ = false;  // a line was handed over
  std::vector<Span> current_;
  bool quoted_line_ = false;  // the current line's first piece is its quote prefix
  bool bullets_only_ = false;  // the current line holds nothing but list items' bullets
  std::vector<Style> styles_{Style{}};
  std::size_t list_depth_ = 0;
  std::size_t quote_depth_ = 0;
  bool in_code_block_ = false;
};

}  // namespace

Text render_preview(std::string_view markdown, std::size_t max_prefix_columns) {
  std::vector<Line> lines;
  const std::function<void(Line &&)> keep = [&](Line&& line) { lines.push_back(std::move(line)); };
  Renderer(*theme::CURRENT_THEME_PTR, max_prefix_columns, keep, false).render(markdown);
  return Text(std::move(lines));
}

void render_preview_lines(std::string_view markdown, std::size_t max_prefix_columns,
                          const std::function<void(Line&&)>& line) {
  Renderer(*theme::CURRENT_THEME_PTR, max_prefix_columns, line, true).render(markdown);
}

}  // namespace mw::tui::markdown::preview
