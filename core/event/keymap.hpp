#pragma once

// The rows and titled groups of the key-help lists that the core's states
// publish and the terminal UI's help screens draw. Plain values that own
// their texts.

#include <string>
#include <string_view>
#include <vector>

namespace mw {

// One row of a key-help list.
struct KeymapItem {
  // Copies both texts; the only way to build an item.
  KeymapItem(std::string_view key, std::string_view description) : key(key), description(description) {}

  std::string key;          // the key label as shown: "j", "Enter", "Ctrl+p", "1-9"
  std::string description;  // what the key does: "Select next"

  bool operator==(const KeymapItem&) const = default;
};

// A titled group of rows, in display order.
struct KeymapGroup {
  std::string title;  // "Navigation"
  std::vector<KeymapItem> items;

  bool operator==(const KeymapGroup&) const = default;
};

}  // namespace mw
