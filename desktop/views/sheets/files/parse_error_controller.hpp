#pragma once

// The sheet of one markdown file whose front matter could not be read. The
// person resolves it with Repair frontmatter (selected at open) or Ignore.
// Repair throws away custom front matter, so Return resolves only once the
// person has chosen an option (clicked it, or reached it with the arrow
// keys and pressed Space); right after opening Return does nothing, and
// only a click on the resolve button repairs without a choice.
//
// The repair is awaited: the controls are off while it runs, and a failure
// keeps the sheet open with one sentence saying what went wrong. Ignore
// and a successful repair close the sheet, then tell `on_dismiss`.
//
// The presenter's contract: `on_repair` first keeps the file's original
// bytes as a version snapshot through the core, and writes the repaired
// file only once that snapshot is stored; it reports failure when either
// step fails, and the file is then unchanged.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/state/providers/provider_result.hpp"

namespace mw::views::sheets {

struct ParseError {
  std::string id;
  std::string path;
  std::string error_message;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// In the order of the options on the sheet.
enum class ParseErrorAction : std::uint8_t { repair, ignore };

inline constexpr std::array<ParseErrorAction, 2> all_parse_error_actions{ParseErrorAction::repair,
                                                                         ParseErrorAction::ignore};

// The option's title: "Repair frontmatter", "Ignore".
[[nodiscard]] std::string_view raw_value(ParseErrorAction action) noexcept;
// Exactly one of the two titles, letter case included; none otherwise.
[[nodiscard]] std::optional<ParseErrorAction> parse_error_action_from(std::string_view raw) noexcept;
[[nodiscard]] std::string_view option_description(ParseErrorAction action) noexcept;
// "Repair File", "Ignore".
[[nodiscard]] std::string_view resolve_label(ParseErrorAction action) noexcept;

class ParseErrorController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString path READ path CONSTANT)
  Q_PROPERTY(QString errorMessage READ error_message CONSTANT)
  Q_PROPERTY(QStringList optionTitles READ option_titles CONSTANT)
  Q_PROPERTY(QStringList optionDescriptions READ option_descriptions CONSTANT)
  // The index of the selected option.
  Q_PROPERTY(int selectedAction READ selected_action_index NOTIFY selectedActionChanged)
  // True once the person chose an option: from then on Return resolves.
  Q_PROPERTY(bool hasChosen READ has_chosen NOTIFY selectedActionChanged)
  Q_PROPERTY(QString resolveText READ resolve_text NOTIFY selectedActionChanged)
  // "primary" for Repair, "secondary" for Ignore.
  Q_PROPERTY(QString resolveVariant READ resolve_variant NOTIFY selectedActionChanged)
  Q_PROPERTY(bool isResolving READ is_resolving NOTIFY isResolvingChanged)
  // Why the last repair failed; empty otherwise.
  Q_PROPERTY(QString failureMessage READ failure_message NOTIFY failureMessageChanged)
  // False once the sheet closed.
  Q_PROPERTY(bool isOpen READ is_open NOTIFY isOpenChanged)

 public:
  using RepairAction = std::function<state::ProviderTask<void>(const ParseError& error)>;
  using IgnoreAction = std::function<void(const ParseError& error)>;

  // Any callback may be empty; the sheet then still closes.
  ParseErrorController(ParseError parse_error, RepairAction on_repair, IgnoreAction on_ignore,
                       std::function<void()> on_dismiss, QObject* parent = nullptr);

  [[nodiscard]] const ParseError& parse_error() const noexcept { return parse_error_; }
  [[nodiscard]] QString path() const { return QString::fromStdString(parse_error_.path); }
  [[nodiscard]] QString error_message() const { return QString::fromStdString(parse_error_.error_message); }
  [[nodiscard]] static QStringList option_titles();
  [[nodiscard]] static QStringList option_descriptions();
  [[nodiscard]] ParseErrorAction selected_action() const noexcept { return selected_; }
  [[nodiscard]] int selected_action_index() const noexcept { return static_cast<int>(selected_); }
  [[nodiscard]] bool has_chosen() const noexcept { return has_chosen_; }
  [[nodiscard]] QString resolve_text() const;
  [[nodiscard]] QString resolve_variant() const;
  [[nodiscard]] bool is_resolving() const noexcept { return is_resolving_; }
  [[nodiscard]] QString failure_message() const { return failure_message_; }
  [[nodiscard]] bool is_open() const noexcept { return is_open_; }

  // The person picks an option; ignored while a repair runs.
  void choose_action(ParseErrorAction action);
  Q_INVOKABLE void choose(int action);

  // The resolve button, clicked: resolves with the selected option.
  [[nodiscard]] QCoro::Task<void> resolve_task();
  Q_INVOKABLE void resolve();
  // Return: resolves only once an option was chosen.
  Q_INVOKABLE void resolveByReturn();
  // Cancel and Escape; nothing while a repair runs.
  Q_INVOKABLE void cancel();

 signals:
  void selectedActionChanged();
  void isResolvingChanged();
  void failureMessageChanged();
  void isOpenChanged();

 private:
  static QCoro::Task<void> resolve_run(QPointer<ParseErrorController> self);
  void close();
  void set_resolving(bool resolving);
  void set_failure_message(QString message);

  ParseError parse_error_;
  RepairAction on_repair_;
  IgnoreAction on_ignore_;
  std::function<void()> on_dismiss_;
  ParseErrorAction selected_ = ParseErrorAction::repair;
  bool has_chosen_ = false;
  bool is_resolving_ = false;
  QString failure_message_;
  bool is_open_ = true;
};

}  // namespace mw::views::sheets
