#pragma once

// A `systemctl` script alone on a test's PATH: it appends its words to a log
// and exits 0, or, for the one verb it is told to fail, exits with a given
// code or is killed by SIGKILL.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

class FakeSystemctl {
 public:
  FakeSystemctl() {
    std::filesystem::create_directories(dir_ / "bin");
    write_file(dir_ / "bin/systemctl",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$*\" >> \"$FAKE_LOG\"\n"
               "case \" $* \" in *\" $FAKE_FAIL_ON \"*) ;; *) exit 0 ;; esac\n"
               "[ \"$FAKE_EXIT\" = signal ] && kill -KILL $$\n"
               "exit \"$FAKE_EXIT\"\n");
    std::filesystem::permissions(dir_ / "bin/systemctl", std::filesystem::perms::owner_all);
  }

  // What the manager adds to each run: PATH with only the script (and the
  // shell's own tools), the log and the failure asked for.
  std::map<std::string, std::string, std::less<>> environment(const std::string& fail_on = "no-such-verb",
                                                              const std::string& exit = "1") const {
    return {{"PATH", (dir_ / "bin").string() + ":/usr/bin:/bin"},
            {"FAKE_LOG", (dir_ / "calls.log").string()},
            {"FAKE_FAIL_ON", fail_on},
            {"FAKE_EXIT", exit}};
  }
  // PATH without any systemctl.
  std::map<std::string, std::string, std::less<>> missing() const {
    std::filesystem::create_directories(dir_ / "empty");
    return {{"PATH", (dir_ / "empty").string()}};
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir_ / "calls.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  TempDir dir_;
};

}  // namespace mw::test
