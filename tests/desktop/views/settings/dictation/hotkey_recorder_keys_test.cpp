// The hotkey recorder's keys and rules: a press becomes the names the
// hotkey monitor reads, modifiers in their fixed order; every name it can
// produce is one the monitor grabs; a combination without a modifier, one
// the monitor cannot grab and each reserved shortcut are refused; stored
// names show as symbols or as written.

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include <string>
#include <vector>

#include "core/dictation/keys.hpp"
#include "desktop/services/dictation/hotkey_monitor.hpp"
#include "desktop/views/settings/dictation/hotkey_recorder_controller.hpp"
#include "desktop/views/settings/dictation/hotkey_recorder_keys.hpp"

namespace mw::views::settings {
namespace hotkey_recorder_keys_tests {

using Names = std::vector<std::string>;
using Kind = HotkeyCapture::Kind;

// One press as Qt reports it and the capture expected from it. `shown` is compared for recorded
// presses only; the other kinds must leave both the name and the modifiers empty.
struct Press {
  const char* what;
  int key;
  int modifiers;
  Kind kind;
  std::string name;
  Names names;
  std::string shown;
};

TEST(HotkeyRecorderKeys, APressBecomesTheMonitorsNamesInTheFixedOrder) {
  const int command = Qt::MetaModifier;
  const int option = Qt::AltModifier;
  const int shift = Qt::ShiftModifier;
  const int control = Qt::ControlModifier;
  // Shift changes the key Qt reports, so the capture has to undo it: Shift+1 arrives as an
  // exclamation mark and must become "1", and Shift+Tab arrives as Backtab. Backspace is named
  // "Delete" and Delete "Forward Delete". A keypad 5 has the same key code as the ordinary 5 and
  // is told apart by the keypad bit alone. A key without modifiers is still recorded, as refusing
  // it is a later step.
  const std::vector<Press> presses{
      {"Option, Control and D", Qt::Key_D, control | option, Kind::recorded, "D", {"Option", "Control"}, "Alt+Ctrl+D"},
      {"every modifier, however pressed",
       Qt::Key_K,
       control | shift | option | command,
       Kind::recorded,
       "K",
       {"Command", "Option", "Shift", "Control"},
       "Super+Alt+Shift+Ctrl+K"},
      {"Command, Shift and Page Up",
       Qt::Key_PageUp,
       command | shift,
       Kind::recorded,
       "Page Up",
       {"Command", "Shift"},
       "Super+Shift+Page Up"},
      {"the default", Qt::Key_Space, control | option, Kind::recorded, "Space", {"Option", "Control"}, "Alt+Ctrl+Space"},
      {"Shift+1 is the 1 key", Qt::Key_Exclam, shift | control, Kind::recorded, "1", {"Shift", "Control"}, "Shift+Ctrl+1"},
      {"Shift+/ is the / key", Qt::Key_Question, shift | option, Kind::recorded, "/", {"Option", "Shift"}, "Alt+Shift+/"},
      {"Shift+Tab is Tab", Qt::Key_Backtab, shift | control, Kind::recorded, "Tab", {"Shift", "Control"}, "Shift+Ctrl+Tab"},
      {"Backspace", Qt::Key_Backspace, option, Kind::recorded, "Delete", {"Option"}, "Alt+Delete"},
      {"Delete", Qt::Key_Delete, option, Kind::recorded, "Forward Delete", {"Option"}, "Alt+Forward Delete"},
      {"Return while recording", Qt::Key_Return, control, Kind::recorded, "Return", {"Control"}, "Ctrl+Return"},
      {"a key alone", Qt::Key_A, 0, Kind::recorded, "A", {}, "A"},
      {"Escape, modifiers held", Qt::Key_Escape, command | shift, Kind::cancelled, "", {}, ""},
      {"a modifier alone", Qt::Key_Control, control, Kind::modifier, "", {}, ""},
      {"Super alone", Qt::Key_Super_L, command, Kind::modifier, "", {}, ""},
      {"a keypad digit", Qt::Key_5, control | Qt::KeypadModifier, Kind::unsupported, "", {}, ""},
      {"F13", Qt::Key_F13, control, Kind::unsupported, "", {}, ""},
      {"a key the table lacks", Qt::Key_Insert, control, Kind::unsupported, "", {}, ""},
  };
  for (const Press& press : presses) {
    const HotkeyCapture capture = capture_hotkey(press.key, press.modifiers);
    EXPECT_EQ(capture.kind, press.kind) << press.what;
    EXPECT_EQ(capture.key, press.name) << press.what;
    EXPECT_EQ(capture.modifiers, press.names) << press.what;
    if (press.kind == Kind::recorded) {
      EXPECT_EQ(hotkey_display_text(capture.key, capture.modifiers), press.shown) << press.what;
    }
  }
}

TEST(HotkeyRecorderKeys, EveryNameTheRecorderProducesIsOneTheMonitorGrabs) {
  // Walks the recorder's whole table, so a name added there is checked against the monitor without
  // a change to this test.
  for (const HotkeyKeyName& entry : hotkey_key_names()) {
    const std::string name(entry.name);
    // Option+Control: no reserved shortcut uses it.
    const services::X11HotkeyResolution resolved = services::resolve_x11_hotkey(name, {"Option", "Control"});
    EXPECT_EQ(resolved.refusal, "") << name;
    // Zero is X11's "no symbol", which could not be grabbed even if no refusal was given.
    EXPECT_NE(resolved.keysym, 0U) << name;
    EXPECT_TRUE(hotkey_can_save(name, Names{"Option", "Control"})) << name;
  }
}

TEST(HotkeyRecorderKeys, ACombinationWithoutAModifierIsRefused) {
  // The refusal is the text to show and is absent when there is nothing to say. That does not mean
  // the combination can be saved: with a modifier but no key, as below, there is no text and
  // saving is still impossible.
  EXPECT_EQ(hotkey_refusal("A", {}), std::string("Add at least one modifier key (Ctrl, Alt, Shift or Super)."));
  EXPECT_FALSE(hotkey_can_save("A", {}));
  // Nothing recorded yet: nothing to save, nothing to say.
  EXPECT_EQ(hotkey_refusal("", {}), std::nullopt);
  EXPECT_FALSE(hotkey_can_save("", {}));
  EXPECT_EQ(hotkey_refusal("", Names{"Command"}), std::nullopt);
  EXPECT_FALSE(hotkey_can_save("", Names{"Command"}));
  EXPECT_TRUE(hotkey_can_save("A", Names{"Command"}));
}

TEST(HotkeyRecorderKeys, EachReservedShortcutIsRefusedByName) {
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(dictation::reserved_shortcuts().empty());
  for (const dictation::ReservedShortcut& shortcut : dictation::reserved_shortcuts()) {
    const std::string key(shortcut.key);
    const Names modifiers(shortcut.modifiers.begin(), shortcut.modifiers.end());
    const auto refusal = hotkey_refusal(key, modifiers);
    // Fatal, because the text is dereferenced next.
    ASSERT_TRUE(refusal.has_value()) << shortcut.display_name;
    EXPECT_EQ(*refusal, hotkey_display_text(key, modifiers) + " is reserved for " + std::string(shortcut.display_name) +
                            ". Choose another combination.");
    EXPECT_FALSE(hotkey_can_save(key, modifiers)) << shortcut.display_name;
  }
  // As recorded: Super+Space is Command+Space.
  const HotkeyCapture spotlight = capture_hotkey(Qt::Key_Space, Qt::MetaModifier);
  // The loop builds its expected text with the display function itself; this literal pins the
  // wording independently of it.
  EXPECT_EQ(hotkey_refusal(spotlight.key, spotlight.modifiers),
            std::string("Super+Space is reserved for Spotlight. Choose another combination."));
  // One more modifier is another combination.
  EXPECT_TRUE(hotkey_can_save("Space", Names{"Command", "Option"}));
}

TEST(HotkeyRecorderKeys, StoredNamesShowAsKeyLabelsOrAsWritten) {
  // Known names are matched in any letter case and get their labels, while an unknown one such as
  // "Hyper" is shown as written.
  EXPECT_EQ(hotkey_display_text("K", Names{"cmd", "ALT", "Hyper"}), "Super+Alt+Hyper+K");
  // Stored order is kept: Ctrl comes first here, whereas a recorded press would list Alt first.
  EXPECT_EQ(hotkey_display_text("Space", Names{"ctrl", "Option"}), "Ctrl+Alt+Space");
  EXPECT_EQ(hotkey_display_text("", {}), "");
  // The monitor has no Hyper: such a hotkey is shown, never saved.
  EXPECT_EQ(hotkey_refusal("K", Names{"cmd", "ALT", "Hyper"}),
            std::string("Super+Alt+Hyper+K can't be used as the hotkey. Record another combination."));
  // The same refusal for an unknown key as for an unknown modifier.
  EXPECT_EQ(hotkey_refusal("Key105", Names{"Control"}),
            std::string("Ctrl+Key105 can't be used as the hotkey. Record another combination."));
  // The short names the monitor also reads.
  EXPECT_TRUE(hotkey_can_save("k", Names{"cmd", "alt"}));
}

TEST(HotkeyRecorderSheetState, RecordsOnePressAndWritesBackOnlyOnSave) {
  // The sheet runs without a pane, so its signals are the only way out for a result.
  HotkeyRecorderController sheet;
  sheet.begin("Space", Names{"Control", "Option"});
  // The return value tells whether the recorder took the press; false leaves Return to the sheet's
  // own handling.
  EXPECT_FALSE(sheet.handleKey(Qt::Key_Return, 0)) << "not recording: the press is the sheet's";
  EXPECT_TRUE(sheet.can_save());

  sheet.toggleRecording();
  EXPECT_EQ(sheet.record_button_text().toStdString(), "Press keys...");
  EXPECT_TRUE(sheet.handleKey(Qt::Key_Shift, Qt::ShiftModifier));
  EXPECT_TRUE(sheet.is_recording()) << "a modifier alone records nothing";
  // An unsupported key is taken and warned about, but recording goes on and the earlier
  // combination stays.
  EXPECT_TRUE(sheet.handleKey(Qt::Key_F13, 0));
  EXPECT_TRUE(sheet.is_recording());
  EXPECT_EQ(sheet.warning_text().toStdString(), "That key can't be part of the hotkey. Press another key.");
  EXPECT_EQ(sheet.display_text().toStdString(), "Ctrl+Alt+Space");

  // A key alone ends the recording and replaces the combination even though it cannot be saved, so
  // the warning refers to what is displayed.
  EXPECT_TRUE(sheet.handleKey(Qt::Key_A, 0));
  EXPECT_FALSE(sheet.is_recording());
  EXPECT_EQ(sheet.warning_text().toStdString(), "Add at least one modifier key (Ctrl, Alt, Shift or Super).");
  EXPECT_FALSE(sheet.can_save());
  int saves = 0;
  // Stays connected to the end of the test, so the later count of one also covers this refused
  // attempt.
  QObject::connect(&sheet, &HotkeyRecorderController::saved, [&] { ++saves; });
  sheet.save();
  EXPECT_EQ(saves, 0);

  sheet.toggleRecording();
  // Escape cancels even with Super held, and what remains is the combination from before this
  // recording, the lone A.
  EXPECT_TRUE(sheet.handleKey(Qt::Key_Escape, Qt::MetaModifier));
  EXPECT_FALSE(sheet.is_recording());
  EXPECT_EQ(sheet.display_text().toStdString(), "A") << "Escape stores nothing";

  sheet.toggleRecording();
  // The same key with a modifier clears the warning and makes saving possible.
  EXPECT_TRUE(sheet.handleKey(Qt::Key_A, Qt::MetaModifier));
  EXPECT_EQ(sheet.warning_text().toStdString(), "");
  EXPECT_TRUE(sheet.can_save());
  QString saved_key;
  QStringList saved_modifiers;
  int dismissed = 0;
  // Reads the dismissal count inside the handler, which is how the order of the two signals is
  // checked: a listener must have the new hotkey before the sheet closes.
  QObject::connect(&sheet, &HotkeyRecorderController::saved, [&](const QString& key, const QStringList& modifiers) {
    saved_key = key;
    saved_modifiers = modifiers;
    EXPECT_EQ(dismissed, 0) << "saved before dismissed";
  });
  QObject::connect(&sheet, &HotkeyRecorderController::dismissed, [&] { ++dismissed; });
  // The handlers run inside this call, so the results can be compared without an event loop.
  sheet.save();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(saved_key, QStringLiteral("A"));
  EXPECT_EQ(saved_modifiers, QStringList{QStringLiteral("Command")});
  EXPECT_EQ(dismissed, 1);
}

}  // namespace hotkey_recorder_keys_tests
}  // namespace mw::views::settings
