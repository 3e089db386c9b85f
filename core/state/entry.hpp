#pragma once

// The entry state: no notebook is open yet. An entry event names the back
// end to open; `EntryState::consume` opens it through the store's
// `BackendOpeners`, installs it and builds the notebook state over it.

#include <functional>
#include <memory>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/event/event.hpp"
#include "core/local/db.hpp"
#include "core/state/transition.hpp"

namespace mw::store {

class Marblewick;

// An opened back end, ready for use (root known, signed in where that
// applies), or the opener's error, after which it holds nothing.
using OpenedBackend = Result<std::unique_ptr<CoreBackend>>;

// One opener per entry event. An empty opener answers Todo "not available
// yet". Openers do their own checking and setting up; the entry state adds
// none.
struct BackendOpeners {
  std::function<OpenedBackend()> memory;
  std::function<OpenedBackend(EntryEvent::OpenSingleFile)> single_file;
  std::function<OpenedBackend(EntryEvent::OpenGit)> git;
  std::function<OpenedBackend(EntryEvent::OpenProxy)> proxy;
  std::function<OpenedBackend(EntryEvent::OpenSupabase)> supabase;

  // The local database in memory, in one file and in a git repository, each
  // behind a LocalBackend opened with `context` (the user's directories and
  // clock, which must outlive the back ends); a proxy server and the hosted
  // backend through their clients (below).
  [[nodiscard]] static BackendOpeners local(local::DbContext context);
};

// A proxy server's client (`proxy::ProxyClient::connect`): the URL checked
// as one the user configured for a server of their own (this machine or
// their network may serve it; a token over plain http only to this
// machine), then the server asked for its root id.
[[nodiscard]] OpenedBackend open_proxy_client(EntryEvent::OpenProxy event);

// The hosted backend's client (`supabase::SupabaseClient::connect`): signed
// in when the event carries both an e-mail address and a password, then the
// user's root directory found or made. Its failure is the client's own.
[[nodiscard]] OpenedBackend open_supabase_client(EntryEvent::OpenSupabase event);

struct EntryState {
  // The entry state's answer to `event`, with the store to change.
  //   a key          Inedible holding the event; the store is untouched
  //   Cancel         Cancelled; untouched
  //   Notebook, FileSystem  Todo "EntryState::consume"; untouched
  //   an entry event the opener's result: its error leaves the store as it
  //                  was; on success the store's back end is replaced by
  //                  the new one and the notebook state built over it
  //                  (NotebookState::create). When that fails the new back
  //                  end is dropped again (its lock released), so the store
  //                  holds none and the same notebook can be opened again;
  //                  the state stays Entry and its error is answered. On
  //                  success the state becomes the notebook's, the key help
  //                  is hidden and the answer is NotebookOpened.
  [[nodiscard]] static Result<EntryTransition> consume(Event event, Marblewick& store);

  bool operator==(const EntryState&) const = default;
};

}  // namespace mw::store
