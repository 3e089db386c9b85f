// Taking a typed name: trimmed, a blank one refused with the prompt again
// holding what was typed, a prompt that has gone counted as blank.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/tui/support/actions.hpp"
#include "tui/actions/prompt_kit.hpp"

namespace mw::tui::actions::prompt_kit {
namespace {

// Two title lines and an action with a payload give the prompt parts that could get lost on the
// way; the refusal checks compare the reopened prompt's title and action with these.
NamePrompt directory_prompt() {
  return NamePrompt{{Line(std::string("Enter directory name:")), Line(std::string("e.g. Work"))},
                    Action(testing::action_of(TuiActionKind::AddDirectory, {"carried"}))};
}

// Ends each line with a bar so that line breaks show in the result: two lines give "Enter
// directory name:|e.g. Work|", which one long line could not.
std::string title_text(const ContextPrompt& prompt) {
  std::string text;
  for (const Line& line : prompt.title()) {
    for (const Span& span : line.spans) text += span.content;
    text += '|';
  }
  return text;
}

TEST(PromptKit, TakesTrimsAndRefusesBlankNames) {
  struct Case {
    std::string_view name;
    std::optional<std::string> typed;  // none: no prompt open
    std::optional<std::string> taken;  // none: refused
    std::string stderr_text;
  };
  // Trimming covers Unicode blanks such as U+3000 and U+00A0 as well as spaces and tabs, and only
  // at the ends: "  Work notes \t" keeps its inner space.
  const Case cases[] = {
      {"plain", "Work", "Work", ""},
      {"surrounding blanks", "  Work notes \t", "Work notes", ""},
      {"unicode blanks", "\u3000Été\u00A0", "Été", ""},
      {"only spaces", "   ", std::nullopt, ""},
      {"empty", "", std::nullopt, ""},
      {"unicode blanks only", "\u2003\u3000", std::nullopt, ""},
      {"no prompt", std::nullopt, std::nullopt, "ERROR: prompt must not be none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context context;
    const NamePrompt prompt = directory_prompt();
    // The last row skips this, so `take_name` meets a context without a prompt.
    if (c.typed) open(context, prompt, *c.typed);
    ::testing::internal::CaptureStderr();
    const auto typed = take_name(context, prompt, "Directory name cannot be empty");
    // Reading the text also ends the capture, so it is done for every row, before the two outcomes
    // part. Rows that expect "" thereby prove that a blank name logs nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_text);

    if (c.taken) {
      ASSERT_TRUE(typed);
      EXPECT_EQ(typed->trimmed, *c.taken);
      // The raw text keeps its blanks, because a caller that refuses the name later has to show it
      // again as typed.
      EXPECT_EQ(typed->raw, *c.typed);
      EXPECT_FALSE(context.prompt) << "taking closes the prompt";
      EXPECT_FALSE(context.alert_message);
      continue;
    }
    EXPECT_FALSE(typed);
    EXPECT_EQ(context.alert_message, "Directory name cannot be empty");
    ASSERT_TRUE(context.prompt) << "the same prompt opens again";
    // With no prompt there was no text, so the one that opens is empty.
    EXPECT_EQ(context.prompt->text(), c.typed.value_or("")) << "with the text as typed";
    EXPECT_EQ(title_text(*context.prompt), "Enter directory name:|e.g. Work|");
    EXPECT_EQ(context.prompt->action(), prompt.enter);
    EXPECT_FALSE(context.prompt->masked());
    EXPECT_FALSE(context.prompt->multiline());
  }
}

TEST(PromptKit, TakeLogsItsOwnMessageAndRefuseReopensWithTheRawText) {
  Context context;
  ::testing::internal::CaptureStderr();
  // Unlike `take_name`, `take` refuses nothing: without a prompt it logs the given message and
  // returns two empty strings, leaving the decision to the caller.
  const Typed none = take(context, "note path prompt must not be none");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: note path prompt must not be none\n");
  EXPECT_EQ(none.raw, "");
  EXPECT_EQ(none.trimmed, "");

  const NamePrompt prompt = NamePrompt::titled("Enter file path for the note:", TuiActionKind::AddFileNotePath);
  open(context, prompt, " ~/link.md ");
  const Typed typed = take(context);
  EXPECT_EQ(typed.trimmed, "~/link.md");
  // Passing `typed.raw` and not `typed.trimmed` is what brings the outer blanks back.
  refuse(context, prompt, "Invalid path: nope", typed.raw);
  EXPECT_EQ(context.alert_message, "Invalid path: nope");
  ASSERT_TRUE(context.prompt);
  EXPECT_EQ(context.prompt->text(), " ~/link.md ");
  EXPECT_EQ(title_text(*context.prompt), "Enter file path for the note:|");

  // Opening another replaces the open one.
  open(context, NamePrompt::titled("Enter note name:", TuiActionKind::AddNote));
  // The refused path was still in the open prompt; none of it may show up under the new title.
  EXPECT_EQ(context.prompt->text(), "");
  EXPECT_EQ(context.prompt->action(), Action(TuiActionKind::AddNote));
}

// A field that opens with a proposal takes what is typed after it, and a
// backspace shortens the proposal, as any filled-in field does.
TEST(PromptKit, TypingInAProposedTextGoesAtItsEnd) {
  Context context;
  open(context, NamePrompt::titled("Enter file path for the note:", TuiActionKind::AddNote), "/notes/plan.md");
  ASSERT_TRUE(context.prompt);
  // A reference into the open prompt, so the edits below show in `context.prompt->text()`. Two
  // deletions turn `/notes/plan.md` into `/notes/plan.`, and "txt" completes it; a cursor anywhere
  // but at the end would give another text.
  TextArea& field = context.prompt->text_area();
  EXPECT_TRUE(field.delete_char());
  EXPECT_TRUE(field.delete_char());
  for (const char32_t c : std::u32string(U"txt")) EXPECT_TRUE(field.insert_char(c));
  EXPECT_EQ(context.prompt->text(), "/notes/plan.txt");
}

}  // namespace
}  // namespace mw::tui::actions::prompt_kit
