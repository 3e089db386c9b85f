#pragma once

// The Edit Team sheet: a team's name and description, typed over and
// saved through the host.
//
// A name of spaces and tabs alone cannot be saved; a description of spaces
// and tabs alone is sent as none, while one of line breaks is sent as it
// is. Saving turns the sheet off until the host answers: done, the sheet
// stays off and asks to be dismissed; failed, it shows why and keeps what
// was typed. Cancel does nothing while a save runs.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

#include "desktop/models/teams.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::views::teams {

class TeamEditSheetController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE set_name NOTIFY nameChanged)
  Q_PROPERTY(QString description READ description WRITE set_description NOTIFY descriptionChanged)
  Q_PROPERTY(bool isSaving READ is_saving NOTIFY savingChanged)
  // The last save's failure; "" when none.
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  Q_PROPERTY(bool canSave READ can_save NOTIFY canSaveChanged)
  Q_PROPERTY(QString saveTitle READ save_title NOTIFY savingChanged)

 public:
  // The name, then the description (none when blank), already trimmed.
  using SaveAction =
      std::function<QCoro::Task<state::ProviderResult<void>>(std::string name, std::optional<std::string> description)>;
  using Action = std::function<void()>;

  // Starts on the team's name and description. Either action may be empty.
  TeamEditSheetController(const models::Team& team, SaveAction on_save, Action on_dismiss, QObject* parent = nullptr);

  [[nodiscard]] QString name() const { return name_; }
  void set_name(const QString& name);
  [[nodiscard]] QString description() const { return description_; }
  void set_description(const QString& description);
  [[nodiscard]] bool is_saving() const noexcept { return saving_; }
  [[nodiscard]] QString error_message() const { return error_; }
  [[nodiscard]] bool has_error() const { return !error_.isEmpty(); }
  [[nodiscard]] bool can_save() const;
  [[nodiscard]] QString save_title() const;

  // Nothing for a blank name or while a save runs.
  Q_INVOKABLE void save();
  // The same, ending once the host has answered.
  [[nodiscard]] QCoro::Task<void> save_task();
  Q_INVOKABLE void cancel();

 signals:
  void nameChanged();
  void descriptionChanged();
  void savingChanged();
  void errorChanged();
  void canSaveChanged();

 private:
  static QCoro::Task<void> save_run(QPointer<TeamEditSheetController> self, SaveAction on_save, std::string name,
                                    std::optional<std::string> description);

  void set_saving(bool saving);
  void set_error(const QString& error);
  // Emits canSaveChanged when what `change` does moves it.
  template <class Change>
  void updating_can_save(Change change);

  SaveAction on_save_;
  Action on_dismiss_;
  QString name_;
  QString description_;
  bool saving_ = false;
  QString error_;
};

}  // namespace mw::views::teams
