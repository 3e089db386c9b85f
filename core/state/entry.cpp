/*
 * Turns an entry event into an installed back end and a notebook state built over it. open_backend
 * picks the opener by the event's variant, and each opener yields an owned CoreBackend or an
 * error. EntryState::consume then swaps that back end into the store, and only after the notebook
 * state has been created does it change the store's state.
 */
#include "core/state/entry.hpp"

#include <utility>
#include <variant>

#include "core/local/local_backend.hpp"
#include "core/proxy/proxy_client.hpp"
#include "core/supabase/client.hpp"
#include "core/state/marblewick.hpp"

namespace mw::store {

namespace {

OpenedBackend local_backend(Result<local::Db> db) {
  if (!db) return std::unexpected(std::move(db.error()));
  return std::make_unique<local::LocalBackend>(std::move(*db));
}

OpenedBackend no_opener() { return std::unexpected(Error::invalid_state("no opener for this notebook")); }

template <class Opener, class... Payload>
OpenedBackend run(const Opener& opener, Payload&&... payload) {
  // Calling an empty std::function would throw std::bad_function_call; this check turns that case
  // into an error result.
  if (!opener) return no_opener();
  return opener(std::forward<Payload>(payload)...);
}

// The opener that `entry`'s variant names, run with its payload.
OpenedBackend open_backend(const BackendOpeners& openers, EntryEvent entry) {
  // One overload per alternative: std::visit does not compile if an alternative has none. The
  // payloads are taken by mutable reference so that they can be moved out of the local entry.
  struct Open {
    const BackendOpeners& openers;
    OpenedBackend operator()(EntryEvent::OpenMemory) const { return run(openers.memory); }
    OpenedBackend operator()(EntryEvent::OpenSingleFile& e) const { return run(openers.single_file, std::move(e)); }
    OpenedBackend operator()(EntryEvent::OpenGit& e) const { return run(openers.git, std::move(e)); }
    OpenedBackend operator()(EntryEvent::OpenProxy& e) const { return run(openers.proxy, std::move(e)); }
    OpenedBackend operator()(EntryEvent::OpenSupabase& e) const { return run(openers.supabase, std::move(e)); }
  };
  return std::visit(Open{openers}, entry.value);
}

}  // namespace

// Each of the three local openers captures its own copy of context, so they can be run repeatedly
// and after this call has returned.
BackendOpeners BackendOpeners::local(local::DbContext context) {
  return {
      .memory = [context] { return local_backend(local::Db::memory(context)); },
      .single_file =
          [context](EntryEvent::OpenSingleFile e) { return local_backend(local::Db::single_file(e.path, context)); },
      .git = [context](
                 EntryEvent::OpenGit e) { return local_backend(local::Db::git(e.path, e.remote, e.branch, context)); },
      .proxy = open_proxy_client,
      .supabase = open_supabase_client,
  };
}

OpenedBackend open_proxy_client(EntryEvent::OpenProxy event) {
  auto client = proxy::ProxyClient::connect(event.url, std::move(event.token));
  if (!client) return std::unexpected(std::move(client.error()));
  return std::unique_ptr<CoreBackend>(std::move(*client));
}

OpenedBackend open_supabase_client(EntryEvent::OpenSupabase event) {
  auto client =
      supabase::SupabaseClient::connect(event.url, event.key, std::move(event.email), std::move(event.password));
  if (!client) return std::unexpected(std::move(client.error()));
  return std::unique_ptr<CoreBackend>(std::move(*client));
}

Result<EntryTransition> EntryState::consume(Event event, Marblewick& store) {
  if (std::holds_alternative<Key>(event.value)) return EntryTransition::Inedible{std::move(event)};
  if (std::holds_alternative<Event::Cancel>(event.value)) return EntryTransition::Cancelled{};
  auto* entry = std::get_if<EntryEvent>(&event.value);
  if (entry == nullptr) return std::unexpected(Error::todo("EntryState::consume"));

  // Opening comes before any change to the store, so a failing opener leaves the back end already
  // installed in place.
  auto opened = open_backend(store.openers_, std::move(*entry));
  if (!opened) return std::unexpected(std::move(opened.error()));

  // The old back end goes before the new one is installed, so its clean-up
  // (a lock released) runs first.
  store.backend_.reset();
  store.backend_.emplace(std::move(*opened));

  // This has to follow the emplace above, because the notebook state is built on the back end the
  // store now holds.
  auto notebook = NotebookState::create(store.backend());
  if (!notebook) {
    // A back end without a state would keep its notebook locked by this
    // process while the user is back on the entry screen.
    store.backend_.reset();
    return std::unexpected(std::move(notebook.error()));
  }
  // The assignment destroys the EntryState held in the store. consume is static and uses no member
  // of it, so nothing it still needs goes away.
  store.state_ = State(std::move(*notebook));
  store.show_keymap_ = false;
  return EntryTransition::NotebookOpened{};
}

}  // namespace mw::store
