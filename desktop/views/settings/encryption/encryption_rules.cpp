#include "desktop/views/settings/encryption/encryption_rules.hpp"

#include <QByteArray>

#include <string>

#include "core/error/error.hpp"
#include "core/security/validation.hpp"

namespace mw::views::settings {
namespace {

// Zeroes a UTF-8 copy before it goes back to the allocator.
class WipedUtf8 {
 public:
  explicit WipedUtf8(const QString& text) : bytes_(text.toUtf8()) {}
  ~WipedUtf8() { bytes_.fill('\0'); }
  WipedUtf8(const WipedUtf8&) = delete;
  WipedUtf8& operator=(const WipedUtf8&) = delete;

  [[nodiscard]] std::string_view view() const { return {bytes_.constData(), static_cast<std::size_t>(bytes_.size())}; }

 private:
  QByteArray bytes_;
};

}  // namespace

std::size_t character_count(const QString& text) {
  const WipedUtf8 utf8(text);
  return security::count_grapheme_clusters(utf8.view());
}

bool same_password(const QString& first, const QString& second) {
  if (first == second) return true;
  return first.normalized(QString::NormalizationForm_C) == second.normalized(QString::NormalizationForm_C);
}

// QChar::isSpace is the Unicode separators with tab, the line breaks and
// U+0085: the set a pasted key is cut free of.
QString trimmed_recovery_key(const QString& key) { return key.trimmed(); }

SecretString secret_of(const QString& text) {
  const WipedUtf8 utf8(text);
  return SecretString::copy_of(utf8.view());
}

bool is_wrong_password(const models::MarblewickError& error) {
  return error.kind == models::MarblewickErrorKind::encryption && error.payload == Error::wrong_password().display();
}

}  // namespace mw::views::settings
