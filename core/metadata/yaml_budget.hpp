#pragma once

// How many YAML nodes the walks over one front matter may still visit.
//
// yaml-cpp keeps an alias as the node it names, shared, so a few hundred
// bytes of aliases to aliases stand for a tree of a trillion leaves, and any
// walk that compares or writes values visits every one of them. Every walk
// over one front matter's values (each of its keys, each comparison and
// each writing) draws on one budget sized by the front matter's bytes:
// without aliases a text holds fewer nodes than bytes, so only expanded
// aliases run it out.

#include <cstddef>

namespace mw::metadata {

class NodeBudget {
 public:
  // For a front matter of `yaml_bytes` bytes.
  explicit NodeBudget(std::size_t yaml_bytes) noexcept : left_(floor_nodes + nodes_per_byte * yaml_bytes) {}

  // Takes one node; false, and spent for good, once none is left.
  [[nodiscard]] bool take() noexcept {
    if (left_ == 0) {
      spent_ = true;
      return false;
    }
    --left_;
    return true;
  }

  // Whether a walk was cut short for want of nodes: its answer then says
  // nothing about the values.
  [[nodiscard]] bool spent() const noexcept { return spent_; }

 private:
  // A text without aliases holds at most one node for every two bytes,
  // and a value is walked a few times (written, compared, read back).
  static constexpr std::size_t nodes_per_byte = 8;
  static constexpr std::size_t floor_nodes = 65536;

  std::size_t left_;
  bool spent_ = false;
};

}  // namespace mw::metadata
