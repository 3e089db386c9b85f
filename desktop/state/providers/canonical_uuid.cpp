/*
 * Both overloads hand the text to `security::validate_uuid` and return the validated id's own
 * spelling, never the caller's; the QString one goes through UTF-8 and the string_view one, then
 * converts the result back.
 */
#include "desktop/state/providers/canonical_uuid.hpp"

#include <QByteArray>

#include "core/security/validation.hpp"

namespace mw::state {

std::optional<std::string> canonical_uuid(std::string_view text) {
  auto checked = security::validate_uuid(text);
  if (!checked) return std::nullopt;
  return checked->text();
}

std::optional<QString> canonical_uuid(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  auto canonical = canonical_uuid(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  if (!canonical) return std::nullopt;
  // A canonical id is ASCII.
  return QString::fromLatin1(canonical->data(), static_cast<qsizetype>(canonical->size()));
}

}  // namespace mw::state
