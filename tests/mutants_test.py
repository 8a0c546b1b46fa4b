#!/usr/bin/env python3
"""The mutation tool's defaults: every folder of production code is in its
default run, and its list names mutants of each of them, the counting
scripts included; every check removal it is given names text that is in
its file once. Status 77 (skipped) outside a git checkout, where the
tool has no file list."""

import collections
import os
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import mutants  # noqa: E402


def tracked_code():
    listed = subprocess.run(["git", "ls-files"], cwd=ROOT, check=True, capture_output=True,
                            text=True).stdout.split()
    return [p for p in listed if p.endswith(mutants.SOURCE_SUFFIXES) and "/" in p]


class Defaults(unittest.TestCase):
    def test_every_folder_of_code_is_mutated_or_named_as_not_production(self):
        folders = {p.split("/")[0] for p in tracked_code()}
        left_out = folders - set(mutants.DEFAULT_DIRS) - set(mutants.NOT_PRODUCTION)
        self.assertEqual(left_out, set(), "folders of code in neither DEFAULT_DIRS nor "
                         "NOT_PRODUCTION of scripts/mutants.py")
        for folder in mutants.DEFAULT_DIRS:
            self.assertIn(folder, folders, f"DEFAULT_DIRS names {folder}, which holds no code")

    def test_the_default_list_has_mutants_of_every_default_folder(self):
        listed = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "mutants.py"),
                                 "--list"], cwd=ROOT, check=True, capture_output=True,
                                text=True).stdout.splitlines()
        per_folder = collections.Counter()
        shell = 0
        for line in listed[:-1]:
            path = line.split()[1].rsplit(":", 1)[0]
            per_folder[path.split("/")[0]] += 1
            shell += path.endswith(".sh")
        for folder in mutants.DEFAULT_DIRS:
            self.assertGreater(per_folder[folder], 0, f"no mutant of {folder}")
        self.assertGreater(shell, 0, "no mutant of the counting scripts")

    def test_shell_mutants_take_a_check_away_flip_a_test_and_change_a_status(self):
        lines = ['[ -n "$board" ] || usage\n',
                 '[ "$1" -eq 0 ] || count_die "$COUNT_EXIT_USAGE" "bad"\n',
                 'COUNT_EXIT_SPLIT=3  # -eq in a comment\n',
                 'if ! flock -n 9; then exit 7; fi\n',
                 'count_die() {  # not a call\n']
        found = {(m.line, m.old, m.new) for m in mutants.shell_mutants_of("x.sh", lines)}
        for wanted in [(1, "-n", "-z"), (1, "usage", "true"), (1, "||", "&&"),
                       (2, "-eq", "-ne"), (2, "count_die", "count_say"), (3, "3", "4"),
                       (4, "! ", ""), (4, "exit", ":"), (4, "7", "8")]:
            self.assertIn(wanted, found)
        self.assertNotIn((3, "-eq", "-ne"), found, "a comment was mutated")
        self.assertNotIn((4, "-n", "-z"), found, "flock -n is no test")
        self.assertEqual([m for m in mutants.shell_mutants_of("x.sh", lines) if m.line == 5], [],
                         "a definition was mutated")


class Removals(unittest.TestCase):
    def test_every_check_removal_names_text_found_once(self):
        # read_removals ends the tool, naming the block, when a removal's old
        # text is not in its file exactly once (the code moved on).
        mutants.take_snapshot()
        removals = mutants.read_removals(os.path.join(ROOT, "scripts", "check-removals.txt"))
        self.assertGreater(len(removals), 0)
        self.assertEqual(len({r.id for r in removals}), len(removals), "two removals share a label")
        for r in removals:
            self.assertNotEqual(r.old, r.new, r.label)


if __name__ == "__main__":
    # A checkout's own top: a copy inside another checkout's ignored folder
    # (the mutation tool's slots) lists no files of its own.
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=ROOT, capture_output=True,
                         text=True)
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(ROOT):
        print("skipped: not a git checkout")
        sys.exit(77)
    unittest.main()
