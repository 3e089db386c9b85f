/*
 * Hands the tracking methods to QML as Qt strings, numbers and maps. QML refers to a method by its
 * number, which is turned back into a checked case before any text is looked up.
 */
#include "desktop/views/windows/discovery/tracking_methods_object.hpp"

#include <QVariantMap>

#include <optional>

#include "desktop/views/windows/discovery/tracking_method.hpp"

namespace mw::views::discovery {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString method_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QML can pass any integer, and a plain cast would let 7 or -1 index outside the text table.
// Searching the known cases turns such numbers into none.
std::optional<TrackingMethod> numbered_method(int number) {
  for (const TrackingMethod method : all_tracking_methods) {
    if (static_cast<int>(method) == number) return method;
  }
  return std::nullopt;
}

}  // namespace

QVariantList TrackingMethodsObject::all() const {
  QVariantList methods;
  for (const TrackingMethod method : all_tracking_methods) {
    // QML reads these entries by key, so a renamed key must change there too.
    methods.append(QVariantMap{
        {QStringLiteral("method"), static_cast<int>(method)},
        {QStringLiteral("rawValue"), method_text(raw_value(method))},
        {QStringLiteral("displayName"), method_text(display_name(method))},
        {QStringLiteral("badge"), method_text(badge(method))},
        {QStringLiteral("icon"), method_text(icon(method))},
        {QStringLiteral("description"), method_text(description(method))},
        {QStringLiteral("isPathBased"), is_path_based(method)},
        {QStringLiteral("hint"), method_text(tracking_hint(method))},
    });
  }
  return methods;
}

QString TrackingMethodsObject::question(int file_count) const {
  return QString::fromStdString(tracking_question(file_count));
}

QString TrackingMethodsObject::hint(int method) const {
  const auto found = numbered_method(method);
  return found ? method_text(tracking_hint(*found)) : QString();
}

bool TrackingMethodsObject::isPathBased(int method) const {
  const auto found = numbered_method(method);
  // An unknown number answers false, the same as a method that writes into the file.
  return found && is_path_based(*found);
}

}  // namespace mw::views::discovery
