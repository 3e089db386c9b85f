#include "desktop/views/kit/avatar_address.hpp"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace mw::kit {
namespace {

bool is_horizontal_space(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The first user-visible letter of `part`, upper-cased; a surrogate pair
// stays whole.
QString first_letter(const QString& part) {
  const qsizetype length = part.size() > 1 && part.at(0).isHighSurrogate() && part.at(1).isLowSurrogate() ? 2 : 1;
  return part.left(length).toUpper();
}

}  // namespace

std::optional<QString> normalized_avatar_email(const QString& email) {
  qsizetype start = 0;
  qsizetype end = email.size();
  while (start < end && is_horizontal_space(email.at(start))) ++start;
  while (end > start && is_horizontal_space(email.at(end - 1))) --end;
  if (start == end) return std::nullopt;
  return email.sliced(start, end - start).toLower();
}

QString md5_hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

std::optional<QUrl> avatar_url(const QString& base_url, const QString& email, double size) {
  const auto address = normalized_avatar_email(email);
  if (!address) return std::nullopt;
  const double pixels = std::trunc(size * 2);
  // Within the signed 64-bit range, whose upper end a double cannot hold exactly.
  if (!std::isfinite(pixels) || pixels < -9223372036854775808.0 || pixels >= 9223372036854775808.0) {
    return std::nullopt;
  }
  QString base = base_url;
  while (base.endsWith(u'/')) base.chop(1);
  const QString text = QStringLiteral("%1/avatar/%2?s=%3&d=identicon")
                           .arg(base, md5_hex(*address), QString::number(static_cast<qint64>(pixels)));
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url;
}

QString avatar_initials(const QString& email) {
  const auto address = normalized_avatar_email(email);
  if (!address) return {};
  const qsizetype at = address->lastIndexOf(u'@');
  const QString name = at < 0 ? *address : address->left(at);
  static const QRegularExpression separators(QStringLiteral("[._+-]"));
  QString initials;
  int taken = 0;
  for (const QString& part : name.split(separators, Qt::SkipEmptyParts)) {
    if (taken == 2) break;
    initials += first_letter(part);
    ++taken;
  }
  return initials;
}

}  // namespace mw::kit
