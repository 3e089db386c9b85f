#pragma once

// Decoding query results into row records. A row record is a struct
// described with MW_RECORD whose fields are text, ids (`Uuid`), 64-bit
// integers or booleans, each plain (required) or std::optional (absent on
// NULL); a field reads the column whose label equals its name, byte for byte.
//
// Conversions: a text field takes text as it is, a UUID as lower-case
// hyphenated text and a timestamp as "%Y-%m-%dT%H:%M:%S%.fZ"; an id field
// takes a UUID or a text that validate_uuid accepts (any other text fails
// with "invalid stored UUID: {text}"); an integer field takes only a 64-bit
// integer; a boolean field only a boolean. The failures, with their exact
// texts:
//   "not a select payload"                               the result has no rows part
//   "missing column for field 'f': f"                     (checked only when rows exist)
//   "null not allowed for field 'f' at column 'c'"
//   "type mismatch: expected <type>, got <kind>"
//   "not found" / "more than one row: N"                 exactly one row wanted

#include <cctype>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/data/json/codec.hpp"
#include "core/error/error.hpp"
#include "core/local/store/sql/connection.hpp"
#include "core/security/validation.hpp"

namespace mw::local::sql {

template <class T>
struct FieldType;
template <>
struct FieldType<std::string> {
  static constexpr std::string_view name = "text";
};
template <>
struct FieldType<Uuid> {
  static constexpr std::string_view name = "uuid";
};
template <>
struct FieldType<std::int64_t> {
  static constexpr std::string_view name = "i64";
};
template <>
struct FieldType<bool> {
  static constexpr std::string_view name = "bool";
};

// A value of `kind` (its bytes `text`, or `integer`) as a field of type T.
template <class T>
std::expected<T, std::string> convert_value(ValueKind kind, std::string_view text, std::int64_t integer) {
  auto mismatch = [&] {
    return std::unexpected("type mismatch: expected " + std::string(FieldType<T>::name) + ", got " +
                           std::string(kind_name(kind)));
  };
  if constexpr (std::is_same_v<T, std::string>) {
    switch (kind) {
      case ValueKind::Text: return std::string(text);
      case ValueKind::Uuid: return security::ascii_lower(text);
      case ValueKind::Timestamp: {
        std::string rendered;
        if (!render_stored_timestamp_to(text, rendered)) {
          return std::unexpected("invalid stored timestamp: " + std::string(text));
        }
        return rendered;
      }
      default: return mismatch();
    }
  } else if constexpr (std::is_same_v<T, Uuid>) {
    // An id read from the database is checked once here, like any other.
    if (kind != ValueKind::Uuid && kind != ValueKind::Text) return mismatch();
    auto id = security::validate_uuid(text);
    if (!id) return std::unexpected("invalid stored UUID: " + std::string(text));
    return std::move(*id);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (kind != ValueKind::Integer) return mismatch();
    return integer;
  } else {
    static_assert(std::is_same_v<T, bool>, "row fields are text, uuid, i64 or bool");
    if (kind != ValueKind::Boolean) return mismatch();
    return integer != 0;
  }
}

template <class T>
std::expected<T, std::string> convert_cell(const Cell& cell) {
  return convert_value<T>(cell.kind, cell.text, cell.integer);
}

template <json::Record T>
std::expected<std::vector<T>, std::string> decode_rows(const StatementResult& result) {
  using Info = json::RecordInfo<T>;
  const RowSet* set = result.rows();
  if (!set) return std::unexpected(std::string("not a select payload"));
  std::vector<T> out;
  if (set->rows.empty()) return out;

  std::array<std::size_t, Info::size> columns{};
  for (std::size_t f = 0; f < Info::size; ++f) {
    std::size_t found = set->labels.size();
    for (std::size_t c = 0; c < set->labels.size(); ++c) {
      if (set->labels[c] == Info::names[f]) {
        found = c;
        break;
      }
    }
    if (found == set->labels.size()) {
      return std::unexpected("missing column for field '" + std::string(Info::names[f]) + "': " +
                             std::string(Info::names[f]));
    }
    columns[f] = found;
  }

  out.reserve(set->rows.size());
  for (const auto& row : set->rows) {
    T record{};
    std::string failure;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if (!failure.empty()) return;
            using M = typename Info::template MemberType<I>;
            constexpr auto field = std::get<I>(Info::desc.fields);
            const Cell& cell = row[columns[I]];
            if (cell.kind == ValueKind::Null) {
              if constexpr (json::IsOptional<M>::value) {
                record.*(field.member) = std::nullopt;
              } else {
                failure = "null not allowed for field '" + std::string(field.name) + "' at column '" +
                          set->labels[columns[I]] + "'";
              }
              return;
            }
            if constexpr (json::IsOptional<M>::value) {
              auto value = convert_cell<typename M::value_type>(cell);
              if (!value) {
                failure = value.error();
                return;
              }
              record.*(field.member) = std::move(*value);
            } else {
              auto value = convert_cell<M>(cell);
              if (!value) {
                failure = value.error();
                return;
              }
              record.*(field.member) = std::move(*value);
            }
          }(),
          ...);
    }(std::make_index_sequence<Info::size>{});
    if (!failure.empty()) return std::unexpected(std::move(failure));
    out.push_back(std::move(record));
  }
  return out;
}

// The text of `decode_one` when no row matched.
inline constexpr std::string_view no_row_text = "not found";

template <json::Record T>
std::expected<T, std::string> decode_one(const StatementResult& result) {
  auto rows = decode_rows<T>(result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(std::string(no_row_text));
  if (rows->size() > 1) return std::unexpected("more than one row: " + std::to_string(rows->size()));
  return std::move(rows->front());
}

// One row as the engine hands it over (Connection::execute_each) decoded
// into `record`, with decode_rows' conversions; false, with the failure in
// `failure` (empty before), for a field that cannot be read. Precondition:
// the row projects T's fields in order, each column labelled with its
// field's name.
template <json::Record T>
[[nodiscard]] bool decode_row(const RowView& row, T& record, std::string& failure) {
  using Info = json::RecordInfo<T>;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (!failure.empty()) return;
          using M = typename Info::template MemberType<I>;
          constexpr auto field = std::get<I>(Info::desc.fields);
          constexpr int column = static_cast<int>(I);
          const ValueKind kind = row.kind(column);
          if (kind == ValueKind::Null) {
            if constexpr (json::IsOptional<M>::value) {
              record.*(field.member) = std::nullopt;
            } else {
              failure = "null not allowed for field '" + std::string(field.name) + "' at column '" +
                        std::string(field.name) + "'";
            }
            return;
          }
          using V = typename std::conditional_t<json::IsOptional<M>::value, M, std::optional<M>>::value_type;
          const bool textual = kind != ValueKind::Integer && kind != ValueKind::Boolean && kind != ValueKind::Real;
          auto value = convert_value<V>(kind, textual ? row.text(column) : std::string_view{},
                                        textual ? 0 : row.integer(column));
          if (!value) {
            failure = std::move(value.error());
            return;
          }
          record.*(field.member) = std::move(*value);
        }(),
        ...);
  }(std::make_index_sequence<Info::size>{});
  return failure.empty();
}

// The rows of a statement decoded into records as the engine hands them
// over, with decode_rows' conversions and failures and no cell copied
// first. Precondition: as decode_row's, but for a row that lacks a
// field's column, which fails as decode_rows does.
template <json::Record T>
class RecordSink final : public RowSink {
 public:
  [[nodiscard]] bool row(const RowView& row) override {
    using Info = json::RecordInfo<T>;
    if (row.columns() < static_cast<int>(Info::size)) {
      const std::string_view name = Info::names[static_cast<std::size_t>(row.columns())];
      failure_ = "missing column for field '" + std::string(name) + "': " + std::string(name);
      return false;
    }
    // Decoded in its place in the list, so that it is not moved there after.
    if (!decode_row(row, records_.emplace_back(), failure_)) {
      records_.pop_back();
      return false;
    }
    return true;
  }

  // The records, or the first failure as Error::RowConversion.
  [[nodiscard]] Result<std::vector<T>> take() && {
    if (!failure_.empty()) return std::unexpected(Error::row_conversion({std::move(failure_)}));
    return std::move(records_);
  }

 private:
  std::vector<T> records_;
  std::string failure_;
};

// The same, failing with Error::RowConversion.
template <json::Record T>
[[nodiscard]] Result<std::vector<T>> rows_of(const StatementResult& result) {
  auto rows = decode_rows<T>(result);
  if (!rows) return std::unexpected(Error::row_conversion({std::move(rows.error())}));
  return std::move(*rows);
}

template <json::Record T>
[[nodiscard]] Result<T> one_row_of(const StatementResult& result) {
  auto row = decode_one<T>(result);
  if (!row) return std::unexpected(Error::row_conversion({std::move(row.error())}));
  return std::move(*row);
}

// Whether `error` is the RowConversion of `one_row_of` for a lookup that
// matched no row, as opposed to a row that could not be decoded.
[[nodiscard]] inline bool is_missing_row(const Error& error) {
  const WrappedError* source = error.source();
  const RowConversionError* wrapped = source ? std::get_if<RowConversionError>(source) : nullptr;
  return wrapped != nullptr && wrapped->message == no_row_text;
}

}  // namespace mw::local::sql
