/*
 * Turns one of the application's links into the note id it carries, or into nothing. The text form
 * checks scheme and host as they were typed, then parses strictly and hands over to the QUrl form,
 * which checks both again and takes the id from the path. Neither form keeps any state.
 */
#include "desktop/app/note_url.hpp"

#include <QStringList>

namespace mw::shell {
namespace {

constexpr QLatin1StringView note_host(note_url_host.data(), static_cast<qsizetype>(note_url_host.size()));

// The host as written in "scheme://[userinfo@]host[:port]...": QUrl gives
// it lower-cased.
QStringView written_host(QStringView text) {
  const qsizetype start = text.indexOf(u"://");
  if (start < 0) return {};
  QStringView authority = text.mid(start + 3);
  for (const QChar end : {u'/', u'?', u'#'}) {
    if (const qsizetype at = authority.indexOf(end); at >= 0) authority = authority.first(at);
  }
  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.mid(at + 1);
  // The last colon starts a port, so "note:80" becomes "note"; text ending in "]" is a bare IPv6
  // literal whose colons are its own.
  if (const qsizetype at = authority.lastIndexOf(u':'); at >= 0 && !authority.endsWith(u']')) {
    authority = authority.first(at);
  }
  return authority;
}

}  // namespace

std::optional<std::string> note_id_from_url(const QUrl& url) {
  if (!url.isValid() || url.scheme() != QLatin1String(note_url_scheme.data(), note_url_scheme.size())) {
    return std::nullopt;
  }
  if (url.host() != note_host) return std::nullopt;
  // Split before decoding, so that an encoded "/" stays inside its component.
  const QString path = url.path(QUrl::FullyEncoded);
  QStringList components = path.split(u'/', Qt::SkipEmptyParts);
  // The root counts as the first component.
  if (path.startsWith(u'/')) components.prepend(QStringLiteral("/"));
  if (components.size() < 2) return std::nullopt;
  return QUrl::fromPercentEncoding(components[1].toUtf8()).toStdString();
}

std::optional<std::string> note_id_from_url(const QString& text) {
  const QString scheme_prefix = QLatin1String(note_url_scheme.data(), note_url_scheme.size()) + u':';
  if (!text.startsWith(scheme_prefix, Qt::CaseSensitive)) return std::nullopt;
  if (written_host(text) != note_host) return std::nullopt;
  return note_id_from_url(QUrl(text, QUrl::StrictMode));
}

}  // namespace mw::shell
