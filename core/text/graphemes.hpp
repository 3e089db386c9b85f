#pragma once

// User-perceived characters (extended grapheme clusters) of a UTF-16 text,
// found once by ICU's character break iterator: a flag, a family emoji, a
// letter with its combining marks and a CR LF are each one. The editors'
// formatting counts in these; the toolkits count UTF-16 code units, and
// this converts between the two.
//
// A Clusters value is immutable; any thread may read it.

#include <cstddef>
#include <string_view>
#include <vector>

namespace mw::graphemes {

class Clusters {
 public:
  explicit Clusters(std::u16string_view text);

  // The number of clusters.
  [[nodiscard]] std::size_t count() const noexcept { return boundaries_.size() - 1; }
  // Where cluster `index` starts, in UTF-16 code units; the text's length
  // for count() and beyond.
  [[nodiscard]] std::size_t offset_of(std::size_t index) const noexcept;
  // The cluster holding the code unit at `offset` (an offset inside a
  // cluster gives that cluster); count() at the end and beyond.
  [[nodiscard]] std::size_t index_at(std::size_t offset) const noexcept;
  // Whether a cluster starts at `offset`; the end counts as one.
  [[nodiscard]] bool is_boundary(std::size_t offset) const noexcept;
  // 0, every cluster's start, and the text's length.
  [[nodiscard]] const std::vector<std::size_t>& boundaries() const noexcept { return boundaries_; }

 private:
  std::vector<std::size_t> boundaries_;
};

[[nodiscard]] std::size_t count(std::u16string_view text);

}  // namespace mw::graphemes
