#pragma once

// Typed reading of JSON values, the failures it reports, and the cursor that
// record decoders walk.
//
// A Reader walks the tokens of a Tape either as the JSON text itself (its
// failures carry the line and column where they were found) or as a buffered
// value (a value held in memory before the reader knew what it is; its
// failures carry no position). Both paths accept the same inputs and give the
// same values; where their failures differ is noted at the decoders.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/tape.hpp"
#include "core/error/debug_text.hpp"

namespace mw::json {

enum class ReadErrorCategory : std::uint8_t {
  Syntax,  // not well-formed JSON, ended early, nested too deeply, or trailing characters
  Data,    // well-formed JSON without the expected shape
};

// One step from the top of the document: an object key or an array position.
struct PathSegment {
  std::string key;
  std::size_t index = 0;
  bool is_index = false;

  bool operator==(const PathSegment&) const = default;
};

struct ReadError {
  ReadErrorCategory category = ReadErrorCategory::Data;
  std::vector<PathSegment> path;  // innermost value being read when the failure was found
  std::string message;            // e.g. "missing field `id`"
  std::size_t line = 0;           // 0 when the failure has no position (buffered value)
  std::size_t column = 0;
  // Bytes of the text examined when the failure was found: the last of them
  // is the one at `line` and `column`. 0 when the failure has no position.
  std::size_t offset = 0;

  // "data.settings[4]"; empty for the document itself.
  std::string path_text() const;
  // Path, ": ", message, " at line L column C"; the path part and the
  // position part are left out when empty.
  std::string to_string() const;
  // A short form for texts read in one piece, such as a pasted token or a
  // reply body: a syntax failure as "invalid JSON at byte N" (N counted from
  // 0), a data failure as path, ": ", message. Never holds a value of the
  // text.
  std::string brief() const;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

// The shortest text that reads back as `value`, with ".0" on whole numbers
// and an exponent only for very large or small magnitudes ("1.5", "1.0",
// "1e300", "-0.0").
std::string format_float(double value);

class Reader {
 public:
  // Reads the tape as the JSON text it was built from.
  explicit Reader(const Tape& tape) noexcept;
  // Reads tokens [begin, end) of `tape`, one whole value, as a buffered value.
  static Reader buffered(const Tape& tape, std::size_t begin, std::size_t end) noexcept;
  // As `buffered`, for a value that was parsed into a tree first (an object
  // with one value per key): a record's array form with elements to spare
  // fails against "fewer elements in array" instead of the element count.
  static Reader value_tree(const Tape& tape, std::size_t begin, std::size_t end) noexcept;

  bool is_buffered() const noexcept { return buffered_; }
  bool is_value_tree() const noexcept { return value_tree_; }

  // The next token, or null when the tape holds no more (it ended or failed).
  const Token* peek() const noexcept { return pos_ < end_ ? &tokens()[pos_] : nullptr; }
  // Precondition: peek() is not null.
  const Token& take() noexcept {
    last_end_ = tokens()[pos_].end;
    return tokens()[pos_++];
  }
  std::string_view text_of(const Token& token) const noexcept { return tape_->text_of(token); }
  std::size_t index() const noexcept { return pos_; }
  const Tape& tape() const noexcept { return *tape_; }

  // Passes over one whole value, whatever it is.
  [[nodiscard]] ReadResult<void> skip_value();
  // Number of values from the current position to the end of the enclosing
  // container, without moving.
  std::size_t count_remaining() const noexcept;

  // ---- failures (each captures the current path) ----
  // The reader wanted a token and the tape had none: the text's own fault.
  ReadError end_failure() const;
  ReadError data_failure(std::string message, std::size_t offset) const;
  ReadError syntax_failure(std::string message, std::size_t offset) const;
  // "invalid type: <found>, expected <expected>", positioned as the JSON
  // reading does: before a bracket, after any other value.
  ReadError invalid_type(const Token& found, std::string_view expected) const;
  ReadError invalid_value(const Token& found, std::string_view expected) const;
  // As invalid_type, naming the kind of value found but not the value
  // ("invalid type: integer, expected a string"), for a place that holds a
  // secret.
  ReadError invalid_type_unshown(const Token& found, std::string_view expected) const;
  std::string describe(const Token& found) const;
  // Offset at which `token` is judged: before an opening bracket, after
  // anything else.
  static std::size_t judged_offset(const Token& token) noexcept;
  // Offset of the first byte of the next value after the last taken token
  // (past white space and one separator).
  std::size_t next_value_start() const noexcept;
  std::size_t last_end() const noexcept { return last_end_; }

  // ---- path ----
  class [[nodiscard]] PathScope {
   public:
    explicit PathScope(Reader& reader) noexcept : reader_(&reader) {}
    PathScope(PathScope&& other) noexcept : reader_(other.reader_) { other.reader_ = nullptr; }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;
    PathScope& operator=(PathScope&&) = delete;
    ~PathScope() {
      if (reader_) reader_->pop_step();
    }

   private:
    Reader* reader_;
  };
  // `key` must outlive the scope (texts of the tape do).
  PathScope enter_key(std::string_view key);
  PathScope enter_index(std::size_t index);

 private:
  Reader(const Tape& tape, std::size_t begin, std::size_t end, bool buffered) noexcept;
  const std::vector<Token>& tokens() const noexcept { return tape_->tokens(); }
  ReadError failure(ReadErrorCategory category, std::string message, std::size_t offset) const;

  const Tape* tape_;
  std::size_t pos_;
  std::size_t end_;
  bool buffered_;
  bool value_tree_ = false;
  std::size_t last_end_ = 0;
  // Keys point into the tape, which outlives the reader; a failure copies them.
  struct Step {
    std::string_view key;
    std::size_t index;
    bool is_index;
  };
  void push_step(const Step& step);
  void pop_step() noexcept;
  const Step& step(std::size_t at) const noexcept { return at < near_.size() ? near_[at] : far_[at - near_.size()]; }
  // The first steps of the path live in the reader itself, so entering a
  // key allocates nothing unless a document nests deeper than they reach.
  std::array<Step, 8> near_{};
  std::vector<Step> far_;
  std::size_t depth_ = 0;
};

}  // namespace mw::json
