#!/usr/bin/env python3
"""Builds the C++ message catalogue (AppLocalizations and its nine language classes) from the
per-language data files in src/vantrel/l10n/data.

Data file format (UTF-8, one file per language, named <localeName>.txt):

    # a comment; blank lines are ignored
    key = "text"
    key.zero = "..."     plural forms of a count message: zero (optional), one, other
    key.one = "..."
    key.other = "..."
    key = @en            explicit mark: this language shows the English text until translated
    key [omits name] = "..."   the text leaves out the argument `name` on purpose

In the English file, "key [fixed] = ..." gives a text that is the same in every language (or that only
English is ever asked for); the other files do not list such a key.

Texts are double-quoted; inside them \\n is a line break, \\" a double quote and \\\\ a backslash.
{name} or {N} (N counted from 1) stands for an argument.
{name|one:word|other:words} (zero: optional) is a word chosen by the count in the int argument `name`, by the
same rule as a count message: for a text with two counts, or one whose counted argument is not the first.

The English file (en.txt) is the reference: it holds every key, and a message declares its arguments
once, on its first line:  key(count: int, target: text) = "...".  Argument types: int (written in
plain decimal digits), text (inserted unchanged) and value (a QVariant shown by its text form).

Every other language must give every key (zh_TW gives only the keys it overrides and inherits the rest
from zh). Any fault stops the build with a message that names the file, the line and the key.

With --strict, a key still marked @en in any language is a fault too (each one is named); the build itself
does not ask for it, so a language can land before it is finished.
"""

import argparse
import os
import re
import sys

LANGUAGES = [
    # (localeName, class suffix, parent localeName or None)
    ("en", "En", None),
    ("de", "De", None),
    ("es", "Es", None),
    ("fr", "Fr", None),
    ("id", "Id", None),
    ("ja", "Ja", None),
    ("ko", "Ko", None),
    ("zh", "Zh", None),
    ("zh_TW", "ZhTw", "zh"),
]
FORMS = ("zero", "one", "other")
ARG_TYPES = {
    "int": ("qint64", "QString::number({})"),
    "text": ("const QString &", "{}"),
    "value": ("const QVariant &", "{}.toString()"),
}
CPP_KEYWORDS = set(
    """alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
    compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype default
    delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline int long
    mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
    reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch template this
    thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
    xor_eq""".split()
)
# Members of the frame base class that a key must not hide.
RESERVED = {"localeName", "localeTag", "of", "forLocaleName", "pluralForm"}

LINE_RE = re.compile(
    r"^(?P<key>[a-z][A-Za-z0-9]*)"
    r"(?:\((?P<args>[^)]*)\))?"
    r"(?:\.(?P<form>[a-z]+))?"
    r"(?:\s*\[(?P<attrs>[^\]]*)\])?"
    r"\s*=\s*(?P<value>.*?)\s*$"
)
PLACEHOLDER_RE = re.compile(r"\{([^{}]*)\}")


class CatalogueError(Exception):
    pass


class Entry:
    def __init__(self, key, where):
        self.key = key
        self.where = where
        self.args = None  # list of (name, type) for the English entry that declares them
        self.text = None  # plain text (or message without forms)
        self.forms = {}  # plural forms
        self.english = False  # '@en' mark
        self.omits = set()
        self.fixed = False


def fail(where, key, message):
    raise CatalogueError(f"{where}: {key}: {message}" if key else f"{where}: {message}")


def unquote(raw, where, key):
    if len(raw) < 2 or not raw.startswith('"') or not raw.endswith('"'):
        fail(where, key, 'a text must be written between double quotes ("...") or be the mark @en')
    body = raw[1:-1]
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            nxt = body[i + 1 : i + 2]
            if nxt == "n":
                out.append("\n")
            elif nxt in ('"', "\\"):
                out.append(nxt)
            else:
                fail(where, key, f"unknown escape \\{nxt} (use \\n, \\\" or \\\\)")
            i += 2
            continue
        if c == '"':
            fail(where, key, 'a double quote inside a text must be written \\"')
        out.append(c)
        i += 1
    return "".join(out)


def parse_args(decl, where, key):
    args = []
    for part in decl.split(","):
        part = part.strip()
        m = re.fullmatch(r"([a-z][A-Za-z0-9]*)\s*:\s*([a-z]+)", part)
        if not m:
            fail(where, key, f"argument '{part}' must read name: type")
        name, typ = m.groups()
        if typ not in ARG_TYPES:
            fail(where, key, f"argument '{name}' has unknown type '{typ}' (int, text or value)")
        if name in (a[0] for a in args):
            fail(where, key, f"argument '{name}' is declared twice")
        args.append((name, typ))
    return args


def parse_file(path, locale, is_reference):
    entries = {}
    order = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        where = f"{os.path.basename(path)}:{number}"
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        m = LINE_RE.match(stripped)
        if not m:
            fail(where, None, f"cannot read the line: {stripped[:60]}")
        key, decl, form, attrs, value = m.group("key", "args", "form", "attrs", "value")
        if key not in entries:
            entries[key] = Entry(key, where)
            order.append(key)
        entry = entries[key]
        if decl is not None:
            if not is_reference:
                fail(where, key, "only the English file declares arguments")
            if entry.args is not None:
                fail(where, key, "the arguments are declared twice")
            entry.args = parse_args(decl, where, key)
        if attrs is not None:
            attr = attrs.strip()
            am = re.fullmatch(r"omits\s+(.+)", attr)
            if is_reference and attr == "fixed":
                entry.fixed = True
            elif am and not is_reference:
                entry.omits.update(a.strip() for a in am.group(1).split(","))
            else:
                fail(where, key, f"unknown attribute [{attr}]")
        if value == "@en":
            if is_reference:
                fail(where, key, "the English file cannot refer to English")
            if entry.text is not None or entry.forms or entry.english:
                fail(where, key, "is given twice (@en stands for the whole key)")
            if form is not None:
                fail(where, key, "@en stands for the whole key, not for one plural form")
            entry.english = True
            continue
        text = unquote(value, where, key)
        if entry.english:
            fail(where, key, "is given twice (@en stands for the whole key)")
        if form is None:
            if entry.text is not None or entry.forms:
                fail(where, key, "is given twice")
            entry.text = text
        else:
            if form not in FORMS:
                fail(where, key, f"malformed plural: unknown form '{form}' (zero, one or other)")
            if entry.text is not None:
                fail(where, key, "malformed plural: a plain text and plural forms at once")
            if form in entry.forms:
                fail(where, key, f"plural form '{form}' is given twice")
            entry.forms[form] = text
    return entries, order


def split_pieces(text, args, where, key):
    """Splits a text into literal pieces and argument indexes."""
    names = [a[0] for a in args]
    pieces = []
    pos = 0
    for m in PLACEHOLDER_RE.finditer(text):
        if m.start() > pos:
            pieces.append(text[pos : m.start()])
        ref, *choices = m.group(1).split("|")
        if ref.isdigit() and 1 <= int(ref) <= len(args):
            index = int(ref) - 1
        elif ref in names:
            index = names.index(ref)
        else:
            fail(where, key, f"unknown placeholder {{{ref}}} (arguments: {', '.join(names) or 'none'})")
        pieces.append(index if not choices else Choice(index, split_choice(choices, args[index], where, key)))
        pos = m.end()
    if pos < len(text):
        pieces.append(text[pos:])
    return pieces


class Choice:
    """A word chosen by the count in one argument: {count|one:file|other:files}."""

    def __init__(self, index, forms):
        self.index = index
        self.forms = forms


def split_choice(choices, arg, where, key):
    name, typ = arg
    if typ != "int":
        fail(where, key, f"malformed plural: a word can only be chosen by an int argument, not by '{name}'")
    forms = {}
    for choice in choices:
        form, colon, word = choice.partition(":")
        if not colon or form not in FORMS:
            fail(where, key, f"malformed plural: '{choice}' in {{{name}|...}} must read one:..., other:... or zero:...")
        if form in forms:
            fail(where, key, f"malformed plural: the form '{form}' of {{{name}|...}} is given twice")
        forms[form] = word
    if "one" not in forms or "other" not in forms:
        fail(where, key, f"malformed plural: {{{name}|...}} needs its forms one and other")
    return forms


def used_args(pieces):
    # A chosen word does not show its count: the number itself must stand in the text as well.
    return {p for p in pieces if isinstance(p, int)}


def texts_of(entry):
    if entry.text is not None:
        return {None: entry.text}
    return dict(entry.forms)


def check_reference(entries, order):
    keys = {}
    for key in order:
        e = entries[key]
        if key in CPP_KEYWORDS:
            cpp = key + "_"
        else:
            cpp = key
        if key in RESERVED:
            fail(e.where, key, "the name is taken by the catalogue itself")
        args = e.args or []
        if e.forms:
            if "other" not in e.forms or "one" not in e.forms:
                fail(e.where, key, "malformed plural: the forms one and other are both needed")
            if not any(t == "int" for _, t in args):
                fail(e.where, key, "malformed plural: a plural message needs an int argument to count")
        compiled = {}
        for form, text in texts_of(e).items():
            compiled[form] = split_pieces(text, args, e.where, key)
        used = set().union(*[used_args(p) for p in compiled.values()]) if compiled else set()
        for i, (name, _) in enumerate(args):
            if i not in used:
                fail(e.where, key, f"the English text does not use the argument '{name}'")
        keys[key] = {"cpp": cpp, "args": args, "en": compiled, "where": e.where, "fixed": e.fixed}
    return keys


def check_language(locale, entries, keys, parent):
    compiled_all = {}
    for key, e in entries.items():
        if key not in keys:
            fail(e.where, key, "is not a key of the English file")
    for key, ref in keys.items():
        e = entries.get(key)
        if ref["fixed"]:
            if e is not None:
                fail(e.where, key, "has the same text in every language (marked [fixed] in en.txt); remove it here")
            if not parent:
                compiled_all[key] = ref["en"]
            continue
        if e is None:
            if parent:
                continue
            fail(f"{locale}.txt", key, "missing key (give a text, or @en to show the English text for now)")
        if e.english:
            compiled_all[key] = ref["en"]
            continue
        args = ref["args"]
        names = [a[0] for a in args]
        for o in e.omits:
            if o not in names:
                fail(e.where, key, f"[omits {o}] names no argument of the key")
        en_forms = set(ref["en"].keys())
        if e.forms:
            if None in en_forms:
                fail(e.where, key, "malformed plural: the English text has no plural forms")
            if "other" not in e.forms:
                fail(e.where, key, "malformed plural: the form other is missing")
            if "zero" in en_forms and set(e.forms) != set(FORMS):
                fail(e.where, key, "malformed plural: this message needs its zero, one and other forms")
            if "one" not in e.forms:
                fail(e.where, key, "malformed plural: the form one is missing")
        elif "zero" in en_forms:
            fail(e.where, key, "malformed plural: this message needs its zero, one and other forms")
        compiled = {}
        for form, text in texts_of(e).items():
            compiled[form] = split_pieces(text, args, e.where, key)
        used = set().union(*[used_args(p) for p in compiled.values()])
        for i, name in enumerate(names):
            if i not in used and name not in e.omits:
                fail(e.where, key, f"the text leaves out the argument '{name}' (mark it [omits {name}] if meant)")
            if i in used and name in e.omits:
                fail(e.where, key, f"the text uses '{name}', which it says it omits")
        compiled_all[key] = compiled
    return compiled_all


def cpp_string(s):
    out = ['u"']
    for ch in s:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    out.append('"_s')
    return "".join(out)


def params(args):
    return ", ".join(f"{ARG_TYPES[t][0]}{'' if ARG_TYPES[t][0].endswith('&') else ' '}{n}" for n, t in args)


def signature(key_info):
    return f"{key_info['cpp']}({params(key_info['args'])}) const"


def expression(pieces, args):
    # One pass: literal pieces and arguments are concatenated, so an argument that holds "{x}" stays as it is.
    if not pieces:
        return "QString()"
    parts = []
    for p in pieces:
        if isinstance(p, Choice):
            name = args[p.index][0]
            form = f"pluralForm({name}, {'true' if 'zero' in p.forms else 'false'})"
            chosen = cpp_string(p.forms["other"])
            for f in ("one", "zero"):
                if f in p.forms:
                    chosen = f"{form} == PluralForm::{f.capitalize()} ? {cpp_string(p.forms[f])} : {chosen}"
            parts.append(f"QString({chosen})")
        elif isinstance(p, int):
            name, typ = args[p]
            parts.append(ARG_TYPES[typ][1].format(name))
        else:
            parts.append(cpp_string(p))
    return " % ".join(parts)


def body(compiled, args):
    if None in compiled:
        return f"    return {expression(compiled[None], args)};\n"
    count = next(n for n, t in args if t == "int")
    has_zero = "true" if "zero" in compiled else "false"
    out = [f"    switch (pluralForm({count}, {has_zero})) {{\n"]
    if "zero" in compiled:
        out.append(f"    case PluralForm::Zero:\n        return {expression(compiled['zero'], args)};\n")
    out.append(f"    case PluralForm::One:\n        return {expression(compiled['one'], args)};\n")
    out.append("    default:\n        break;\n    }\n")
    out.append(f"    return {expression(compiled['other'], args)};\n")
    return "".join(out)


def unused_attr(args, compiled):
    """Arguments that a language leaves out are marked [[maybe_unused]] in that class only."""
    used = set().union(*[used_args(p) for p in compiled.values()])
    return [i for i in range(len(args)) if i not in used]


HEADER_NOTE = "// Generated by tools/l10n/gen_l10n.py from src/vantrel/l10n/data; do not edit.\n"


def write_if_changed(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def generate(keys, languages, out_dir):
    l10n_dir = os.path.join(out_dir, "l10n")
    ordered = sorted(keys)
    # The abstract catalogue.
    h = [HEADER_NOTE, "#pragma once\n\n", '#include "l10n/AppLocalizationsFrame.h"\n\n']
    h.append("#include <QString>\n#include <QVariant>\n\n")
    h.append("// The message catalogue: one member per text of the user interface. Get the object of the current\n")
    h.append("// interface language with AppLocalizations::of(); objects are immutable and may be read from any thread.\n")
    h.append("class AppLocalizations : public AppLocalizationsFrame\n{\npublic:\n")
    h.append("    using AppLocalizationsFrame::AppLocalizationsFrame;\n\n")
    for key in ordered:
        h.append(f"    virtual QString {signature(keys[key])} = 0;\n")
    h.append("};\n")
    write_if_changed(os.path.join(l10n_dir, "AppLocalizations.h"), "".join(h))

    for locale, suffix, parent in LANGUAGES:
        cls = f"AppLocalizations{suffix}"
        base = "AppLocalizations" if parent is None else f"AppLocalizations{dict((l, s) for l, s, _ in LANGUAGES)[parent]}"
        base_header = "l10n/AppLocalizations.h" if parent is None else f"l10n/{base}.h"
        own = languages[locale]
        hh = [HEADER_NOTE, "#pragma once\n\n", f'#include "{base_header}"\n\n']
        hh.append(f"class {cls} : public {base}\n{{\npublic:\n")
        hh.append(f'    explicit {cls}(const QString &localeName = QStringLiteral("{locale}"))\n')
        hh.append(f"        : {base}(localeName)\n    {{\n    }}\n\n")
        for key in ordered:
            if key in own:
                hh.append(f"    QString {signature(keys[key])} override;\n")
        hh.append("};\n")
        write_if_changed(os.path.join(l10n_dir, f"{cls}.h"), "".join(hh))

        cc = [HEADER_NOTE, f'#include "l10n/{cls}.h"\n\n', "using namespace Qt::Literals::StringLiterals;\n\n"]
        for key in ordered:
            if key not in own:
                continue
            info = keys[key]
            args = info["args"]
            unused = set(unused_attr(args, own[key]))
            plist = []
            for i, (n, t) in enumerate(args):
                typ = ARG_TYPES[t][0]
                sep = "" if typ.endswith("&") else " "
                plist.append(f"{'[[maybe_unused]] ' if i in unused else ''}{typ}{sep}{n}")
            cc.append(f"QString {cls}::{info['cpp']}({', '.join(plist)}) const\n{{\n")
            cc.append(body(own[key], args))
            cc.append("}\n\n")
        write_if_changed(os.path.join(l10n_dir, f"{cls}.cpp"), "".join(cc))

    f = [HEADER_NOTE, '#include "l10n/AppLocalizationsFrame.h"\n\n']
    for _, suffix, _ in LANGUAGES:
        f.append(f'#include "l10n/AppLocalizations{suffix}.h"\n')
    f.append("\nstd::unique_ptr<AppLocalizations> AppLocalizationsFrame::forLocaleName(QStringView localeName)\n{\n")
    for locale, suffix, _ in LANGUAGES:
        f.append(f'    if (localeName == u"{locale}")\n        return std::make_unique<AppLocalizations{suffix}>();\n')
    f.append("    return nullptr;\n}\n")
    write_if_changed(os.path.join(l10n_dir, "AppLocalizationsCreate.cpp"), "".join(f))


INVENTORY_HEADER = """#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class AppLocalizations;

// Recognisable arguments: text i is "<<i>>", number i is 9000001 + i (never 0 or 1, so a count picks its
// other form) unless count is set, which then gives every number (to reach the zero and one forms), or
// only the number of argument only when that is set.
struct CatalogueArgs
{
    qint64 count = -1;
    int only = -1;
    QString text(int i) const { return QStringLiteral("<<%1>>").arg(i); }
    qint64 number(int i) const { return count >= 0 && (only < 0 || only == i) ? count : 9000001 + i; }
};

struct CatalogueKey
{
    QString name;
    QStringList argTypes; // "int", "text" or "value"
    QStringList forms; // plural forms of the English text, empty for a plain text
    QList<QPair<QString, int>> omitted; // (localeName, argument index) that a language leaves out on purpose
    bool fixed; // the same text in every language
    QString (*call)(const AppLocalizations &, const CatalogueArgs &);
};

const QList<CatalogueKey> &catalogueInventory();
"""


def generate_inventory(keys, omitted, out_dir):
    """A list of every key with a call that feeds it recognisable arguments, so that a test can check the
    generated members of every language: each argument shows up, nothing is left of a placeholder."""
    inv_dir = os.path.join(out_dir, "l10n")
    write_if_changed(os.path.join(inv_dir, "AppLocalizationsInventory.h"), HEADER_NOTE + INVENTORY_HEADER)
    out = [HEADER_NOTE, '#include "l10n/AppLocalizationsInventory.h"\n\n', '#include "l10n/AppLocalizations.h"\n\n']
    out.append("using namespace Qt::Literals::StringLiterals;\n\n")
    out.append("const QList<CatalogueKey> &catalogueInventory()\n{\n")
    out.append("    static const QList<CatalogueKey> keys{\n")
    for key in sorted(keys):
        info = keys[key]
        args = info["args"]
        forms = ", ".join(f'u"{f}"_s' for f in sorted(f for f in info["en"] if f is not None))
        call = []
        for i, (_, typ) in enumerate(args):
            call.append({"int": f"a.number({i})", "text": f"a.text({i})", "value": f"QVariant(a.text({i}))"}[typ])
        types = ", ".join(f'u"{t}"_s' for _, t in args)
        omits = []
        for locale, _, _ in LANGUAGES:
            for i in sorted(omitted.get(locale, {}).get(key, ())):
                omits.append(f'{{u"{locale}"_s, {i}}}')
        params = "const CatalogueArgs &" if not args else "const CatalogueArgs &a"
        fixed = "true" if info["fixed"] else "false"
        out.append(f'        {{u"{key}"_s, {{{types}}}, {{{forms}}}, {{{", ".join(omits)}}}, {fixed},\n')
        out.append(f"         [](const AppLocalizations &l, {params}) {{ return l.{info['cpp']}({', '.join(call)}); }}}},\n")
    out.append("    };\n    return keys;\n}\n")
    write_if_changed(os.path.join(inv_dir, "AppLocalizationsInventory.cpp"), "".join(out))


def output_files(out_dir):
    names = ["AppLocalizations.h", "AppLocalizationsCreate.cpp"]
    for _, suffix, _ in LANGUAGES:
        names += [f"AppLocalizations{suffix}.h", f"AppLocalizations{suffix}.cpp"]
    return [os.path.join(out_dir, "l10n", n) for n in names]


def english_marks(data_dir):
    """(where, key, localeName) of every key that a language still shows in English because of an @en mark:
    its own, or its parent's on a key that it inherits."""
    marks = []
    own = {}
    for locale, _, parent in LANGUAGES[1:]:
        entries, order = parse_file(os.path.join(data_dir, f"{locale}.txt"), locale, False)
        own[locale] = [(entries[k].where, k) for k in order if entries[k].english]
        marks += [(where, key, locale) for where, key in own[locale]]
        if parent:
            marks += [(where, key, locale) for where, key in own[parent] if key not in entries]
    return marks


def build(data_dir):
    ref_entries, ref_order = parse_file(os.path.join(data_dir, "en.txt"), "en", True)
    keys = check_reference(ref_entries, ref_order)
    languages = {"en": keys_en(keys)}
    for locale, _, parent in LANGUAGES[1:]:
        path = os.path.join(data_dir, f"{locale}.txt")
        if not os.path.exists(path):
            raise CatalogueError(f"{locale}.txt: the data file of this language is missing")
        entries, _ = parse_file(path, locale, False)
        languages[locale] = check_language(locale, entries, keys, parent)
        own = {k: {[n for n, _ in keys[k]["args"]].index(o) for o in e.omits} for k, e in entries.items() if e.omits}
        if parent:
            # Keys that this language inherits leave out what its parent leaves out.
            for k, idx in OMITTED.get(parent, {}).items():
                if k not in entries:
                    own[k] = idx
        OMITTED[locale] = own
    return keys, languages


OMITTED = {}


def keys_en(keys):
    return {k: v["en"] for k, v in keys.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True, help="folder of the per-language data files")
    parser.add_argument("--out", help="folder that receives l10n/*.h and l10n/*.cpp")
    parser.add_argument("--inventory", help="also write, into this folder, the key list that the catalogue tests walk")
    parser.add_argument("--check", action="store_true", help="only check the data files")
    parser.add_argument("--strict", action="store_true", help="also fail on every key that is still marked @en")
    ns = parser.parse_args()
    try:
        keys, languages = build(ns.data)
    except CatalogueError as e:
        print(f"message catalogue: error: {e}", file=sys.stderr)
        return 1
    if ns.strict:
        marks = english_marks(ns.data)
        for where, key, locale in marks:
            print(f"message catalogue: error: {where}: {key}: not translated into '{locale}' (still marked @en)",
                  file=sys.stderr)
        if marks:
            return 1
    if not ns.check:
        if not ns.out:
            parser.error("--out is needed unless --check is given")
        generate(keys, languages, ns.out)
        if ns.inventory:
            generate_inventory(keys, OMITTED, ns.inventory)
    return 0


if __name__ == "__main__":
    sys.exit(main())
