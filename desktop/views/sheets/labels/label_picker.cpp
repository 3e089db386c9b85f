/*
 * Backs the tag or workspace picker of one note: LabelPickerRows is the list model, and
 * LabelPicker turns the person's actions into LabelSource calls and writes the results back into
 * the rows. The calls run in static coroutines that hold a QPointer to the picker and their own
 * copies of the ids and texts. A toggle shows at once and is undone on failure, while save and
 * delete touch the rows only after the source has answered. Two counters, load_generation_ and
 * editor_generation_, let a late answer notice that a newer load or editor has taken over.
 */
#include "desktop/views/sheets/labels/label_picker.hpp"

#include <QVariantMap>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "desktop/models/label_palette.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/labels/label_name_rule.hpp"

namespace mw::views::sheets {

using state::bound;

namespace label_picker {

using kit::qt_text;

// The wording that differs between the two kinds, kept in one table per kind so that the getters
// need no branch of their own. The views point at string literals, which last as long as the
// program.
struct KindTexts {
  std::string_view name;
  std::string_view title;
  std::string_view create_accessible_name;
  std::string_view empty_symbol;
  std::string_view empty_title;
  std::string_view empty_description;
  std::string_view delete_title;
  std::string_view row_prefix;
};

constexpr KindTexts tag_texts{
    "tag", "Tags", "Create new tag", "tag", "No Tags", "Create a tag to organize your notes.", "Delete Tag?", "Tag: "};
constexpr KindTexts workspace_texts{"workspace",         "Workspaces",    "Create new workspace",
                                    "rectangle.stack",   "No Workspaces", "Create a workspace to organize your notes.",
                                    "Delete Workspace?", "Workspace: "};
constexpr std::string_view shared_row_prefix = "Shared workspace: ";

const KindTexts& texts(LabelKind kind) { return kind == LabelKind::tag ? tag_texts : workspace_texts; }

QString optional_text(const std::optional<std::string>& text) { return text ? qt_text(*text) : QString(); }

}  // namespace label_picker

using label_picker::qt_text;

// ---- Rows ------------------------------------------------------------------

LabelPickerRows::LabelPickerRows(LabelKind kind, QObject* parent) : QAbstractListModel(parent), kind_(kind) {}

int LabelPickerRows::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(labels_.size());
}

QVariant LabelPickerRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= labels_.size()) return {};
  const PickerLabel& label = labels_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case LabelIdRole:
      return qt_text(label.id);
    case Qt::DisplayRole:
    case NameRole:
      return qt_text(label.name);
    case ColorRole:
      return label_picker::optional_text(label.color);
    case IconRole:
      return label_picker::optional_text(label.icon);
    case SharedRole:
      return label.is_shared;
    case AssignedRole:
      return assigned_.contains(label.id);
    // Matches startEdit() and askDelete(), which refuse a shared label.
    case EditableRole:
      return !label.is_shared;
    case AccessibleNameRole: {
      const std::string_view prefix =
          label.is_shared ? label_picker::shared_row_prefix : label_picker::texts(kind_).row_prefix;
      return qt_text(prefix) + qt_text(label.name);
    }
    default:
      return {};
  }
}

QHash<int, QByteArray> LabelPickerRows::roleNames() const {
  return {
      {LabelIdRole, "labelId"},   {NameRole, "name"},
      {ColorRole, "color"},       {IconRole, "icon"},
      {SharedRole, "isShared"},   {AssignedRole, "assigned"},
      {EditableRole, "editable"}, {AccessibleNameRole, "accessibleName"},
  };
}

// Takes one of two paths: with equal labels only the marks that differ are signalled, otherwise
// the whole model is reset.
void LabelPickerRows::reset(std::vector<PickerLabel> labels, std::set<std::string> assigned) {
  // The same labels keep their rows, and a row under the pointer its hover.
  if (labels == labels_) {
    std::vector<std::string> moved;
    // Needs both inputs sorted, which std::set gives. Going from marks {a, b} to {b, c} yields a
    // and c, the two rows to repaint.
    std::ranges::set_symmetric_difference(assigned_, assigned, std::back_inserter(moved));
    // Stored before the signals go out, so a view that reads data() in answer gets the new marks.
    assigned_ = std::move(assigned);
    for (const std::string& id : moved) changed_rows_of(id);
    return;
  }
  const bool count_changes = labels.size() != labels_.size();
  beginResetModel();
  labels_ = std::move(labels);
  assigned_ = std::move(assigned);
  endResetModel();
  if (count_changes) emit countChanged();
}

void LabelPickerRows::append(PickerLabel label, bool assigned) {
  // The label may be listed already, for example when a load that ended during the create brought
  // it in; then only its mark is updated and no second row appears.
  const bool listed = std::ranges::any_of(labels_, [&](const PickerLabel& shown) { return shown.id == label.id; });
  if (listed) {
    set_assigned(label.id, assigned);
    return;
  }
  const int row = static_cast<int>(labels_.size());
  beginInsertRows({}, row, row);
  // The mark goes in before endInsertRows(), so the view's first read of the new row already finds
  // it.
  if (assigned) assigned_.insert(label.id);
  labels_.push_back(std::move(label));
  endInsertRows();
  emit countChanged();
}

// The row keeps its place even when the name changed, and a label no longer listed is ignored.
// dataChanged names no roles, as name, color and icon may all differ.
void LabelPickerRows::replace(const PickerLabel& label) {
  const auto found = std::ranges::find(labels_, label.id, &PickerLabel::id);
  if (found == labels_.end()) return;
  *found = label;
  const QModelIndex changed = index(static_cast<int>(found - labels_.begin()));
  emit dataChanged(changed, changed);
}

void LabelPickerRows::remove(const std::string& id) {
  bool removed = false;
  // Runs from the last row to the first, so that an erase does not shift rows still to be visited.
  // With three rows it visits 2, 1, 0 and stops without the unsigned index being used below zero.
  for (std::size_t row = labels_.size(); row-- > 0;) {
    if (labels_[row].id != id) continue;
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
    labels_.erase(labels_.begin() + static_cast<std::ptrdiff_t>(row));
    endRemoveRows();
    removed = true;
  }
  // Dropped even when no row matched, so that a label listed later under this id does not start
  // out marked.
  assigned_.erase(id);
  if (removed) emit countChanged();
}

void LabelPickerRows::set_assigned(const std::string& id, bool assigned) {
  const bool was = assigned_.contains(id);
  if (was == assigned) return;
  if (assigned) {
    assigned_.insert(id);
  } else {
    assigned_.erase(id);
  }
  changed_rows_of(id);
}

// Goes through the whole list instead of stopping at the first match, so rows that share an id are
// all repainted. Only the assigned role is named, which spares the view from reading the rest.
void LabelPickerRows::changed_rows_of(const std::string& id) {
  for (std::size_t row = 0; row < labels_.size(); ++row) {
    if (labels_[row].id != id) continue;
    const QModelIndex changed = index(static_cast<int>(row));
    emit dataChanged(changed, changed, {AssignedRole});
  }
}

// ---- Picker ----------------------------------------------------------------

LabelPicker::LabelPicker(LabelKind kind, std::string note_id, std::unique_ptr<LabelSource> source, Action on_dismiss,
                         Action on_changed, QObject* parent)
    : QObject(parent),
      kind_(kind),
      note_id_(std::move(note_id)),
      source_(std::move(source)),
      on_dismiss_(std::move(on_dismiss)),
      on_changed_(std::move(on_changed)),
      rows_(kind),
      edit_color_(qt_text(models::default_label_color)) {}

LabelPicker::~LabelPicker() = default;

QString LabelPicker::kind_name() const { return qt_text(label_picker::texts(kind_).name); }
QString LabelPicker::note_id() const { return qt_text(note_id_); }
QString LabelPicker::title() const { return qt_text(label_picker::texts(kind_).title); }
QString LabelPicker::create_accessible_name() const {
  return qt_text(label_picker::texts(kind_).create_accessible_name);
}
QString LabelPicker::empty_symbol() const { return qt_text(label_picker::texts(kind_).empty_symbol); }
QString LabelPicker::empty_title() const { return qt_text(label_picker::texts(kind_).empty_title); }
QString LabelPicker::empty_description() const { return qt_text(label_picker::texts(kind_).empty_description); }
QString LabelPicker::delete_title() const { return qt_text(label_picker::texts(kind_).delete_title); }

QVariantList LabelPicker::palette() const {
  QVariantList colors;
  for (const models::PaletteColor& color : models::label_palette()) {
    colors.append(
        QVariantMap{{QStringLiteral("name"), qt_text(color.name)}, {QStringLiteral("hex"), qt_text(color.hex)}});
  }
  return colors;
}

QString LabelPicker::delete_message() const {
  if (!to_delete_) return {};
  return QStringLiteral("Are you sure you want to delete \"%1\"?").arg(qt_text(to_delete_->name));
}

QString LabelPicker::edit_name_problem() const {
  const std::string name = edit_name_.toStdString();
  return QString::fromStdString(kind_ == LabelKind::tag ? tag_name_problem(name) : workspace_name_problem(name));
}

void LabelPicker::set_edit_name(const QString& name) {
  if (name == edit_name_) return;
  edit_name_ = name;
  emit editNameChanged();
  emit canSaveChanged();
}

void LabelPicker::set_edit_color(const QString& color) {
  if (color == edit_color_) return;
  edit_color_ = color;
  emit editColorChanged();
}

// The pointer leads into the rows' own list and is good only until the rows next change;
// startEdit() and askDelete() copy the label before they return.
const PickerLabel* LabelPicker::find(const std::string& id) const {
  const auto& labels = rows_.labels();
  const auto found = std::ranges::find(labels, id, &PickerLabel::id);
  return found == labels.end() ? nullptr : &*found;
}

// ---- Load ------------------------------------------------------------------

void LabelPicker::load() { (void)load_task(); }

// A plain function, not a coroutine: the old error is cleared and the run numbered before
// load_run() begins. A second load gets a higher number, which makes the first one stale.
QCoro::Task<void> LabelPicker::load_task() {
  set_error(std::nullopt);
  return load_run(QPointer<LabelPicker>(this), source_.get(), note_id_, ++load_generation_);
}

QCoro::Task<void> LabelPicker::load_run(QPointer<LabelPicker> self, LabelSource* source, std::string note_id,
                                        int generation) {
  // Both asked at once; the list is awaited first.
  auto all_call = source->fetch_all();
  auto assigned_call = source->fetch_assigned_ids(std::move(note_id));
  auto all = co_await std::move(all_call);
  // Awaited even after a failed list: nothing is left running unowned.
  auto assigned = co_await std::move(assigned_call);
  // The picker may be gone, or a newer load begun. If run 1 ends after run 2 was started, it sees
  // 1 against 2 and leaves rows and error alone. self must be tested first, as the second test
  // reads through it.
  if (!self || generation != self->load_generation_) co_return;
  // When both calls fail, the list's error is the one shown.
  if (!all) {
    self->fail_load(all.error());
    co_return;
  }
  if (!assigned) {
    self->fail_load(assigned.error());
    co_return;
  }
  std::set<std::string> marks(assigned->begin(), assigned->end());
  // A label still being given or taken keeps the mark of its last click.
  for (const auto& [id, queue] : self->toggles_) {
    // If b was just clicked on and its call is still running, the fetched ids may lack b; wanted
    // puts it back, so the mark does not flicker off.
    if (queue.wanted) {
      marks.insert(id);
    } else {
      marks.erase(id);
    }
  }
  self->rows_.reset(std::move(*all), std::move(marks));
  self->set_has_loaded();
}

// Rows from an earlier load stay listed. The picker counts as loaded even so, with the error set
// before hasLoadedChanged goes out.
void LabelPicker::fail_load(const models::MarblewickError& error) {
  set_error(qt_text(kit::UserFriendlyError::message(error)));
  set_has_loaded();
}

// ---- Toggle ----------------------------------------------------------------

void LabelPicker::toggle(const QString& id_text) {
  const std::string id = id_text.toStdString();
  if (find(id) == nullptr) return;
  const bool shown = rows_.is_assigned(id);
  // An entry exists only while the label has work pending, so a fresh one means that the shown
  // mark is what the source holds. On later clicks confirmed must stay as it is, because the shown
  // mark is then only a wish.
  auto [entry, fresh] = toggles_.try_emplace(id);
  ToggleQueue& queue = entry->second;
  if (fresh) queue.confirmed = shown;
  queue.wanted = !shown;
  rows_.set_assigned(id, queue.wanted);
  // The running loop picks up the new wish by itself. From unmarked, two quick clicks lead to an
  // assign and then an unassign; three lead to one assign, since wanted and confirmed then agree.
  if (queue.running) return;
  queue.running = true;
  (void)toggle_run(QPointer<LabelPicker>(this), source_.get(), note_id_, id);
}

QCoro::Task<void> LabelPicker::toggle_run(QPointer<LabelPicker> self, LabelSource* source, std::string note_id,
                                          std::string id) {
  // One call at a time for the label, until it holds what the last click
  // asked.
  while (self) {
    // Looked up afresh on each turn and again after the await, since toggles_ may have changed
    // while the coroutine was suspended.
    auto entry = self->toggles_.find(id);
    if (entry == self->toggles_.end()) co_return;
    if (entry->second.wanted == entry->second.confirmed) {
      self->toggles_.erase(entry);
      co_return;
    }
    // Copied before the await: clicks made meanwhile may flip wanted, but confirmed must record
    // what this call did.
    const bool assign = entry->second.wanted;
    // Two statements: the compiler mishandles a co_await over a conditional.
    state::ProviderResult<void> done;
    if (assign) {
      done = co_await bound(self, source->assign(note_id, id));
    } else {
      done = co_await bound(self, source->unassign(note_id, id));
    }
    entry = self->toggles_.find(id);
    if (entry == self->toggles_.end()) co_return;
    if (!done) {
      // The mark goes back to what the notebook holds, and clicks made
      // meanwhile go with it.
      const bool held = entry->second.confirmed;
      // held was read out first, because the erase destroys the queue it came from.
      self->toggles_.erase(entry);
      self->rows_.set_assigned(id, held);
      self->alert(done.error());
      co_return;
    }
    // The loop then compares again, and either removes the entry or makes the opposite call.
    entry->second.confirmed = assign;
    // Runs the owner's callback, which might end the picker; the loop condition tests self again
    // before the next turn.
    self->changed();
  }
}

// ---- Editor ----------------------------------------------------------------

void LabelPicker::startCreate() { open_editor(std::nullopt, QString(), qt_text(models::default_label_color)); }

bool LabelPicker::startEdit(const QString& id) {
  const PickerLabel* label = find(id.toStdString());
  // A false result tells the caller that no editor was opened: the id is not listed, or the label
  // is shared.
  if (label == nullptr || label->is_shared) return false;
  const QString color = label->color ? qt_text(*label->color) : qt_text(models::default_label_color);
  open_editor(*label, qt_text(label->name), color);
  return true;
}

void LabelPicker::cancelEdit() { close_editor(); }

void LabelPicker::open_editor(std::optional<PickerLabel> editing, QString name, QString color) {
  // Also tells save_task() what to do: a label here means update, none means create.
  editing_ = std::move(editing);
  set_edit_name(name);
  set_edit_color(color);
  show_editor_ = true;
  // Each opening gets its own number, which a save carries along to recognise its editor. It is
  // raised before editorChanged, so handlers already see the new state.
  ++editor_generation_;
  emit editorChanged();
  emit canSaveChanged();
}

// editing_ and the typed texts stay as they were; the next open_editor() replaces them. A second
// close emits nothing.
void LabelPicker::close_editor() {
  if (!show_editor_) return;
  show_editor_ = false;
  emit editorChanged();
  emit canSaveChanged();
}

void LabelPicker::close_editor_of(int generation) {
  // A save begun in editor 3 that ends after the person cancelled and opened editor 4 finds 3
  // against 4 and leaves the new editor open.
  if (generation == editor_generation_) close_editor();
}

void LabelPicker::save() {
  if (!can_save()) return;
  (void)save_task();
}

QCoro::Task<void> LabelPicker::save_task() {
  // The null picker makes save_run() return at once, so a caller can await the result whether or
  // not there was something to save.
  if (!can_save()) return save_run(QPointer<LabelPicker>(), nullptr, {}, std::nullopt, {}, {}, 0);
  set_saving(true);
  // The label, name and color are copied now, so typing while the save runs does not change what
  // is sent.
  return save_run(QPointer<LabelPicker>(this), source_.get(), note_id_, editing_, edit_name_.toStdString(),
                  edit_color_.toStdString(), editor_generation_);
}

QCoro::Task<void> LabelPicker::save_run(QPointer<LabelPicker> self, LabelSource* source, std::string note_id,
                                        std::optional<PickerLabel> editing, std::string name, std::string color,
                                        int editor_generation) {
  if (!self) co_return;
  if (editing) {
    // The lines after a bound() await use self without testing it, and so rely on bound() for the
    // case of a picker that is gone. A plain co_await here would need its own test, as in
    // load_run().
    auto updated = co_await bound(self, source->update(std::move(*editing), std::move(name), std::move(color)));
    self->set_saving(false);
    // A failed save leaves the editor open with what was typed.
    if (!updated) {
      self->alert(updated.error());
      co_return;
    }
    // Shows the label as the source returned it, not as it was typed.
    self->rows_.replace(*updated);
    self->close_editor_of(editor_generation);
    self->changed();
    co_return;
  }
  auto created = co_await bound(self, source->create(std::move(name), std::move(color)));
  if (!created) {
    self->set_saving(false);
    self->alert(created.error());
    co_return;
  }
  // Needs the id that create returned, so the two calls cannot be made at once. Saving stays on
  // across both, and the id must be read before the label is moved into the rows.
  auto assigned = co_await bound(self, source->assign(std::move(note_id), created->id));
  self->set_saving(false);
  // The label exists either way: listed, and the editor closed, so that a
  // second Create does not try the name again.
  self->rows_.append(std::move(*created), assigned.has_value());
  self->close_editor_of(editor_generation);
  // A failed assign leaves the new label listed without a mark, where a click can try again.
  if (!assigned) self->alert(assigned.error());
  // Told even when the assign failed, since a new label exists all the same.
  self->changed();
}

void LabelPicker::set_saving(bool saving) {
  if (saving == saving_) return;
  saving_ = saving;
  emit savingChanged();
  emit canSaveChanged();
}

// ---- Delete ----------------------------------------------------------------

bool LabelPicker::askDelete(const QString& id) {
  const PickerLabel* label = find(id.toStdString());
  if (label == nullptr || label->is_shared) return false;
  set_to_delete(*label);
  return true;
}

void LabelPicker::cancelDelete() { set_to_delete(std::nullopt); }

void LabelPicker::confirmDelete() { (void)confirm_delete_task(); }

QCoro::Task<void> LabelPicker::confirm_delete_task() {
  if (!to_delete_) co_return;
  // The optional still holds a value after the move, only an emptied one, so set_to_delete() sees
  // a change and emits deleteChanged.
  PickerLabel label = std::move(*to_delete_);
  // Cleared before the call starts, so a second confirm while the delete runs finds nothing to do.
  set_to_delete(std::nullopt);
  if (label.is_shared) co_return;
  // This coroutine is a member function and the picker may be gone when it resumes, so nothing
  // after the await may touch a member.
  co_await delete_run(QPointer<LabelPicker>(this), source_.get(), std::move(label));
}

QCoro::Task<void> LabelPicker::delete_run(QPointer<LabelPicker> self, LabelSource* source, PickerLabel label) {
  auto deleted = co_await bound(self, source->remove(label.id));
  if (!deleted) {
    self->alert(deleted.error());
    co_return;
  }
  // The row goes only once the source has removed the label; after a failure it stays, with its
  // mark.
  self->rows_.remove(label.id);
  self->changed();
}

void LabelPicker::set_to_delete(std::optional<PickerLabel> label) {
  // Only going from none to none is silent; asking about another label, or the same one again,
  // emits.
  if (!label && !to_delete_) return;
  to_delete_ = std::move(label);
  emit deleteChanged();
}

// ---- Outcomes --------------------------------------------------------------

void LabelPicker::changed() {
  if (on_changed_) on_changed_();
}

void LabelPicker::alert(const models::MarblewickError& error) {
  // A newer failure replaces the one on show, and the signal goes out even when the text is the
  // same.
  alert_ = qt_text(kit::UserFriendlyError::message(error));
  emit alertChanged();
}

void LabelPicker::dismissAlert() {
  if (!alert_) return;
  alert_.reset();
  emit alertChanged();
}

void LabelPicker::dismiss() {
  if (on_dismiss_) on_dismiss_();
}

// Goes from false to true once; a later load does not take it back.
void LabelPicker::set_has_loaded() {
  if (has_loaded_) return;
  has_loaded_ = true;
  emit hasLoadedChanged();
}

void LabelPicker::set_error(std::optional<QString> error) {
  // Clearing an error that is not set emits nothing, so a reload after a good load stays silent
  // here.
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
}

}  // namespace mw::views::sheets
