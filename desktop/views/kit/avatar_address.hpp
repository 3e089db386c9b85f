#pragma once

// Where an e-mail address's avatar lives on the avatar service, and the
// initials shown while there is no picture. Pure functions; any thread.

#include <QString>
#include <QUrl>

#include <optional>

namespace mw::kit {

// The address trimmed of spaces, tabs and other horizontal white space at
// both ends (line breaks stay) and lower-cased; none when nothing is left.
[[nodiscard]] std::optional<QString> normalized_avatar_email(const QString& email);

// The MD5 digest of the UTF-8 bytes of `text`, as 32 lower-case hex digits.
[[nodiscard]] QString md5_hex(const QString& text);

// "<base>/avatar/<md5 of the normalized address>?s=<2 × size>&d=identicon",
// the pixel size being twice the size with its fraction dropped. None for
// no address, a size that gives no pixel count, or a result that is no
// valid URL. `base_url` is the service's scheme and host (a trailing "/"
// is dropped).
[[nodiscard]] std::optional<QUrl> avatar_url(const QString& base_url, const QString& email, double size);

// Up to two capital letters from the address's name part ("ada.lovelace@…"
// gives "AL", "me@…" gives "M"); empty for no address.
[[nodiscard]] QString avatar_initials(const QString& email);

}  // namespace mw::kit
