// The JSON record readers: what reads from the text reads the same buffered,
// a record read writes back to a text that reads as the same record, and
// every number token holds a value whose shortest form reads back as it.
// fuzz seeds: tests/fixtures/json

#include "fuzz/targets/fuzz_target.hpp"

#include "core/data/json/json.hpp"
#include "core/data/json/tape.hpp"
#include "core/data/note.hpp"
#include "core/data/user_settings.hpp"
#include "core/text/utf8.hpp"

#include <cmath>
#include <string>

namespace {

using namespace mw;

template <class T>
void check_record(std::string_view text) {
  const auto direct = json::read<T>(text);
  const auto buffered = json::read_buffered<T>(text);
  // The buffered path is the more lenient in a few documented places.
  if (!direct) return;
  MW_FUZZ_CHECK(buffered.has_value());
  MW_FUZZ_CHECK(json::to_string(*direct) == json::to_string(*buffered));
  const std::string written = json::to_string(*direct);
  const auto again = json::read<T>(written);
  MW_FUZZ_CHECK(again.has_value());
  MW_FUZZ_CHECK(json::to_string(*again) == written);
}

// Whether two tapes hold the same tokens, texts and failure.
bool same_tapes(const json::Tape& a, const json::Tape& b) {
  if (a.tokens().size() != b.tokens().size()) return false;
  for (std::size_t i = 0; i < a.tokens().size(); ++i) {
    const json::Token& x = a.tokens()[i];
    const json::Token& y = b.tokens()[i];
    const bool text = x.kind == json::TokenKind::String || x.kind == json::TokenKind::Key;
    if (x.kind != y.kind || x.end != y.end || x.number.u != y.number.u) return false;
    if (text ? a.text_of(x) != b.text_of(y) : x.link != y.link) return false;
  }
  if (a.failure().has_value() != b.failure().has_value()) return false;
  return !a.failure() || (a.failure()->message == b.failure()->message && a.failure()->offset == b.failure()->offset);
}

}  // namespace

MW_FUZZ_TARGET(json_records) {
  const std::string_view text = fuzz::as_text(data, size);
  const json::Tape tape = json::Tape::parse(text);
  // A text its caller found well-formed UTF-8 reads the same told so.
  if (utf8::is_well_formed(text)) {
    MW_FUZZ_CHECK(same_tapes(tape, json::Tape::parse(text, json::TapeMemory::Plain, json::TextBytes::WellFormedUtf8)));
  }
  for (const json::Token& token : tape.tokens()) {
    if (token.kind != json::TokenKind::Float) continue;
    const double value = token.number.f;
    MW_FUZZ_CHECK(std::isfinite(value));
    const std::string shortest = json::format_float(value);
    const json::Tape again = json::Tape::parse(shortest);
    MW_FUZZ_CHECK(!again.failure() && again.tokens().size() == 1);
    MW_FUZZ_CHECK(again.tokens()[0].kind == json::TokenKind::Float);
    MW_FUZZ_CHECK(again.tokens()[0].number.f == value);
    MW_FUZZ_CHECK(std::signbit(again.tokens()[0].number.f) == std::signbit(value));
  }
  check_record<Note>(text);
  check_record<Directory>(text);
  check_record<UserSettings>(text);
  return 0;
}
