#pragma once

// Whole-file reads and writes for test fixtures, byte for byte.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace mw::test {

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace mw::test
