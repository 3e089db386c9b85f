/*
 * Turns an error's text, or its case name with a payload, into the sentence UserFriendlyError
 * words for it, finding the case by its name.
 */
#include "desktop/views/kit/error_sentences.hpp"

#include <array>

#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::kit {
namespace {

// The same entry macro is passed for both parameters of the list macro, so both sorts of entry
// land in this array and a case added to the list is found without a change here.
constexpr std::array all_kinds{
#define MW_ERROR_KIND_ENTRY(name, text) models::MarblewickErrorKind::name,
    MW_MARBLEWICK_ERRORS(MW_ERROR_KIND_ENTRY, MW_ERROR_KIND_ENTRY)
#undef MW_ERROR_KIND_ENTRY
};

}  // namespace

std::optional<models::MarblewickErrorKind> error_kind_named(std::string_view name) noexcept {
  for (const auto kind : all_kinds) {
    if (models::case_name(kind) == name) return kind;
  }
  return std::nullopt;
}

QString ErrorSentences::sentence(const QString& description) const {
  return qt_text(UserFriendlyError::message(description.toStdString()));
}

QString ErrorSentences::sentenceFor(const QString& caseName, const QString& payload) const {
  const auto kind = error_kind_named(caseName.toStdString());
  if (!kind) return sentence(payload);
  return qt_text(UserFriendlyError::message(models::MarblewickError{*kind, payload.toStdString()}));
}

}  // namespace mw::kit
