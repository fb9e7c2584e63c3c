#!/usr/bin/env python3
"""Generates the typed AppLocalizations from the JSON text tables.

en.json is the source table: every message key with its English template and, directly after each
message with arguments, an "@<key>" entry declaring the arguments in the order the message takes
them. Every other table maps the same keys to its translations. The key locale "gsw" is derived
from the keys and the English texts.

Any fault in a table (missing, extra or duplicate key, an undeclared placeholder, a declared
argument missing from a template, an empty text) stops the build with a message naming the file
and the key.
"""

import argparse
import json
import os
import re
import sys

# Code, name in the language list: the order the application offers its languages in.
LOCALES = [
    ("en", "English"),
    ("ar", "العربية"),
    ("cs", "Čeština"),
    ("de", "Deutsch"),
    ("es", "Español"),
    ("fr", "Français"),
    ("he", "עברית"),
    ("it", "Italiano"),
    ("ja", "日本語"),
    ("ko", "한국어"),
    ("nl", "Nederlands"),
    ("tr", "Türkçe"),
    ("pl", "Polski"),
    ("pt", "Português"),
    ("gsw", "Translation Helper"),
]
# The order in which a language code is tested when the texts of a locale are looked up.
LOOKUP_ORDER = ["ar", "cs", "de", "en", "es", "fr", "gsw", "he", "it", "ja", "ko", "nl", "pl", "pt", "tr"]
DERIVED = "gsw"
SOURCE = "en"
RIGHT_TO_LEFT = {"ar", "he"}

ARGUMENT_TYPES = {"String": "const QString&", "int": "qint64"}

IDENTIFIER = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")
PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
operator or or_eq private protected public register reinterpret_cast requires return short signed
sizeof static static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())
# Members of AppLocalizations that a key must not shadow.
RESERVED_MEMBERS = {
    "Key", "kKeyCount", "localeName", "text", "message", "keyName", "keyFromName", "argumentNames",
    "of", "delegate", "rawText", "AppLocalizations",
}


class TableError(Exception):
    pass


class Entries(list):
    """A JSON object as its (key, value) pairs in the order of the file."""


def load_table(path):
    """Reads one table, keeping the order of its entries and refusing duplicate keys."""

    def pairs(entries):
        seen = set()
        for key, _ in entries:
            if key in seen:
                raise TableError(f"{path}: duplicate key \"{key}\"")
            seen.add(key)
        return Entries(entries)

    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f, object_pairs_hook=pairs)
    except FileNotFoundError:
        raise TableError(f"{path}: the table of this locale is missing")
    except json.JSONDecodeError as e:
        raise TableError(f"{path}: not valid JSON: {e}")
    except UnicodeDecodeError as e:
        raise TableError(f"{path}: not UTF-8: {e}")
    if not isinstance(data, Entries):
        raise TableError(f"{path}: the table must be one JSON object")
    return data


def check_text(path, key, text):
    if not isinstance(text, str):
        raise TableError(f"{path}: \"{key}\" must map to a text")
    if text == "":
        raise TableError(f"{path}: \"{key}\" has an empty text")
    for ch in text:
        if (ord(ch) < 0x20 and ch != "\n") or ord(ch) == 0x7F:
            raise TableError(f"{path}: \"{key}\" contains the control character U+{ord(ch):04X}")


def check_placeholders(path, key, text, arguments):
    used = PLACEHOLDER.findall(text)
    declared = [name for name, _ in arguments]
    for name in used:
        if name not in declared:
            raise TableError(f"{path}: \"{key}\" uses the placeholder {{{name}}}, which is not a declared argument")
    for name in declared:
        if name not in used:
            raise TableError(f"{path}: \"{key}\" lacks the declared argument {{{name}}}")


def read_source(path):
    """Returns [(key, english, [(argument, type), ...])] in the table's order."""
    entries = load_table(path)
    messages = []
    index = {}
    for position, (key, value) in enumerate(entries):
        if key.startswith("@"):
            target = key[1:]
            if target not in index:
                raise TableError(f"{path}: \"{key}\" declares the arguments of an unknown message")
            if position == 0 or entries[position - 1][0] != target:
                raise TableError(f"{path}: \"{key}\" must directly follow \"{target}\"")
            if not isinstance(value, Entries):
                raise TableError(f"{path}: \"{key}\" must be an object")
            fields = dict(value)
            for field in fields:
                if field not in ("placeholders", "description"):
                    raise TableError(f"{path}: \"{key}\" has the unknown field \"{field}\"")
            placeholders = fields.get("placeholders")
            if not isinstance(placeholders, Entries) or not placeholders:
                raise TableError(f"{path}: \"{key}\" must list its placeholders")
            arguments = []
            for name, declaration in placeholders:
                if not IDENTIFIER.match(name) or name in CPP_KEYWORDS:
                    raise TableError(f"{path}: \"{key}\" has the argument name \"{name}\", which is not usable")
                declaration = dict(declaration) if isinstance(declaration, Entries) else None
                if declaration is None or declaration.get("type") not in ARGUMENT_TYPES or set(declaration) != {"type"}:
                    raise TableError(f"{path}: argument \"{name}\" of \"{target}\" needs a type of "
                                     f"{' or '.join(ARGUMENT_TYPES)}")
                arguments.append((name, declaration["type"]))
            messages[index[target]][2].extend(arguments)
            continue
        if not IDENTIFIER.match(key) or key in CPP_KEYWORDS or key in RESERVED_MEMBERS or "__" in key:
            raise TableError(f"{path}: \"{key}\" cannot be a message key")
        check_text(path, key, value)
        index[key] = len(messages)
        messages.append((key, value, []))
    if not messages:
        raise TableError(f"{path}: the table holds no messages")
    for key, text, arguments in messages:
        check_placeholders(path, key, text, arguments)
    return messages


def read_translation(path, messages):
    entries = load_table(path)
    arguments = {key: args for key, _, args in messages}
    texts = {}
    for key, value in entries:
        if key.startswith("@"):
            raise TableError(f"{path}: \"{key}\": arguments are declared in the English table only")
        if key not in arguments:
            raise TableError(f"{path}: \"{key}\" is not a message key of the English table")
        check_text(path, key, value)
        check_placeholders(path, key, value, arguments[key])
        texts[key] = value
    missing = [key for key, _, _ in messages if key not in texts]
    if missing:
        shown = ", ".join(f"\"{k}\"" for k in missing[:10])
        more = f" and {len(missing) - 10} more" if len(missing) > 10 else ""
        raise TableError(f"{path}: missing keys {shown}{more}")
    return [texts[key] for key, _, _ in messages]


def derive_key_text(key, english, arguments):
    """The key locale's text: the key, then for a message with arguments the argument names in the
    order of the English text, and the English text from the first to the last argument with each
    argument shown as its name in square brackets."""
    if not arguments:
        return key
    found = list(PLACEHOLDER.finditer(english))
    order = []
    for match in found:
        if match.group(1) not in order:
            order.append(match.group(1))
    span = english[found[0].start():found[-1].end()]
    span = PLACEHOLDER.sub(lambda m: f"[{m.group(1)}]", span)
    return key + " " + "".join(f"[{name}] " for name in order) + span


def cpp_string(text):
    out = ['"']
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def class_name(code):
    return "AppLocalizations" + code[0].upper() + code[1:]


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(content)
    os.replace(tmp, path)


def signature(arguments):
    return ", ".join(f"{ARGUMENT_TYPES[t]} {n}" for n, t in arguments)


def generate_header(messages):
    lines = []
    w = lines.append
    w("#pragma once")
    w("// Generated by app/l10n/generate_app_localizations.py from the text tables; do not edit.")
    w("#include <QString>")
    w("#include <QStringList>")
    w("#include <QStringView>")
    w("#include <QtGlobal>")
    w("")
    w("#include <cstdint>")
    w("#include <memory>")
    w("#include <optional>")
    w("")
    w("class QObject;")
    w("")
    w("namespace kv {")
    w("")
    w("class AppLocalizationsDelegate;")
    w("")
    w("// The texts of one locale, one per message key. Stateless: every text is a constant of the")
    w("// program, and a message with arguments inserts them into a constant template (text arguments")
    w("// unchanged, whole numbers as plain decimal digits, never substituted a second time).")
    w("class AppLocalizations {")
    w(" public:")
    w("  enum class Key : std::uint16_t {")
    for key, _, _ in messages:
        w(f"    {key},")
    w("  };")
    w(f"  static constexpr int kKeyCount = {len(messages)};")
    w("")
    w("  virtual ~AppLocalizations() = default;")
    w("")
    w("  // The language code of this variant: one of the fifteen supported codes.")
    w("  virtual QString localeName() const = 0;")
    w("")
    w("  // The text of `key`. For a message with arguments this is its template with each argument")
    w("  // as {name} (the key locale gives its fixed text).")
    w("  QString text(Key key) const;")
    w("  // The message `key` with `arguments` inserted in the message's argument order.")
    w("  QString message(Key key, const QStringList& arguments) const;")
    w("")
    w("  static QString keyName(Key key);")
    w("  static std::optional<Key> keyFromName(QStringView name);")
    w("  // The argument names of `key` in the order the message takes them; empty for a plain text.")
    w("  static QStringList argumentNames(Key key);")
    w("")
    w("  // The texts in effect for `context`: those of the nearest AppLocalizationsScope on the")
    w("  // object, its ancestors or the application object. Throws std::logic_error when none is")
    w("  // registered. The reference stays valid as long as that scope lives.")
    w("  static const AppLocalizations& of(const QObject* context);")
    w("  static const AppLocalizationsDelegate& delegate();")
    w("")
    for key, _, arguments in messages:
        w(f"  QString {key}({signature(arguments)}) const;")
    w("")
    w(" protected:")
    w("  AppLocalizations() = default;")
    w("  // The UTF-8 template of `key` in this locale.")
    w("  virtual const char* rawText(Key key) const = 0;")
    w("};")
    w("")
    for code, _ in LOCALES:
        w(f"class {class_name(code)} final : public AppLocalizations {{")
        w(" public:")
        w("  QString localeName() const override;")
        w("")
        w(" protected:")
        w("  const char* rawText(Key key) const override;")
        w("};")
        w("")
    w("namespace l10n {")
    w("// The supported language codes and their names in the language list, English first and the")
    w("// key locale \"gsw\" last.")
    w("struct LanguageEntry {")
    w("  const char* code;")
    w("  const char* name;")
    w("};")
    w(f"inline constexpr int kLanguageCount = {len(LOCALES)};")
    w("extern const LanguageEntry kLanguages[kLanguageCount];")
    w("// A new variant for a supported language code, already free of deprecated codes (see")
    w("// lookupAppLocalizations), testing the codes in the lookup order; null for any other code.")
    w("std::unique_ptr<AppLocalizations> createVariant(QStringView languageCode);")
    w("}  // namespace l10n")
    w("")
    w("}  // namespace kv")
    w("")
    return "\n".join(lines)


def generate_source(messages, tables):
    lines = []
    w = lines.append
    w("// Generated by app/l10n/generate_app_localizations.py from the text tables; do not edit.")
    w('#include "l10n/app_localizations.h"')
    w("")
    w("#include <algorithm>")
    w("#include <array>")
    w("#include <cstring>")
    w("#include <string_view>")
    w("")
    w("namespace kv {")
    w("namespace {")
    w("")
    w("using Key = AppLocalizations::Key;")
    w("constexpr std::size_t kCount = AppLocalizations::kKeyCount;")
    w("")
    w("constexpr std::array<const char*, kCount> kKeyNames = {")
    for key, _, _ in messages:
        w(f"    {cpp_string(key)},")
    w("};")
    w("")
    # Argument names, and per key an offset into them and a count.
    flat = []
    spans = []
    for _, _, arguments in messages:
        spans.append((len(flat), len(arguments)))
        flat.extend(name for name, _ in arguments)
    w(f"constexpr std::array<const char*, {max(len(flat), 1)}> kArgumentNames = {{")
    for name in flat or [""]:
        w(f"    {cpp_string(name)},")
    w("};")
    w("struct ArgumentSpan {")
    w("  std::uint16_t first;")
    w("  std::uint8_t count;")
    w("};")
    w("constexpr std::array<ArgumentSpan, kCount> kArguments = {{")
    for first, count in spans:
        w(f"    {{{first}, {count}}},")
    w("}};")
    w("")
    # Key ids sorted by name for keyFromName.
    order = sorted(range(len(messages)), key=lambda i: messages[i][0])
    w("constexpr std::array<std::uint16_t, kCount> kKeysByName = {")
    for chunk in range(0, len(order), 16):
        w("    " + ", ".join(str(i) for i in order[chunk:chunk + 16]) + ",")
    w("};")
    w("")
    for code, _ in LOCALES:
        w(f"constexpr std::array<const char*, kCount> kTexts_{code} = {{")
        for text in tables[code]:
            w(f"    {cpp_string(text)},")
        w("};")
        w("")
    w("std::size_t index(Key key) {")
    w("  return std::min<std::size_t>(static_cast<std::size_t>(key), kCount - 1);")
    w("}")
    w("")
    w("}  // namespace")
    w("")
    w("QString AppLocalizations::keyName(Key key) {")
    w("  return QString::fromLatin1(kKeyNames[index(key)]);")
    w("}")
    w("")
    w("std::optional<AppLocalizations::Key> AppLocalizations::keyFromName(QStringView name) {")
    w("  const QByteArray wanted = name.toUtf8();")
    w("  const std::string_view target(wanted.constData(), static_cast<std::size_t>(wanted.size()));")
    w("  const auto found = std::lower_bound(kKeysByName.begin(), kKeysByName.end(), target,")
    w("      [](std::uint16_t id, std::string_view value) { return std::string_view(kKeyNames[id]) < value; });")
    w("  if (found == kKeysByName.end() || std::string_view(kKeyNames[*found]) != target) return std::nullopt;")
    w("  return static_cast<Key>(*found);")
    w("}")
    w("")
    w("QStringList AppLocalizations::argumentNames(Key key) {")
    w("  const ArgumentSpan span = kArguments[index(key)];")
    w("  QStringList names;")
    w("  for (int i = 0; i < span.count; ++i) names.append(QString::fromLatin1(kArgumentNames[span.first + i]));")
    w("  return names;")
    w("}")
    w("")
    for key, _, arguments in messages:
        if not arguments:
            w(f"QString AppLocalizations::{key}() const {{ return text(Key::{key}); }}")
            continue
        values = []
        for name, kind in arguments:
            values.append(name if kind == "String" else f"QString::number({name})")
        w(f"QString AppLocalizations::{key}({signature(arguments)}) const {{")
        w(f"  return message(Key::{key}, {{{', '.join(values)}}});")
        w("}")
    w("")
    for code, _ in LOCALES:
        cls = class_name(code)
        w(f"QString {cls}::localeName() const {{ return QStringLiteral({cpp_string(code)}); }}")
        w(f"const char* {cls}::rawText(Key key) const {{ return kTexts_{code}[index(key)]; }}")
    w("")
    w("namespace l10n {")
    w("const LanguageEntry kLanguages[kLanguageCount] = {")
    for code, name in LOCALES:
        w(f"    {{{cpp_string(code)}, {cpp_string(name)}}},")
    w("};")
    w("")
    w("std::unique_ptr<AppLocalizations> createVariant(QStringView languageCode) {")
    for code in LOOKUP_ORDER:
        w(f"  if (languageCode == u{cpp_string(code)}) return std::make_unique<{class_name(code)}>();")
    w("  return nullptr;")
    w("}")
    w("}  // namespace l10n")
    w("")
    w("}  // namespace kv")
    w("")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tables", required=True, help="the folder of the JSON text tables")
    parser.add_argument("--output", required=True, help="the folder for app_localizations.h/.cpp")
    args = parser.parse_args()

    assert sorted(LOOKUP_ORDER) == sorted(code for code, _ in LOCALES)
    try:
        stored = {code for code, _ in LOCALES if code != DERIVED}
        for name in sorted(os.listdir(args.tables)):
            if name.endswith(".json") and name[:-5] not in stored:
                raise TableError(f"{os.path.join(args.tables, name)}: not the table of a supported locale")
        messages = read_source(os.path.join(args.tables, SOURCE + ".json"))
        tables = {SOURCE: [text for _, text, _ in messages]}
        for code, _ in LOCALES:
            if code in (SOURCE, DERIVED):
                continue
            tables[code] = read_translation(os.path.join(args.tables, code + ".json"), messages)
        tables[DERIVED] = [derive_key_text(k, t, a) for k, t, a in messages]
        for key, text in zip((m[0] for m in messages), tables[DERIVED]):
            if PLACEHOLDER.search(text):
                raise TableError(f"the key text of \"{key}\" would contain a placeholder")
    except TableError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1

    os.makedirs(args.output, exist_ok=True)
    write_if_changed(os.path.join(args.output, "app_localizations.h"), generate_header(messages))
    write_if_changed(os.path.join(args.output, "app_localizations.cpp"), generate_source(messages, tables))
    return 0


if __name__ == "__main__":
    sys.exit(main())
