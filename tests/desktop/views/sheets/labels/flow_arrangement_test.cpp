// The tags' flow: items in lines as wide as proposed, wrapping only an item
// that would end past the line on a line that holds one already; then the
// QML item that places its children so, offscreen.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/labels/flow_arrangement.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"

namespace mw::test {
namespace {

using views::sheets::arrange;
using views::sheets::FlowPoint;
using views::sheets::FlowSize;
using views::sheets::unspecified_flow_width;

constexpr double infinite_width = std::numeric_limits<double>::infinity();

struct FlowCase {
  std::string name;
  double max_width;
  std::vector<FlowSize> sizes;
  std::vector<FlowPoint> positions;
  FlowSize size;
};

void PrintTo(const FlowCase& flow, std::ostream* out) { *out << flow.name; }

class FlowArrangementTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowArrangementTest, PlacesEachItemAndReportsTheLinesSize) {
  const FlowCase& flow = GetParam();
  const auto arranged = arrange(flow.max_width, flow.sizes, 4);
  ASSERT_EQ(arranged.positions.size(), flow.positions.size());
  for (std::size_t i = 0; i < flow.positions.size(); ++i) {
    EXPECT_DOUBLE_EQ(arranged.positions[i].x, flow.positions[i].x) << "item " << i;
    EXPECT_DOUBLE_EQ(arranged.positions[i].y, flow.positions[i].y) << "item " << i;
  }
  EXPECT_DOUBLE_EQ(arranged.size.width, flow.size.width);
  EXPECT_DOUBLE_EQ(arranged.size.height, flow.size.height);
}

const std::vector<FlowSize> three_chips{{40, 20}, {40, 20}, {40, 20}};

INSTANTIATE_TEST_SUITE_P(
    Lines, FlowArrangementTest,
    ::testing::Values(
        FlowCase{"TwoFitTheThirdWraps", 88, three_chips, {{0, 0}, {44, 0}, {0, 24}}, {84, 44}},
        // The second ends exactly at the edge and stays.
        FlowCase{"AnItemEndingAtTheEdgeStays", 84, three_chips, {{0, 0}, {44, 0}, {0, 24}}, {84, 44}},
        FlowCase{"OnePointLessWrapsTheSecond", 83, three_chips, {{0, 0}, {0, 24}, {0, 48}}, {40, 68}},
        // Alone on its line however wide; the width reported is its own.
        FlowCase{"AnItemWiderThanTheLineKeepsItsLine", 50, {{80, 20}, {30, 20}}, {{0, 0}, {0, 24}}, {80, 44}},
        FlowCase{"AnInfiniteWidthIsOneLine",
                 infinite_width,
                 {{40, 20}, {40, 30}, {40, 10}},
                 {{0, 0}, {44, 0}, {88, 0}},
                 {128, 30}},
        FlowCase{"TheUnspecifiedWidthIsOnePerLine",
                 unspecified_flow_width,
                 {{40, 20}, {60, 20}, {30, 20}},
                 {{0, 0}, {0, 24}, {0, 48}},
                 {60, 68}},
        // Top-aligned on a line; the next line starts below the tallest.
        FlowCase{"ALineIsAsTallAsItsTallest", 88, {{40, 20}, {40, 30}, {40, 10}}, {{0, 0}, {44, 0}, {0, 34}}, {84, 44}},
        FlowCase{"NoItemsTakeNoSpace", 88, {}, {}, {0, 0}}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

// ---- The QML item --------------------------------------------------------------

// A flow of three 40×20 rectangles in a window, 88 wide.
class LabelFlowWindow {
 public:
  LabelFlowWindow() {
    kit::register_kit(engine_);
    views::sheets::register_note_sheets(engine_);
    QQmlComponent component(&engine_);
    component.setData(
        "import QtQuick\nimport Marblewick.Sheets\n"
        "Window { width: 300; height: 200; visible: true\n"
        " LabelFlow { objectName: \"flow\"; width: 88\n"
        "  Rectangle { objectName: \"first\"; implicitWidth: 40; implicitHeight: 20 }\n"
        "  Rectangle { objectName: \"second\"; implicitWidth: 40; implicitHeight: 20 }\n"
        "  Rectangle { objectName: \"third\"; implicitWidth: 40; implicitHeight: 20 } } }",
        QUrl(QStringLiteral("qrc:/tests/label_flow.qml")));
    root_.reset(component.create());
    error_ = component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    if (window_ != nullptr) exposed_ = QTest::qWaitForWindowExposed(window_);
  }

  [[nodiscard]] bool ready() const { return window_ != nullptr && exposed_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] QQuickItem* item(const char* name) const { return item_named(window_, name); }
  // Draws once, so that the flow has placed its children.
  void settle() const { (void)window_->grabWindow(); }
  [[nodiscard]] QPointF at(const char* name) const { return item(name)->position(); }

 private:
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  bool exposed_ = false;
  std::string error_;
};

TEST(LabelFlowItem, PlacesItsChildrenInLinesAndFollowsItsWidth) {
  LabelFlowWindow view;
  ASSERT_TRUE(view.ready()) << view.error();
  view.settle();
  QQuickItem* flow = view.item("flow");
  EXPECT_EQ(view.at("first"), QPointF(0, 0));
  EXPECT_EQ(view.at("second"), QPointF(44, 0));
  EXPECT_EQ(view.at("third"), QPointF(0, 24));
  // Children keep their own size.
  EXPECT_EQ(view.item("third")->size(), QSizeF(40, 20));
  EXPECT_EQ(flow->implicitHeight(), 44);
  // Its natural width is the one line.
  EXPECT_EQ(flow->implicitWidth(), 128);

  flow->setWidth(132);
  view.settle();
  EXPECT_EQ(view.at("third"), QPointF(88, 0));
  EXPECT_EQ(flow->implicitHeight(), 20);

  flow->setWidth(40);
  view.settle();
  EXPECT_EQ(view.at("second"), QPointF(0, 24));
  EXPECT_EQ(view.at("third"), QPointF(0, 48));
  EXPECT_EQ(flow->implicitHeight(), 68);
}

TEST(LabelFlowItem, FollowsItsChildrensSizesAndVisibility) {
  LabelFlowWindow view;
  ASSERT_TRUE(view.ready()) << view.error();
  view.settle();
  QQuickItem* flow = view.item("flow");

  // A wider first chip pushes the second onto the next line.
  view.item("first")->setImplicitWidth(60);
  view.settle();
  EXPECT_EQ(view.item("first")->width(), 60);
  EXPECT_EQ(view.at("second"), QPointF(0, 24));
  EXPECT_EQ(view.at("third"), QPointF(44, 24));

  // A hidden one takes no place.
  view.item("second")->setVisible(false);
  view.settle();
  EXPECT_EQ(view.at("third"), QPointF(0, 24));
  EXPECT_EQ(flow->implicitWidth(), 104);

  // Wider spacing that still fits: the third ends exactly at the edge.
  flow->setProperty("spacing", 8);
  view.item("first")->setImplicitWidth(40);
  view.settle();
  EXPECT_EQ(view.at("third"), QPointF(48, 0));
  EXPECT_EQ(flow->implicitHeight(), 20);
}

TEST(LabelFlowItem, WithoutChildrenItHasNoSize) {
  QQmlEngine engine;
  kit::register_kit(engine);
  views::sheets::register_note_sheets(engine);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Marblewick.Sheets\nLabelFlow { Repeater { model: 0; Item {} } }",
                    QUrl(QStringLiteral("qrc:/tests/empty_label_flow.qml")));
  const std::unique_ptr<QObject> flow(component.create());
  ASSERT_TRUE(flow) << component.errorString().toStdString();
  auto* item = qobject_cast<QQuickItem*>(flow.get());
  EXPECT_EQ(item->implicitWidth(), 0);
  EXPECT_EQ(item->implicitHeight(), 0);
}

}  // namespace
}  // namespace mw::test
