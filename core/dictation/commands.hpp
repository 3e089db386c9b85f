#pragma once

// Spoken commands in a transcription: the phrases that stand for a line
// break, a punctuation mark, an edit or the end of dictation, the split of
// a transcription into text and commands, the filter that turns refused
// commands back into words, and the short history of typed texts the
// delete commands act on.
//
// Not synchronised: the daemon keeps its processor behind its own lock
// (splitting and filtering only read; the history's changes write).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mw::dictation {

// In this order: the edits from DeleteThat to Cut are the destructive ones.
enum class VoiceCommandKind : std::uint8_t {
  NewLine,
  NewParagraph,
  BulletPoint,
  NumberedItem,
  Tab,
  Space,
  DeleteThat,
  DeleteLastWord,
  DeleteLastSentence,
  Undo,
  Redo,
  SelectAll,
  Copy,
  Paste,
  Cut,
  Stop,
  Punctuation,
  Text,
};

// One segment of a transcription: a command, or the text between commands.
struct VoiceCommand {
  VoiceCommandKind kind = VoiceCommandKind::Text;
  std::uint32_t number = 0;  // NumberedItem
  char32_t character = 0;    // Punctuation
  std::string text;          // Text
  // The words a command was recognised in, as the transcription spelt them;
  // empty for a command made in code. A refused command becomes these.
  std::string heard;

  [[nodiscard]] static VoiceCommand plain_text(std::string text);
  [[nodiscard]] static VoiceCommand command(VoiceCommandKind kind);
  [[nodiscard]] static VoiceCommand numbered_item(std::uint32_t number);
  [[nodiscard]] static VoiceCommand punctuation(char32_t character);

  // The command's canonical words ("new line", "number 3", "comma"; a
  // punctuation mark without a name is the mark itself); a text is itself.
  [[nodiscard]] std::string to_spoken_phrase() const;

  // The kind's name ("NewLine"): no payload, so log lines carry no
  // dictated text.
  [[nodiscard]] std::string_view name() const noexcept;

  // What a command that types fixed characters types ("\n", "\u2022 ",
  // "3. ", a punctuation mark); none for text and the other commands.
  [[nodiscard]] std::optional<std::string> fixed_text() const;

  [[nodiscard]] bool is_text() const noexcept { return kind == VoiceCommandKind::Text; }

  bool operator==(const VoiceCommand&) const = default;
};

// One row of the phrase table: its phrases (lower case, at most four; the
// unused slots empty) and the command they stand for.
struct CommandPhrases {
  std::array<std::string_view, 4> phrases;
  VoiceCommandKind kind;
  char32_t character = 0;    // Punctuation
  std::uint32_t number = 0;  // NumberedItem
};

// The 52 rows in the order they are tried: where several phrases could match
// at one place, the earlier row wins ("dot dot dot" before "dot").
[[nodiscard]] std::span<const CommandPhrases> phrase_table() noexcept;

// What the filter lets through.
struct CommandSwitches {
  bool voice_commands_enabled;        // off: every command but Stop becomes words
  bool delete_commands_enabled;       // DeleteThat, DeleteLastWord, DeleteLastSentence
  bool destructive_commands_allowed;  // the frontmost application's rule, for DeleteThat to Cut
};

struct DictationSettings;

// The switches of the saved settings for the application `bundle_id`: its
// rule's destructive-commands switch, on where no rule names it (or no
// application is known).
[[nodiscard]] CommandSwitches command_switches(const DictationSettings& settings,
                                               std::optional<std::string_view> bundle_id);

// The filtered segments a finished recording carries out, in their order.
// A spoken stop only ends the dictation: it types nothing and takes
// nothing back, so what was said around it is typed as if it were not
// there. Both the daemon's pipeline and the desktop's own go through here.
[[nodiscard]] std::vector<VoiceCommand> segments_to_carry_out(std::vector<VoiceCommand> filtered);

inline constexpr std::size_t injection_history_limit = 10;

class VoiceCommandProcessor {
 public:
  // The transcription as ordered segments. Phrases match whole words
  // whatever their case; text segments keep the transcription's own
  // spelling, trimmed of white space.
  [[nodiscard]] std::vector<VoiceCommand> process(std::string_view transcription) const;

  // The segments with every refused command turned back into the words it
  // was heard as, merged with the texts around it. Stop always passes.
  [[nodiscard]] static std::vector<VoiceCommand> filter_commands(std::vector<VoiceCommand> segments,
                                                                 const CommandSwitches& switches);

  // A text just typed, newest last; the oldest goes beyond
  // `injection_history_limit`.
  void record_injection(std::string_view text);

  // The newest typed text, left in the history.
  [[nodiscard]] std::optional<std::string> last_injection() const;

  // The newest typed text, taken out of the history.
  [[nodiscard]] std::optional<std::string> take_last_injection();

  // Oldest first.
  [[nodiscard]] const std::deque<std::string>& history() const noexcept { return history_; }

 private:
  std::deque<std::string> history_;
};

}  // namespace mw::dictation
