#pragma once

// The one kind of outside address the views hand to the system's opener:
// https, with a host, read strictly. A file path or another scheme never
// opens.

#include <QString>
#include <QUrl>

namespace mw::kit {

[[nodiscard]] inline bool is_https_address(const QUrl& url) {
  return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

}  // namespace mw::kit
