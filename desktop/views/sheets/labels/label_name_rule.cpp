/*
 * Passes a typed name to the core's validators and turns a refusal into a sentence; only blankness
 * is decided here.
 */
#include "desktop/views/sheets/labels/label_name_rule.hpp"

#include <algorithm>

#include "core/security/validation.hpp"

namespace mw::views::sheets {
namespace {

// True for an empty name too, as all_of holds on an empty range. Only space and tab count, so a
// newline goes on to the validator.
bool blank(std::string_view name) {
  return std::ranges::all_of(name, [](char c) { return c == ' ' || c == '\t'; });
}

// "tag name contains invalid character ' ': only ..." as a sentence.
std::string as_sentence(const Error& error) {
  const std::string* text = error.text();
  std::string sentence = text != nullptr ? *text : error.display();
  // Raises ASCII letters only, whatever the locale; a digit, quote or multibyte letter at the
  // front stays.
  if (!sentence.empty() && sentence.front() >= 'a' && sentence.front() <= 'z') {
    sentence.front() = static_cast<char>(sentence.front() - 'a' + 'A');
  }
  if (!sentence.empty() && sentence.back() != '.') sentence.push_back('.');
  return sentence;
}

}  // namespace

std::string tag_name_problem(std::string_view name) {
  if (blank(name)) return {};
  auto checked = security::validate_tag_name(std::string(name));
  return checked ? std::string() : as_sentence(checked.error());
}

std::string workspace_name_problem(std::string_view name) {
  if (blank(name)) return {};
  auto checked = security::validate_workspace_name(std::string(name));
  return checked ? std::string() : as_sentence(checked.error());
}

}  // namespace mw::views::sheets
