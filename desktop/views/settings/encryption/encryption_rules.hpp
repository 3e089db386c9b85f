#pragma once

// The checks the encryption sheets and pages make before they ask the vault
// anything, and how they read the vault's answers. Passwords are counted in
// user-perceived characters and compared as Unicode canonical equivalents;
// the texts typed stay as typed and reach the vault unchanged.

#include <QString>

#include <cstddef>

#include "core/security/secret_string.hpp"
#include "desktop/models/error.hpp"

namespace mw::views::settings {

// The set-up sheet's least password length, and the import page's.
inline constexpr std::size_t setup_password_minimum = 8;
inline constexpr std::size_t import_password_minimum = 12;

// Grapheme clusters: an accented letter or an emoji with its modifiers is one.
[[nodiscard]] std::size_t character_count(const QString& text);

// Equal once both are in Unicode normalisation form C.
[[nodiscard]] bool same_password(const QString& first, const QString& second);

// The key without the white space and line breaks around it; those inside
// it, its case and its punctuation stay.
[[nodiscard]] QString trimmed_recovery_key(const QString& key);

// The text as UTF-8 in a secret that wipes itself. The UTF-16 copy the
// view holds is the view's to drop.
[[nodiscard]] SecretString secret_of(const QString& text);

// The vault refused the password itself, as against failing to read or
// trust its key file.
[[nodiscard]] bool is_wrong_password(const models::MarblewickError& error);

}  // namespace mw::views::settings
