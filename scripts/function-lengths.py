#!/usr/bin/env python3
"""The longest functions of a tree: their lines from the first line of the
signature to the closing brace, for C++ (as clang-format lays it out: a
body ends with a brace at the signature's indent) and for bash (NAME() {
to a closing brace in the first column).

Usage: scripts/function-lengths.py [--top N] [PATH...]   (default: counting/)
"""

import argparse
import os
import re
import sys

CONTROL = re.compile(r"^(if|for|while|switch|catch|else|do|namespace|class|struct|enum|union|"
                     r"return|template|try|case|default)\b")
SHELL_FUNCTION = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)\(\) \{")


def cpp_functions(lines):
    """(name, first line, length) of each function whose body opens at the
    end of a line and closes at the signature's indent."""
    found = []
    for i, line in enumerate(lines):
        stripped = line.strip()
        if not stripped.endswith("{") or stripped.startswith(("//", "#")):
            continue
        # The signature: this line and those before it back to the end of
        # the previous statement, declaration or comment.
        start = i
        while start > 0:
            before = lines[start - 1].strip()
            if not before or before.endswith((";", "{", "}", ":")) or before.startswith(("//", "#")):
                break
            start -= 1
        signature = " ".join(l.strip() for l in lines[start:i + 1])
        if "(" not in signature or CONTROL.match(signature):
            continue
        head = signature.split("(")[0]
        if "=" in head or "[" in head or head.endswith(("]", "return")):
            continue  # a lambda, an initializer
        indent = len(line) - len(line.lstrip())
        closing = " " * indent + "}"
        for j in range(i + 1, len(lines)):
            if lines[j].rstrip() in (closing, closing + ";"):
                name = head.split()[-1] if head.split() else "?"
                found.append((name, start + 1, j - start + 1))
                break
    return found


def shell_functions(lines):
    found = []
    for i, line in enumerate(lines):
        match = SHELL_FUNCTION.match(line)
        if not match:
            continue
        for j in range(i + 1, len(lines)):
            if lines[j].rstrip() == "}":
                found.append((match.group(1), i + 1, j - i + 1))
                break
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--top", type=int, default=10)
    parser.add_argument("paths", nargs="*", default=["counting"])
    args = parser.parse_args()
    rows = []
    for root in args.paths:
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                path = os.path.join(folder, name)
                with open(path, errors="replace") as f:
                    lines = f.read().splitlines()
                if name.endswith((".cpp", ".h")):
                    rows += [(length, path, first, function)
                             for function, first, length in cpp_functions(lines)]
                elif name.endswith(".sh"):
                    rows += [(length, path, first, function)
                             for function, first, length in shell_functions(lines)]
    rows.sort(reverse=True)
    for length, path, first, function in rows[:args.top]:
        print(f"{length:4d}  {path}:{first}  {function}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
