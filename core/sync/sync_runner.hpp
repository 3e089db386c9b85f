#pragma once

// Running a back end's sync job: a proxy server's sync over HTTP, or the
// git storage's pull and push.

#include "core/backend/sync_job.hpp"
#include "core/error/error.hpp"
#include "core/net/http_client.hpp"
#include "core/platform/subprocess.hpp"

namespace mw {

// Runs the job to its end: a proxy job through `http`, a git job through
// `processes`.
//
// A proxy job POSTs {"method":"Sync"} to exactly its URL, after
// `security::validate_endpoint_url` accepted it (the user's own server may
// be on this machine or their network; a token goes over plain http only to
// this machine; a refusal is returned as it is and nothing is sent), with
// "Content-Type: application/json" and, when a token is present,
// "Authorization: Bearer <token>". Redirects are not followed, TLS peers
// and host names are verified, 10 seconds to connect, 30 for the whole
// exchange. Failures:
//   Security  the URL check's refusal;
//   Network   a token with a control character (it cannot form a header),
//             a connection, TLS or timeout failure (the HTTP client's
//             text), a body that is not a proxy response;
//   Proxy     "sync failed with status {code} {reason}" for a status outside
//             2xx (net::status_text; the body is not read), or the server's
//             error message;
//   InvalidResponse "invalid sync response payload" for a success that
//             carries anything but the unit payload.
// A git job checks the remote and branch names, opens the repository's
// storage (which must have the branch checked out), then runs, in the
// repository, "git fetch --progress --end-of-options REMOTE BRANCH" (a remote without
// the branch, as "git ls-remote" tells, has nothing to merge). The fetched
// table files are checked as the storage would load them
// (local::git_tables::check_fetched_tables) before "git merge --no-commit
// --end-of-options FETCH_HEAD"; when that leaves a merge, the table files
// are merged row by row (local::git_tables::settle_pulled_tables) and, when
// the merge succeeded, "git commit --no-edit --quiet" makes the merge
// commit; then, only when all that succeeded, "git push --progress
// --end-of-options REMOTE BRANCH". Over http a fetch or push that moves
// next to nothing for half a minute is given up (git's low-speed limit);
// over any transport, one whose remote sends nothing for
// local::remote_silence_limit is ended.
// Failures: Validation for a bad name; Database for a repository that
// cannot be opened or a fetched table file the storage would refuse
// (naming the file and line); Git for a branch not checked out, or a git
// command that could not run, failed, or was ended (the text says how, and
// git's own reason, its progress left out);
// MergeConflict naming each row that both sides changed apart, with the
// merge left in progress and those table files marked as conflicted for
// the user to settle (nothing is pushed, nothing of either side is lost),
// or naming rows of the two sides alike in a unique column (a tag's name),
// or another notebook on the branch, with the merge aborted. A refused
// fetch or an aborted merge leaves the repository as it was. Whoever holds
// the storage reloads it afterwards (`Db::reload_storage`) to see what the
// merge brought.
[[nodiscard]] Result<void> run(SyncJob job, net::HttpClient& http, platform::ProcessRunner& processes);

// As above, with the real HTTP client and the system's process runner.
[[nodiscard]] Result<void> run(SyncJob job);

}  // namespace mw
