#include "core/metadata/yaml_document.hpp"

#include "core/metadata/frontmatter.hpp"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>

#include <exception>
#include <sstream>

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
    return YAML::Load(owned);
  } catch (const YAML::Exception& error) {
    return std::unexpected(Error::frontmatter(describe(error)));
  } catch (const std::exception& error) {
    return std::unexpected(Error::frontmatter(error.what()));
  }
}

}  // namespace mw::metadata
