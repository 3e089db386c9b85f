/*
 * Lets the user tick several options and sends the ticked ones as JSON text. Ticks are kept as a
 * set of option texts, filled at first from the ping's comma-separated default and then changed by
 * toggle(). Sending walks the option list, so the order of ticking does not matter.
 */
#include "desktop/views/windows/ping/multi_select_answer.hpp"

#include <QChar>
#include <QString>

#include <algorithm>
#include <utility>

#include "core/data/json/json.hpp"
#include "desktop/views/windows/ping/choice_answer.hpp"

namespace mw::views::ping {
namespace multi_select_detail {

// Tabs and Unicode space separators, the no-break space among them, are blank; a line break is
// not.
bool is_entry_blank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Inner blanks stay: two spaces, "a b" and a tab give begin 2 and end 5, so "a b". For an entry of
// blanks alone the bounds meet and the result is empty.
std::string trim_entry(const QString& entry) {
  qsizetype begin = 0;
  qsizetype end = entry.size();
  while (begin < end && is_entry_blank(entry[begin])) ++begin;
  while (end > begin && is_entry_blank(entry[end - 1])) --end;
  return entry.sliced(begin, end - begin).toStdString();
}

}  // namespace multi_select_detail

std::vector<std::string> default_selection_entries(const std::string& default_selection) {
  std::vector<std::string> out;
  // Empty parts are dropped before trimming: "a, b,,c" gives "a", "b", "c", while a part of one
  // space survives as an empty entry.
  const QStringList entries = QString::fromStdString(default_selection).split(u',', Qt::SkipEmptyParts);
  for (const QString& entry : entries) out.push_back(multi_select_detail::trim_entry(entry));
  return out;
}

std::vector<std::string> ticked_in_list_order(const std::vector<std::string>& options,
                                              const std::set<std::string>& ticked) {
  std::vector<std::string> out;
  // With options "a", "b", "c", ticking "c" and then "a" still gives "a", "c".
  for (const auto& option : options) {
    if (ticked.contains(option)) out.push_back(option);
  }
  return out;
}

MultiSelectAnswer::MultiSelectAnswer(models::AgentNotification notification, const platform::Clock& clock,
                                     RespondAction respond, DismissAction dismiss, QObject* parent)
    : AnswerForm(std::move(notification), clock, std::move(respond), std::move(dismiss), QStringLiteral("Send"),
                 parent),
      options_(listed_options(this->notification())) {
  if (const auto& defaults = this->notification().default_selection) {
    for (auto& entry : default_selection_entries(*defaults)) {
      // Entries that name no option are left out, and the set folds repeated ones together.
      if (std::ranges::find(options_, entry) != options_.end()) ticked_.insert(std::move(entry));
    }
  }
}

QString MultiSelectAnswer::navigation_title() const { return has_title() ? title() : QStringLiteral("Select"); }

bool MultiSelectAnswer::hasDescription(int index) const {
  return index >= 0 && option_description(notification(), static_cast<std::size_t>(index)).has_value();
}

QString MultiSelectAnswer::description(int index) const {
  if (index < 0) return {};
  return QString::fromStdString(option_description(notification(), static_cast<std::size_t>(index)).value_or(""));
}

bool MultiSelectAnswer::isTicked(int index) const {
  // The upper bound matters because the list is indexed directly. Rows with the same text are
  // ticked together.
  return index >= 0 && static_cast<std::size_t>(index) < options_.size() &&
         ticked_.contains(options_[static_cast<std::size_t>(index)]);
}

void MultiSelectAnswer::toggle(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= options_.size()) return;
  const std::string& option = options_[static_cast<std::size_t>(index)];
  // erase() returns 0 when the option was not ticked, and only then is it inserted.
  if (!ticked_.erase(option)) ticked_.insert(option);
  emit changed();
}

void MultiSelectAnswer::send() {
  const auto answer = ticked_in_list_order(options_, ticked_);
  // With nothing ticked no response goes out, not even an empty array.
  if (answer.empty()) return;
  start_send(json::to_string(answer));
}

}  // namespace mw::views::ping
