#include "core/merge/line_diff.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mw::merge {

namespace {

using Index = std::ptrdiff_t;

// A line ends after LF, after CR LF, or after a CR not followed by LF; the
// terminator stays part of the line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// Myers' O(ND) comparison in linear space (the middle-snake bisection):
// marks the elements of `a` and `b` that are not in one longest common
// subsequence, as long as its steps (a diagonal tried, a pair of lines
// compared) stay within `budget`. Past it, a stretch not yet aligned is
// aligned in one pass of small exact windows (`align_nearby`): a coarser
// answer, still one that rebuilds both.
class Comparison {
 public:
  Comparison(const std::vector<int>& a, const std::vector<int>& b, std::vector<char>& a_changed,
             std::vector<char>& b_changed, std::int64_t budget)
      : a_(a), b_(b), a_changed_(a_changed), b_changed_(b_changed), budget_(budget) {}

  void compare(Index xoff, Index xlim, Index yoff, Index ylim) {
    while (xoff < xlim && yoff < ylim && a_[xoff] == b_[yoff]) {
      ++xoff;
      ++yoff;
    }
    while (xlim > xoff && ylim > yoff && a_[xlim - 1] == b_[ylim - 1]) {
      --xlim;
      --ylim;
    }
    if (xoff == xlim) {
      for (Index y = yoff; y < ylim; ++y) b_changed_[y] = 1;
      return;
    }
    if (yoff == ylim) {
      for (Index x = xoff; x < xlim; ++x) a_changed_[x] = 1;
      return;
    }
    // Both halves cost strictly less than the whole (at least two edits
    // remain once common ends are trimmed), so the recursion ends; its depth
    // grows with the logarithm of the edit count.
    const auto middle = budget_ > 0 ? middle_snake(xoff, xlim, yoff, ylim) : std::nullopt;
    if (!middle) {
      align_nearby(xoff, xlim, yoff, ylim);
      return;
    }
    const auto [xmid, ymid] = *middle;
    compare(xoff, xmid, yoff, ymid);
    compare(xmid, xlim, ymid, ylim);
  }

 private:
  // The window `align_nearby` compares exactly, in lines of each side.
  static constexpr Index window = 64;

  // One pass over both stretches in windows: the lines of a window's first
  // half on either side take their places in a longest common subsequence
  // of the window, then the next window starts where those end. Each line
  // costs a window's width, so the pass is linear in the stretches.
  void align_nearby(Index x, Index xlim, Index y, Index ylim) {
    constexpr std::size_t width = window + 1;
    lengths_.resize(width * width);
    auto length = [&](Index i, Index j) -> int& {
      return lengths_[static_cast<std::size_t>(i) * width + static_cast<std::size_t>(j)];
    };
    while (x < xlim && y < ylim) {
      const Index n = std::min(window, xlim - x);
      const Index m = std::min(window, ylim - y);
      for (Index i = n; i >= 0; --i) {
        for (Index j = m; j >= 0; --j) {
          if (i == n || j == m) {
            length(i, j) = 0;
          } else if (a_[x + i] == b_[y + j]) {
            length(i, j) = 1 + length(i + 1, j + 1);
          } else {
            length(i, j) = std::max(length(i + 1, j), length(i, j + 1));
          }
        }
      }
      // A window that ends its stretch is taken whole; any other up to its
      // halves, the rest seen again from the next.
      const Index x_stop = x + n == xlim ? n : std::max<Index>(n / 2, 1);
      const Index y_stop = y + m == ylim ? m : std::max<Index>(m / 2, 1);
      Index i = 0;
      Index j = 0;
      while (i < x_stop && j < y_stop) {
        if (a_[x + i] == b_[y + j] && length(i, j) == 1 + length(i + 1, j + 1)) {
          ++i;
          ++j;
        } else if (const int skip_a = length(i + 1, j), skip_b = length(i, j + 1);
                   skip_a > skip_b || (skip_a == skip_b && i <= j)) {
          // Between equals, the step that keeps the two sides level: a path
          // that runs ahead on one side first would bring only its worse
          // half into what is kept.
          a_changed_[x + i++] = 1;
        } else {
          b_changed_[y + j++] = 1;
        }
      }
      x += i;
      y += j;
    }
    for (; x < xlim; ++x) a_changed_[x] = 1;
    for (; y < ylim; ++y) b_changed_[y] = 1;
  }

  // None once the budget is spent (checked after each round of diagonals,
  // which overruns it by at most one round).
  std::optional<std::pair<Index, Index>> middle_snake(Index xoff, Index xlim, Index yoff, Index ylim) {
    const Index n = xlim - xoff;
    const Index m = ylim - yoff;
    const Index delta = n - m;
    const bool odd = (delta & 1) != 0;
    const Index max = (n + m + 1) / 2;
    const Index offset = max + 1;
    forward_.assign(static_cast<std::size_t>(2 * max + 3), 0);
    backward_.assign(static_cast<std::size_t>(2 * max + 3), 0);
    auto fwd = [&](Index k) -> Index& { return forward_[static_cast<std::size_t>(k + offset)]; };
    auto bwd = [&](Index k) -> Index& { return backward_[static_cast<std::size_t>(k + offset)]; };

    for (Index d = 0; d <= max; ++d) {
      std::int64_t steps = 0;
      for (Index k = -d; k <= d; k += 2) {
        Index x = (k == -d || (k != d && fwd(k - 1) < fwd(k + 1))) ? fwd(k + 1) : fwd(k - 1) + 1;
        Index y = x - k;
        const Index from = x;
        while (x < n && y < m && a_[xoff + x] == b_[yoff + y]) {
          ++x;
          ++y;
        }
        steps += 1 + (x - from);
        fwd(k) = x;
        const Index other = delta - k;
        if (odd && other >= -(d - 1) && other <= d - 1 && x + bwd(other) >= n) {
          return std::pair{xoff + x, yoff + y};
        }
      }
      for (Index k = -d; k <= d; k += 2) {
        Index x = (k == -d || (k != d && bwd(k - 1) < bwd(k + 1))) ? bwd(k + 1) : bwd(k - 1) + 1;
        Index y = x - k;
        const Index from = x;
        while (x < n && y < m && a_[xlim - 1 - x] == b_[ylim - 1 - y]) {
          ++x;
          ++y;
        }
        steps += 1 + (x - from);
        bwd(k) = x;
        const Index other = delta - k;
        if (!odd && other >= -d && other <= d && x + fwd(other) >= n) return std::pair{xlim - x, ylim - y};
      }
      budget_ -= steps;
      if (budget_ <= 0) return std::nullopt;
    }
    // Unreachable: the two searches always meet by d = max.
    return std::pair{xlim, ylim};
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<char>& a_changed_;
  std::vector<char>& b_changed_;
  std::vector<Index> forward_;
  std::vector<Index> backward_;
  std::vector<int> lengths_;  // align_nearby's table
  std::int64_t budget_;
};

// The comparison's steps: enough for every diff of ordinary notes to be
// minimal, and in proportion to the lines compared, so that no pair of texts
// costs more than a few passes over them.
constexpr std::int64_t kComparisonBaseSteps = std::int64_t{1} << 24;
constexpr std::int64_t kComparisonStepsPerLine = 256;

void append_line(std::string& out, char sign, std::string_view line) {
  out.push_back(sign);
  out.append(line);
  if (line.empty() || (line.back() != '\n' && line.back() != '\r')) out.push_back('\n');
}

}  // namespace

LineDiff diff_lines(std::string_view from, std::string_view to) {
  const auto a_lines = split_lines(from);
  const auto b_lines = split_lines(to);

  // Lines become small integers so the comparison never touches text again.
  std::unordered_map<std::string_view, int> ids;
  std::vector<int> a_ids;
  std::vector<int> b_ids;
  a_ids.reserve(a_lines.size());
  b_ids.reserve(b_lines.size());
  for (auto line : a_lines) a_ids.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
  for (auto line : b_lines) b_ids.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);

  // A line that the other text lacks is never common; leaving such lines out
  // first keeps wholly different texts linear.
  std::vector<char> in_a(ids.size(), 0);
  std::vector<char> in_b(ids.size(), 0);
  for (int id : a_ids) in_a[static_cast<std::size_t>(id)] = 1;
  for (int id : b_ids) in_b[static_cast<std::size_t>(id)] = 1;

  std::vector<char> a_changed(a_ids.size(), 1);
  std::vector<char> b_changed(b_ids.size(), 1);
  std::vector<int> a_kept;
  std::vector<int> b_kept;
  std::vector<std::size_t> a_origin;
  std::vector<std::size_t> b_origin;
  for (std::size_t i = 0; i < a_ids.size(); ++i) {
    if (in_b[static_cast<std::size_t>(a_ids[i])]) {
      a_kept.push_back(a_ids[i]);
      a_origin.push_back(i);
    }
  }
  for (std::size_t j = 0; j < b_ids.size(); ++j) {
    if (in_a[static_cast<std::size_t>(b_ids[j])]) {
      b_kept.push_back(b_ids[j]);
      b_origin.push_back(j);
    }
  }
  std::vector<char> a_kept_changed(a_kept.size(), 0);
  std::vector<char> b_kept_changed(b_kept.size(), 0);
  const auto lines = static_cast<std::int64_t>(a_kept.size() + b_kept.size());
  Comparison(a_kept, b_kept, a_kept_changed, b_kept_changed, kComparisonBaseSteps + kComparisonStepsPerLine * lines)
      .compare(0, static_cast<Index>(a_kept.size()), 0, static_cast<Index>(b_kept.size()));
  for (std::size_t i = 0; i < a_kept.size(); ++i) a_changed[a_origin[i]] = a_kept_changed[i];
  for (std::size_t j = 0; j < b_kept.size(); ++j) b_changed[b_origin[j]] = b_kept_changed[j];

  LineDiff result;
  result.text.reserve(from.size() + to.size() + 2 * (a_lines.size() + b_lines.size()));
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a_lines.size() || j < b_lines.size()) {
    if (i < a_lines.size() && j < b_lines.size() && !a_changed[i] && !b_changed[j]) {
      append_line(result.text, ' ', a_lines[i]);
      ++i;
      ++j;
      continue;
    }
    const std::size_t before_i = i;
    const std::size_t before_j = j;
    for (; i < a_lines.size() && a_changed[i]; ++i) {
      append_line(result.text, '-', a_lines[i]);
      ++result.deletions;
    }
    for (; j < b_lines.size() && b_changed[j]; ++j) {
      append_line(result.text, '+', b_lines[j]);
      ++result.additions;
    }
    // The unmarked lines of both sides pair up one to one, so a step always
    // moves; should they ever not, the rest counts as changed rather than
    // looping.
    if (i == before_i && j == before_j) {
      for (; i < a_lines.size(); ++i, ++result.deletions) append_line(result.text, '-', a_lines[i]);
      for (; j < b_lines.size(); ++j, ++result.additions) append_line(result.text, '+', b_lines[j]);
    }
  }
  return result;
}

Result<VersionDiff> diff_versions(std::int64_t from_version, std::string_view from, std::int64_t to_version,
                                  std::string_view to) {
  const std::uint64_t size = std::max(from.size(), to.size());
  if (size > max_diff_bytes) return std::unexpected(Error::content_too_large("diff", size, max_diff_bytes));
  LineDiff diff = diff_lines(from, to);
  return VersionDiff{from_version, to_version, std::move(diff.text), diff.additions, diff.deletions};
}

}  // namespace mw::merge
