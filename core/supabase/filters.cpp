/*
 * Turns ids into PostgREST filter values by putting an operator before text that has passed its
 * check; a failed check is handed on as the error.
 */
#include "core/supabase/filters.hpp"

#include "core/security/validation.hpp"

namespace mw::supabase {

Result<std::string> id_equals(std::string_view id) {
  auto canonical = security::validate_uuid(id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  return "eq." + canonical->text();
}

Result<std::string> ids_in(std::span<const std::string> ids) {
  auto joined = security::encode_postgrest_in_values(ids);
  if (!joined) return std::unexpected(std::move(joined.error()));
  return "in.(" + *joined + ")";
}

}  // namespace mw::supabase
