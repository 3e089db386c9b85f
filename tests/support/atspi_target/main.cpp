// marblewick-atspi-target: a window with text fields on the accessibility
// bus, for the injector tests under Xvfb. It opens one top-level window
// with `--fields N` line edits (default 1), the first one focused, and
// reports on standard output, one line each:
//   window <id>            once the window has the keyboard focus
//   field <n> <hex> <caret>  whenever field n's text or caret changes: its
//                          UTF-8 text and the caret in code points
// Options: --text HEX (the first field's text, UTF-8 in hex), --caret N or
// --select FROM TO (in code points, in the first field), --select-units
// FROM TO (in the field's own UTF-16 units, which can split a character),
// --button (a push button above the fields has the focus instead).

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void report(const QString& line) {
  std::fputs((line.toStdString() + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// QLineEdit counts in UTF-16 units.
int units_of(const QString& text, int code_points) {
  int units = 0;
  for (int seen = 0; seen < code_points && units < text.size(); ++seen) {
    units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
  }
  return units;
}

int code_points_of(const QString& text, int units) { return static_cast<int>(text.left(units).toUcs4().size()); }

void report_field(int index, const QLineEdit& field) {
  const QString text = field.text();
  report(QStringLiteral("field %1 %2 %3")
             .arg(index)
             .arg(QString::fromLatin1(text.toUtf8().toHex()))
             .arg(code_points_of(text, field.cursorPosition())));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  int fields = 1;
  QString text;
  int caret = -1;
  int select_from = -1;
  int select_to = -1;
  bool select_units = false;
  bool button_first = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString next = i + 1 < args.size() ? args.at(i + 1) : QString();
    if (args.at(i) == QLatin1String("--button")) {
      button_first = true;
    } else if (args.at(i) == QLatin1String("--fields")) {
      fields = next.toInt(), ++i;
    } else if (args.at(i) == QLatin1String("--text")) {
      text = QString::fromUtf8(QByteArray::fromHex(next.toLatin1())), ++i;
    } else if (args.at(i) == QLatin1String("--caret")) {
      caret = next.toInt(), ++i;
    } else if ((args.at(i) == QLatin1String("--select") || args.at(i) == QLatin1String("--select-units")) &&
               i + 2 < args.size()) {
      select_units = args.at(i) == QLatin1String("--select-units");
      select_from = next.toInt();
      select_to = args.at(i + 2).toInt();
      i += 2;
    }
  }

  QWidget window;
  window.setWindowTitle(QStringLiteral("atspi target"));
  auto* layout = new QVBoxLayout(&window);
  QPushButton* button = nullptr;
  if (button_first) {
    button = new QPushButton(QStringLiteral("button"), &window);
    layout->addWidget(button);
  }
  std::vector<QLineEdit*> edits;
  for (int i = 0; i < std::max(fields, 1); ++i) {
    auto* edit = new QLineEdit(&window);
    edit->setAccessibleName(QStringLiteral("field %1").arg(i));
    layout->addWidget(edit);
    edits.push_back(edit);
  }
  QLineEdit* first = edits.front();
  first->setText(text);
  if (select_from >= 0) {
    const int from = select_units ? select_from : units_of(text, select_from);
    const int to = select_units ? select_to : units_of(text, select_to);
    first->setSelection(from, to - from);
  } else if (caret >= 0) {
    first->setCursorPosition(units_of(text, caret));
  }
  for (std::size_t i = 0; i < edits.size(); ++i) {
    QLineEdit* edit = edits[i];
    const int index = static_cast<int>(i);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [index, edit] { report_field(index, *edit); });
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, [index, edit] { report_field(index, *edit); });
  }
  if (button) {
    button->setFocus();
  } else {
    first->setFocus();
  }
  window.resize(300, 60 * static_cast<int>(edits.size()));
  window.show();
  window.activateWindow();

  // The window is reported once it holds the focus, so that what the test
  // does next reaches the focused widget.
  bool reported = false;
  QObject::connect(&application, &QApplication::focusChanged, &window, [&](QWidget*, QWidget* now) {
    if (reported || now == nullptr) return;
    reported = true;
    report(QStringLiteral("window %1").arg(window.winId()));
    report_field(0, *first);
  });
  return QApplication::exec();
}
