#!/usr/bin/env python3
"""Flags divisions in translated code that could trap on the host.

A C++ `/` or `%` on integers traps (SIGFPE) when the divisor is 0 or when the
most negative int is divided by -1, where the processor would have raised a
divide error the game survives through rt_divide_error.  Every `/`, `%`, `/=`
and `%=` in the given folders must therefore divide by a constant (a number,
a constant's name (UPPER_CASE or kName), a sizeof, or an expression of these), or carry
the marker comment `// divisor: <why>` on its line (or a comment line
right above it), saying why the divisor is
never 0 and the quotient always fits (or that the division is floating
point).  Guest DIV and IDIV go through the checked helpers of
runtime/guest.h instead.

Usage: check-divisions.py FOLDER...   Exit status 1 when anything is flagged.
"""
import os
import re
import sys

MARKER = re.compile(r"//.*\bdivisor:")
SUFFIXES = (".cpp", ".h")

TOKEN = re.compile(
    r"""(?P<num>(?:0[xX][0-9a-fA-F']+|\d[\d']*(?:\.\d*)?(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?)[uUlLfF]*)
      | (?P<name>[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)
      | (?P<op>\+\+|--|->|::|<<=|>>=|<<|>>|<=|>=|==|!=|&&|\|\||[-+*/%&|^]=|[-+*/%&|^~!<>=?:,;(){}\[\].])
      | (?P<space>\s+)
      | (?P<other>.)""",
    re.VERBOSE,
)


HIDDEN = re.compile(r"""//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'""", re.S)


def strip(text):
    """The text with comments, strings and character literals blanked out
    (newlines kept, so line numbers stay), and the comments of each line."""
    comments = {}

    def blank(m):
        chunk = m.group()
        if chunk.startswith("/"):
            comments.setdefault(text.count("\n", 0, m.start()) + 1, []).append(chunk)
        return re.sub(r"[^\n]", " ", chunk)

    return HIDDEN.sub(blank, text), comments


def constant_name(name):
    last = name.split("::")[-1]
    return re.fullmatch(r"[A-Z][A-Z0-9_]*|k[A-Z]\w*", last) is not None


def constant_operand(tokens, k):
    """True when the operand starting at tokens[k] is a constant: a number, a
    constant name or sizeof, possibly negated or in parentheses holding only
    constants and operators."""
    depth = 0
    seen = False
    while k < len(tokens):
        kind, text = tokens[k]
        if kind == "op" and text == "(":
            depth += 1
        elif kind == "op" and text == ")":
            if depth == 0:
                return seen
            depth -= 1
            if depth == 0 and seen:
                return True
        elif kind == "num" or (kind == "name" and (constant_name(text) or text == "sizeof")):
            seen = True
            if depth == 0:
                return True
        elif kind == "name" and text in ("u8", "u16", "u32", "i32", "i16", "i8", "u64", "i64", "int", "double", "float"):
            pass  # a cast inside the parentheses
        elif kind == "op" and text in ("-", "+", "~") and not seen:
            pass
        elif kind == "op" and depth > 0 and text in ("+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^", "~"):
            pass
        else:
            return False
        k += 1
    return False


def scan(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    code, comments = strip(text)
    flagged = []
    lines = code.split("\n")
    for number, src in enumerate(lines, 1):
        if "/" not in src and "%" not in src:
            continue
        tokens = [(m.lastgroup, m.group()) for m in TOKEN.finditer(src) if m.lastgroup != "space"]
        for k, (kind, tok) in enumerate(tokens):
            if kind != "op" or tok not in ("/", "%", "/=", "%="):
                continue
            if constant_operand(tokens, k + 1):
                continue
            # The marker stands on the line or on a comment line right above.
            above = comments.get(number - 1, []) if number > 1 and not lines[number - 2].strip() else []
            if any(MARKER.search(c) for c in comments.get(number, []) + above):
                continue
            flagged.append((number, text.split("\n")[number - 1].strip()))
            break
    return flagged


def main(folders):
    bad = 0
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(root, name)
                for number, line in scan(path):
                    print(f"{path}:{number}: division by a value that is not a constant: {line}")
                    bad += 1
    if bad:
        print(f"{bad} unchecked division(s): use the checked helpers of runtime/guest.h "
              "or say why the divisor is never 0 in a `// divisor: ...` comment")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
