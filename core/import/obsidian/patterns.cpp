#include "core/import/obsidian/patterns.hpp"

namespace mw::obsidian::detail {

// Each compiled once, on first use (the initialisation of a function-local
// static is thread-safe); RE2 objects are safe for concurrent matching.

const re2::RE2& wiki_link_re() {
  static const re2::RE2 re(R"(\[\[([^\]|#]*)(?:#([^\]|]+))?(?:\|([^\]]+))?\]\])", re2::RE2::Quiet);
  return re;
}

const re2::RE2& embed_re() {
  static const re2::RE2 re(R"(!\[\[([^\]|#]+)(?:#([^\]|]+))?(?:\|([^\]]+))?\]\])", re2::RE2::Quiet);
  return re;
}

const re2::RE2& code_fence_re() {
  static const re2::RE2 re("(?s)```[^\\n]*\\n.*?```|~~~[^\\n]*\\n.*?~~~", re2::RE2::Quiet);
  return re;
}

const re2::RE2& inline_code_re() {
  static const re2::RE2 re("`[^`\\n]+`", re2::RE2::Quiet);
  return re;
}

const re2::RE2& comment_re() {
  static const re2::RE2 re("(?s)%%(.*?)%%", re2::RE2::Quiet);
  return re;
}

const re2::RE2& highlight_re() {
  static const re2::RE2 re("==([^=]+)==", re2::RE2::Quiet);
  return re;
}

}  // namespace mw::obsidian::detail
