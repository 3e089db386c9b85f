#pragma once

// A tool's answer, kept as what it is made of until the envelope is
// written: then its pretty-printed text goes straight into the envelope's
// escaped string (json::PrettyWriter's embedded form), escaped once.
//
// An answer is a JSON document, or a value of the tool's own with a writer
// that writes it as the document would be written (for answers large
// enough that building the document costs more than writing them).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/data/json/pretty_writer.hpp"
#include "mcp/mcp_error.hpp"

namespace mw::mcp::tools {

class Answer {
 public:
  // What a written answer is made of: its writer, and the same answer as a
  // document.
  class Source {
   public:
    virtual ~Source() = default;
    virtual void write(json::PrettyWriter& out) const = 0;
    [[nodiscard]] virtual nlohmann::json document() const = 0;
    // About how many bytes the embedded text takes, so that its buffer is
    // made once.
    [[nodiscard]] virtual std::size_t size_hint() const { return 0; }
  };

  explicit Answer(nlohmann::json document) : document_(std::move(document)) {}
  explicit Answer(std::unique_ptr<const Source> source) : source_(std::move(source)) {}
  // An answer written already, as json::PrettyWriter's embedded form writes
  // it, every text in it well-formed: for an answer written while it is
  // read.
  [[nodiscard]] static Answer embedded(std::string text) {
    Answer answer{nlohmann::json()};
    answer.embedded_ = std::move(text);
    answer.prewritten_ = true;
    return answer;
  }

  // Appends the answer text escaped as the inside of a JSON string. Answers
  // false when a text in it is not well-formed UTF-8; `out` then holds
  // what was appended so far, for the caller to cut off.
  [[nodiscard]] bool write_embedded(std::string& out) const;
  // The answer text: two-space indentation, keys in ascending byte order.
  // Fails with Serialization, as the document's text does, when a text in
  // it is not UTF-8.
  [[nodiscard]] McpResult<std::string> text() const;
  // The answer as a document.
  [[nodiscard]] nlohmann::json document() const;
  // Whether the answer was written already (`embedded`), and its text,
  // taken out of the answer so that the envelope is written around it in
  // its own buffer.
  [[nodiscard]] bool prewritten() const noexcept { return prewritten_; }
  [[nodiscard]] std::string take_embedded() && { return std::move(embedded_); }
  [[nodiscard]] std::size_t size_hint() const {
    return prewritten_ ? embedded_.size() : source_ ? source_->size_hint() : 0;
  }

  // A sentence for the agent about the answer (that a listing was cut),
  // sent after the answer's text as a content item of its own, so that the
  // answer text itself stays what clients parse.
  void set_notice(std::string notice) { notice_ = std::move(notice); }
  [[nodiscard]] const std::optional<std::string>& notice() const noexcept { return notice_; }

 private:
  nlohmann::json document_;
  std::unique_ptr<const Source> source_;
  std::string embedded_;
  bool prewritten_ = false;
  std::optional<std::string> notice_;
};

// An answer written from `value` by `write(out, value)`, whose document is
// `document(value)`.
template <class Value, class Write, class Document>
[[nodiscard]] Answer written_answer(Value value, Write write, Document document, std::size_t size_hint = 0) {
  class Held final : public Answer::Source {
   public:
    Held(Value value, Write write, Document document, std::size_t size_hint)
        : value_(std::move(value)), write_(std::move(write)), document_(std::move(document)), size_hint_(size_hint) {}
    void write(json::PrettyWriter& out) const override { write_(out, value_); }
    nlohmann::json document() const override { return document_(value_); }
    std::size_t size_hint() const override { return size_hint_; }

   private:
    Value value_;
    Write write_;
    Document document_;
    std::size_t size_hint_;
  };
  return Answer(
      std::make_unique<const Held>(std::move(value), std::move(write), std::move(document), size_hint));
}

// An empty string for an answer's text with the room of one given back
// before: a large answer's buffer is then neither grown nor faulted in anew
// for each call.
[[nodiscard]] std::string answer_buffer();
// Gives a buffer back once its text was sent. A very large one is freed.
void give_back_answer_buffer(std::string buffer) noexcept;

// Writes `document` as nlohmann's dump(2) writes it.
void write_document(json::PrettyWriter& out, const nlohmann::json& document);

}  // namespace mw::mcp::tools
