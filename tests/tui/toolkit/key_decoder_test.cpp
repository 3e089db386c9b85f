/*
 * Feeds terminal input bytes to a KeyDecoder and compares the events, whole, split in two, byte by
 * byte and in random pieces. The central rule is that read boundaries must not change the result;
 * only flush, which stands for the wait running out, settles what is still pending. Feeding can
 * therefore leave an ESC or a partial sequence held until more bytes or a flush arrive. Further
 * tests cover the bounds on sequence and paste length, where input is dropped or cut, and the
 * printed names of events.
 */
#include "tui/toolkit/key_decoder.hpp"

#include <gtest/gtest.h>

#include "tests/tui/support/event_printing.hpp"

#include <random>
#include <string>
#include <vector>

namespace mw::tui {

namespace {

constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kCtrlShift{.shift = true, .ctrl = true};

// These short forms return Event rather than KeyEvent, so the expected lists can mix keys with
// focus and paste events.
Event ch(char32_t c, KeyModifiers m = {}) { return KeyEvent::ch(c, m); }
Event key(KeyCode code, KeyModifiers m = {}) { return KeyEvent::key(code, m); }
Event f(std::uint8_t n, KeyModifiers m = {}) { return KeyEvent::f(n, m); }
Event with_kind(KeyEvent k, KeyEventKind kind) {
  k.kind = kind;
  return k;
}

// All of `bytes` in one read, then the wait running out.
std::vector<Event> decode(std::string_view bytes) {
  KeyDecoder d;
  // feed has two forms: this one returns a new vector, the other appends to one passed in. flush
  // appends here too, so events settled at the end follow those already decoded.
  std::vector<Event> out = d.feed(bytes);
  d.flush(out);
  return out;
}

// The same bytes in two reads, split after `at`, both within the wait.
std::vector<Event> decode_split(std::string_view bytes, std::size_t at) {
  KeyDecoder d;
  std::vector<Event> out = d.feed(bytes.substr(0, at));
  // There is no flush between the two reads, so an ESC that ends the first piece can still join
  // the second.
  d.feed(bytes.substr(at), out);
  d.flush(out);
  return out;
}

// One input and the events it must give under every way of splitting it; the name only labels
// failures.
struct Case {
  std::string name;
  std::string bytes;
  std::vector<Event> events;
};

TEST(KeyDecoder, BytesBecomeEventsHoweverTheReadsSplitThem) {
  // The modifier number in a sequence is 1 plus a sum of shift 1, alt 2 and ctrl 4: "1;6F" is 6 =
  // 1 + 1 + 4, hence ctrl+shift+End. After a colon, 2 marks a repeat and 3 a release. Dropped
  // input is mostly followed by a plain q, which shows that decoding picks up again at the right
  // byte.
  const std::vector<Case> cases = {
      {"plain letters", "ab", {ch(U'a'), ch(U'b')}},
      {"an upper-case letter carries shift", "A", {ch(U'A', kShift)}},
      {"utf-8 across reads", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", {ch(U'é'), ch(U'日'), ch(U'😀')}},
      {"upper-case beyond ascii", "\xc3\x89", {ch(U'É', kShift)}},
      {"space", " ", {ch(U' ')}},
      {"0x08 is ctrl+h", "\x08", {ch(U'h', kCtrl)}},
      {"0x7f is backspace", "\x7f", {key(KeyCode::Backspace)}},
      {"0x09 is tab", "\x09", {key(KeyCode::Tab)}},
      {"0x0a is ctrl+j", "\x0a", {ch(U'j', kCtrl)}},
      {"0x0d is enter", "\x0d", {key(KeyCode::Enter)}},
      {"0x01 is ctrl+a, 0x1a ctrl+z", "\x01\x1a", {ch(U'a', kCtrl), ch(U'z', kCtrl)}},
      {"0x00 is ctrl+space", std::string("\x00", 1), {ch(U' ', kCtrl)}},
      {"0x1f is ctrl+_", "\x1f", {ch(U'_', kCtrl)}},
      {"lone esc", "\x1b", {key(KeyCode::Esc)}},
      {"esc esc is two escs", "\x1b\x1b", {key(KeyCode::Esc), key(KeyCode::Esc)}},
      {"alt+j", "\x1bj", {ch(U'j', kAlt)}},
      {"alt+shift+b",
       "\x1b"
       "B",
       {ch(U'B', {.shift = true, .alt = true})}},
      {"alt+backspace", "\x1b\x7f", {key(KeyCode::Backspace, kAlt)}},
      {"alt+enter", "\x1b\x0d", {key(KeyCode::Enter, kAlt)}},
      {"ctrl+alt+a", "\x1b\x01", {ch(U'a', {.ctrl = true, .alt = true})}},
      {"alt+utf-8", "\x1b\xc3\xa9", {ch(U'é', kAlt)}},
      {"alt+<", "\x1b<", {ch(U'<', kAlt)}},
      {"esc [ alone is alt+[", "\x1b[", {ch(U'[', kAlt)}},
      {"arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {key(KeyCode::Up), key(KeyCode::Down), key(KeyCode::Right), key(KeyCode::Left)}},
      {"ss3 arrows and home", "\x1bOA\x1bOH", {key(KeyCode::Up), key(KeyCode::Home)}},
      {"shift+up", "\x1b[1;2A", {key(KeyCode::Up, kShift)}},
      {"ctrl+left", "\x1b[1;5D", {key(KeyCode::Left, kCtrl)}},
      {"alt+right", "\x1b[1;3C", {key(KeyCode::Right, kAlt)}},
      {"ctrl+shift+end", "\x1b[1;6F", {key(KeyCode::End, kCtrlShift)}},
      {"ctrl+home", "\x1b[1;5H", {key(KeyCode::Home, kCtrl)}},
      {"rxvt shift+up", "\x1b[a", {key(KeyCode::Up, kShift)}},
      {"rxvt ctrl+left", "\x1bOd", {key(KeyCode::Left, kCtrl)}},
      {"rxvt ctrl+delete", "\x1b[3^", {key(KeyCode::Delete, kCtrl)}},
      {"rxvt shift+insert", "\x1b[2$", {key(KeyCode::Insert, kShift)}},
      {"rxvt ctrl+shift+page down", "\x1b[6@", {key(KeyCode::PageDown, kCtrlShift)}},
      {"rxvt home and end", "\x1b[7~\x1b[8~", {key(KeyCode::Home), key(KeyCode::End)}},
      {"tilde keys",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~",
       {key(KeyCode::Insert), key(KeyCode::Delete), key(KeyCode::PageUp), key(KeyCode::PageDown), key(KeyCode::Home),
        key(KeyCode::End)}},
      {"shift+delete", "\x1b[3;2~", {key(KeyCode::Delete, kShift)}},
      {"f1 to f4 in ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {f(1), f(2), f(3), f(4)}},
      {"f5 to f12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {f(5), f(6), f(10), f(11), f(12)}},
      {"ctrl+f1 in xterm form", "\x1b[1;5P", {f(1, kCtrl)}},
      {"backtab", "\x1b[Z", {key(KeyCode::BackTab, kShift)}},
      {"csi u ctrl+enter", "\x1b[13;5u", {key(KeyCode::Enter, kCtrl)}},
      {"csi u ctrl+i", "\x1b[105;5u", {ch(U'i', kCtrl)}},
      {"csi u ctrl+esc", "\x1b[27;5u", {key(KeyCode::Esc, kCtrl)}},
      {"csi u esc", "\x1b[27u", {key(KeyCode::Esc)}},
      {"csi u ctrl+shift+a names the letter shifted", "\x1b[97;6u", {ch(U'A', kCtrlShift)}},
      {"csi u shift+tab", "\x1b[9;2u", {key(KeyCode::BackTab, kShift)}},
      {"csi u repeat and release",
       "\x1b[97;1:2u\x1b[97;1:3u",
       {with_kind(KeyEvent::ch(U'a'), KeyEventKind::Repeat), with_kind(KeyEvent::ch(U'a'), KeyEventKind::Release)}},
      {"csi u alternate keys are read past", "\x1b[97:65;2u", {ch(U'A', kShift)}},
      {"kitty keypad", "\x1b[57399u\x1b[57414;5u", {ch(U'0'), key(KeyCode::Enter, kCtrl)}},
      {"kitty modifier keys are dropped", "\x1b[57441;2ux", {ch(U'x')}},
      {"modifyOtherKeys ctrl+enter", "\x1b[27;5;13~", {key(KeyCode::Enter, kCtrl)}},
      {"modifyOtherKeys ctrl+i", "\x1b[27;5;105~", {ch(U'i', kCtrl)}},
      {"focus", "\x1b[I\x1b[O", {FocusEvent{true}, FocusEvent{false}}},
      {"bracketed paste is one event",
       "x\x1b[200~a\x1b[Ab\r\nc\x1b[201~y",
       {ch(U'x'), PasteEvent{"a\x1b[Ab\r\nc"}, ch(U'y')}},
      {"empty paste", "\x1b[200~\x1b[201~", {PasteEvent{""}}},
      {"sgr mouse report dropped", "\x1b[<0;10;5Mq\x1b[<0;10;5mq", {ch(U'q'), ch(U'q')}},
      {"x10 mouse report dropped", "\x1b[M !!q", {ch(U'q')}},
      {"urxvt mouse report dropped", "\x1b[32;10;5Mq", {ch(U'q')}},
      {"unknown sequences dropped", "\x1b[99~\x1b[5xq\x1b[?1;2c\x1bOzq", {ch(U'q'), ch(U'q')}},
      {"a stray paste end dropped", "\x1b[201~q", {ch(U'q')}},
      {"bad utf-8 dropped", "a\xff\xc3(b\xe6\x97", {ch(U'a'), ch(U'('), ch(U'b')}},
      {"a surrogate dropped", "\xed\xa0\x80q", {ch(U'q')}},
      {"a sequence broken by a control starts anew", "\x1b[1;\x01", {ch(U'a', kCtrl)}},
      {"an unfinished sequence at the end dropped", "q\x1b[1;5", {ch(U'q')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.events) << c.name;
    // Splits at 0 and at the full length would leave one piece empty, so they are left out; a
    // one-byte case skips the loop. The others cut inside UTF-8 characters, after a lone ESC and
    // within paste markers.
    for (std::size_t at = 1; at < c.bytes.size(); ++at) {
      EXPECT_EQ(decode_split(c.bytes, at), c.events) << c.name << ", split after byte " << at;
    }
    KeyDecoder bytewise;
    std::vector<Event> out;
    // The view points at a loop variable that is gone after the call, so the decoder has to copy
    // whatever it keeps between reads. This also makes it resume several times within one
    // sequence, which a single split can't show.
    for (const char b : c.bytes) bytewise.feed(std::string_view(&b, 1), out);
    bytewise.flush(out);
    EXPECT_EQ(out, c.events) << c.name << ", a byte per read";
  }
}

TEST(KeyDecoder, EscWaitsForTheNextByteUntilTheWaitRunsOut) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b").empty());
  EXPECT_TRUE(d.has_pending());
  // The back end's wait ran out: the ESC was the Esc key.
  EXPECT_EQ(d.flush(), std::vector<Event>{key(KeyCode::Esc)});
  EXPECT_FALSE(d.has_pending());
  // A letter after the wait is a plain letter, not Alt + letter.
  EXPECT_EQ(d.feed("j"), std::vector<Event>{ch(U'j')});
  // A split CSI within the wait stays one key.
  EXPECT_TRUE(d.feed("\x1b[1;").empty());
  // The held "1;" joins with "2A" to give modifier number 2, which is 1 plus shift.
  EXPECT_EQ(d.feed("2A"), std::vector<Event>{key(KeyCode::Up, kShift)});
  // Flushing with nothing pending gives nothing.
  EXPECT_TRUE(d.flush().empty());
}

// flush must not end an open paste, even with part of the end marker held. The "\x1b[20" survives
// the second flush, "1~" completes it, and none of the marker's bytes end up in the text.
TEST(KeyDecoder, APasteOutlastsTheEscWait) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b[200~first half ").empty());
  EXPECT_TRUE(d.flush().empty());
  EXPECT_TRUE(d.feed("second\x1b[20").empty());
  EXPECT_TRUE(d.flush().empty());
  EXPECT_EQ(d.feed("1~"), std::vector<Event>{PasteEvent{"first half second"}});
}

// A sequence that never ends must not make the decoder hold more and more.
TEST(KeyDecoder, ASequenceOverTheBoundIsDroppedWithItsTail) {
  KeyDecoder d;
  // The two introducer bytes come on top of kMaxSequence digits, so the sequence is already over
  // the bound without a final byte.
  std::vector<Event> out = d.feed("\x1b[" + std::string(KeyDecoder::kMaxSequence, '1'));
  EXPECT_TRUE(out.empty());
  // A million more parameter bytes go into the dropped sequence without giving an event. Only the
  // "~" ends it, and the q behind it is a key again.
  for (int i = 0; i < 1000; ++i) d.feed(std::string(1000, ';'), out);
  d.feed("~q", out);
  EXPECT_EQ(out, std::vector<Event>{ch(U'q')});
  EXPECT_FALSE(d.has_pending());
  // One of 64 bytes is still read.
  EXPECT_EQ(decode("\x1b[" + std::string(KeyDecoder::kMaxSequence - 4, '0') + "2~"),
            std::vector<Event>{key(KeyCode::Insert)});
  // 2 + 61 + 2 makes 65 bytes, one too many, so the sequence goes together with its "~". In the
  // 64-byte case above, leading zeros leave the number at 2, which is Insert.
  EXPECT_EQ(decode("\x1b[" + std::string(KeyDecoder::kMaxSequence - 3, '0') + "2~q"), std::vector<Event>{ch(U'q')});
}

// The wait running out ends a sequence over the bound as it ends any
// other: the digits and blanks typed next are keys, not its tail.
TEST(KeyDecoder, TheWaitEndsASequenceOverTheBound) {
  KeyDecoder d;
  std::vector<Event> out = d.feed("\x1b[" + std::string(KeyDecoder::kMaxSequence, '1'));
  // The flush has to end the dropping as well as the sequence, and it gives no Esc or Alt key for
  // the lost bytes.
  d.flush(out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(d.has_pending());
  d.feed("1 ;", out);
  EXPECT_EQ(out, (std::vector<Event>{ch(U'1'), ch(U' '), ch(U';')}));
}

TEST(KeyDecoder, APastePastTheBoundIsCutAtACharacter) {
  KeyDecoder d;
  std::vector<Event> out = d.feed("\x1b[200~");
  // 'a' then two-byte characters, so the bound falls inside one.
  d.feed("a", out);
  const std::string chunk = [] {
    std::string s;
    for (int i = 0; i < 4096; ++i) s += "\xc3\xa9";
    return s;
  }();
  // fed starts at 1 to count the "a" already sent. Each chunk is 8,192 bytes, and the loop stops
  // only once at least 100,000 bytes past the bound have been fed.
  for (std::size_t fed = 1; fed < KeyDecoder::kMaxPaste + 100'000; fed += chunk.size()) d.feed(chunk, out);
  // The end marker has to be recognised even after the text was cut, or the z would be swallowed
  // as paste.
  d.feed("\x1b[201~z", out);
  // An ASSERT, because the lines below index both elements.
  ASSERT_EQ(out.size(), 2u);
  const auto& paste = std::get<PasteEvent>(out[0]).text;
  // One "a" and two-byte characters always make an odd length, so the last character that would
  // cross the bound is left out whole and the text ends one byte short.
  EXPECT_EQ(paste.size(), KeyDecoder::kMaxPaste - 1);
  EXPECT_TRUE(paste.ends_with("\xc3\xa9"));
  EXPECT_EQ(out[1], ch(U'z'));
}

// BackTab is named without its Shift, a blank is spelled out as Space, and only the release gets a
// suffix here. A paste is described by its byte count, so the pasted text itself doesn't show up
// in the description.
TEST(KeyNames, NameKeysAsPeopleWriteThem) {
  EXPECT_EQ(key_name(KeyEvent::ch(U'a', {.ctrl = true})), "Ctrl+a");
  EXPECT_EQ(key_name(KeyEvent::ch(U'f', {.alt = true})), "Alt+f");
  EXPECT_EQ(key_name(KeyEvent::key(KeyCode::Up, kShift)), "Shift+Up");
  EXPECT_EQ(key_name(KeyEvent::key(KeyCode::BackTab, kShift)), "BackTab");
  EXPECT_EQ(key_name(KeyEvent::f(5)), "F5");
  EXPECT_EQ(key_name(KeyEvent::ch(U' ', kCtrl)), "Ctrl+Space");
  EXPECT_EQ(key_name(KeyEvent::ch(U'日')), "日");
  EXPECT_EQ(key_name(std::get<KeyEvent>(with_kind(KeyEvent::ch(U'a'), KeyEventKind::Release))), "a (release)");
  EXPECT_EQ(describe(PasteEvent{"secret"}), "Paste (6 bytes)");
  EXPECT_EQ(describe(ResizeEvent{{80, 24}}), "Resize 80x24");
  EXPECT_EQ(describe(TerminateEvent{}), "Terminate");
}

}  // namespace
}  // namespace mw::tui

namespace mw::tui {
namespace {

// Byte soup rich in the bytes sequences are made of: however the reads
// split it, the events are the same.
TEST(KeyDecoder, RandomBytesDecodeTheSameHoweverTheyAreSplit) {
  // The fixed seed repeats the same inputs on every run with a given standard library, so the
  // round number in a failure is enough to find the input again.
  std::mt19937 random(49);
  using namespace std::string_view_literals;
  // Repeated characters raise their odds: ESC and "[" stand here three times each, and the digits
  // of the paste markers appear again. The sv suffix keeps the final zero byte, which a view made
  // from a plain C string would lose.
  const std::string_view alphabet =
      "\x1b\x1b\x1b[[[O;;:0123456789~u~Au200201<M\x7f\x01\x0d\xc3\xa9\xe6\x97\xa5\xff\0"sv;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 200)(random);
    for (std::size_t i = 0; i < length; ++i) {
      bytes += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    // The whole input decoded in one read is the reference. No event is checked for being right
    // here, only for being the same.
    const std::vector<Event> whole = decode(bytes);
    KeyDecoder pieces;
    std::vector<Event> out;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 8)(random);
      // n may reach past the end; substr then takes what is left, and the loop ends because at
      // passes the size.
      pieces.feed(std::string_view(bytes).substr(at, n), out);
      at += n;
    }
    // The only flush comes at the end, as in decode; one between pieces could turn a split
    // sequence into other keys.
    pieces.flush(out);
    ASSERT_EQ(out, whole) << "round " << round;
  }
}

}  // namespace
}  // namespace mw::tui
