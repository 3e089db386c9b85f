#include "desktop/app/note_url.hpp"

#include <QStringList>
#include <QUrl>

namespace mw::shell {

std::optional<std::string> note_id_from_url(const QString& text) {
  const QUrl url(text);
  if (url.scheme() != QLatin1String("marblewick")) return std::nullopt;
  if (url.host() != QLatin1String("note")) return std::nullopt;
  const QStringList segments = url.path().split(QLatin1Char('/'));
  // "/ABC" splits into "" and "ABC": the root, then the id.
  if (segments.size() < 2 || !segments.front().isEmpty() || segments[1].isEmpty()) return std::nullopt;
  return segments[1].toStdString();
}

}  // namespace mw::shell
