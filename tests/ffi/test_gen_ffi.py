"""The generator's records against the table they come from: every record's
fields in order with their types, every enumeration's cases in order, and
the application's converter, hash and debug form of each over the same
fields in the same order."""

import importlib.util
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = SOURCE / "core" / "ffi" / "gen_ffi.py"
TABLE = SOURCE / "core" / "ffi" / "interface.toml"

_spec = importlib.util.spec_from_file_location("gen_ffi", GENERATOR)
gen = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gen)


def block(text, opening):
    """The text from `opening` to the line that closes it at the same indent."""
    start = text.index(opening)
    indent = len(opening) - len(opening.lstrip())
    end = text.index("\n" + " " * indent + "}", start)
    return text[start:end]


class GeneratedRecords(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = gen.load(TABLE)
        cls.names = {row["name"] for _, row in cls.table["types"]}
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, str(GENERATOR), str(TABLE), out], check=True)
            cls.records = (pathlib.Path(out) / "core" / "ffi" / "records.hpp").read_text(encoding="utf-8")
            cls.converters = (pathlib.Path(out) / "desktop" / "bridge" / "converters.hpp").read_text(encoding="utf-8")
            cls.core = (pathlib.Path(out) / "desktop" / "bridge" / "core.hpp").read_text(encoding="utf-8")

    def declared_fields(self, struct_text):
        return re.findall(r"^\s+(?!friend )(\S.*?) (\w+)(?: = [^;]*|\{\})?;$", struct_text, re.MULTILINE)

    def expected_fields(self, fields):
        return [(gen.cpp_type(t, self.names), n) for n, t in fields]

    def test_every_record_declares_its_fields_in_table_order(self):
        for kind, row in self.table["types"]:
            if kind != "record":
                continue
            with self.subTest(record=row["name"]):
                struct = block(self.records, f"struct {row['name']} {{")
                self.assertEqual(self.declared_fields(struct), self.expected_fields(row["fields"]))

    def test_every_enumeration_lists_its_cases_in_table_order(self):
        for kind, row in self.table["types"]:
            if kind != "enum":
                continue
            cases = [c["name"] for c in row["cases"]]
            with self.subTest(enum=row["name"]):
                if gen.has_payload(row):
                    struct = block(self.records, f"struct {row['name']} {{")
                    self.assertIn(f"std::variant<{', '.join(cases)}>", struct)
                    for case in row["cases"]:
                        payload = block(struct, f"  struct {case['name']} {{")
                        self.assertEqual(self.declared_fields(payload),
                                         self.expected_fields(case.get("fields", [])))
                else:
                    self.assertIn(f"enum class {row['name']} : std::int32_t {{ {', '.join(cases)} }};", self.records)

    def test_the_application_hashes_and_shows_every_field_in_order(self):
        for kind, row in self.table["types"]:
            name = row["name"]
            with self.subTest(type=name):
                self.assertIn(f"using {gen.converter_name(name)} = Converter<ffi::{name}>;", self.converters)
                if kind != "record":
                    continue
                hashing = block(self.converters, f"struct Hashing<ffi::{name}> {{")
                self.assertEqual(re.findall(r"feed_value\(h, v\.(\w+)\)", hashing), [n for n, _ in row["fields"]])
                shown = block(self.converters, f"struct Debugging<ffi::{name}> {{")
                self.assertEqual(re.findall(r'append_field\(out, "(\w+)", v\.(\w+)', shown),
                                 [(n, n) for n, _ in row["fields"]])

    def test_the_protocol_lists_every_operation_by_name_with_its_kind(self):
        protocol = block(self.core, "class MarblewickCoreProtocol {")
        declared = re.findall(r"^  virtual (.+) (\w+)\((.*)\) = 0;$", protocol, re.MULTILINE)
        operations = sorted((fn for fn in self.table["functions"] if fn["kind"] == "method"), key=lambda fn: fn["name"])
        self.assertEqual([name for _, name, _ in declared], [fn["name"] for fn in operations])
        for (result, name, params), fn in zip(declared, operations):
            with self.subTest(operation=name):
                self.assertEqual(result.startswith("QCoro::Task<"), fn["call"] == "async")
                self.assertEqual("CoreResult<" in result, fn["can_fail"])
                self.assertEqual([p.rsplit(" ", 1)[1] for p in params.split(", ") if p], [n for n, _ in fn["args"]])
                secret = [p.rsplit(" ", 1)[1] for p in params.split(", ") if p.startswith("SecretString ")]
                self.assertEqual(secret, fn["secret"])
                if fn["call"] == "sync":
                    self.assertIn(f" {name}_in_worker(", protocol)

    def test_converters_take_the_cores_names(self):
        self.assertEqual(gen.converter_name("FfiNote"), "FfiConverterTypeFFINote")
        self.assertEqual(gen.converter_name("ModelInfo"), "FfiConverterTypeModelInfo")

    def test_a_secret_field_is_held_as_a_secret(self):
        status = block(self.records, "struct FfiPollStatus {")
        self.assertIn("SecretString token;", block(status, "  struct Success {"))


class CoreConversions(unittest.TestCase):
    """A conversion from the core names only what its row has, so that a
    renamed or removed field cannot leave a stale mapping behind."""

    def rows(self, **keys):
        record = {"name": "FfiThing", "fields": [["id", "text"], ["count", "u32"]], "core": "Thing", **keys}
        return {"types": [("record", record)]}

    def test_a_mapping_of_a_field_the_record_lacks_is_refused(self):
        cases = [
            {"core_names": {"size": "length"}},
            {"core_absent": ["size"]},
            {"core_ways": ["sideways"]},
            {"core_ways": ["to", "from"], "core_absent": ["count"]},
        ]
        for keys in cases:
            with self.subTest(keys=keys), self.assertRaises(SystemExit):
                gen.core_rows(self.rows(**keys))

    def test_fields_move_by_the_cores_names_and_absent_ones_stay_out(self):
        text = gen.core_conversions_cpp(self.rows(core_names={"id": "key"}, core_absent=["count"]))
        self.assertIn("FfiThing to_ffi(Thing from) {\n  return {.id = std::move(from.key)};\n}", text)


if __name__ == "__main__":
    unittest.main()
