// The JSON record readers: what reads from the text reads the same buffered,
// a record read writes back to a text that reads as the same record, and
// every number token holds a value whose shortest form reads back as it.
// fuzz seeds: tests/fixtures/json

#include "fuzz/targets/fuzz_target.hpp"

#include "core/data/json/json.hpp"
#include "core/data/json/tape.hpp"
#include "core/data/note.hpp"
#include "core/data/user_settings.hpp"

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

}  // namespace

MW_FUZZ_TARGET(json_records) {
  const std::string_view text = fuzz::as_text(data, size);
  const json::Tape tape = json::Tape::parse(text);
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
