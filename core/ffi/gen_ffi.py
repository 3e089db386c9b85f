#!/usr/bin/env python3
"""Writes the C++ records of the desktop application's boundary, with their
byte forms, from interface.toml.

usage: gen_ffi.py INTERFACE.toml OUTPUT.hpp
"""

import sys
import tomllib

SCALARS = {
    "text": "std::string",
    "bool": "bool",
    "u8": "std::uint8_t",
    "u16": "std::uint16_t",
    "u32": "std::uint32_t",
    "i64": "std::int64_t",
    "u64": "std::uint64_t",
    "f64": "double",
}


def cpp_type(wire, names):
    if wire.startswith("optional<") and wire.endswith(">"):
        return f"std::optional<{cpp_type(wire[9:-1], names)}>"
    if wire.startswith("sequence<") and wire.endswith(">"):
        return f"std::vector<{cpp_type(wire[9:-1], names)}>"
    if wire in SCALARS:
        return SCALARS[wire]
    if wire in names:
        return wire
    raise SystemExit(f"gen_ffi: unknown type {wire!r}")


def default_of(wire, names):
    if wire == "bool":
        return " = false"
    if wire in SCALARS and wire != "text":
        return " = 0"
    return "{}" if wire in names else ""


def fields_block(fields, names, indent):
    return "".join(f"{indent}{cpp_type(t, names)} {n}{default_of(t, names)};\n" for n, t in fields)


# One statement per field, in wire order; the first failure ends the value.
WRITE_FIELD = ("{indent}if (auto done = Wire<std::remove_cvref_t<decltype({owner}.{name})>>::write(w, {owner}.{name});"
               " !done) return done;\n")
READ_FIELD = ("{indent}if (auto got = Wire<decltype({owner}.{name})>::read(r); got) {owner}.{name} = std::move(*got);"
              " else return std::unexpected(std::move(got.error()));\n")


def field_statements(template, fields, owner, indent):
    return "".join(template.format(indent=indent, owner=owner, name=n) for n, _ in fields)


def write_fields(fields, owner, indent):
    return field_statements(WRITE_FIELD, fields, owner, indent)


def read_fields(fields, owner, indent):
    return field_statements(READ_FIELD, fields, owner, indent)


def record(rec, names):
    name, fields = rec["name"], rec["fields"]
    return (
        f"struct {name} {{\n{fields_block(fields, names, '  ')}"
        f"  friend bool operator==(const {name}&, const {name}&) = default;\n}};\n\n"
        f"template <>\nstruct Wire<{name}> {{\n"
        f"  static WireResult write(WireWriter& w, const {name}& v) {{\n{write_fields(fields, 'v', '    ')}"
        f"    return {{}};\n  }}\n"
        f"  static WireRead<{name}> read(WireReader& r) {{\n    {name} v;\n{read_fields(fields, 'v', '    ')}"
        f"    return v;\n  }}\n}};\n\n"
    )


def enum(en, names):
    name, cases = en["name"], en["cases"]
    if not any(c.get("fields") for c in cases):
        listed = ", ".join(c["name"] for c in cases)
        return (
            f"enum class {name} : std::int32_t {{ {listed} }};\n\n"
            f"template <>\nstruct Wire<{name}> {{\n"
            f"  static WireResult write(WireWriter& w, {name} v) {{\n"
            f"    w.case_index(static_cast<std::int32_t>(v) + 1);\n    return {{}};\n  }}\n"
            f"  static WireRead<{name}> read(WireReader& r) {{\n"
            f"    auto index = r.case_index({len(cases)});\n"
            f"    if (!index) return std::unexpected(std::move(index.error()));\n"
            f"    return static_cast<{name}>(*index - 1);\n  }}\n}};\n\n"
        )
    structs = "".join(
        f"  struct {c['name']} {{\n{fields_block(c.get('fields', []), names, '    ')}"
        f"    friend bool operator==(const {c['name']}&, const {c['name']}&) = default;\n  }};\n"
        for c in cases)
    alternatives = ", ".join(c["name"] for c in cases)
    writes = "".join(
        (f"    if (const auto* c = std::get_if<{name}::{c['name']}>(&v.value)) {{\n" if c.get("fields") else
         f"    if (std::holds_alternative<{name}::{c['name']}>(v.value)) {{\n")
        + f"      w.case_index({i + 1});\n{write_fields(c.get('fields', []), '(*c)', '      ')}      return {{}};\n    }}\n"
        for i, c in enumerate(cases))
    reads = "".join(
        f"      case {i + 1}: {{\n        {name}::{c['name']} c;\n{read_fields(c.get('fields', []), 'c', '        ')}"
        f"        return {name}{{std::move(c)}};\n      }}\n"
        for i, c in enumerate(cases))
    return (
        f"struct {name} {{\n{structs}  std::variant<{alternatives}> value;\n"
        f"  friend bool operator==(const {name}&, const {name}&) = default;\n}};\n\n"
        f"template <>\nstruct Wire<{name}> {{\n"
        f"  static WireResult write(WireWriter& w, const {name}& v) {{\n{writes}    return {{}};\n  }}\n"
        f"  static WireRead<{name}> read(WireReader& r) {{\n"
        f"    auto index = r.case_index({len(cases)});\n"
        f"    if (!index) return std::unexpected(std::move(index.error()));\n"
        f"    switch (*index) {{\n{reads}      default: return std::unexpected(\"invalid enum value\");\n    }}\n  }}\n}};\n\n"
    )


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], "rb") as f:
        interface = tomllib.load(f)
    # Records and enumerations in the order the table gives them: each is
    # declared before the first that holds it.
    rows = []
    with open(sys.argv[1], encoding="utf-8") as f:
        order = [line.strip() for line in f if line.strip() in ("[[records]]", "[[enums]]")]
    records, enums = iter(interface.get("records", [])), iter(interface.get("enums", []))
    for kind in order:
        rows.append(("record", next(records)) if kind == "[[records]]" else ("enum", next(enums)))
    names = set()
    body = ""
    for kind, row in rows:
        body += record(row, names) if kind == "record" else enum(row, names)
        names.add(row["name"])
    text = (
        "// Generated by core/ffi/gen_ffi.py from core/ffi/interface.toml; do not edit.\n"
        "#pragma once\n\n#include <cstdint>\n#include <optional>\n#include <string>\n"
        "#include <type_traits>\n#include <variant>\n#include <vector>\n\n"
        "#include \"core/ffi/wire_types.hpp\"\n\nnamespace mw::ffi {\n\n"
        f"inline constexpr std::uint32_t contract_version = {int(interface['contract_version'])};\n\n"
        f"{body}}}  // namespace mw::ffi\n"
    )
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
