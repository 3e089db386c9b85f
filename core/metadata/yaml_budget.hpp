#pragma once

// How much work the walks over one front matter may do.
//
// yaml-cpp keeps an alias as the node it names, shared, so a few hundred
// bytes of aliases to aliases stand for a tree of a trillion leaves, and any
// walk that writes values visits every one of them. Before such a walk the
// front matter's values are measured as their aliases would expand, each
// shared node once (`ExpansionBudget`): past what a text of that size could
// hold without aliases, with room, they are refused unwalked. The walks
// themselves still draw on one budget of visits (`NodeBudget`).

#include <cstddef>
#include <optional>
#include <unordered_map>

namespace YAML {
class Node;
}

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

// How deep below a top-level key the writer and its checks go; a value
// nested deeper is not written.
inline constexpr int max_value_depth = 256;

// The one identity yaml-cpp gives a node: the same wherever aliases make it
// stand, and distinct from every other node of the documents alive.
[[nodiscard]] const void* node_identity(const YAML::Node& node);

// The nodes, and the bytes of scalars and tags, that the values of one front
// matter stand for with their aliases expanded, measured in time in
// proportion to their text: a node that aliases share is measured once and
// counted at every place it stands.
class ExpansionBudget {
 public:
  // For a front matter of `yaml_bytes` bytes.
  explicit ExpansionBudget(std::size_t yaml_bytes) noexcept;

  enum class Value {
    counted,
    // It holds itself, or nests deeper than `max_value_depth`: no walk
    // writes it or finds it equal to anything, and it is not counted.
    unwritable,
    // The values counted stand for more than the budget; so does every
    // value added after.
    over,
  };
  // Counts `value` in. Never throws.
  [[nodiscard]] Value add(const YAML::Node& value) noexcept;

 private:
  struct Size {
    std::size_t nodes = 0;
    std::size_t bytes = 0;
    // Nodes on its longest path.
    std::size_t height = 0;
    bool endless = false;
  };

  [[nodiscard]] std::optional<Size> measure(const YAML::Node& value);
  [[nodiscard]] bool within(const Size& size) const noexcept {
    return size.nodes <= max_nodes_ && size.bytes <= max_bytes_;
  }

  std::size_t max_nodes_;
  std::size_t max_bytes_;
  Size total_;
  bool over_ = false;
  // Collections by their node's identity; no size while one is being
  // measured.
  std::unordered_map<const void*, std::optional<Size>> sizes_;
};

}  // namespace mw::metadata
