#pragma once

#include <QString>

#include <string_view>

namespace mw::kit {

// UTF-8 text of ours as Qt's.
[[nodiscard]] inline QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace mw::kit
