#pragma once

// The New Workspace sheet: a name, one of the palette's colours and one of
// ten symbols for a shared workspace of one team, made through the
// provider.
//
// A name of spaces and tabs alone cannot be sent; any other is sent without
// the spaces and tabs at its ends, with no description. The colour and
// symbol are always entries of `palette` and `icons`, as listed there, and
// are read when the request goes out. Creating turns the sheet off until
// the provider answers: made, the sheet hands the workspace on, asks to be
// dismissed and stays off; failed, it shows why and keeps every pick.
// Cancel does nothing while a creation runs.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <string>

#include "desktop/models/teams.hpp"
#include "desktop/state/providers/team_providers.hpp"

namespace mw::views::teams {

class CreateSharedWorkspaceSheetController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE set_name NOTIFY nameChanged)
  Q_PROPERTY(QString selectedColor READ selected_color WRITE set_selected_color NOTIFY selectedColorChanged)
  Q_PROPERTY(QString selectedIcon READ selected_icon WRITE set_selected_icon NOTIFY selectedIconChanged)
  Q_PROPERTY(bool isSaving READ is_saving NOTIFY savingChanged)
  // The last creation's failure; "" when none.
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  Q_PROPERTY(bool canCreate READ can_create NOTIFY canCreateChanged)
  // "Create", or "Creating..." while a creation runs.
  Q_PROPERTY(QString createTitle READ create_title NOTIFY savingChanged)
  // Each {name, hex}, the ten swatches in grid order.
  Q_PROPERTY(QVariantList palette READ palette CONSTANT)
  // The ten symbol names, in grid order.
  Q_PROPERTY(QStringList icons READ icons CONSTANT)

 public:
  using SaveAction = std::function<void(models::SharedWorkspace)>;
  using Action = std::function<void()>;

  // `provider` outlives the sheet. Either action may be empty.
  CreateSharedWorkspaceSheetController(state::SharedWorkspaceDataProvider& provider, std::string team_id,
                                       SaveAction on_save, Action on_dismiss, QObject* parent = nullptr);

  [[nodiscard]] const std::string& team_id() const noexcept { return team_id_; }
  [[nodiscard]] QString name() const { return name_; }
  void set_name(const QString& name);
  [[nodiscard]] QString selected_color() const { return selected_color_; }
  // A hex text that is not one of the palette's is refused: the pick stays.
  void set_selected_color(const QString& hex);
  [[nodiscard]] QString selected_icon() const { return selected_icon_; }
  // A symbol that is not one of `icons` is refused: the pick stays.
  void set_selected_icon(const QString& symbol);
  [[nodiscard]] bool is_saving() const noexcept { return saving_; }
  [[nodiscard]] QString error_message() const { return error_; }
  [[nodiscard]] bool has_error() const { return !error_.isEmpty(); }
  [[nodiscard]] bool can_create() const;
  [[nodiscard]] QString create_title() const;
  [[nodiscard]] static QVariantList palette();
  [[nodiscard]] static QStringList icons();

  // Nothing for a blank name or while a creation runs.
  Q_INVOKABLE void create();
  // The same, ending once the provider has answered.
  [[nodiscard]] QCoro::Task<void> create_task();
  // Nothing while a creation runs.
  Q_INVOKABLE void cancel();

 signals:
  void nameChanged();
  void selectedColorChanged();
  void selectedIconChanged();
  void savingChanged();
  void errorChanged();
  void canCreateChanged();

 private:
  static QCoro::Task<void> create_run(QPointer<CreateSharedWorkspaceSheetController> self, std::string name);

  void set_saving(bool saving);
  void set_error(const QString& error);
  // Emits canCreateChanged when what `change` does moves it.
  template <class Change>
  void updating_can_create(Change change);

  state::SharedWorkspaceDataProvider& provider_;
  std::string team_id_;
  SaveAction on_save_;
  Action on_dismiss_;
  QString name_;
  QString selected_color_;
  QString selected_icon_;
  bool saving_ = false;
  QString error_;
};

}  // namespace mw::views::teams
