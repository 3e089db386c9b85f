/*
 * Holds a typed answer, measures it and sends it through the AnswerForm base. Text enters through
 * set_text, which keeps the length in step, and can_send decides from that whether send goes
 * ahead. For a secret, the buffer is wiped on replacement, delivery and destruction.
 */
#include "desktop/views/windows/ping/text_answer.hpp"

#include <algorithm>
#include <utility>

#include "core/security/validation.hpp"
#include "desktop/views/windows/ping/answer_rules.hpp"

namespace mw::views::ping {
namespace text_answer_detail {

// Spaces, tabs and line breaks.
bool is_blank_char(QChar c) {
  return c.isSpace() || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

}  // namespace text_answer_detail

TextAnswer::TextAnswer(models::AgentNotification notification, bool is_secure, const platform::Clock& clock,
                       RespondAction respond, DismissAction dismiss, QObject* parent)
    : AnswerForm(std::move(notification), clock, std::move(respond), std::move(dismiss), QStringLiteral("Send"),
                 parent),
      is_secure_(is_secure) {
  // The parameter was moved into the base above, so the value is read from the base's copy;
  // set_text also counts its length.
  if (const auto& value = this->notification().default_value) set_text(QString::fromStdString(*value));
}

TextAnswer::~TextAnswer() {
  if (is_secure_) wipe_text();
}

QString TextAnswer::heading() const { return is_secure_ ? QStringLiteral("Secure Input") : QStringLiteral("Input"); }

QString TextAnswer::secure_note() const {
  if (!is_secure_) return {};
  return QStringLiteral("This value is stored by the agent and in your cloud account.");
}

void TextAnswer::set_text(const QString& text) {
  if (text == text_) return;
  // Wiped before the assignment, which would otherwise let go of the old buffer with the secret
  // still in it.
  if (is_secure_) wipe_text();
  text_ = text;
  QByteArray utf8 = text_.toUtf8();
  // Counts what a reader sees as characters: an "e" followed by a combining accent is 1, not 2.
  length_ =
      security::count_grapheme_clusters(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  if (is_secure_) utf8.fill('\0');
  emit changed();
}

int TextAnswer::max_length() noexcept { return static_cast<int>(max_response_length); }

bool TextAnswer::is_over_limit() const noexcept { return length_ > max_response_length; }

QString TextAnswer::limit_notice() {
  return QStringLiteral("Response exceeds %1 character limit").arg(static_cast<qlonglong>(max_response_length));
}

// Empty text is blank too, as all_of holds for an empty range.
bool TextAnswer::is_blank() const { return std::ranges::all_of(text_, text_answer_detail::is_blank_char); }

bool TextAnswer::can_send() const { return !is_blank() && !is_over_limit() && !is_responding() && !is_expired(); }

void TextAnswer::send() {
  if (!can_send()) return;
  start_send(text_.toStdString());
}

void TextAnswer::response_delivered() {
  if (!is_secure_) return;
  wipe_text();
  // wipe_text does not touch the length, so it is reset by hand.
  length_ = 0;
  emit changed();
}

// A shared buffer is not filled: data() would first detach, and only the new copy would be
// blanked.
void TextAnswer::wipe_text() {
  // Overwrites the form's own buffer; a copy a view still holds is its own.
  if (text_.isDetached()) std::fill(text_.data(), text_.data() + text_.size(), QChar(u'\0'));
  text_.clear();
}

}  // namespace mw::views::ping
