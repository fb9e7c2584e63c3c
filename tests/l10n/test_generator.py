#!/usr/bin/env python3
"""The build-time text generator refuses faulty tables and writes typed accessors for sound ones.

Usage: test_generator.py <path of generate_app_localizations.py>
Runs every case in this one process, so the interpreter starts once.
"""

import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

GENERATOR = None

TRANSLATED = ["ar", "cs", "de", "es", "fr", "he", "it", "ja", "ko", "nl", "pl", "pt", "tr"]

ENGLISH = """{
  "a_text": "Plain",
  "b_msg": "Hello {name}",
  "@b_msg": {"placeholders": {"name": {"type": "String"}}},
  "c_num": "{count} of {total}",
  "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}}
}
"""
TRANSLATION = """{"a_text": "Schlicht", "b_msg": "Hallo {name}", "c_num": "{total}: {count}"}"""

EN_TAIL = '"c_num": "{count}{total}", "@c_num": {"placeholders": {"total": {"type": "int"}, "count": {"type": "int"}}}'

# name, table replaced, its new text (None removes it), part of the error
FAULTS = [
    ("missing key", "de", '{"a_text": "x", "b_msg": "{name}"}', 'missing keys "c_num"'),
    ("extra key", "fr", '{"a_text": "x", "b_msg": "{name}", "c_num": "{count}{total}", "d_new": "y"}',
     '"d_new" is not a message key'),
    ("duplicate key in a translation", "es",
     '{"a_text": "x", "a_text": "y", "b_msg": "{name}", "c_num": "{count}{total}"}', 'duplicate key "a_text"'),
    ("duplicate key in English", "en",
     '{"a_text": "Plain", "b_msg": "Hello {name}", "@b_msg": {"placeholders": {"name": {"type": "String"}}}, '
     + EN_TAIL + ', "b_msg": "Again {name}"}', 'duplicate key "b_msg"'),
    ("duplicate argument", "en",
     '{"a_text": "Plain", "b_msg": "Hello {name}", '
     '"@b_msg": {"placeholders": {"name": {"type": "String"}, "name": {"type": "int"}}}, ' + EN_TAIL + '}',
     'duplicate key "name"'),
    ("undeclared placeholder in a translation", "it",
     '{"a_text": "x", "b_msg": "{name} {nome}", "c_num": "{count}{total}"}', "{nome}, which is not a declared argument"),
    ("placeholder in a plain text", "ja", '{"a_text": "{name}", "b_msg": "{name}", "c_num": "{count}{total}"}',
     '"a_text" uses the placeholder {name}'),
    ("declared argument missing from a translation", "ko",
     '{"a_text": "x", "b_msg": "{name}", "c_num": "{count}"}', '"c_num" lacks the declared argument {total}'),
    ("declared argument missing from English", "en",
     '{"a_text": "Plain", "b_msg": "Hello", "@b_msg": {"placeholders": {"name": {"type": "String"}}}, ' + EN_TAIL + '}',
     '"b_msg" lacks the declared argument {name}'),
    ("English placeholder without declaration", "en",
     '{"a_text": "Plain", "b_msg": "Hello {name}", ' + EN_TAIL + '}', "{name}, which is not a declared argument"),
    ("declaration not after its message", "en",
     '{"a_text": "Plain", "b_msg": "Hello {name}", ' + EN_TAIL
     + ', "@b_msg": {"placeholders": {"name": {"type": "String"}}}}', 'must directly follow "b_msg"'),
    ("declaration of an unknown message", "en",
     '{"a_text": "Plain", "@z_msg": {"placeholders": {"name": {"type": "String"}}}}', "of an unknown message"),
    ("unknown argument type", "en",
     '{"a_text": "Plain", "b_msg": "Hello {name}", "@b_msg": {"placeholders": {"name": {"type": "double"}}}, '
     + EN_TAIL + '}', "needs a type"),
    ("declaration in a translation", "nl",
     '{"a_text": "x", "b_msg": "{name}", "@b_msg": {"placeholders": {"name": {"type": "String"}}}, '
     '"c_num": "{count}{total}"}', "declared in the English table only"),
    ("empty text", "pl", '{"a_text": "", "b_msg": "{name}", "c_num": "{count}{total}"}', '"a_text" has an empty text'),
    ("text that is not a text", "pt", '{"a_text": 3, "b_msg": "{name}", "c_num": "{count}{total}"}',
     '"a_text" must map to a text'),
    ("control character", "tr", '{"a_text": "a\\u0007b", "b_msg": "{name}", "c_num": "{count}{total}"}',
     "control character U+0007"),
    ("broken JSON", "cs", '{"a_text": "x", ', "not valid JSON"),
    ("not an object", "he", '["a_text"]', "must be one JSON object"),
    ("missing table", "ar", None, "the table of this locale is missing"),
    ("unknown table", "sv", '{"a_text": "x", "b_msg": "{name}", "c_num": "{count}{total}"}',
     "not the table of a supported locale"),
    ("key that is no name", "en", '{"a-text": "Plain"}', '"a-text" cannot be a message key'),
    ("key that is a C++ keyword", "en", '{"delete": "Plain"}', '"delete" cannot be a message key'),
]


def load_generator(path):
    found = importlib.util.spec_from_file_location("generate_app_localizations", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        base = os.environ.get("KV_TEST_TMP")
        if base:
            os.makedirs(base, exist_ok=True)
        self.dir = tempfile.TemporaryDirectory(dir=base)
        self.tables = os.path.join(self.dir.name, "tables")
        self.output = os.path.join(self.dir.name, "out")
        os.makedirs(self.tables)
        self.write("en", ENGLISH)
        for code in TRANSLATED:
            self.write(code, TRANSLATION)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, code, text):
        with open(os.path.join(self.tables, code + ".json"), "w", encoding="utf-8") as f:
            f.write(text)

    def run_generator(self):
        errors = io.StringIO()
        saved = sys.argv
        sys.argv = ["generate_app_localizations.py", "--tables", self.tables, "--output", self.output]
        try:
            with contextlib.redirect_stderr(errors):
                code = GENERATOR.main()
        finally:
            sys.argv = saved
        return code, errors.getvalue()

    def read(self, name):
        with open(os.path.join(self.output, name), encoding="utf-8") as f:
            return f.read()

    def test_sound_tables_give_typed_accessors(self):
        code, errors = self.run_generator()
        self.assertEqual(code, 0, errors)
        header = self.read("app_localizations.h")
        self.assertIn("QString a_text() const;", header)
        self.assertIn("QString b_msg(const QString& name) const;", header)
        # Arguments in the declared order, which need not be the order of the English text.
        self.assertIn("QString c_num(qint64 total, qint64 count) const;", header)
        self.assertIn("kKeyCount = 3;", header)
        source = self.read("app_localizations.cpp")
        self.assertIn('"c_num [count] [total] [count] of [total]"', source)
        self.assertIn('"b_msg [name] [name]"', source)
        self.assertIn('"Hallo {name}"', source)

    def test_texts_are_escaped_for_cpp(self):
        self.write("en", '{"a_text": "say \\"hi\\"\\nback\\\\slash ??= ok", "b_msg": "Hello {name}", '
                         '"@b_msg": {"placeholders": {"name": {"type": "String"}}}, ' + EN_TAIL + "}")
        for code in TRANSLATED:
            self.write(code, '{"a_text": "x", "b_msg": "{name}", "c_num": "{count}{total}"}')
        code, errors = self.run_generator()
        self.assertEqual(code, 0, errors)
        self.assertIn('"say \\"hi\\"\\nback\\\\slash ??= ok"', self.read("app_localizations.cpp"))

    def test_faulty_tables_stop_the_build(self):
        for name, table, text, message in FAULTS:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                if text is None:
                    os.remove(os.path.join(self.tables, table + ".json"))
                else:
                    self.write(table, text)
                code, errors = self.run_generator()
                self.assertEqual(code, 1, errors)
                self.assertIn(message, errors)
                self.assertFalse(os.path.exists(os.path.join(self.output, "app_localizations.h")))

    def test_key_texts_follow_the_english_text(self):
        derive = GENERATOR.derive_key_text
        self.assertEqual(derive("general_delete", "Delete", []), "general_delete")
        self.assertEqual(derive("update_body", "New version {version} available - Update now?", [("version", "String")]),
                         "update_body [version] [version]")
        self.assertEqual(
            derive("print_step_progress_state_swathNum", "Swath {swathPrinted} of {swathTotal}",
                   [("swathPrinted", "int"), ("swathTotal", "int")]),
            "print_step_progress_state_swathNum [swathPrinted] [swathTotal] [swathPrinted] of [swathTotal]")
        # The names in the order of the English text, each once.
        self.assertEqual(derive("k", "{b} and {a}, {b} again!", [("a", "String"), ("b", "String")]),
                         "k [b] [a] [b] and [a], [b]")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: test_generator.py <generate_app_localizations.py>")
    GENERATOR = load_generator(sys.argv.pop(1))
    unittest.main()
