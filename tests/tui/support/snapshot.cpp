#include "tests/tui/support/snapshot.hpp"

namespace mw::tui::testing {

std::vector<std::string> characters(const Buffer& buffer) {
  std::vector<std::string> rows;
  const Rect area = buffer.area();
  for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
    std::string row;
    for (std::uint16_t x = area.x; x < area.right(); ++x) row += buffer.cell({x, y}).symbol;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace mw::tui::testing
