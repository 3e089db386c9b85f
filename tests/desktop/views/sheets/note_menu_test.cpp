// A note's menu of actions: the names QML passes back map to the actions
// and nothing else does, only the sync action keeps the flag the menu
// showed, and the rows each pin, sync and origin state lists, as C++ and
// as the maps QML draws (an origin QML does not know worded as a created
// note's).

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/views/sheets/notes/note_menu.hpp"
#include "desktop/views/sheets/notes/note_menu_model.hpp"

namespace mw::test {
namespace {

using views::sheets::NoteMenuAction;
using views::sheets::NoteMenuInputs;
using views::sheets::NoteMenuRow;
using views::sheets::NoteMenuRows;
using Kind = NoteMenuAction::Kind;

// Labels top to bottom, "-" for a divider and "~" after an unavailable one.
std::vector<std::string> menu_labels(const std::vector<NoteMenuRow>& rows) {
  // Appends one entry for a row of each kind handled below, so entry i here describes row i and
  // the tests can check labels and rows by the same index.
  std::vector<std::string> labels;
  for (const NoteMenuRow& row : rows) {
    switch (row.kind) {
      case NoteMenuRow::Kind::Divider:
        labels.emplace_back("-");
        break;
      case NoteMenuRow::Kind::Unavailable:
        labels.push_back(row.label + "~");
        break;
      case NoteMenuRow::Kind::Action:
        labels.push_back(row.label);
        break;
    }
  }
  return labels;
}

// The same notation as menu_labels, read from the string kinds in the QML maps. A kind other than
// divider or unavailable, or no kind, comes out as the bare label, so a test that cares about the
// "action" kind has to check it separately.
QStringList menu_map_labels(const QVariantList& rows) {
  QStringList labels;
  for (const QVariant& each : rows) {
    const QVariantMap row = each.toMap();
    const QString kind = row.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("divider")) {
      labels.push_back(QStringLiteral("-"));
    } else if (kind == QLatin1String("unavailable")) {
      labels.push_back(row.value(QStringLiteral("label")).toString() + QLatin1Char('~'));
    } else {
      labels.push_back(row.value(QStringLiteral("label")).toString());
    }
  }
  return labels;
}

// Returns the first match. When no row has the action the result is an empty map, whose values
// read as an empty string or false.
QVariantMap menu_row_with_action(const QVariantList& rows, const QString& action) {
  for (const QVariant& each : rows) {
    const QVariantMap row = each.toMap();
    if (row.value(QStringLiteral("action")).toString() == action) return row;
  }
  return {};
}

// Checks both directions from one table, kind to name and name back to kind, so a changed spelling
// on either side fails. Just the kind is compared on the way back, since the flag has its own
// test.
TEST(NoteMenuTest, EveryActionNameRoundTrips) {
  struct Case {
    Kind kind;
    std::string_view name;
  } const cases[] = {
      {Kind::ToggleSync, "toggleSync"},
      {Kind::TogglePin, "togglePin"},
      {Kind::Tags, "tags"},
      {Kind::Workspaces, "workspaces"},
      {Kind::ShareToTeam, "shareToTeam"},
      {Kind::VersionHistory, "versionHistory"},
      {Kind::Info, "info"},
      {Kind::Rename, "rename"},
      {Kind::EditAlias, "editAlias"},
      {Kind::MoveTo, "moveTo"},
      {Kind::Delete, "delete"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(views::sheets::note_menu_action_name(c.kind), c.name);
    const auto action = views::sheets::note_menu_action_named(c.name, false);
    // ASSERT leaves the test here on an empty optional, before the next line dereferences it.
    ASSERT_TRUE(action.has_value()) << c.name;
    EXPECT_EQ(action->kind, c.kind) << c.name;
  }
}

// Matching is exact: a capital ("Delete"), a stray space ("delete "), an underscore
// ("toggle_sync") or a menu label ("Pin to Top") gives nullopt. Both flag values are tried because
// the flag must not turn an unknown name into an action.
TEST(NoteMenuTest, AnUnknownNameIsNoAction) {
  for (const std::string_view name :
       {"", "Delete", "toggle_sync", "togglesync", "delete ", " delete", "remove", "deleteNote", "Pin to Top"}) {
    // The quotes in the failure message make leading and trailing spaces visible.
    EXPECT_EQ(views::sheets::note_menu_action_named(name, true), std::nullopt) << '"' << name << '"';
    EXPECT_EQ(views::sheets::note_menu_action_named(name, false), std::nullopt) << '"' << name << '"';
  }
}

// Compares whole actions, flag included. For example "delete" passed with true must equal
// {Kind::Delete, false}, so the flag is dropped, while "toggleSync" with true must still hold
// true.
TEST(NoteMenuTest, OnlyTheSyncActionKeepsTheFlagItShowed) {
  struct Case {
    std::string_view name;
    bool currently_enabled;
    NoteMenuAction expected;
  } const cases[] = {
      {"toggleSync", true, NoteMenuAction::toggle_sync(true)},
      {"toggleSync", false, NoteMenuAction::toggle_sync(false)},
      {"togglePin", true, {Kind::TogglePin, false}},
      {"delete", true, {Kind::Delete, false}},
      {"versionHistory", true, {Kind::VersionHistory, false}},
      {"rename", false, {Kind::Rename, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(views::sheets::note_menu_action_named(c.name, c.currently_enabled), c.expected)
        << c.name << " " << c.currently_enabled;
  }
  // Two sync actions differ by the flag they carry.
  EXPECT_NE(NoteMenuAction::toggle_sync(true), NoteMenuAction::toggle_sync(false));
}

TEST(NoteMenuTest, TheRowsFollowPinSyncAndOrigin) {
  using models::NoteOrigin;
  // The part that is the same for all the cases. It starts and ends with a divider, which sets it
  // off from the pin and sync rows above and the delete row below. A head of two rows gives 2 + 12
  // + 1 = 15 labels, and a head of one gives 14.
  const std::vector<std::string> tail{"-",    "Tags", "Workspaces", "Share to Team", "-",          "Version History",
                                      "Info", "-",    "Rename",     "Edit Alias",    "Move to...", "-"};
  // head is taken by value, so it can be extended and returned without touching the shared tail.
  auto menu = [&tail](std::vector<std::string> head, std::string last) {
    head.insert(head.end(), tail.begin(), tail.end());
    head.push_back(std::move(last));
    return head;
  };
  // An empty is_sync_enabled means the state is still loading, and the unavailable row then shows
  // even with sync off globally. Once the state is known, turning sync off globally removes the
  // sync row altogether, leaving the pin row alone above the first divider.
  struct Case {
    std::string name;
    NoteMenuInputs inputs;
    std::vector<std::string> labels;
  } const cases[] = {
      {"loading, sync on",
       {false, NoteOrigin::created, std::nullopt, true},
       menu({"Pin to Top", "Sync (loading...)~"}, "Delete")},
      {"loading, sync off",
       {true, NoteOrigin::created, std::nullopt, false},
       menu({"Unpin", "Sync (loading...)~"}, "Delete")},
      {"synced", {false, NoteOrigin::created, true, true}, menu({"Pin to Top", "Keep Local"}, "Delete")},
      {"local", {false, NoteOrigin::discovered, false, true}, menu({"Pin to Top", "Sync"}, "Remove Tracking")},
      {"synced, sync off", {true, NoteOrigin::tomlConfig, true, false}, menu({"Unpin"}, "Remove Tracking")},
      {"local, sync off", {false, NoteOrigin::created, false, false}, menu({"Pin to Top"}, "Delete")},
  };
  for (const auto& c : cases) {
    const auto rows = views::sheets::note_menu_rows(c.inputs);
    EXPECT_EQ(menu_labels(rows), c.labels) << c.name;
    // back() on an empty vector is undefined, so the test stops here first.
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.back().destructive) << c.name;
    // The wording follows the origin but the action does not: "Remove Tracking" carries
    // Kind::Delete just as "Delete" does.
    EXPECT_EQ(rows.back().action, NoteMenuAction{Kind::Delete}) << c.name;
    // Writing i + 1 < size leaves out the last row without subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_FALSE(rows[i].destructive) << c.name << " " << i;
    // This tests whether the optional holds a value, not what the value is, so a known false goes
    // on to the next branch.
    if (!c.inputs.is_sync_enabled) {
      EXPECT_EQ(rows[1].action, std::nullopt) << c.name;
      // The spoken name adds ", unavailable" to the label. The "~" in the expected labels comes
      // from menu_labels and is not part of the row.
      EXPECT_EQ(rows[1].accessible_name(), "Sync (loading...), unavailable") << c.name;
    } else if (c.inputs.is_sync_globally_enabled) {
      // The flag is the current state, not the one being asked for: "Keep Local" carries true and
      // "Sync" carries false. With sync known but off globally neither branch runs, because row 1
      // is then the divider.
      EXPECT_EQ(rows[1].action, NoteMenuAction::toggle_sync(*c.inputs.is_sync_enabled)) << c.name;
      EXPECT_EQ(rows[1].accessible_name(), rows[1].label) << c.name;
    }
  }
}

TEST(NoteMenuTest, QmlRowsReadTheNoteAndTheLoadingFlag) {
  const NoteMenuRows model;
  // Loading reaches the model in two forms, an invalid QVariant and one holding nullptr, and both
  // must give the unavailable row.
  struct Case {
    std::string name;
    QVariant origin;
    QVariant is_sync_enabled;
    bool globally;
    QString second;
    QString last;
  } const cases[] = {
      {"created", QStringLiteral("created"), true, true, QStringLiteral("Keep Local"), QStringLiteral("Delete")},
      {"discovered", QStringLiteral("discovered"), false, true, QStringLiteral("Sync"),
       QStringLiteral("Remove Tracking")},
      {"tomlConfig", QStringLiteral("tomlConfig"), QVariant(), false, QStringLiteral("Sync (loading...)~"),
       QStringLiteral("Remove Tracking")},
      // An origin it does not know gets the created note's wording, the
      // one that warns of the file going.
      {"unknown origin", QStringLiteral("imported"), QVariant::fromValue(nullptr), true,
       QStringLiteral("Sync (loading...)~"), QStringLiteral("Delete")},
      {"differently cased origin", QStringLiteral("Discovered"), true, true, QStringLiteral("Keep Local"),
       QStringLiteral("Delete")},
      {"no origin", QVariant(), true, true, QStringLiteral("Keep Local"), QStringLiteral("Delete")},
  };
  for (const auto& c : cases) {
    QVariantMap note{{QStringLiteral("id"), QStringLiteral("n1")},
                     {QStringLiteral("name"), QStringLiteral("Plan.md")},
                     {QStringLiteral("isPinned"), true}};
    // For the "no origin" case the key is left out of the map entirely, rather than stored with an
    // invalid value.
    if (c.origin.isValid()) note.insert(QStringLiteral("origin"), c.origin);
    const QVariantList rows = model.rows(note, c.is_sync_enabled, c.globally);
    const QStringList labels = menu_map_labels(rows);
    // Three labels at least, so that front(), at(1) and back() exist and are different rows.
    ASSERT_GE(labels.size(), 3) << c.name;
    EXPECT_EQ(labels.front(), QStringLiteral("Unpin")) << c.name;
    EXPECT_EQ(labels.at(1), c.second) << c.name;
    EXPECT_EQ(labels.back(), c.last) << c.name;
    const QVariantMap last = rows.back().toMap();
    EXPECT_EQ(last.value(QStringLiteral("action")).toString(), QStringLiteral("delete")) << c.name;
    EXPECT_TRUE(last.value(QStringLiteral("destructive")).toBool()) << c.name;
  }
}

TEST(NoteMenuTest, QmlRowMapsCarryWhatTheViewsDraw) {
  const NoteMenuRows model;
  const QVariantMap note{{QStringLiteral("isPinned"), false}, {QStringLiteral("origin"), QStringLiteral("created")}};

  const QVariantList synced = model.rows(note, true, true);
  const QVariantMap sync = menu_row_with_action(synced, QStringLiteral("toggleSync"));
  EXPECT_EQ(sync.value(QStringLiteral("kind")).toString(), QStringLiteral("action"));
  EXPECT_EQ(sync.value(QStringLiteral("label")).toString(), QStringLiteral("Keep Local"));
  // The icon goes with what the row offers: a synced note shows the slashed cloud beside "Keep
  // Local".
  EXPECT_EQ(sync.value(QStringLiteral("icon")).toString(), QStringLiteral("icloud.slash"));
  EXPECT_TRUE(sync.value(QStringLiteral("currentlyEnabled")).toBool());
  EXPECT_EQ(sync.value(QStringLiteral("accessibleName")).toString(), QStringLiteral("Keep Local"));
  EXPECT_FALSE(menu_row_with_action(model.rows(note, false, true), QStringLiteral("toggleSync"))
                   .value(QStringLiteral("currentlyEnabled"))
                   .toBool());
  // Only the sync row carries a flag.
  for (const QVariant& each : synced) {
    const QVariantMap row = each.toMap();
    if (row.value(QStringLiteral("action")).toString() == QLatin1String("toggleSync")) continue;
    EXPECT_FALSE(row.value(QStringLiteral("currentlyEnabled")).toBool())
        << row.value(QStringLiteral("label")).toString().toStdString();
  }

  // Here the rows start with pin, the unavailable sync row and then a divider, hence the indexes 1
  // and 2 below.
  const QVariantList loading = model.rows(note, QVariant(), true);
  const QVariantMap unavailable = loading.at(1).toMap();
  EXPECT_EQ(unavailable.value(QStringLiteral("kind")).toString(), QStringLiteral("unavailable"));
  EXPECT_EQ(unavailable.value(QStringLiteral("icon")).toString(), QStringLiteral("icloud"));
  // A row that cannot be chosen has no action name for QML to pass back. The comparison holds
  // whether the key is absent or its string is empty.
  EXPECT_EQ(unavailable.value(QStringLiteral("action")).toString(), QString());
  EXPECT_EQ(unavailable.value(QStringLiteral("accessibleName")).toString(),
            QStringLiteral("Sync (loading...), unavailable"));
  const QVariantMap divider = loading.at(2).toMap();
  EXPECT_EQ(divider.value(QStringLiteral("kind")).toString(), QStringLiteral("divider"));
  EXPECT_EQ(divider.value(QStringLiteral("action")).toString(), QString());
}

}  // namespace
}  // namespace mw::test
