#pragma once

// Ids in the one form they are compared in. The cloud writes its ids in
// lower case while the session the core keeps may print its user's in upper
// case, so that two spellings of one id compare equal only through here.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace mw::state {

// The id as hyphenated lower case when `security::validate_uuid` accepts
// it (32 digits, hyphenated, between braces or after "urn:uuid:", in any
// letter case; no white space around it); none for anything else.
[[nodiscard]] std::optional<QString> canonical_uuid(const QString& text);
[[nodiscard]] std::optional<std::string> canonical_uuid(std::string_view text);

}  // namespace mw::state
