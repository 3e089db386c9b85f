#include "core/metadata/yaml_budget.hpp"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace mw::metadata {

namespace {

// A text without aliases holds at most one node for every two bytes, and
// scalars and tags of no more than its bytes but for tag shorthands
// ("!!str" stands for 21 bytes); the floors keep small front matters'
// modest reuse of an anchor.
constexpr std::size_t floor_nodes = 4096;
constexpr std::size_t nodes_per_byte = 1;
constexpr std::size_t floor_bytes = 65536;
constexpr std::size_t bytes_per_byte = 4;

bool is_collection(const YAML::Node& node) { return node.IsSequence() || node.IsMap(); }

}  // namespace

// yaml-cpp gives an alias the very node its anchor names, and the text a node
// holds lives in that node: the text's address is the node's identity.
const void* node_identity(const YAML::Node& node) { return &node.Scalar(); }

ExpansionBudget::ExpansionBudget(std::size_t yaml_bytes) noexcept
    : max_nodes_(floor_nodes + nodes_per_byte * yaml_bytes), max_bytes_(floor_bytes + bytes_per_byte * yaml_bytes) {}

ExpansionBudget::Value ExpansionBudget::add(const YAML::Node& value) noexcept {
  if (over_) return Value::over;
  try {
    const std::optional<Size> size = measure(value);
    if (size && (size->endless || size->height > static_cast<std::size_t>(max_value_depth) + 1))
      return Value::unwritable;
    if (size) {
      total_.nodes += size->nodes;
      total_.bytes += size->bytes;
    }
    over_ = !size || !within(total_);
  } catch (const std::exception&) {
    over_ = true;
  }
  return over_ ? Value::over : Value::counted;
}

// Depth first with a stack of its own: aliases chained one inside the other
// nest as deep as the text has anchors.
std::optional<ExpansionBudget::Size> ExpansionBudget::measure(const YAML::Node& value) {
  // A node alone: itself, its scalar and an explicit tag.
  const auto own_size = [](const YAML::Node& node) {
    Size size{.nodes = 1, .bytes = node.IsScalar() ? node.Scalar().size() : 0, .height = 1};
    const std::string& tag = node.Tag();
    if (!tag.empty() && tag != "?" && tag != "!") size.bytes += tag.size();
    return size;
  };
  const auto grow = [this](Size& sum, const Size& part) {
    sum.nodes += part.nodes;
    sum.bytes += part.bytes;
    sum.height = std::max(sum.height, part.height + 1);
    sum.endless = sum.endless || part.endless;
    return within(sum);
  };
  struct Frame {
    bool map;
    const void* id;
    YAML::const_iterator at;
    YAML::const_iterator end;
    bool value_next = false;
    Size size;
  };
  std::vector<Frame> stack;

  // A child's size when known at once; pushes a collection not yet measured.
  enum class Step { known, pushed };
  const auto enter = [&](const YAML::Node& node, Size& known) {
    if (!is_collection(node)) {
      known = own_size(node);
      return Step::known;
    }
    const void* id = node_identity(node);
    const auto [found, fresh] = sizes_.try_emplace(id, std::nullopt);
    if (!fresh) {
      // Still being measured: the node holds itself.
      known = found->second.value_or(Size{.endless = true});
      return Step::known;
    }
    stack.push_back(
        Frame{.map = node.IsMap(), .id = id, .at = node.begin(), .end = node.end(), .size = own_size(node)});
    return Step::pushed;
  };

  Size root;
  if (enter(value, root) == Step::known) return within(root) ? std::optional<Size>(root) : std::nullopt;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.at == top.end) {
      const Size done = top.size;
      sizes_[top.id] = done;
      stack.pop_back();
      if (stack.empty()) return done;
      if (!grow(stack.back().size, done)) return std::nullopt;
      continue;
    }
    // Each Node made fresh: assigning to a bound YAML::Node rewrites the
    // node it is bound to.
    const YAML::Node child = [&top]() -> YAML::Node {
      if (!top.map) return *top.at++;
      if (!top.value_next) {
        top.value_next = true;
        return top.at->first;
      }
      top.value_next = false;
      return (top.at++)->second;
    }();
    Size known;
    // On a known size `top` still stands at the back: nothing was pushed.
    if (enter(child, known) == Step::known && !grow(stack.back().size, known)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace mw::metadata
