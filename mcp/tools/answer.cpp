/*
 * Turns a tool's answer into text, plain or escaped for the envelope, from whichever form it is
 * held in: prewritten text, a source with its own writer, or a JSON document. The methods that
 * read an Answer test the forms in that order, because a prewritten answer also holds a null
 * document_ that must not be taken for the answer. Separately, one spare string per thread is lent
 * out and taken back between answers.
 */
#include "mcp/tools/answer.hpp"

namespace mw::mcp::tools {

namespace {

// Answers of a whole listing fit; a larger one is not kept.
constexpr std::size_t kept_capacity = 16 * 1024 * 1024;

thread_local std::string kept_buffer;

}  // namespace

std::string answer_buffer() {
  std::string buffer;
  // The swap leaves kept_buffer without the room, so a second taker before the first gives back
  // gets a string of its own; clear() then keeps the capacity.
  buffer.swap(kept_buffer);
  buffer.clear();
  return buffer;
}

void give_back_answer_buffer(std::string buffer) noexcept {
  // The larger buffer stays: 1 MiB replaces 64 KiB, not the reverse.
  if (buffer.capacity() > kept_capacity || buffer.capacity() <= kept_buffer.capacity()) return;
  kept_buffer = std::move(buffer);
}

void write_document(json::PrettyWriter& out, const nlohmann::json& document) {
  switch (document.type()) {
    case nlohmann::json::value_t::object:
      out.begin_object();
      for (const auto& [key, value] : document.items()) {
        out.key(key);
        write_document(out, value);
      }
      out.end_object();
      return;
    case nlohmann::json::value_t::array:
      out.begin_array();
      for (const nlohmann::json& element : document) write_document(out, element);
      out.end_array();
      return;
    case nlohmann::json::value_t::string:
      out.string(document.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::null:
      out.null();
      return;
    case nlohmann::json::value_t::boolean:
      out.boolean(document.get<bool>());
      return;
    case nlohmann::json::value_t::number_integer:
      out.integer(document.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      out.unsigned_integer(document.get<std::uint64_t>());
      return;
    default:
      // Floating-point numbers in the document's own spelling.
      out.number_text(document.dump());
      return;
  }
}

bool Answer::write_embedded(std::string& out) const {
  if (prewritten_) {
    out += embedded_;
    return true;
  }
  json::PrettyWriter pretty(out, json::PrettyWriter::Form::Embedded);
  if (source_) {
    source_->write(pretty);
  } else {
    write_document(pretty, document_);
  }
  return pretty.well_formed();
}

nlohmann::json Answer::document() const {
  if (prewritten_) {
    // Qualified because the new local already hides the member text() in its own initializer.
    auto text = Answer::text();
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }
  return source_ ? source_->document() : document_;
}

McpResult<std::string> Answer::text() const {
  if (prewritten_) {
    // The embedded form is the inside of a JSON string.
    try {
      // Put back between quotes, the text is one JSON string, and parsing it undoes the escaping
      // once: backslash-n becomes a newline.
      return nlohmann::json::parse("\"" + embedded_ + "\"").get<std::string>();
    } catch (const nlohmann::json::exception& e) {
      return std::unexpected(McpError::serialization(e.what()));
    }
  }
  if (source_) {
    std::string out;
    json::PrettyWriter pretty(out, json::PrettyWriter::Form::Plain);
    source_->write(pretty);
    if (pretty.well_formed()) return out;
  }
  // The document says how a text that is not UTF-8 fails.
  try {
    return (source_ ? source_->document() : document_).dump(2);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(McpError::serialization(e.what()));
  }
}

}  // namespace mw::mcp::tools
