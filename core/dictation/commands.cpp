/*
 * Splits a dictated transcription into text segments and spoken commands, and decides which of
 * those commands may take effect. process lowers the transcription while keeping offsets back into
 * it, tries the phrase table from each character, and cuts the text between matches out of the
 * original. filter_commands then folds disallowed commands back into the surrounding text, using
 * the words kept in `heard`, and segments_to_carry_out drops the stop commands. Apart from that
 * path, the processor holds a bounded history of injected texts, newest at the back.
 */
#include "core/dictation/commands.hpp"

#include "core/dictation/settings.hpp"
#include "core/security/path.hpp"
#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"

#include <algorithm>
#include <utility>

namespace mw::dictation {

// Row order is part of the meaning, because phrase_at takes the first phrase that fits. "dot dot
// dot" has to come before "dot" and "dash dash" before "dash", or the shorter phrase would win;
// the same holds inside a row for "tab key" and "tab". Phrases must be lower case, as they are
// compared with lowered text.
std::span<const CommandPhrases> phrase_table() noexcept {
  using enum VoiceCommandKind;
  // Static, so the returned span and the row pointers kept in PhraseMatch stay valid after the
  // call.
  static constexpr std::array<CommandPhrases, 52> table{{
      {{"new paragraph", "paragraph break"}, NewParagraph},
      {{"new line", "newline", "line break"}, NewLine},
      {{"tab key", "tab"}, Tab},
      {{"space bar", "spacebar"}, Space},
      {{"bullet point", "bullet"}, BulletPoint},
      {{"numbered item", "number item"}, NumberedItem, 0, 1},
      {{"ellipsis", "dot dot dot"}, Punctuation, U'\u2026'},
      {{"period", "full stop", "dot"}, Punctuation, U'.'},
      {{"question mark"}, Punctuation, U'?'},
      {{"exclamation mark", "exclamation point", "exclamation"}, Punctuation, U'!'},
      {{"comma"}, Punctuation, U','},
      {{"colon"}, Punctuation, U':'},
      {{"semicolon", "semi colon"}, Punctuation, U';'},
      {{"open quote", "open quotes", "begin quote", "left quote"}, Punctuation, U'"'},
      {{"close quote", "close quotes", "end quote", "right quote"}, Punctuation, U'"'},
      {{"single quote", "apostrophe"}, Punctuation, U'\''},
      {{"open paren", "open parenthesis", "left paren"}, Punctuation, U'('},
      {{"close paren", "close parenthesis", "right paren"}, Punctuation, U')'},
      {{"open bracket", "open square bracket", "left bracket"}, Punctuation, U'['},
      {{"close bracket", "close square bracket", "right bracket"}, Punctuation, U']'},
      {{"open brace", "open curly brace", "left brace"}, Punctuation, U'{'},
      {{"close brace", "close curly brace", "right brace"}, Punctuation, U'}'},
      {{"en dash", "short dash"}, Punctuation, U'\u2013'},
      {{"em dash", "long dash", "dash dash"}, Punctuation, U'\u2014'},
      {{"dash", "hyphen", "minus"}, Punctuation, U'-'},
      {{"underscore"}, Punctuation, U'_'},
      {{"at sign", "at symbol"}, Punctuation, U'@'},
      {{"hashtag", "hash", "pound sign", "number sign"}, Punctuation, U'#'},
      {{"dollar sign"}, Punctuation, U'$'},
      {{"percent sign"}, Punctuation, U'%'},
      {{"ampersand", "and sign"}, Punctuation, U'&'},
      {{"asterisk", "star sign"}, Punctuation, U'*'},
      {{"plus sign"}, Punctuation, U'+'},
      {{"equals sign"}, Punctuation, U'='},
      {{"forward slash", "slash"}, Punctuation, U'/'},
      {{"backslash", "back slash"}, Punctuation, U'\\'},
      {{"pipe", "vertical bar"}, Punctuation, U'|'},
      {{"tilde"}, Punctuation, U'~'},
      {{"caret", "circumflex"}, Punctuation, U'^'},
      {{"backtick", "grave accent"}, Punctuation, U'`'},
      {{"less than", "left angle bracket", "open angle"}, Punctuation, U'<'},
      {{"greater than", "right angle bracket", "close angle"}, Punctuation, U'>'},
      {{"delete that", "scratch that", "remove that"}, DeleteThat},
      {{"delete last word", "delete word", "scratch word"}, DeleteLastWord},
      {{"delete last sentence", "delete sentence", "scratch sentence"}, DeleteLastSentence},
      {{"undo that", "undo"}, Undo},
      {{"redo that", "redo"}, Redo},
      {{"select all"}, SelectAll},
      {{"copy that", "copy"}, Copy},
      {{"paste that", "paste"}, Paste},
      {{"cut that", "cut"}, Cut},
      {{"stop dictation", "cancel dictation", "end dictation"}, Stop},
  }};
  return table;
}

namespace {

// A transcription's characters with their lower-cased form: phrases are
// matched against the lower case, while text segments are cut from the
// transcription itself, so its capitals (names, "I", acronyms) survive.
struct TranscriptChar {
  std::int32_t value;
  std::size_t offset;         // in the transcription
  // Differs from `offset` once lowering changes a byte length: the Kelvin sign takes three bytes
  // but its lower case "k" takes one, so the characters after it start two bytes earlier here.
  std::size_t lowered_at;     // where its lower case starts in `lowered`
};

struct LoweredTranscript {
  std::vector<TranscriptChar> chars;
  std::string lowered;
  std::size_t size;  // of the transcription

  // Accepts the index one past the last character, which is what a phrase at the very end of the
  // transcription yields, and answers with the full size.
  [[nodiscard]] std::size_t offset_of(std::size_t index) const { return index < chars.size() ? chars[index].offset : size; }
};

// Plain ASCII is lowered by arithmetic; other characters go through the UTF-8 helper, and one it
// can't lower becomes U+FFFD, so each character still has some lower case to start at.
LoweredTranscript lower_transcript(std::string_view text) {
  LoweredTranscript out{{}, {}, text.size()};
  out.lowered.reserve(text.size());
  for (const utf8::CodePoint c : utf8::code_points(text)) {
    // Recorded before the lower case is appended, so `lowered_at` is its first byte. The values
    // ascend, which the binary search in char_starting_at depends on.
    out.chars.push_back({c.value, c.offset, out.lowered.size()});
    if (c.value >= 'A' && c.value <= 'Z') {
      out.lowered += static_cast<char>(c.value - 'A' + 'a');
    } else if (c.value >= 0 && c.value < 0x80) {
      out.lowered += static_cast<char>(c.value);
    } else {
      // Lowered one character at a time (nothing else depends on the
      // context some mappings take), so that each keeps its own offsets.
      out.lowered += utf8::to_lower(text.substr(c.offset, c.size)).value_or("\uFFFD");
    }
  }
  return out;
}

// The index of the character whose lower case starts at `lowered_at`, the
// end for the end of the lower case, none inside a character's lower case.
std::optional<std::size_t> char_starting_at(const LoweredTranscript& text, std::size_t lowered_at) {
  // No character starts at the end, so the search below would report none and a phrase closing the
  // transcription would be lost.
  if (lowered_at == text.lowered.size()) return text.chars.size();
  const auto found = std::lower_bound(text.chars.begin(), text.chars.end(), lowered_at,
                                      [](const TranscriptChar& c, std::size_t at) { return c.lowered_at < at; });
  // A position between two starts means that the phrase ended part way through one character's
  // lower case, which can't be mapped back to a cut in the transcription.
  if (found == text.chars.end() || found->lowered_at != lowered_at) return std::nullopt;
  return static_cast<std::size_t>(found - text.chars.begin());
}

struct PhraseMatch {
  const CommandPhrases* row;
  std::size_t end;  // the index of the character after the phrase
};

// The first phrase in table order spoken as whole words from character
// `index`. A phrase must start a word as well as end one: "stab" holds no
// "tab", just as "periodic" holds no "period".
std::optional<PhraseMatch> phrase_at(const LoweredTranscript& text, std::size_t index) {
  // Only letters and digits join words here. A hyphen does not, so "tab" is found in "re-tab" but
  // not in "stab".
  if (index > 0 && utf8::is_alphanumeric(text.chars[index - 1].value)) return std::nullopt;
  const std::string_view rest = std::string_view(text.lowered).substr(text.chars[index].lowered_at);
  for (const CommandPhrases& row : phrase_table()) {
    for (const std::string_view phrase : row.phrases) {
      // An empty phrase would be a prefix of any text and give a match of no length, leaving
      // process at the same index for good.
      if (phrase.empty() || !rest.starts_with(phrase)) continue;
      // Phrase lengths are bytes of lowered text, so the end is looked up as a character index
      // rather than added to `index`.
      const auto end = char_starting_at(text, text.chars[index].lowered_at + phrase.size());
      if (!end) continue;
      // Moves on to the next phrase instead of giving up: in "open quotes", "open quote" fails on
      // the "s" that follows, and "open quotes" then fits.
      if (*end < text.chars.size() && utf8::is_alphanumeric(text.chars[*end].value)) continue;
      return PhraseMatch{&row, *end};
    }
  }
  return std::nullopt;
}

// Leaves `heard` empty; process fills it in, since only process knows the original wording.
VoiceCommand command_of(const CommandPhrases& row) {
  switch (row.kind) {
    case VoiceCommandKind::NumberedItem:
      // The number is the row's constant and is not taken from speech: "numbered item" always
      // gives 1.
      return VoiceCommand::numbered_item(row.number);
    case VoiceCommandKind::Punctuation:
      return VoiceCommand::punctuation(row.character);
    default:
      return VoiceCommand::command(row.kind);
  }
}

// A gap of nothing but white space, as between two commands spoken in a row, adds no segment.
void append_trimmed_text(std::vector<VoiceCommand>& segments, std::string_view text) {
  const std::string_view trimmed = security::trim_white_space(text);
  if (!trimmed.empty()) segments.push_back(VoiceCommand::plain_text(std::string(trimmed)));
}

void append_words(std::string& pending, std::string_view words) {
  if (!pending.empty()) pending += ' ';
  pending += words;
}

bool is_delete_command(VoiceCommandKind kind) {
  return kind == VoiceCommandKind::DeleteThat || kind == VoiceCommandKind::DeleteLastWord ||
         kind == VoiceCommandKind::DeleteLastSentence;
}

// A range test on the order in which the enum is declared: a kind placed between DeleteThat and
// Cut becomes destructive by its position alone, and moving either end changes the set.
bool is_destructive_command(VoiceCommandKind kind) {
  return kind >= VoiceCommandKind::DeleteThat && kind <= VoiceCommandKind::Cut;
}

// The switches add up. A delete command needs the delete switch and, as a destructive one, the
// destructive switch too; with voice commands off nothing passes. Stop is let through by
// filter_commands before this is asked.
bool command_allowed(VoiceCommandKind kind, const CommandSwitches& switches) {
  if (!switches.voice_commands_enabled) return false;
  if (is_delete_command(kind) && !switches.delete_commands_enabled) return false;
  if (is_destructive_command(kind) && !switches.destructive_commands_allowed) return false;
  return true;
}

}  // namespace

// Sets no kind, so it relies on a default-constructed VoiceCommand being a text segment.
VoiceCommand VoiceCommand::plain_text(std::string text) {
  VoiceCommand segment;
  segment.text = std::move(text);
  return segment;
}

VoiceCommand VoiceCommand::command(VoiceCommandKind kind) {
  VoiceCommand segment;
  segment.kind = kind;
  return segment;
}

VoiceCommand VoiceCommand::numbered_item(std::uint32_t number) {
  VoiceCommand segment = command(VoiceCommandKind::NumberedItem);
  segment.number = number;
  return segment;
}

VoiceCommand VoiceCommand::punctuation(char32_t character) {
  VoiceCommand segment = command(VoiceCommandKind::Punctuation);
  segment.character = character;
  return segment;
}

// Not the inverse of the phrase table. Both quote rows hold the same character and come out as
// "quote", and item 3 comes out as "number 3"; neither is a table phrase. filter_commands uses
// this only for a command whose `heard` is empty.
std::string VoiceCommand::to_spoken_phrase() const {
  switch (kind) {
    case VoiceCommandKind::NewLine:
      return "new line";
    case VoiceCommandKind::NewParagraph:
      return "new paragraph";
    case VoiceCommandKind::BulletPoint:
      return "bullet point";
    case VoiceCommandKind::NumberedItem:
      return "number " + std::to_string(number);
    case VoiceCommandKind::Tab:
      return "tab";
    case VoiceCommandKind::Space:
      return "space bar";
    case VoiceCommandKind::DeleteThat:
      return "delete that";
    case VoiceCommandKind::DeleteLastWord:
      return "delete last word";
    case VoiceCommandKind::DeleteLastSentence:
      return "delete last sentence";
    case VoiceCommandKind::Undo:
      return "undo";
    case VoiceCommandKind::Redo:
      return "redo";
    case VoiceCommandKind::SelectAll:
      return "select all";
    case VoiceCommandKind::Copy:
      return "copy";
    case VoiceCommandKind::Paste:
      return "paste";
    case VoiceCommandKind::Cut:
      return "cut";
    case VoiceCommandKind::Stop:
      return "stop dictation";
    case VoiceCommandKind::Punctuation:
      switch (character) {
        case U'.':
          return "period";
        case U'?':
          return "question mark";
        case U'!':
          return "exclamation mark";
        case U',':
          return "comma";
        case U':':
          return "colon";
        case U';':
          return "semicolon";
        case U'"':
          return "quote";
        case U'\'':
          return "apostrophe";
        case U'-':
          return "dash";
        default:
          // Marks without a name above come back as the character itself, so an open parenthesis
          // gives "(" and not "open paren".
          return std::string(utf8::encode(character).view());
      }
    case VoiceCommandKind::Text:
      return text;
  }
  return text;
}

// The literal text a command stands for: item 1 gives "1. " and a new paragraph two line feeds.
// Text segments, Stop and the editing commands give none, so a caller must handle those by kind.
std::optional<std::string> VoiceCommand::fixed_text() const {
  switch (kind) {
    case VoiceCommandKind::NewLine:
      return "\n";
    case VoiceCommandKind::NewParagraph:
      return "\n\n";
    case VoiceCommandKind::BulletPoint:
      return "\u2022 ";
    case VoiceCommandKind::NumberedItem:
      return std::to_string(number) + ". ";
    case VoiceCommandKind::Tab:
      return "\t";
    case VoiceCommandKind::Space:
      return " ";
    case VoiceCommandKind::Punctuation: {
      std::string mark;
      utf8::append(mark, character);
      return mark;
    }
    default:
      return std::nullopt;
  }
}

// The views refer to string literals and outlive the segment. A text segment gives "Text", never
// its words.
std::string_view VoiceCommand::name() const noexcept {
  switch (kind) {
    case VoiceCommandKind::NewLine:
      return "NewLine";
    case VoiceCommandKind::NewParagraph:
      return "NewParagraph";
    case VoiceCommandKind::BulletPoint:
      return "BulletPoint";
    case VoiceCommandKind::NumberedItem:
      return "NumberedItem";
    case VoiceCommandKind::Tab:
      return "Tab";
    case VoiceCommandKind::Space:
      return "Space";
    case VoiceCommandKind::DeleteThat:
      return "DeleteThat";
    case VoiceCommandKind::DeleteLastWord:
      return "DeleteLastWord";
    case VoiceCommandKind::DeleteLastSentence:
      return "DeleteLastSentence";
    case VoiceCommandKind::Undo:
      return "Undo";
    case VoiceCommandKind::Redo:
      return "Redo";
    case VoiceCommandKind::SelectAll:
      return "SelectAll";
    case VoiceCommandKind::Copy:
      return "Copy";
    case VoiceCommandKind::Paste:
      return "Paste";
    case VoiceCommandKind::Cut:
      return "Cut";
    case VoiceCommandKind::Stop:
      return "Stop";
    case VoiceCommandKind::Punctuation:
      return "Punctuation";
    case VoiceCommandKind::Text:
      return "Text";
  }
  return "Text";
}

// For "Hello comma world" the scan matches at index 6, emits "Hello", then the comma with `heard`
// set to "comma", skips the space and resumes at 12; "world" is the tail. Empty input gives no
// segments, and input without a phrase gives one trimmed text.
std::vector<VoiceCommand> VoiceCommandProcessor::process(std::string_view transcription) const {
  const LoweredTranscript text = lower_transcript(transcription);
  std::vector<VoiceCommand> segments;
  std::size_t pending_from = 0;  // byte offset of the text not yet in a segment
  std::size_t index = 0;
  while (index < text.chars.size()) {
    const auto match = phrase_at(text, index);
    if (!match) {
      ++index;
      continue;
    }
    const std::size_t phrase_begin = text.chars[index].offset;
    // The text before the phrase goes in first, so segments keep the order of speech.
    append_trimmed_text(segments, transcription.substr(pending_from, phrase_begin - pending_from));
    VoiceCommand command = command_of(*match->row);
    // Cut from the transcription and not from the lowered copy, so "Comma" keeps its capital if
    // filtering turns it back into text.
    command.heard = std::string(transcription.substr(phrase_begin, text.offset_of(match->end) - phrase_begin));
    segments.push_back(std::move(command));
    // Resuming after the phrase keeps matches from overlapping: the second "dot" of "dot dot dot"
    // is not tried again by itself.
    index = match->end;
    while (index < text.chars.size() && text.chars[index].value == ' ') ++index;
    pending_from = text.offset_of(index);
  }
  append_trimmed_text(segments, transcription.substr(pending_from));
  return segments;
}

// The result no longer tells whether dictation should end, so a caller that acts on Stop has to
// look for it in the filtered list first.
std::vector<VoiceCommand> segments_to_carry_out(std::vector<VoiceCommand> filtered) {
  std::erase_if(filtered, [](const VoiceCommand& segment) { return segment.kind == VoiceCommandKind::Stop; });
  return filtered;
}

// Rejected commands become words again and merge with the text on either side. With deletes off,
// "please", DeleteThat heard as "scratch that", and "now" come out as the single text "please
// scratch that now". Stop passes whatever the switches say, so dictation can be ended by voice
// even with commands off.
std::vector<VoiceCommand> VoiceCommandProcessor::filter_commands(std::vector<VoiceCommand> segments,
                                                                 const CommandSwitches& switches) {
  // With everything allowed the list goes back as it came, without the merging done below.
  if (switches.voice_commands_enabled && switches.delete_commands_enabled && switches.destructive_commands_allowed) {
    return segments;
  }
  std::vector<VoiceCommand> filtered;
  std::string pending;
  const auto flush = [&] {
    if (pending.empty()) return;
    // The exchange leaves `pending` empty for the next run of words; a plain move would not
    // promise that.
    filtered.push_back(VoiceCommand::plain_text(std::exchange(pending, {})));
  };
  for (VoiceCommand& segment : segments) {
    if (segment.is_text()) {
      // Held back rather than pushed, because a rejected command may follow and belong to the same
      // text.
      append_words(pending, segment.text);
    } else if (segment.kind == VoiceCommandKind::Stop || command_allowed(segment.kind, switches)) {
      // Words gathered so far were spoken before this command and must precede it.
      flush();
      filtered.push_back(std::move(segment));
    } else {
      // The words as they were said: "scratch that" stays "scratch that",
      // and "open paren" does not turn into "(" with commands off.
      append_words(pending, segment.heard.empty() ? segment.to_spoken_phrase() : segment.heard);
    }
  }
  // Without this, words after the last accepted command would be lost.
  flush();
  return filtered;
}

// Makes room before adding, so the history never grows past the limit and the oldest entry goes
// first. The limit must be above zero, or the loop would pop from an empty history.
void VoiceCommandProcessor::record_injection(std::string_view text) {
  while (history_.size() >= injection_history_limit) history_.pop_front();
  history_.emplace_back(text);
}

std::optional<std::string> VoiceCommandProcessor::last_injection() const {
  if (history_.empty()) return std::nullopt;
  return history_.back();
}

// Unlike last_injection, this removes the entry, so repeated calls step back through older
// injections until none is left.
std::optional<std::string> VoiceCommandProcessor::take_last_injection() {
  if (history_.empty()) return std::nullopt;
  // Moved out before pop_back, which destroys the element.
  std::string newest = std::move(history_.back());
  history_.pop_back();
  return newest;
}

// A rule for the application can only withhold destructive commands; it can't turn on deletes that
// the settings turn off. Without a bundle id or a matching rule they are allowed, leaving the two
// settings to decide.
CommandSwitches command_switches(const DictationSettings& settings, std::optional<std::string_view> bundle_id) {
  const auto rule = bundle_id ? settings.rule_for_app(*bundle_id) : std::nullopt;
  return {.voice_commands_enabled = settings.voice_commands_enabled,
          .delete_commands_enabled = settings.delete_commands_enabled,
          .destructive_commands_allowed = rule ? rule->destructive_commands_enabled : true};
}

}  // namespace mw::dictation
