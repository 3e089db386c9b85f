#pragma once

// What another program does to a note's file before one of ours writes it,
// for the tables of writes that must keep every text: nothing, an append,
// a save by rename, or holding the file open to write through it after.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.hpp"

namespace mw::test {

enum class OtherProgram { Nothing, Append, RenameSave, HeldWrittenAfter };

inline constexpr OtherProgram every_other_program[] = {OtherProgram::Nothing, OtherProgram::Append,
                                                       OtherProgram::RenameSave, OtherProgram::HeldWrittenAfter};

inline const char* name_of(OtherProgram other) {
  static const char* const names[] = {"nothing", "an append", "a rename save", "a held descriptor written after"};
  return names[static_cast<int>(other)];
}

// A line of table row `row` that no other row writes.
inline std::string row_line(int row, std::string_view what) {
  return "row " + std::to_string(row) + ": " + std::string(what) + "\n";
}

// The other program at work on one file: `before` does its act (the text
// it wrote added to `written`), `after` the held descriptor's write.
class OtherProgramAt {
 public:
  OtherProgramAt(OtherProgram act, int row)
      : act_(act),
        appended_(row_line(row, "another program appended this")),
        rename_saved_(row_line(row, "another program saved this by rename")),
        held_text_(row_line(row, "another program wrote this through a descriptor it held")) {}
  OtherProgramAt(const OtherProgramAt&) = delete;
  OtherProgramAt& operator=(const OtherProgramAt&) = delete;
  ~OtherProgramAt() {
    if (held_ >= 0) ::close(held_);
  }

  void before(const std::filesystem::path& file, std::vector<std::string>& written) {
    switch (act_) {
      case OtherProgram::Nothing:
        return;
      case OtherProgram::Append:
        write_file(file, read_file(file) + appended_);
        written.push_back(appended_);
        return;
      case OtherProgram::RenameSave: {
        const std::filesystem::path staged = file.parent_path() / (file.filename().string() + ".saving");
        write_file(staged, read_file(file) + rename_saved_);
        std::filesystem::rename(staged, file);
        written.push_back(rename_saved_);
        return;
      }
      case OtherProgram::HeldWrittenAfter:
        held_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(held_, 0);
        written.push_back(held_text_);
        return;
    }
  }
  void after() {
    if (held_ < 0) return;
    ASSERT_EQ(::write(held_, held_text_.data(), held_text_.size()), static_cast<ssize_t>(held_text_.size()));
    ::close(held_);
    held_ = -1;
  }
  [[nodiscard]] const std::string& held_text() const { return held_text_; }

 private:
  OtherProgram act_;
  std::string appended_, rename_saved_, held_text_;
  int held_ = -1;
};

}  // namespace mw::test
