/*
 * Turns a raw transcript into an ordered list of edit steps (type, erase, undo, redo) for one
 * application. The transcript is split into text and spoken commands, the switches filter these,
 * and each remaining segment adds at most one step. Plain text goes through a formatter built
 * afresh from the settings, and the result is recorded in the shaper's command state, which delete
 * commands consult to work out how much to erase. Transcripts must therefore be shaped in the
 * order they are typed, by the same shaper object.
 */
#include "desktop/services/dictation/dictated_text.hpp"

#include <QString>

#include <utility>

#include "core/dictation/daemon.hpp"
#include "desktop/services/dictation/log.hpp"

namespace mw::services {
namespace {

// The settings' switches, narrowed by the application's rule: a switch
// turned off in the settings is off everywhere.
dictation::TextFormatter formatter_for(const models::DictationSettings& settings) {
  const dictation::FormattingOptions global{.add_punctuation = settings.add_punctuation,
                                            .capitalize = settings.capitalize_sentences,
                                            .remove_fillers = settings.remove_fillers};
  std::vector<dictation::FormattingRule> rules;
  rules.reserve(settings.app_rules.size());
  for (const models::AppFormattingRule& rule : settings.app_rules) {
    // Joined with "and", so a rule can switch formatting off but never on: capitalize off globally
    // and on in the rule gives off.
    rules.push_back({.bundle_id = rule.bundle_id,
                     .options = {.add_punctuation = global.add_punctuation && rule.add_punctuation,
                                 .capitalize = global.capitalize && rule.capitalize,
                                 .remove_fillers = global.remove_fillers && rule.remove_fillers}});
  }
  return dictation::TextFormatter(std::move(rules), global);
}

}  // namespace

std::string DictatedTextShaper::format(const models::DictationSettings& settings, std::string_view text,
                                       std::optional<std::string_view> bundle_id) {
  return formatter_for(settings).format(text, bundle_id);
}

DictatedEdit DictatedTextShaper::shape(const models::DictationSettings& settings, std::string_view transcript,
                                       std::optional<std::string_view> bundle_id) {
  using Kind = dictation::VoiceCommandKind;
  DictatedEdit edit;
  // Runs before the transcript reaches the command processor, so a transcript of nothing but
  // fillers leaves the typing history as it was. With remove_fillers off, such a transcript goes
  // on and is typed.
  if (settings.remove_fillers &&
      QString::fromStdString(dictation::TextFormatter::remove_filler_words(transcript)).trimmed().isEmpty()) {
    dictation_log().info("Transcription held only filler words, nothing typed");
    return edit;
  }
  // The desktop's rules have no switch for destructive commands: the
  // settings' delete switch decides alone.
  const dictation::CommandSwitches switches{.voice_commands_enabled = settings.voice_commands_enabled,
                                            .delete_commands_enabled = settings.delete_commands_enabled,
                                            .destructive_commands_allowed = true};
  const auto segments = dictation::segments_to_carry_out(
      dictation::VoiceCommandProcessor::filter_commands(commands_.process(transcript), switches));
  const dictation::TextFormatter formatter = formatter_for(settings);
  for (const dictation::VoiceCommand& segment : segments) {
    if (auto fixed = segment.fixed_text()) {
      edit.steps.push_back({.kind = DictatedStep::Kind::type, .text = std::move(*fixed)});
      continue;
    }
    switch (segment.kind) {
      case Kind::Text: {
        std::string formatted = formatter.format(segment.text, bundle_id);
        // Formatting can leave nothing of a segment. It is then neither recorded nor typed, so a
        // following delete command still refers to the earlier text.
        if (formatted.empty()) break;
        // The formatted text is recorded, not the spoken one, because the erase counts below are
        // measured on this entry and must match what stands before the caret.
        commands_.record_injection(formatted);
        edit.steps.push_back({.kind = DictatedStep::Kind::type, .text = std::move(formatted)});
        break;
      }
      case Kind::DeleteThat:
      case Kind::DeleteLastWord:
      case Kind::DeleteLastSentence: {
        const auto entry =
            segment.kind == Kind::DeleteThat ? commands_.take_last_injection() : commands_.last_injection();
        if (!entry) {
          dictation_log().info("A delete command found nothing typed before it");
          break;
        }
        // The count for "delete that" is in Unicode scalars, not bytes: an entry "né" gives 2,
        // although it takes three bytes in UTF-8.
        const std::size_t count = segment.kind == Kind::DeleteThat       ? dictation::scalar_count(*entry)
                                  : segment.kind == Kind::DeleteLastWord ? dictation::last_word_deletion(*entry)
                                                                         : dictation::last_sentence_deletion(*entry);
        if (count > 0) edit.steps.push_back({.kind = DictatedStep::Kind::erase, .count = count});
        break;
      }
      case Kind::Undo:
        edit.steps.push_back({.kind = DictatedStep::Kind::undo});
        break;
      case Kind::Redo:
        edit.steps.push_back({.kind = DictatedStep::Kind::redo});
        break;
      default:
        dictation_log().info("Spoken command {} has no action here", segment.name());
        break;
    }
  }
  return edit;
}

}  // namespace mw::services
