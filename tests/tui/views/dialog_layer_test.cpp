#include "tui/views/dialog/dispatcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tui/context/context_fixture.hpp"
#include "tests/tui/support/golden.hpp"

namespace mw::tui::views::dialog {
namespace {

using tui::testing::open_layer;

const platform::Clock::Time kNow{};
const platform::Clock::Instant kMonotonicNow{};

std::vector<Layer> layers_with_renderers() {
  std::vector<Layer> layers;
  for (const DialogRenderer& r : dialog_renderers()) {
    if (r.draw) layers.push_back(r.layer);
  }
  return layers;
}

// "ThemeSelector" as "theme_selector".
std::string snake(std::string_view camel) {
  std::string out;
  for (const char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// A buffer every cell of which is a marker, so that a drawn cell shows.
Buffer marked_buffer(std::uint16_t width, std::uint16_t height) {
  Buffer buffer = Buffer::empty({0, 0, width, height});
  for (Cell& cell : buffer.content()) cell.symbol = "·";
  return buffer;
}

Buffer drawn(Context& c, std::uint16_t width = 100, std::uint16_t height = 30) {
  Buffer buffer = marked_buffer(width, height);
  Frame frame(buffer);
  draw_dialogs(frame, c, store::State{}, kNow, kMonotonicNow);
  return buffer;
}

TEST(DialogLayer, EveryDrawnLayerHasOneRendererEntry) {
  for (const DialogLayer& layer : dialog_layers()) {
    SCOPED_TRACE(std::string(name(layer.layer)));
    const auto n = std::ranges::count(dialog_renderers(), layer.layer, &DialogRenderer::layer);
    EXPECT_EQ(n, layer.drawn ? 1 : 0);
  }
}

// Each slot drawn alone through the layer: a slot wired to another
// dialog's renderer fails its own case.
TEST(DialogLayer, EachSlotDrawsItsOwnDialog) {
  tui::testing::GoldenScene scene;
  for (const Layer layer : layers_with_renderers()) {
    SCOPED_TRACE(std::string(name(layer)));
    Context c;
    open_layer(c, layer);
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    draw_dialogs(frame, c, store::State{}, kNow, kMonotonicNow);
    tui::testing::expect_golden(frame, "layer_" + snake(name(layer)));
  }
}

// For every pair of open slots, the dialog seen on top is the one the next
// key goes to (or, for a dialog that shows the prompt's text, its prompt).
TEST(DialogLayer, OfTwoOpenDialogsTheVisibleOneTakesTheKey) {
  tui::testing::GoldenScene scene;
  const auto layers = layers_with_renderers();
  ASSERT_GE(layers.size(), 2U);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    for (std::size_t j = i + 1; j < layers.size(); ++j) {
      SCOPED_TRACE(std::string(name(layers[i])) + " with " + std::string(name(layers[j])));
      Context both;
      open_layer(both, layers[i]);
      open_layer(both, layers[j]);
      const auto planned = dialogs_planned(both);
      ASSERT_FALSE(planned.empty());
      const PlannedDialog top = planned.back();
      const Buffer pair = drawn(both);

      Context routed;
      open_layer(routed, layers[i]);
      open_layer(routed, layers[j]);
      // An alert over a field passes a letter on to the field.
      const bool past_alert = top.layer == Layer::Alert && routed.text_field_under_alert();
      const Layer by = routed.route(KeyInput::ch(U'z')).by;
      EXPECT_TRUE(by == top.layer || (by == Layer::Prompt && top.prompt != nullptr) || past_alert)
          << name(by) << " takes the key, " << name(top.layer) << " is on top";

      // The top dialog's cells are all seen as it draws them alone.
      Context alone;
      open_layer(alone, top.layer);
      if (top.prompt) open_layer(alone, Layer::Prompt);
      const Buffer single = drawn(alone);
      const Buffer blank = marked_buffer(100, 30);
      std::size_t footprint = 0;
      for (std::size_t k = 0; k < single.content().size(); ++k) {
        if (single.content()[k] == blank.content()[k]) continue;
        ++footprint;
        EXPECT_EQ(pair.content()[k], single.content()[k]) << "cell " << k;
      }
      EXPECT_GT(footprint, 0U);
    }
  }
}

// The key-map panel takes no keys: an alert is drawn over it, and the
// alert takes the key.
TEST(DialogLayer, PanelUnderAnAlert) {
  tui::testing::GoldenScene scene;
  Context c;
  c.show_key_help = true;
  open_layer(c, Layer::Alert);
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  draw_dialogs(frame, c, store::State{}, kNow, kMonotonicNow);
  tui::testing::expect_golden(frame, "layer_panel_under_alert");
  EXPECT_EQ(c.route(KeyInput::ch(U'z')).by, Layer::Alert);
}

// A cursor beside the panel stays; one under it is hidden.
TEST(DialogLayer, PanelHidesOnlyTheCursorItCovers) {
  for (const auto& [cursor, kept] : {std::pair{Position{10, 5}, true}, std::pair{Position{80, 5}, false}}) {
    Context c;
    c.screen = Screen::Notebook;
    c.show_key_help = true;
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    frame.set_cursor_position(cursor);
    draw_dialogs(frame, c, store::State{}, kNow, kMonotonicNow);
    EXPECT_EQ(frame.cursor_position().has_value(), kept) << cursor.x;
  }
}

TEST(DialogLayer, SearchDrawsNothing) {
  Context c;
  c.screen = Screen::Notebook;
  c.notebook.mode = NotebookModeKind::Search;
  Buffer buffer = marked_buffer(100, 30);
  Frame frame(buffer);
  frame.set_cursor_position({3, 4});
  draw_dialogs(frame, c, store::State{}, kNow, kMonotonicNow);
  EXPECT_EQ(buffer, marked_buffer(100, 30));
  EXPECT_EQ(frame.cursor_position(), (Position{3, 4}));
}

TEST(DialogLayer, BodyCursorHiddenUnderADialogThatSetsNone) {
  tui::testing::GoldenScene scene;
  const struct {
    Layer layer;
    bool cursor_kept;
  } cases[] = {{Layer::Alert, false}, {Layer::ThemeSelector, false}, {Layer::UpdateBanner, true}};
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(name(test.layer)));
    Context c;
    c.screen = Screen::Notebook;
    open_layer(c, test.layer);
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    frame.set_cursor_position({3, 4});
    draw_dialogs(frame, c, store::State{}, kNow, kMonotonicNow);
    EXPECT_EQ(frame.cursor_position().has_value(), test.cursor_kept);
  }
}

TEST(DialogLayer, SignInBugReportAndEncryptionShowTheirPrompt) {
  for (const Layer host : {Layer::Auth, Layer::BugReport, Layer::Encryption}) {
    SCOPED_TRACE(std::string(name(host)));
    Context c;
    open_layer(c, host);
    open_layer(c, Layer::Prompt);
    const auto planned = dialogs_planned(c);
    ASSERT_EQ(planned.size(), 1U);
    EXPECT_EQ(planned[0].layer, host);
    EXPECT_EQ(planned[0].prompt, &*c.prompt);
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    draw_dialogs(frame, c, store::State{}, kNow, kMonotonicNow);
    EXPECT_EQ(tui::testing::text_layer(frame).find(" Prompt "), std::string::npos) << "the prompt drawn alone";
  }
  // Any other dialog leaves the prompt to itself.
  Context c;
  open_layer(c, Layer::Teams);
  open_layer(c, Layer::Prompt);
  const auto planned = dialogs_planned(c);
  ASSERT_EQ(planned.size(), 2U);
  EXPECT_EQ(planned[0].layer, Layer::Teams);
  EXPECT_EQ(planned[1].layer, Layer::Prompt);
  EXPECT_EQ(planned[0].prompt, nullptr);
  EXPECT_EQ(planned[1].prompt, nullptr);
}

}  // namespace
}  // namespace mw::tui::views::dialog
