/*
 * Checks the sheet's picks and runs one creation at a time against the provider. `create_task`
 * makes the checks and turns `saving_` on, then hands over to `create_run`, a static coroutine
 * that knows the sheet only through a QPointer. While `saving_` is on, a second creation and
 * Cancel are refused and `can_create` is false. It goes off again only after a failure; success
 * calls the save action and then the dismissal.
 */
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"

#include <QVariantMap>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "desktop/models/label_palette.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/team_text.hpp"

namespace mw::views::teams {

using state::bound;

namespace new_workspace_sheet {

using kit::qt_text;

// In the order the grid shows them; the first is the default.
constexpr std::array<std::string_view, 10> symbols{"folder.fill", "doc.fill",       "book.fill", "star.fill",
                                                   "heart.fill",  "flag.fill",      "tag.fill",  "bookmark.fill",
                                                   "tray.fill",   "archivebox.fill"};

// The match is exact, letter case included: a listed hex written in the other case is refused.
bool in_palette(const QString& hex) {
  return std::ranges::any_of(models::label_palette(),
                             [&](const models::PaletteColor& color) { return qt_text(color.hex) == hex; });
}

bool in_symbols(const QString& symbol) {
  return std::ranges::any_of(symbols, [&](std::string_view listed) { return qt_text(listed) == symbol; });
}

}  // namespace new_workspace_sheet

using new_workspace_sheet::qt_text;

CreateSharedWorkspaceSheetController::CreateSharedWorkspaceSheetController(state::SharedWorkspaceDataProvider& provider,
                                                                           std::string team_id, SaveAction on_save,
                                                                           Action on_dismiss, QObject* parent)
    : QObject(parent),
      provider_(provider),
      team_id_(std::move(team_id)),
      on_save_(std::move(on_save)),
      on_dismiss_(std::move(on_dismiss)),
      selected_color_(qt_text(models::default_label_color)),
      selected_icon_(qt_text(new_workspace_sheet::symbols.front())) {}

// Compares `can_create` before and after the change, so the signal goes out only when the answer
// flips: going from "" to "a" emits it, going from "a" to "ab" does not.
template <class Change>
void CreateSharedWorkspaceSheetController::updating_can_create(Change change) {
  const bool could = can_create();
  change();
  if (can_create() != could) emit canCreateChanged();
}

void CreateSharedWorkspaceSheetController::set_name(const QString& name) {
  if (name == name_) return;
  // The name can still change while a creation runs, but `can_create` stays false and the request
  // keeps the name it was given.
  updating_can_create([&] { name_ = name; });
  emit nameChanged();
}

void CreateSharedWorkspaceSheetController::set_selected_color(const QString& hex) {
  if (hex == selected_color_ || !new_workspace_sheet::in_palette(hex)) return;
  selected_color_ = hex;
  emit selectedColorChanged();
}

void CreateSharedWorkspaceSheetController::set_selected_icon(const QString& symbol) {
  if (symbol == selected_icon_ || !new_workspace_sheet::in_symbols(symbol)) return;
  selected_icon_ = symbol;
  emit selectedIconChanged();
}

// A name of two spaces trims to empty and gives false; " Docs " gives true.
bool CreateSharedWorkspaceSheetController::can_create() const {
  return !saving_ && !without_edge_blanks(name_).isEmpty();
}

QString CreateSharedWorkspaceSheetController::create_title() const {
  return saving_ ? QStringLiteral("Creating...") : QStringLiteral("Create");
}

QVariantList CreateSharedWorkspaceSheetController::palette() {
  QVariantList colors;
  for (const models::PaletteColor& color : models::label_palette()) {
    colors.append(
        QVariantMap{{QStringLiteral("name"), qt_text(color.name)}, {QStringLiteral("hex"), qt_text(color.hex)}});
  }
  return colors;
}

QStringList CreateSharedWorkspaceSheetController::icons() {
  QStringList names;
  for (std::string_view symbol : new_workspace_sheet::symbols) names.append(qt_text(symbol));
  return names;
}

void CreateSharedWorkspaceSheetController::create() { (void)create_task(); }

// An ordinary function, not a coroutine: the checks and the switch to saving are done before the
// task is returned, so a second press finds `saving_` already on.
QCoro::Task<void> CreateSharedWorkspaceSheetController::create_task() {
  const QString name = without_edge_blanks(name_);
  // The null QPointer makes `create_run` end at its first test, so the caller gets a finished task
  // to await.
  if (saving_ || name.isEmpty()) return create_run(QPointer<CreateSharedWorkspaceSheetController>(), {});
  set_saving(true);
  // An earlier failure's text goes away for the new attempt, and the same text signals again if it
  // comes back.
  set_error({});
  return create_run(QPointer<CreateSharedWorkspaceSheetController>(this), name.toStdString());
}

// Static, with both arguments taken by value: the coroutine frame owns them and holds no `this`.
QCoro::Task<void> CreateSharedWorkspaceSheetController::create_run(QPointer<CreateSharedWorkspaceSheetController> self,
                                                                   std::string name) {
  if (!self) co_return;
  // The picks as they are now, not as they were when Create was pressed.
  auto created = co_await bound(self, self->provider_.create_shared_workspace(
                                          self->team_id_, std::move(name), std::nullopt,
                                          self->selected_color_.toStdString(), self->selected_icon_.toStdString()));
  if (!created) {
    // `self` is used unchecked from here, which relies on `bound` not resuming once the sheet is
    // gone.
    self->set_error(qt_text(created.error().description()));
    self->set_saving(false);
    co_return;
  }
  // Stays saving: the sheet is on its way out. The presenter may delete the
  // sheet from either action, so both are copied first.
  const SaveAction on_save = self->on_save_;
  const Action on_dismiss = self->on_dismiss_;
  // The workspace is handed on before the dismissal, and from here only locals are used.
  if (on_save) on_save(std::move(*created));
  if (on_dismiss) on_dismiss();
}

void CreateSharedWorkspaceSheetController::cancel() {
  // A successful creation leaves `saving_` on, so Cancel is refused after it as well.
  if (saving_) return;
  if (on_dismiss_) on_dismiss_();
}

void CreateSharedWorkspaceSheetController::set_saving(bool saving) {
  if (saving == saving_) return;
  // `canCreateChanged` goes out before `savingChanged`, both with `saving_` already at its new
  // value.
  updating_can_create([&] { saving_ = saving; });
  emit savingChanged();
}

void CreateSharedWorkspaceSheetController::set_error(const QString& error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

}  // namespace mw::views::teams
