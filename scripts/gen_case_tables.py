#!/usr/bin/env python3
"""Writes platform/text/CaseTables.inc: the simple case mappings of the BMP from Python's unicodedata."""
import pathlib
import unicodedata


def simple_upper(ch):
    r = ch.upper()
    if len(r) == 1:
        return r
    # Python gives the full mapping; where it has several characters, the simple one is the
    # title case when that is a single character mapping back (the Greek iota subscripts).
    t = ch.title()
    return t if len(t) == 1 and t != ch and t.lower() == ch else ch


def simple_lower(ch):
    r = ch.lower()
    if len(r) == 1:
        return r
    # Only capital I with dot above lowers to two characters; its simple lower case is "i".
    return r[0] if ch == "\u0130" else ch


def simple(fn):
    m = {}
    for c in range(0x10000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        r = fn(chr(c))
        if len(r) == 1 and ord(r) != c and ord(r) < 0x10000:
            m[c] = ord(r)
    return m


def ranges(m):
    out, keys, i = [], sorted(m), 0
    while i < len(keys):
        s = keys[i]
        d = m[s] - s
        for stride in (1, 2):
            j = i
            while j + 1 < len(keys) and keys[j + 1] == keys[j] + stride and m[keys[j + 1]] - keys[j + 1] == d:
                j += 1
            if j > i or stride == 2:
                out.append((s, keys[j], stride if j > i else 1, d))
                i = j + 1
                break
    return out


def emit(name, rs):
    rows = "".join(f"    {{0x{a:04X}, 0x{b:04X}, {st}, {d}}},\n" for a, b, st, d in rs)
    return f"constexpr CaseRange {name}[] = {{\n{rows}}};\n"


header = f"""// Simple (one-to-one) case mappings of the Basic Multilingual Plane, Unicode {unicodedata.unidata_version}.
// Generated from the Unicode Character Database; each row maps First..Last, every Stride-th
// code point, by adding Delta.
#pragma once

namespace quorvane::text {{

struct CaseRange {{
  char16_t First;
  char16_t Last;
  int Stride;
  int Delta;
}};

"""
out = pathlib.Path(__file__).resolve().parent.parent / "platform" / "text" / "CaseTables.inc"
out.write_text(header + emit("kUpperRanges", ranges(simple(simple_upper))) + "\n"
               + emit("kLowerRanges", ranges(simple(simple_lower))) + "\n}  // namespace quorvane::text\n")
