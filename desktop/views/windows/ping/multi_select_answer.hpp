#pragma once

// Any number of the ping's options. The answer is a compact JSON array of
// the ticked option texts in the list's order, whatever the order of
// ticking; only options of the list are ever sent, so an empty list cannot
// send "[]".

#include <set>
#include <string>
#include <vector>

#include "desktop/views/windows/ping/answer_sheet.hpp"

namespace mw::views::ping {

// The entries of a default selection: split at "," with the empty entries
// dropped, each trimmed of Unicode space separators and tabs (not line
// breaks).
[[nodiscard]] std::vector<std::string> default_selection_entries(const std::string& default_selection);

// The options of `options` whose text is in `ticked`, in list order; an
// option listed twice is taken twice.
[[nodiscard]] std::vector<std::string> ticked_in_list_order(const std::vector<std::string>& options,
                                                            const std::set<std::string>& ticked);

class MultiSelectAnswer final : public AnswerForm {
  Q_OBJECT
  Q_PROPERTY(QString navigationTitle READ navigation_title CONSTANT)
  Q_PROPERTY(QStringList options READ options CONSTANT)
  Q_PROPERTY(bool canSend READ can_send NOTIFY changed)

 public:
  // The entries of the ping's default selection that are options are ticked.
  MultiSelectAnswer(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
                    DismissAction dismiss, QObject* parent = nullptr);

  [[nodiscard]] QString navigation_title() const;
  [[nodiscard]] QStringList options() const { return to_qt(options_); }
  [[nodiscard]] bool can_send() const { return !ticked_.empty() && !is_responding() && !is_expired(); }
  // The texts ticked; every one is an option.
  [[nodiscard]] const std::set<std::string>& ticked() const noexcept { return ticked_; }

  Q_INVOKABLE bool hasDescription(int index) const;
  Q_INVOKABLE QString description(int index) const;
  // Rows with the same text tick together: the text is what is sent.
  Q_INVOKABLE bool isTicked(int index) const;
  Q_INVOKABLE void toggle(int index);
  Q_INVOKABLE void send();

 private:
  std::vector<std::string> options_;
  std::set<std::string> ticked_;
};

}  // namespace mw::views::ping
