#include "core/metadata/yaml_document.hpp"

#include "core/metadata/frontmatter.hpp"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>

#include <exception>
#include <sstream>
#include <string_view>

namespace mw::metadata {

namespace {

// Counts documents without building them.
class DocumentCounter final : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

bool at_line_start(std::string_view text, std::size_t at) {
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
}

// Whether the reader, having read `root` as the first document of `text`,
// would surely find no second one: a block mapping whose first key stands
// at the start of a line ends only at a document marker, a directive or the
// end, and no line of the text begins with one (nor with a byte-order mark,
// which could hide one). Other texts are counted, which reads them again,
// and so are texts the reader could take for UTF-16 or UTF-32 (a zero byte,
// or the first byte of such a mark), whose lines are not these bytes'.
bool one_document_at_most(std::string_view text, const YAML::Node& root) {
  if (text.find('\0') != std::string_view::npos || text.starts_with('\xFE') || text.starts_with('\xFF')) return false;
  if (!root.IsMap() || root.Style() != YAML::EmitterStyle::Block || root.size() == 0) return false;
  if (root.Mark().column != 0 || root.begin()->first.Mark().column != 0) return false;
  for (const std::string_view opener : {"---", "...", "%", "\xEF\xBB\xBF"}) {
    for (std::size_t at = text.find(opener); at != std::string_view::npos; at = text.find(opener, at + 1)) {
      if (at_line_start(text, at)) return false;
    }
  }
  return true;
}

std::string describe(const YAML::Exception& error) {
  if (error.mark.is_null()) return error.msg;
  return fmt::format("{} at line {} column {}", error.msg, error.mark.line + 1, error.mark.column + 1);
}

}  // namespace

Result<YAML::Node> load_single_document(std::string_view text) {
  if (text.size() > max_frontmatter_bytes) {
    return std::unexpected(
        Error::frontmatter(fmt::format("YAML text of {} bytes exceeds {} bytes", text.size(), max_frontmatter_bytes)));
  }
  try {
    const std::string owned(text);
    // The first document, or the reader's failure on it.
    YAML::Node root = YAML::Load(owned);
    if (one_document_at_most(owned, root)) return root;
    {
      std::istringstream in(owned);
      YAML::Parser parser(in);
      DocumentCounter counter;
      if (!parser.HandleNextDocument(counter)) return std::unexpected(Error::frontmatter("end of input before any document"));
      // The second call is the last: past a stray indicator the parser
      // reports a new empty document on every call.
      if (parser.HandleNextDocument(counter)) {
        return std::unexpected(Error::frontmatter("expected exactly one document, found more"));
      }
    }
    return root;
  } catch (const YAML::Exception& error) {
    return std::unexpected(Error::frontmatter(describe(error)));
  } catch (const std::exception& error) {
    return std::unexpected(Error::frontmatter(error.what()));
  }
}

}  // namespace mw::metadata
