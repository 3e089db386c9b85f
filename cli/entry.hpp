#pragma once

// The front door of `marblewick`: process set-up, one parse, one mode, and
// the mode's outcome as the exit status.

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/report.hpp"
#include "cli/update.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::cli {

// Once, before anything else: SIGPIPE ignored (a write to a closed pipe
// fails instead of ending the process; children get default dispositions
// from the subprocess helper), a closed descriptor 0, 1 or 2 reopened on
// /dev/null, and the default logger sent to standard error at warning
// level, so no log line ever reaches standard output.
void prepare_process();

// Runs the first mode of the table that applies to `cli`: --serve, then
// --status, then the command (none: the terminal UI), over the user's
// files at `paths`; `update` updates to the builds `build` trusts.
[[nodiscard]] Outcome dispatch(Cli cli, const platform::UserPaths& paths, std::ostream& err, const UpdateBuild& build);

// Parses `args` (args[0] names the program), dispatches and returns the exit
// status: 0 on success and for help or version, 1 after writing
// "Error: " and the report on `err`, 2 for a command line that does not
// parse. The one place the program reads where the user's files live.
[[nodiscard]] int run_program(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                              const UpdateBuild& build);

}  // namespace mw::cli
