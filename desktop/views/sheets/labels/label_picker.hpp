#pragma once

// The sheet in which one note's tags, or its workspaces, are chosen, and
// the labels themselves created, renamed, recoloured and deleted.
//
// Each showing loads every label and the note's own, side by side; until
// the first load ends the sheet is blank, a failed load shows its sentence
// with a retry in place of the list, and later loads keep what was shown.
// A click shows its check mark at once. Clicks on one label are sent one
// after the other, each once the one before has answered, so the label ends
// as the last click left it; a refused one puts the mark back where the
// notebook has it. A failed change shows an alert over the list and keeps
// it. The editor's confirm button is off while a save runs. A label that
// was made but could not be given to the note is listed unassigned. Shared
// workspaces are given and taken like any other but cannot be edited or
// deleted here.
//
// `on_changed` follows each change that worked; the host tells the other
// views. `on_dismiss` is Done and Escape; the sheet never closes itself.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/sheets/labels/label_source.hpp"

namespace mw::views::sheets {

enum class LabelKind { tag, workspace };

// The picker's rows, in the order the notebook lists the labels.
class LabelPickerRows final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role : int {
    LabelIdRole = Qt::UserRole + 1,
    NameRole,
    ColorRole,  // "" when the label has none
    IconRole,   // "" when none
    SharedRole,
    AssignedRole,        // as the check mark shows it
    EditableRole,        // not shared
    AccessibleNameRole,  // "Tag: …", "Workspace: …", "Shared workspace: …"
  };

  explicit LabelPickerRows(LabelKind kind, QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  [[nodiscard]] int count() const { return rowCount(); }

  [[nodiscard]] const std::vector<PickerLabel>& labels() const noexcept { return labels_; }
  [[nodiscard]] bool is_assigned(const std::string& id) const { return assigned_.contains(id); }
  [[nodiscard]] const std::set<std::string>& assigned() const noexcept { return assigned_; }

  void reset(std::vector<PickerLabel> labels, std::set<std::string> assigned);
  // A label the list holds already only takes the mark.
  void append(PickerLabel label, bool assigned);
  // The first row with the label's id.
  void replace(const PickerLabel& label);
  // Every row with the id, and its mark.
  void remove(const std::string& id);
  void set_assigned(const std::string& id, bool assigned);

 signals:
  void countChanged();

 private:
  void changed_rows_of(const std::string& id);

  LabelKind kind_;
  std::vector<PickerLabel> labels_;
  std::set<std::string> assigned_;
};

class LabelPicker final : public QObject {
  Q_OBJECT
  // "tag" or "workspace".
  Q_PROPERTY(QString kind READ kind_name CONSTANT)
  Q_PROPERTY(QString noteId READ note_id CONSTANT)
  Q_PROPERTY(QObject* rows READ rows_object CONSTANT)
  // The kind's own texts: "Tags", "Create new tag", the empty list's
  // symbol, title and description, "Delete Tag?".
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString createAccessibleName READ create_accessible_name CONSTANT)
  Q_PROPERTY(QString emptySymbol READ empty_symbol CONSTANT)
  Q_PROPERTY(QString emptyTitle READ empty_title CONSTANT)
  Q_PROPERTY(QString emptyDescription READ empty_description CONSTANT)
  Q_PROPERTY(QString deleteTitle READ delete_title CONSTANT)
  // [{name, hex}], the colours an editor offers.
  Q_PROPERTY(QVariantList palette READ palette CONSTANT)

  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY hasLoadedChanged)
  // The last load's failure; shown in place of the list.
  Q_PROPERTY(QString error READ error_text NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  // The last failed change's sentence; shown over the list.
  Q_PROPERTY(QString alertMessage READ alert_message NOTIFY alertChanged)
  Q_PROPERTY(bool showsAlert READ shows_alert NOTIFY alertChanged)

  Q_PROPERTY(bool showEditor READ show_editor NOTIFY editorChanged)
  // An existing label is being edited (else one is being made).
  Q_PROPERTY(bool isEditing READ is_editing NOTIFY editorChanged)
  // Changes whenever the editor starts on another label, or on a new one.
  Q_PROPERTY(int editorGeneration READ editor_generation NOTIFY editorChanged)
  Q_PROPERTY(QString editName READ edit_name WRITE set_edit_name NOTIFY editNameChanged)
  Q_PROPERTY(QString editColor READ edit_color WRITE set_edit_color NOTIFY editColorChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
  // Why the typed name would be refused (the characters a name may hold);
  // empty while it keeps the rule.
  Q_PROPERTY(QString editNameProblem READ edit_name_problem NOTIFY editNameChanged)
  // The editor open, a name (sent as typed, so spaces count) that keeps the
  // rule, and no save running.
  Q_PROPERTY(bool canSave READ can_save NOTIFY canSaveChanged)

  Q_PROPERTY(bool showDeleteConfirmation READ show_delete_confirmation NOTIFY deleteChanged)
  // "Are you sure you want to delete \"name\"?"
  Q_PROPERTY(QString deleteMessage READ delete_message NOTIFY deleteChanged)

 public:
  using Action = std::function<void()>;

  // `source` answers for the kind; either action may be empty.
  LabelPicker(LabelKind kind, std::string note_id, std::unique_ptr<LabelSource> source, Action on_dismiss,
              Action on_changed, QObject* parent = nullptr);
  ~LabelPicker() override;

  [[nodiscard]] LabelKind kind() const noexcept { return kind_; }
  [[nodiscard]] QString kind_name() const;
  [[nodiscard]] QString note_id() const;
  [[nodiscard]] LabelPickerRows& rows() noexcept { return rows_; }
  [[nodiscard]] QObject* rows_object() noexcept { return &rows_; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] QString create_accessible_name() const;
  [[nodiscard]] QString empty_symbol() const;
  [[nodiscard]] QString empty_title() const;
  [[nodiscard]] QString empty_description() const;
  [[nodiscard]] QString delete_title() const;
  [[nodiscard]] QVariantList palette() const;

  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }
  [[nodiscard]] QString error_text() const { return error_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_.has_value(); }
  [[nodiscard]] QString alert_message() const { return alert_.value_or(QString()); }
  [[nodiscard]] bool shows_alert() const noexcept { return alert_.has_value(); }

  [[nodiscard]] bool show_editor() const noexcept { return show_editor_; }
  [[nodiscard]] bool is_editing() const noexcept { return editing_.has_value(); }
  [[nodiscard]] const std::optional<PickerLabel>& editing() const noexcept { return editing_; }
  [[nodiscard]] int editor_generation() const noexcept { return editor_generation_; }
  [[nodiscard]] QString edit_name() const { return edit_name_; }
  void set_edit_name(const QString& name);
  [[nodiscard]] QString edit_color() const { return edit_color_; }
  void set_edit_color(const QString& color);
  [[nodiscard]] bool saving() const noexcept { return saving_; }
  [[nodiscard]] QString edit_name_problem() const;
  [[nodiscard]] bool can_save() const {
    return show_editor_ && !edit_name_.isEmpty() && !saving_ && edit_name_problem().isEmpty();
  }

  [[nodiscard]] bool show_delete_confirmation() const noexcept { return to_delete_.has_value(); }
  [[nodiscard]] const std::optional<PickerLabel>& to_delete() const noexcept { return to_delete_; }
  [[nodiscard]] QString delete_message() const;

  // When the sheet shows, and from the error view's retry.
  Q_INVOKABLE void load();
  // The same, ending once this load has set what it found.
  [[nodiscard]] QCoro::Task<void> load_task();
  // A click on a row; an id the list does not hold does nothing.
  Q_INVOKABLE void toggle(const QString& id);
  // The plus button: a new label, named "", in the default colour.
  Q_INVOKABLE void startCreate();
  // A row's pencil; false, and nothing opens, for a shared workspace or an
  // id the list does not hold.
  Q_INVOKABLE bool startEdit(const QString& id);
  Q_INVOKABLE void cancelEdit();
  // The editor's confirm button and Return; nothing while `canSave` is
  // false (a Return that arrives as the editor closes makes nothing).
  Q_INVOKABLE void save();
  [[nodiscard]] QCoro::Task<void> save_task();
  // A row's trash; false for a shared workspace or an unknown id.
  Q_INVOKABLE bool askDelete(const QString& id);
  Q_INVOKABLE void cancelDelete();
  // The alert's "Delete".
  Q_INVOKABLE void confirmDelete();
  [[nodiscard]] QCoro::Task<void> confirm_delete_task();
  Q_INVOKABLE void dismissAlert();
  // Done and Escape.
  Q_INVOKABLE void dismiss();

 signals:
  void hasLoadedChanged();
  void errorChanged();
  void alertChanged();
  void editorChanged();
  void editNameChanged();
  void editColorChanged();
  void savingChanged();
  void canSaveChanged();
  void deleteChanged();

 private:
  struct ToggleQueue {
    bool confirmed = false;  // as the notebook holds it
    bool wanted = false;     // as the last click left it
    bool running = false;
  };

  static QCoro::Task<void> load_run(QPointer<LabelPicker> self, LabelSource* source, std::string note_id,
                                    int generation);
  static QCoro::Task<void> toggle_run(QPointer<LabelPicker> self, LabelSource* source, std::string note_id,
                                      std::string id);
  static QCoro::Task<void> save_run(QPointer<LabelPicker> self, LabelSource* source, std::string note_id,
                                    std::optional<PickerLabel> editing, std::string name, std::string color,
                                    int editor_generation);
  static QCoro::Task<void> delete_run(QPointer<LabelPicker> self, LabelSource* source, PickerLabel label);

  [[nodiscard]] const PickerLabel* find(const std::string& id) const;
  void changed();
  void fail_load(const models::MarblewickError& error);
  void alert(const models::MarblewickError& error);
  void set_has_loaded();
  void set_error(std::optional<QString> error);
  void set_saving(bool saving);
  void open_editor(std::optional<PickerLabel> editing, QString name, QString color);
  void close_editor();
  // Only the editor the save was made in: the user may have cancelled it and
  // opened another meanwhile.
  void close_editor_of(int generation);
  void set_to_delete(std::optional<PickerLabel> label);

  LabelKind kind_;
  std::string note_id_;
  std::unique_ptr<LabelSource> source_;
  Action on_dismiss_;
  Action on_changed_;
  LabelPickerRows rows_;
  bool has_loaded_ = false;
  int load_generation_ = 0;
  std::optional<QString> error_;
  std::optional<QString> alert_;
  bool show_editor_ = false;
  std::optional<PickerLabel> editing_;
  int editor_generation_ = 0;
  QString edit_name_;
  QString edit_color_;
  bool saving_ = false;
  std::optional<PickerLabel> to_delete_;
  std::unordered_map<std::string, ToggleQueue> toggles_;
};

}  // namespace mw::views::sheets
