#include "desktop/views/editor/rendered/rendered_editor_model.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QHash>
#include <QSignalSpy>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "desktop/views/editor/rendered/block_list_model.hpp"

namespace mw::test {
namespace {

using views::editor::rendered::BlockKind;
using views::editor::rendered::BlockListModel;
using views::editor::rendered::BlockRow;
using views::editor::rendered::RenderedEditorModel;

const std::vector<QString> kRowsUpdateLines = {
    QStringLiteral(""),
    QStringLiteral("plain words"),
    QStringLiteral("  spaced words  "),
    QStringLiteral("a **bold** and *it* `code` ~~x~~ [l](u)"),
    QStringLiteral("# Title"),
    QStringLiteral("- item"),
    QStringLiteral("    - nested item"),
    QStringLiteral("- [x] done"),
    QStringLiteral("1. one"),
    QStringLiteral("> quote"),
    QStringLiteral("> > deeper"),
    QStringLiteral("> [!tip] Callout"),
    QStringLiteral("[^1]: note"),
    QStringLiteral("![a](p.png)"),
    QStringLiteral("---"),
    QStringLiteral("    code **x**"),
    QStringLiteral("```"),
    QStringLiteral("````"),
    QStringLiteral("```js"),
    QStringLiteral("| a | b |"),
    QStringLiteral("|---|---|"),
    QStringLiteral("| 1 | **2** |"),
    QStringLiteral("a line of CR LF\r"),
};

QString rows_update_lines(std::mt19937& random, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, kRowsUpdateLines.size() - 1);
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << kRowsUpdateLines[pick(random)];
  return lines.join(QLatin1Char('\n'));
}

// Where line `line` of `text` starts; the text's end past its last line.
qsizetype rows_update_line_start(const QString& text, qsizetype line) {
  qsizetype at = 0;
  for (qsizetype i = 0; i < line; ++i) {
    const qsizetype lf = text.indexOf(QLatin1Char('\n'), at);
    if (lf < 0) return text.size();
    at = lf + 1;
  }
  return at;
}

// One random edit of the whole text, as the screen hands it over (undo,
// redo, the raw view's typing): a character typed or deleted, a line break,
// lines pasted or cut, a fence, a table separator, a list marker or a quote
// marker put in or taken out.
QString rows_update_edited(const QString& text, std::mt19937& random) {
  const auto anywhere = [&] { return std::uniform_int_distribution<qsizetype>(0, text.size())(random); };
  const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
  const auto line_start = [&] {
    return rows_update_line_start(text, std::uniform_int_distribution<qsizetype>(0, lines - 1)(random));
  };
  QString next = text;
  switch (std::uniform_int_distribution<int>(0, 10)(random)) {
    case 0:
      return next.insert(anywhere(), QLatin1Char('*'));
    case 1:
      return next.insert(anywhere(), QLatin1Char('x'));
    case 2: {
      const qsizetype at = anywhere();
      return next.remove(at, std::uniform_int_distribution<qsizetype>(1, 30)(random));
    }
    case 3:
      return next.insert(anywhere(), QLatin1Char('\n'));
    case 4:
      return next.insert(line_start(), rows_update_lines(random, std::uniform_int_distribution<int>(1, 8)(random)) +
                                           QLatin1Char('\n'));
    case 5:
      return next.insert(line_start(), QStringLiteral("```\n"));
    case 6:
      return next.insert(line_start(), QStringLiteral("|---|---|\n"));
    case 7:
      return next.insert(line_start(), QStringLiteral("- "));
    case 8:
      return next.insert(line_start(), QStringLiteral("> "));
    case 9: {
      // A fence, a separator or a marker taken out again, when there is one.
      const QString wanted[] = {QStringLiteral("```"), QStringLiteral("|---|---|"), QStringLiteral("- "),
                                QStringLiteral("> ")};
      const QString& what = wanted[std::uniform_int_distribution<int>(0, 3)(random)];
      const qsizetype found = next.indexOf(what, std::uniform_int_distribution<qsizetype>(0, next.size())(random));
      if (found < 0) return next;
      return next.remove(found, what.size());
    }
    default: {
      // Lines cut.
      const qsizetype from = line_start();
      const qsizetype to =
          rows_update_line_start(text, std::min(lines, text.left(from).count(QLatin1Char('\n')) +
                                                           std::uniform_int_distribution<qsizetype>(1, 6)(random)));
      return next.remove(from, to - from);
    }
  }
}

// What a view that caches each row's roles knows of the rows: it is told
// only through the model's signals, and reads only the rows and roles they
// name.
class RowsSeenByAView {
 public:
  explicit RowsSeenByAView(const BlockListModel& model) : model_(model) {
    for (int row = 0; row < model.rowCount(); ++row) rows_.push_back(read(row, roles()));
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [this](const QModelIndex&, int first, int last) {
                       for (int row = first; row <= last; ++row) {
                         rows_.insert(rows_.begin() + row, read(row, roles()));
                       }
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [this](const QModelIndex&, int first, int last) {
      rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] {
      rows_.clear();
      for (int row = 0; row < model_.rowCount(); ++row) rows_.push_back(read(row, roles()));
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [this](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& changed) {
                       const QList<int> which = changed.isEmpty() ? roles() : changed;
                       for (int row = top.row(); row <= bottom.row(); ++row) {
                         const QHash<int, QVariant> fresh = read(row, which);
                         for (auto it = fresh.begin(); it != fresh.end(); ++it) rows_[row][it.key()] = it.value();
                       }
                     });
  }

  // The rows whose cached roles differ from what the model holds now.
  [[nodiscard]] std::vector<int> stale_rows() const {
    std::vector<int> stale;
    if (static_cast<int>(rows_.size()) != model_.rowCount()) return {-1};
    for (int row = 0; row < model_.rowCount(); ++row) {
      if (rows_[row] != read(row, roles())) stale.push_back(row);
    }
    return stale;
  }

 private:
  [[nodiscard]] QList<int> roles() const {
    QList<int> all = model_.roleNames().keys();
    all.push_back(Qt::DisplayRole);
    return all;
  }
  [[nodiscard]] QHash<int, QVariant> read(int row, const QList<int>& which) const {
    QHash<int, QVariant> values;
    for (const int role : which) values.insert(role, model_.data(model_.index(row), role));
    return values;
  }

  const BlockListModel& model_;
  std::vector<QHash<int, QVariant>> rows_;
};

std::vector<BlockRow> rows_of_a_whole_parse(const QString& text, bool editable) {
  RenderedEditorModel fresh;
  fresh.set_editable(editable);
  fresh.set_content(text);
  return fresh.blocks()->rows();
}

// A row's edit as its text view reports it: its displayed text with a
// character typed, deleted or a marker typed at its start.
void rows_update_row_edit(RenderedEditorModel& model, std::mt19937& random) {
  const int count = model.blocks()->rowCount();
  const int row = std::uniform_int_distribution<int>(0, count - 1)(random);
  const BlockRow* block = model.blocks()->row_at(row);
  QString shown = block->displayed_text;
  const auto at = std::uniform_int_distribution<qsizetype>(0, shown.size())(random);
  switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
      shown.insert(at, QLatin1Char('y'));
      break;
    case 1:
      if (!shown.isEmpty()) shown.remove(std::min(at, shown.size() - 1), 1);
      break;
    case 2:
      shown.prepend(QStringLiteral("```"));
      break;
    default:
      shown.prepend(QStringLiteral("- "));
      break;
  }
  model.rowEdited(row, shown);
}

TEST(RenderedRowsUpdate, AfterEveryRandomEditTheRowsAreThoseOfAWholeParse) {
  std::mt19937 random(184);
  for (int note = 0; note < 16; ++note) {
    const bool editable = note % 4 != 3;
    RenderedEditorModel model;
    model.set_editable(editable);
    model.set_content(rows_update_lines(random, 30));
    QAbstractItemModelTester tester(model.blocks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const RowsSeenByAView view(*model.blocks());
    QSignalSpy reset(model.blocks(), &QAbstractItemModel::modelReset);
    for (int step = 0; step < 60; ++step) {
      const QString before = model.content();
      if (editable && step % 3 == 2) {
        rows_update_row_edit(model, random);
      } else {
        model.set_content(rows_update_edited(before, random));
      }
      QCoreApplication::processEvents();
      const std::string trace = "note " + std::to_string(note) + " step " + std::to_string(step) + ", from:\n" +
                                before.toStdString() + "\nto:\n" + model.content().toStdString();
      ASSERT_EQ(model.blocks()->rows(), rows_of_a_whole_parse(model.content(), editable)) << trace;
      ASSERT_EQ(view.stale_rows(), std::vector<int>{}) << trace;
    }
    EXPECT_EQ(reset.count(), 0);
  }
}

// A note of many sections, each a heading, a paragraph, a list and a table.
QString rows_update_long_note() {
  QStringList lines;
  for (int section = 0; section < 100; ++section) {
    lines << QStringLiteral("## Section %1").arg(section) << QStringLiteral("Some *prose* in section %1.").arg(section)
          << QStringLiteral("- an item") << QStringLiteral("| a | b |") << QStringLiteral("|---|---|")
          << QStringLiteral("| 1 | 2 |") << QString();
  }
  return lines.join(QLatin1Char('\n'));
}

struct RowSignals {
  explicit RowSignals(const BlockListModel* model)
      : reset(model, &QAbstractItemModel::modelReset),
        inserted(model, &QAbstractItemModel::rowsInserted),
        removed(model, &QAbstractItemModel::rowsRemoved),
        moved(model, &QAbstractItemModel::rowsMoved),
        changed(model, &QAbstractItemModel::dataChanged) {}

  // Each dataChanged as its first row, last row and roles.
  [[nodiscard]] std::vector<std::tuple<int, int, QList<int>>> changes() const {
    std::vector<std::tuple<int, int, QList<int>>> all;
    for (const QList<QVariant>& signal : changed) {
      all.emplace_back(signal[0].value<QModelIndex>().row(), signal[1].value<QModelIndex>().row(),
                       signal[2].value<QList<int>>());
    }
    return all;
  }
  void clear() {
    reset.clear();
    inserted.clear();
    removed.clear();
    moved.clear();
    changed.clear();
  }

  QSignalSpy reset;
  QSignalSpy inserted;
  QSignalSpy removed;
  QSignalSpy moved;
  QSignalSpy changed;
};

TEST(RenderedRowsUpdate, AnEditInTheMiddleOfALongNoteChangesOnlyTheRowsItTouched) {
  RenderedEditorModel model;
  model.set_editable(true);
  model.set_content(rows_update_long_note());
  QAbstractItemModelTester tester(model.blocks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  RowSignals signals_(model.blocks());
  const int rows = model.blocks()->rowCount();
  // The paragraph of section 50: a heading, a paragraph, an item, a table
  // and an empty line per section.
  const int paragraph = 50 * 5 + 1;
  ASSERT_EQ(model.blocks()->row_at(paragraph)->kind, BlockKind::Paragraph);
  const int line = model.blocks()->row_at(paragraph)->line_index;
  model.rowFocusChanged(paragraph, true);
  signals_.clear();

  // A character typed: that row alone, in place.
  model.rowEdited(paragraph, QStringLiteral("Some prose in section 50.x"));
  EXPECT_EQ(model.blocks()->row_at(paragraph)->displayed_text, QStringLiteral("Some prose in section 50.x"));
  EXPECT_EQ(signals_.reset.count(), 0);
  EXPECT_EQ(signals_.inserted.count(), 0);
  EXPECT_EQ(signals_.removed.count(), 0);
  ASSERT_EQ(signals_.changes().size(), 1U);
  EXPECT_EQ(std::get<0>(signals_.changes()[0]), paragraph);
  EXPECT_EQ(std::get<1>(signals_.changes()[0]), paragraph);
  EXPECT_FALSE(std::get<2>(signals_.changes()[0]).contains(BlockListModel::LineIndexRole));

  // Return at its end: one row inserted below it; the rows further down
  // hear only of their new line numbers; then the focus moves to the new
  // line: those two rows.
  signals_.clear();
  model.rowAction(paragraph, QStringLiteral("enterPressed"), 26, 0);
  EXPECT_EQ(model.blocks()->rowCount(), rows + 1);
  EXPECT_EQ(signals_.reset.count(), 0);
  EXPECT_EQ(signals_.removed.count(), 0);
  ASSERT_EQ(signals_.inserted.count(), 1);
  EXPECT_EQ(signals_.inserted[0][1].toInt(), paragraph + 1);
  EXPECT_EQ(signals_.inserted[0][2].toInt(), paragraph + 1);
  const QList<int> line_roles{BlockListModel::LineIndexRole, BlockListModel::EndLineRole};
  const QList<int> focus_roles{BlockListModel::IsFocusedRole, BlockListModel::CursorPositionRole};
  EXPECT_EQ(signals_.changes(),
            (std::vector<std::tuple<int, int, QList<int>>>{{paragraph + 2, rows, line_roles},
                                                           {paragraph, paragraph, focus_roles},
                                                           {paragraph + 1, paragraph + 1, focus_roles}}));
  EXPECT_EQ(model.blocks()->row_at(paragraph + 2)->line_index, line + 2);
  EXPECT_EQ(model.focused_line(), line + 1);

  // Backspace at the start of the new line: that row removed again.
  signals_.clear();
  model.rowAction(paragraph + 1, QStringLiteral("backspaceAtStart"), 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.blocks()->rowCount(), rows);
  ASSERT_EQ(signals_.removed.count(), 1);
  EXPECT_EQ(signals_.removed[0][1].toInt(), paragraph + 1);
  EXPECT_EQ(signals_.inserted.count(), 0);
  EXPECT_EQ(signals_.reset.count(), 0);
  EXPECT_EQ(signals_.moved.count(), 0);
  EXPECT_EQ(model.blocks()->rows(), rows_of_a_whole_parse(model.content(), true));
}

TEST(RenderedRowsUpdate, AFenceOpenedAboveTakesInTheRowsBelowAndClosingItGivesThemBack) {
  RenderedEditorModel model;
  model.set_editable(true);
  model.set_content(QStringLiteral("intro\n\n") + rows_update_long_note());
  QAbstractItemModelTester tester(model.blocks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  const std::vector<BlockRow> before = model.blocks()->rows();
  RowSignals signals_(model.blocks());

  // "```" typed into the empty row: one code block to the end of the note.
  model.rowEdited(1, QStringLiteral("```"));
  ASSERT_EQ(model.blocks()->rowCount(), 2);
  EXPECT_EQ(model.blocks()->row_at(1)->kind, BlockKind::Code);
  EXPECT_EQ(signals_.reset.count(), 0);
  EXPECT_EQ(signals_.inserted.count(), 0);
  ASSERT_EQ(signals_.removed.count(), 1);
  EXPECT_EQ(signals_.removed[0][1].toInt(), 2);
  // The first row stays as it was.
  for (const auto& [first, last, roles] : signals_.changes()) EXPECT_GE(first, 1);

  // The text put back, as undo does: the rows are those of before.
  signals_.clear();
  model.set_content(QStringLiteral("intro\n\n") + rows_update_long_note());
  EXPECT_EQ(model.blocks()->rows(), before);
  EXPECT_EQ(signals_.reset.count(), 0);
  for (const auto& [first, last, roles] : signals_.changes()) EXPECT_GE(first, 1);
}

}  // namespace
}  // namespace mw::test
