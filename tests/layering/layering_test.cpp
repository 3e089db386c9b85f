// The direction of includes between the rooms of the source tree. A room
// may include only the rooms its row lists; adding a dependency means adding
// it here, where the whole direction can be seen at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/layering/include_rules.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::layering {
namespace {

const Rules& project_rules() {
  static const Rules rules{
      .allowed =
          {
              // The bottom: text, errors, checks and OS layers.
              {"core/text", {}},
              {"core/git", {}},
              {"core/error", {"core/text"}},
              {"core/security", {"core/error", "core/text"}},
              {"core/platform", {"core/error", "core/security"}},
              // The network client gives up an exchange as the process ends.
              {"core/net", {"core/error", "core/platform", "core/security"}},
              {"core/data", {"core/error", "core/security", "core/text"}},
              // Markdown as events over its source (cmark-gfm inside); the
              // editor's undo history groups edits by the platform clock.
              {"core/markdown", {"core/platform", "core/text"}},
              // What notes are made of, on disk and in events.
              {"core/matcher", {"core/data", "core/error", "core/text"}},
              {"core/metadata", {"core/data", "core/error", "core/security", "core/text"}},
              {"core/config", {"core/error", "core/platform", "core/security", "core/text"}},
              {"core/event", {"core/data", "core/error", "core/security"}},
              {"core/auth", {"core/data", "core/error", "core/security"}},
              {"core/encryption", {"core/data", "core/error", "core/platform", "core/security"}},
              {"core/watcher",
               {"core/config", "core/error", "core/event", "core/matcher", "core/metadata", "core/platform",
                "core/security"}},
              {"core/discovery",
               {"core/config", "core/data", "core/error", "core/git", "core/matcher", "core/metadata", "core/platform",
                "core/security", "core/text"}},
              // The import run lists its folder in a configuration file and
              // keeps the notebook's own folders out of a vault; the files it
              // takes in place become notes first and are converted by the
              // notebook's one save.
              {"core/import",
               {"core/backend", "core/config", "core/discovery", "core/error", "core/local", "core/matcher",
                "core/metadata", "core/notefiles", "core/registration", "core/security", "core/text"}},
              {"core/index",
               {"core/config", "core/data", "core/error", "core/event", "core/matcher", "core/metadata",
                "core/platform", "core/security", "core/text", "core/watcher"}},
              // The operation set, and what is built on it.
              {"core/backend", {"core/data", "core/error", "core/index", "core/security"}},
              {"core/notefiles",
               {"core/backend", "core/config", "core/data", "core/error", "core/metadata", "core/platform",
                "core/security", "core/text",
                // A sealed note is saved, and sealed again under a new key, here.
                "core/encryption",
                // A path from outside may name only a file the watcher would track.
                "core/watcher"}},
              // Metadata is put into a tracked file through the one writer
              // of note files.
              {"core/registration",
               {"core/backend", "core/data", "core/error", "core/metadata", "core/notefiles", "core/platform",
                "core/security",
                // A tracked directory's files are walked as its configuration
                // file will track them.
                "core/config", "core/discovery"}},
              // The line diff, the three-way merge and the resolution table both back ends share.
              {"core/merge", {"core/data", "core/error", "core/git", "core/metadata"}},
              {"core/local",
               {"core/backend", "core/data", "core/error", "core/git", "core/index", "core/merge", "core/metadata",
                "core/notefiles", "core/platform", "core/security", "core/text"}},
              // The proxy client speaks HTTP through the one client of core/net.
              // The server compares two versions apart from its store.
              {"core/proxy",
               {"core/backend", "core/data", "core/error", "core/merge", "core/net", "core/platform", "core/security"}},
              // The hosted client copies mirrors on this disk, guarding the
              // system's own files; whether the account has a key asks for
              // the key file here.
              {"core/supabase",
               {"core/auth", "core/backend", "core/data", "core/encryption", "core/error", "core/merge",
                "core/metadata", "core/net", "core/notefiles", "core/platform", "core/security", "core/text"}},
              // The daemon runs the sync loop: the notebook, the index, the
              // hosted client (whose stored session it resumes) and the mirror
              // pass beneath it.
              {"core/daemon",
               {"core/auth", "core/backend", "core/config", "core/data", "core/error", "core/index", "core/local",
                "core/net", "core/platform", "core/security", "core/supabase", "core/sync", "core/text",
                // A bug report's device summary names this build's version.
                "core/update", "core/watcher"}},
              // The daemon's sync writes note files named as core/notefiles
              // names them, from the hosted client's events, marking its writes
              // in the watcher's debouncer; the indexer's updates go the other way.
              {"core/sync",
               {"core/backend", "core/data", "core/error", "core/index", "core/local", "core/metadata", "core/net",
                "core/notefiles", "core/platform", "core/proxy", "core/security", "core/supabase", "core/text",
                "core/watcher"}},
              // The notebook store the terminal UI drives: it opens local
              // notebooks and calls the operation set; the save path reads
              // the note's metadata block.
              {"core/state",
               {"core/backend", "core/data", "core/error", "core/event", "core/local", "core/metadata",
                // The note actions reach the note's file through the note service.
                "core/notefiles", "core/platform", "core/security",
                // The entry state opens a proxy server's client and the
                // hosted backend's.
                "core/proxy", "core/supabase"}},
              // Self-update: release lookup and download through core/net,
              // verification and replacement of the executable.
              {"core/update", {"core/data", "core/error", "core/net", "core/platform", "core/security", "core/text"}},
              // The dictation engine: settings, text rules, speech models
              // downloaded through core/net into the user's data folder; its
              // records describe their JSON forms with core/data's macros.
              {"core/dictation",
               {"core/data", "core/error", "core/net", "core/platform", "core/security", "core/text"}},
              // The GitHub link's device flow sends through an HTTP client of its own.
              {"core/ffi", {"core/auth",         "core/backend",  "core/daemon",    "core/data",     "core/dictation",
                            "core/encryption",   "core/error",    "core/import",    "core/local",    "core/merge",
                            "core/metadata",     "core/net",      "core/notefiles", "core/platform", "core/proxy",
                            "core/registration", "core/security", "core/supabase",  "core/sync",     "core/text",
                            "core/update",       "core/watcher"}},
              // Front ends and servers.
              {"mcp",
               {"core/backend", "core/data", "core/discovery", "core/error", "core/local", "core/notefiles",
                "core/platform", "core/registration", "core/security", "core/text"}},
              // The server opens a local notebook, serves it through the proxy
              // dispatcher (boxed, so that what clients send is held to the
              // notebook's own rules), removes notes by the one delete and runs
              // its sync jobs.
              {"server",
               {"core/backend", "core/error", "core/local", "core/net", "core/notefiles", "core/platform", "core/proxy",
                "core/security", "core/sync"}},
              // The agent ping library: the daemon's token store underneath,
              // its own cloud client over core/net.
              {"ping",
               {"core/auth", "core/daemon", "core/data", "core/error", "core/net", "core/platform", "core/security",
                "core/text"}},
              // The terminal UI's toolkit: drawing and input, no notebook.
              {"tui/toolkit", {"core/error", "core/text"}},
              // The terminal UI's own settings store, log and shared helpers.
              {"tui/util", {"core/data", "core/error", "core/security", "core/text"}},
              // The settings and the log live in the local database's
              // CSV-file storage, entered through its public header; the
              // credential settings in the daemon's token store.
              {"tui/config",
               {"core/daemon", "core/error", "core/local", "core/platform", "core/security", "core/text", "tui/util"}},
              {"tui/logger", {"core/error", "tui/config"}},
              {"tui/theme", {"tui/toolkit"}},
              // Markdown highlighting and preview: events in, styled text out, in
              // the current theme's colours.
              {"tui/markdown", {"core/markdown", "core/text", "tui/theme", "tui/toolkit"}},
              // The embedded terminal: its parser and grid, drawn in the
              // toolkit's styles, over the shell on a pseudo-terminal.
              {"tui/terminal", {"core/error", "core/platform", "core/text", "tui/toolkit"}},
              // The terminal UI's state and key routing: keys in, actions out;
              // it opens encrypted note content with the unlocked key.
              {"tui/context",
               {"core/encryption", "core/error", "core/event", "core/security", "core/text", "tui/toolkit", "tui/util",
                // The notebook screen mirrors the store's tree and tabs and
                // keeps each editor's markdown highlights.
                "core/state", "tui/markdown",
                // The discovery screen keeps the search's own records, the
                // import wizard the vault's.
                "core/data", "core/discovery", "core/import",
                // The theme dialog applies a theme and remembers it.
                "tui/config", "tui/theme",
                // The terminal panel keeps its grid and shell.
                "tui/terminal",
                // A failure met in the background is said on the status line
                // and written to the log, at the time the App's clock gives.
                "core/platform", "tui/logger"}},
              // Local agent pings: the ping library's files, kept as the
              // ping dialogs' records.
              {"tui/ping", {"core/data", "core/error", "core/platform", "ping", "tui/context"}},
              // The terminal UI's action handlers, over the App: settings,
              // encryption, the file problems the indexer reports, the daemon's
              // service, the back end's counts, and the embedded terminal's
              // shell.
              {"tui/actions",
               {"core/backend", "core/config", "core/daemon", "core/data", "core/encryption", "core/error",
                "core/metadata", "core/platform", "core/security", "core/state", "core/text", "tui/app", "tui/config",
                "tui/context", "tui/terminal", "tui/theme", "tui/toolkit", "tui/util",
                // Opening a notebook names the default database file and
                // starts the file indexer over what it covers.
                "core/index", "core/local",
                // ---- teams, sharing and bug reports ----
                // The bug report sends through the HTTP client the App holds.
                "core/net",
                // ---- end of teams, sharing and bug reports ----
                // ---- notes and directories ----
                // A note made on the hosted back end has its text uploaded;
                // one made on a proxy server gets its file there.
                "core/proxy", "core/supabase",
                // ---- end of notes and directories ----
                // ---- the cloud notebook ----
                // Changes from other devices and downloads write and clean
                // up note files; the realtime health check reaches the
                // hosted client's connection.
                "core/notefiles", "core/supabase", "core/sync",
                // ---- end of the cloud notebook ----
                // ---- account ----
                // Signing in calls the hosted auth service and its account
                // functions, keeps the session in the shared token store,
                // and signing out clears every program's copy, the ping
                // library's and the local ping files included.
                "core/auth", "core/net", "core/supabase", "ping", "tui/ping",
                // ---- end of account ----
                // ---- updates ----
                // The update check and install run the self-updater.
                "core/update",
                // ---- end of updates ----
                // Discovery searches, registers the files found and imports
                // vaults.
                "core/discovery", "core/import", "core/registration"}},
              // ---- teams, sharing and bug reports ----
              // A bug report's records and its one request to the hosted
              // backend's function: the device summary with this build's
              // version, and the error log's entries.
              // ---- end of teams, sharing and bug reports ----
              // The terminal UI's screens and dialogs: they read the state
              // and draw it with the toolkit in the current theme.
              {"tui/views",
               {"core/data", "core/error", "core/platform", "core/state", "core/text", "tui/context", "tui/theme",
                "tui/toolkit", "tui/util",
                // The settings screen looks whether the key file is there,
                // and trims the time stamps it reads with the shared trim.
                "core/encryption", "core/security",
                // The key-map panel draws the key-help groups the states publish.
                "core/event",
                // The notebook screen draws the editor's highlighted markdown
                // and the embedded terminal's grid, and sizes its
                // pseudo-terminal.
                "tui/markdown", "tui/terminal"}},
              // ---- the terminal UI's application object, its transitions and its entry ----
              // The App drives the notebook store and holds what its pollers
              // drain: the file index (whose removals edit the configuration
              // files), the hosted client's realtime feed, the mirror pass
              // and the sync job's runner.
              {"tui/app",
               {"core/backend", "core/config", "core/daemon", "core/data", "core/error", "core/event", "core/index",
                "core/platform", "core/security", "core/state", "core/supabase", "core/sync", "core/text",
                "core/update", "tui/config", "tui/context", "tui/logger", "tui/theme", "tui/toolkit", "tui/util",
                "tui/views",
                // The main loop's pollers of local pings and the terminal panel.
                "tui/ping",
                // ---- account ----
                // The client of the account calls is one of its services.
                "core/net",
                // ---- end of account ----
                // The App keeps what discovery searches and vault imports
                // hand back, and how imported files are registered.
                "core/discovery", "core/import", "core/registration"}},
              {"tui/transitions",
               {"core/backend", "core/data", "core/error", "core/event", "core/state", "tui/app", "tui/config",
                "tui/context", "tui/logger", "tui/toolkit", "tui/util", "core/text",
                // A notebook of the hosted backend also pulls the cloud's settings.
                "core/supabase"}},
              // ---- vim normal mode and note saving ----
              // The normal-mode commands count the characters of a line.
              // Saving writes note files behind their metadata block, reads
              // the project's configuration, seals database-only notes and
              // commits through the local store's git auto-commit.
              {"tui/save",
               {"core/backend", "core/config", "core/encryption", "core/error", "core/event", "core/local",
                "core/metadata", "core/notefiles", "core/platform", "tui/app", "tui/util",
                // A save first checks the file still holds the text the editor read.
                "core/security"}},
              // ---- end of vim normal mode and note saving ----
              // The entry prepares the terminal and the settings, stops the
              // daemon while the UI owns the notes, and starts it again.
              {"tui/cli",
               {"core/daemon", "core/error", "core/platform", "tui/app", "tui/config", "tui/logger", "tui/theme",
                "tui/toolkit", "tui/util"}},
              // The desktop application's side of the core's C ABI: the core's
              // byte form and records, nothing of the notebook itself; work
              // handed to the GUI thread says so (core/platform).
              {"desktop/bridge",
               {"core/error", "core/ffi", "core/platform", "core/security", "core/text", "desktop/models",
                "desktop/work"}},
              // The one pool for blocking work: Qt's thread pool, the work
              // handed over as the sanitizer must be told (core/platform).
              {"desktop/work", {"core/platform"}},
              // The application's models: plain values with their JSON forms,
              // dates and the clock they answer by; nothing of Qt or the
              // boundary.
              {"desktop/models", {"core/data", "core/error", "core/platform", "core/security", "core/text"}},
              // The application state: its values travel as models; the
              // core's records and error kinds come with the core object
              // (core/ffi); the user's paths, the clock and the waits are
              // handed in (core/platform); texts are cut and lower-cased
              // through core/text; a merged text names its note as the
              // core's note files do (core/notefiles); mirror sources are
              // watched through the core's notification source
              // (core/watcher); pings are answered and shown through the
              // cloud services and the notification centre
              // (desktop/services), which know nothing of the state; the
              // settings this machine keeps are the models' own JSON
              // (core/data).
              // Dictation's settings and models are its own store's
              // (desktop/services/dictation).
              {"desktop/state",
               {"desktop/models", "desktop/bridge", "desktop/services", "desktop/services/dictation", "core/data",
                "core/error", "core/ffi", "core/notefiles", "core/platform", "core/security", "core/text",
                "core/watcher", "desktop/work"}},
              // The desktop shell: the application state and its models; the
              // daemon's files and the user's paths for the hand-over and the
              // lock's holder (core/daemon, core/platform); the cloud
              // services it makes and hands to the state, over the session
              // store of this user (desktop/services, core/auth).
              {"desktop/app",
               {"desktop/state",
                "desktop/services",
                "desktop/services/dictation",
                "desktop/views/kit",
                "desktop/views/windows",
                "desktop/views/windows/auth",
                "desktop/views/windows/teams",
                "desktop/views/editor",
                "desktop/views/sheets",
                "desktop/views/tree",
                "desktop/views/settings",
                "desktop/models",
                "desktop/bridge",
                "core/auth",
                "core/daemon",
                "core/error",
                "core/ffi",
                "core/platform",
                "core/text",
                "desktop/work"}},
              // The application's cloud services: the core's hosted client,
              // its HTTP client and auth records (core/supabase, core/net,
              // core/auth), the models' errors; nothing of the state. The
              // shared token store is handed in. Bug reports share their
              // records and summary with the terminal UI's (core/daemon).
              // This machine's device and the vault are the core object's
              // (desktop/bridge, with its records and error kinds from
              // core/ffi); the key file is found as the core finds it
              // (core/encryption). A note's display form and its hidden
              // metadata follow the core's rules (core/metadata), and so do
              // merges and a note's id block (core/merge, core/notefiles).
              {"desktop/services",
               {"desktop/models", "desktop/bridge", "core/auth", "core/daemon", "core/data", "core/encryption",
                "core/error", "core/ffi", "core/merge", "core/metadata", "core/net", "core/notefiles", "core/platform",
                "core/security", "core/supabase", "core/text", "desktop/work"}},
              // Dictation's settings, in the application's settings store,
              // and its speech models, through the core's one model store
              // with its verified download (core/dictation); the stored
              // JSON is the models' own (core/data); text into other
              // applications' fields is read through the one UTF-8 decoder
              // (core/text).
              {"desktop/services/dictation",
               {"desktop/models", "core/data", "core/dictation", "core/error", "core/platform", "core/text",
                "desktop/work"}},
              // The interface kit: the application's models (its errors), the
              // core's error kinds and platform seams; nothing of the state.
              // The avatar image downloads through the core's HTTP client
              // (core/net).
              {"desktop/views/kit", {"desktop/models", "core/error", "core/net", "core/platform", "core/text"}},
              // The windows' views: objects over the application state and
              // its providers, the kit; the ping settings' test ping and the
              // minute ticker's wait are the cloud services' (desktop/
              // services); answers are written as the core's JSON (core/data)
              // and typed text counted as the core counts it (core/security).
              // The main window holds the tree, the editor and the note
              // sheets, and makes the core's own calls of its start-up
              // (desktop/bridge); a note's Share to Team sheet is the Teams
              // window's (desktop/views/windows/teams). The discovery window
              // walks folders with the core's walker (core/discovery) and
              // tracks files with the core's result records (core/ffi).
              {"desktop/views/windows",
               {"desktop/state", "desktop/services", "desktop/models", "desktop/views/kit", "core/data", "core/error",
                "core/platform", "core/security", "core/text", "desktop/views/tree", "desktop/views/editor",
                "desktop/views/sheets", "desktop/views/settings", "desktop/bridge", "desktop/views/windows/teams",
                "core/discovery", "core/ffi", "desktop/work"}},
              // The editors' markdown adapters: the engine's neutral styles
              // turned into Qt formats with the kit's fonts and theme.
              // The editor screen reads and saves its note through the
              // application state's provider, keeps unsaved text with the
              // bindings' emergency save and opens the note's sheets.
              // The sign-in screen: the account services behind an interface
              // of its own, in the kit's timers and texts; the clock, the
              // link opener and the secrets are the platform's and the
              // security room's. Nothing of the application state.
              {"desktop/views/windows/auth",
               {"desktop/services", "desktop/models", "desktop/views/kit", "core/platform", "core/security"}},
              // The Teams window: the application state's team provider and
              // the models it speaks, in the kit's texts and timers, its
              // expiry rules by the platform's clock. Nothing of the cloud.
              {"desktop/views/windows/teams",
               {"desktop/state", "desktop/models", "desktop/views/kit", "core/platform"}},
              {"desktop/views/editor",
               {"core/markdown", "core/text", "core/platform", "desktop/views/kit", "desktop/models", "desktop/state",
                "desktop/bridge", "desktop/views/sheets"}},
              // The sheets' state objects: over the application state's
              // providers and this machine's preferences, in the kit's
              // sentences; a note's file shown in the file manager; a
              // label's typed name judged by the core's own rule
              // (core/security).
              {"desktop/views/sheets",
               {"desktop/state", "desktop/models", "desktop/views/kit", "core/platform", "core/security",
                "desktop/work"}},
              // The note tree's rows, lists and outline: over the application
              // state's providers, the notes' display preferences of the
              // sheets, in the kit's look, its renames stamped by the clock,
              // a dropped id checked as the boundaries check one, names read
              // by the one UTF-8 decoder.
              {"desktop/views/tree",
               {"desktop/state", "desktop/models", "desktop/views/kit", "desktop/views/sheets", "core/platform",
                "core/security", "core/text"}},
              // The settings views: over the application state's providers,
              // in the kit's sentences and timers; passwords counted as the
              // core counts them (core/security) and its wrong-password error
              // told apart (core/error); the ping dialogs' configuration
              // written by the ping services (desktop/services); links opened
              // through this machine's opener (core/platform); the hotkey
              // recorder's key names and reserved shortcuts (core/dictation).
              {"desktop/views/settings",
               {"desktop/state", "desktop/models", "desktop/views/kit", "desktop/services", "core/dictation",
                "core/error", "core/platform", "core/security", "core/text"}},
              {"cli",
               {"core/daemon", "core/error", "core/net", "core/platform", "core/security", "core/supabase", "core/text",
                "mcp", "server",
                // The update command.
                "core/update",
                // No command: the terminal UI.
                "tui/cli"}},
          },
      // The rooms entered through these headers alone; the rest of each
      // stays inside. The local back end's store stays inside it.
      .public_headers =
          {
              // A note's file: the one writer of its bytes, the rules of its
              // text and name, where a path may lead, what a removed note
              // leaves, a note from the cloud's file, sealed texts, the note
              // service the front ends share and the notebook's own files.
              // What the writer keeps aside and how it stages a text are its
              // own.
              {"core/notefiles",
               {"core/notefiles/note_writer.hpp", "core/notefiles/file_note.hpp", "core/notefiles/path_places.hpp",
                "core/notefiles/cleanup.hpp", "core/notefiles/notes_folder.hpp",
                "core/notefiles/cloud_note_file.hpp", "core/notefiles/sealed_notes.hpp",
                "core/notefiles/note_service.hpp", "core/notefiles/own_files.hpp"}},
              {"core/local",
               {"core/local/local_backend.hpp", "core/local/db.hpp", "core/local/local_notebook.hpp",
                // A note's text: its one save, the one restore, the id fix.
                "core/local/note_text.hpp",
                // Each front end names itself as the notebook's holder.
                "core/local/lock_holder.hpp",
                // The notes of the git notebooks served from the home, which
                // the daemon leaves alone.
                "core/local/served_notebooks.hpp",
                // A single-file storage for the sync daemon's own sync_state.db,
                // and its transactions.
                "core/local/store/storage.hpp", "core/local/store/transaction.hpp",
                // The terminal UI's note saving commits through it.
                "core/local/store/auto_commit.hpp",
                // The deletions a front end made, which the daemon sends.
                "core/local/store/note_deletions.hpp"}},
              // The hosted client brings what it takes and answers (its
              // queries, the rows it reads, the session, the realtime
              // connection); the sign-in, the account calls and the GitHub
              // link serve front ends that hold no client.
              {"core/supabase",
               {"core/supabase/client.hpp", "core/supabase/postgrest_query.hpp", "core/supabase/session.hpp",
                "core/supabase/account.hpp", "core/supabase/device_flow.hpp", "core/supabase/github_oauth_app.hpp",
                // The daemon picks its device among the registered ones.
                "core/supabase/devices.hpp",
                // The feed, and the events it hands on to those that only
                // take them.
                "core/supabase/realtime/connection.hpp", "core/supabase/realtime/events.hpp",
                // Hosted rows, read strictly, for those decoding the rows
                // the client answers or the feed carries.
                "core/supabase/rows/label_rows.hpp", "core/supabase/rows/note_rows.hpp",
                "core/supabase/rows/sync_rows.hpp", "core/supabase/rows/team_rows.hpp",
                "core/supabase/rows/release_rows.hpp", "core/supabase/rows/shared_workspace_rows.hpp",
                // Whether the account's notes are sealed: the one rule the
                // desktop's pushes and the daemon's uploads share.
                "core/supabase/account_key.hpp",
                // Whether a note is sealed in the cloud, which every front
                // end's share asks before a team is given it.
                "core/supabase/sealed_note.hpp",
                // The text a resolution stores behind the local side's
                // metadata, for a resolution its caller makes (a sealed
                // note's, of its opened sides).
                "core/supabase/conflict_resolution.hpp"}},
              {"core/sync",
               {// Sync jobs, mirrors and the served sync of the front ends.
                "core/sync/sync_runner.hpp", "core/sync/mirror_sync.hpp", "core/sync/served_sync.hpp",
                "core/sync/realtime.hpp", "core/sync/remote_deletion.hpp",
                // The one writer of cloud text into a note's file, the one
                // rule of which text it may write over, its sync bases and
                // the roots it may write under, shared by the daemon and the
                // C ABI.
                "core/sync/local_writes.hpp", "core/sync/synced_text.hpp", "core/sync/sync_base.hpp",
                "core/sync/allowed_roots.hpp",
                // Whose account a note is, for the daemon and the C ABI alike.
                "core/sync/note_accounts.hpp",
                // The steps the daemon's sync loop runs.
                "core/sync/background_tasks.hpp", "core/sync/fallback_poll.hpp", "core/sync/local_changes.hpp",
                "core/sync/pending_removals.hpp", "core/sync/realtime_events.hpp", "core/sync/syncing_notes.hpp",
                "core/sync/tombstones.hpp", "core/sync/upload_scan.hpp", "core/sync/other_notebooks.hpp",
                "core/sync/key_waits.hpp", "core/sync/membership/reconciler.hpp"}},
              {"core/daemon",
               {// Running the daemon: its files, its user service, `serve`.
                "core/daemon/daemon_files.hpp", "core/daemon/service.hpp", "core/daemon/serve.hpp",
                // Its session, device, token stores and keychain items, which
                // the other front ends and the ping agent share.
                "core/daemon/cloud_session.hpp", "core/daemon/device_identity.hpp",
                "core/daemon/daemon_token_storage.hpp", "core/daemon/keychain_token_storage.hpp",
                "core/daemon/fallback_store_codec.hpp",
                // The error log and the bug report built from it.
                "core/daemon/error_log.hpp", "core/daemon/bug_report.hpp",
                // The watch roots a note from the cloud may be written under.
                "core/daemon/watch_setup.hpp"}},
              // The engine brings its settings, formatting, spoken commands,
              // audio and injection; the desktop's dictation services drive
              // the Linux layers themselves.
              {"core/dictation",
               {"core/dictation/daemon.hpp", "core/dictation/models.hpp", "core/dictation/keys.hpp",
                "core/dictation/pulse_audio.hpp", "core/dictation/x11_connection.hpp",
                "core/dictation/x11_hotkey.hpp", "core/dictation/x11_keyboard.hpp"}},
              {"desktop/services",
               {// The services the shell builds and the state calls.
                "desktop/services/client_manager.hpp", "desktop/services/auth_service.hpp",
                "desktop/services/consent_service.hpp", "desktop/services/device_service.hpp",
                "desktop/services/encryption_service.hpp", "desktop/services/feedback_service.hpp",
                "desktop/services/settings_service.hpp", "desktop/services/notes/note_service.hpp",
                "desktop/services/teams/team_service.hpp", "desktop/services/ping/ping_service.hpp",
                "desktop/services/realtime/realtime_service.hpp",
                "desktop/services/notifications/notification_centre.hpp",
                "desktop/services/notifications/freedesktop_notification_centre.hpp",
                // What their callers hold of them: failures, the worker's
                // tasks, the feed's changes, records and small rules.
                "desktop/services/cloud_failure.hpp", "desktop/services/network_worker.hpp",
                "desktop/services/realtime/feed_changes.hpp", "desktop/services/realtime/realtime_records.hpp",
                "desktop/services/workspaces/workspace_records.hpp", "desktop/services/notes/note_support.hpp",
                "desktop/services/notifications/ping_categories.hpp", "desktop/services/ping/ping_operations.hpp",
                "desktop/services/ping/mcp_config_writer.hpp", "desktop/services/text_diff.hpp"}},
              {"desktop/state",
               {// The one provider, and the interfaces the views bind to.
                "desktop/state/app_state.hpp", "desktop/state/providers/provider_result.hpp",
                "desktop/state/providers/note_providers.hpp", "desktop/state/providers/label_providers.hpp",
                "desktop/state/providers/team_providers.hpp", "desktop/state/providers/service_providers.hpp",
                "desktop/state/providers/sync_provider.hpp", "desktop/state/providers/directory_info_provider.hpp",
                "desktop/state/providers/provider_support.hpp", "desktop/state/providers/canonical_uuid.hpp",
                "desktop/state/ping/ping_notification_manager.hpp", "desktop/state/note_file_watcher.hpp",
                "desktop/state/local_preferences.hpp", "desktop/state/errors.hpp",
                "desktop/state/core_error_kinds.hpp",
                // Where a caret goes when its text is read again, through
                // the line diff the views do not reach.
                "desktop/state/caret_through_change.hpp",
                // The editor's save state: its unsaved text and "Saved!".
                "desktop/state/editor_save_state.hpp",
                // The words of the questions about a note's file.
                "desktop/state/note_file_words.hpp",
                // The coroutines and tasks the views and the shell await.
                "desktop/state/bound.hpp", "desktop/state/task_handle.hpp",
                // What the shell builds beside the state.
                "desktop/state/cloud_parts.hpp", "desktop/state/daemon_control.hpp",
                "desktop/state/qt_reachability.hpp"}},
          },
  };
  return rules;
}

std::string describe(const std::vector<Breach>& breaches) {
  std::string text;
  for (const auto& b : breaches) {
    text += b.file + ":" + std::to_string(b.line) + ": \"" + b.included + "\": " + b.why + "\n";
  }
  return text;
}

TEST(Layering, EveryIncludeOfTheTreeFollowsTheTable) {
  const auto breaches =
      check_tree(MW_SOURCE_DIR, {"core", "mcp", "cli", "server", "ping", "tui", "desktop"}, project_rules());
  EXPECT_TRUE(breaches.empty()) << describe(breaches);
}

TEST(Layering, TheTableHasNoCycles) {
  const auto rooms = rooms_on_cycles(project_rules());
  EXPECT_TRUE(rooms.empty()) << ::testing::PrintToString(rooms);
}

TEST(Layering, RoomsOfPaths) {
  const struct {
    std::string path;
    std::string room;
  } cases[] = {
      {"core/local/db.hpp", "core/local"},
      {"core/local/store/sql/statement.hpp", "core/local"},
      {"core/version.hpp", "core"},
      {"mcp/tools/notes.cpp", "mcp"},
      {"cli/main.cpp", "cli"},
      {"tui/toolkit/buffer.hpp", "tui/toolkit"},
      {"desktop/bridge/values.hpp", "desktop/bridge"},
      {"desktop/views/kit/theme.hpp", "desktop/views/kit"},
      {"desktop/views/windows/ping/answer_sheet.hpp", "desktop/views/windows"},
      {"desktop/views/windows/auth/auth_flow.hpp", "desktop/views/windows/auth"},
      {"desktop/views/windows/authority.hpp", "desktop/views/windows"},
      {"desktop/views/windows/teams/teams_controller.hpp", "desktop/views/windows/teams"},
      {"desktop/views/editor/markdown/text_formats.hpp", "desktop/views/editor"},
      {"desktop/views/tree/rows/display_name.hpp", "desktop/views/tree"},
  };
  for (const auto& c : cases) EXPECT_EQ(room_of(c.path), c.room) << c.path;
}

// A small tree with one include of each kind the check must refuse.
TEST(Layering, PlantedBreachesAreFound) {
  test::TempDir tree;
  auto write = [&](const std::string& path, const std::string& text) {
    std::filesystem::create_directories((tree.path() / path).parent_path());
    std::ofstream(tree.path() / path) << text;
  };
  write("core/error/error.hpp", "#include \"core/local/db.hpp\"\n");  // reverse direction
  write("mcp/notes.cpp",
        "#include <string>\n"
        "#include \"core/local/db.hpp\"\n"                                 // allowed
        "  #  include \"core/local/store/notes.hpp\"\n");                  // internal header
  write("core/newroom/thing.cpp", "#include \"core/error/error.hpp\"\n");  // room not in the table
  write("core/local/db.cpp", "#include \"core/local/store/notes.hpp\"\n#include \"neighbour.hpp\"\n");

  const Rules rules{
      .allowed = {{"core/error", {}}, {"core/local", {"core/error"}}, {"mcp", {"core/local"}}},
      .public_headers = {{"core/local", {"core/local/db.hpp"}}},
  };
  auto breaches = check_tree(tree.path(), {"core", "mcp"}, rules);
  std::sort(breaches.begin(), breaches.end(), [](const Breach& a, const Breach& b) { return a.file < b.file; });
  EXPECT_EQ(describe(breaches),
            "core/error/error.hpp:1: \"core/local/db.hpp\": core/error may not include core/local\n"
            "core/newroom/thing.cpp:1: \"core/error/error.hpp\": room core/newroom is not in the table\n"
            "mcp/notes.cpp:3: \"core/local/store/notes.hpp\": core/local/store/notes.hpp is internal to core/local\n");
}

TEST(Layering, CyclesInATableAreFound) {
  const Rules rules{.allowed = {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}}};
  EXPECT_EQ(rooms_on_cycles(rules), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace mw::layering
