#!/usr/bin/env python3
"""Mutation run over the production sources: changes one token or one
statement at a time, rebuilds, runs the CTest suite and reports every
change that the suite lets through.

Each slot is a copy of the sources with a build folder of its own,
configured once and rebuilt incrementally per mutant. A mutant is killed
when its build's suite fails (or runs past the time limit, which kills the
run's whole process group), survives when the suite passes, and "did not
build" when the compiler refuses it. Warnings are not errors here, so a
dropped statement that only draws a warning is still tested. Tests labelled
`service` (they start daemons) and `long` (the bench boards, minutes of
search each) stay out; `external` (count-with-parallel end to end) stays
in, as a second stage that runs only when every other test has passed. A
mutant of count-with-slurm.sh, which only the Slurm test runs, gets that
test as its second stage, as does one of slurm.cpp (count_results' squeue
side); one of count-common.sh, which both scripts source, gets both, as do
those of the parts of count_results that only the scripts run
(prepare.cpp, script_options.cpp, jobs.cpp, finish_run.cpp, status.cpp).

The counting scripts are production code as well: their mutants are a
check's exit taken away (count_die that only says, usage or exit that go
on), a test flipped (-eq and -ne, -lt and -ge, -z and -n, a ! dropped) and
a status number changed.

Results go to a file, one line per mutant, so an interrupted run resumes
where it stopped. This is a developer's tool: no test runs it and it sets
no target.

Removals: with --removals FILE, the mutants are instead the checks that
FILE names, each taken away whole (scripts/check-removals.txt lists the
counting suite's refusals and fault branches); the tests that fail without
each are reported.

Usage: scripts/mutants.py [FILE...] [--slots N] [--sample K --seed S]
                          [--id ID] [--list] [--results FILE] [--timeout S]
                          [--sanitize address,undefined] [--compiler CXX]
                          [--removals FILE]
"""

import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_DIRS = ("common", "serial", "parallel", "counting")
# The folders that hold no production code: every other folder with code
# must be in DEFAULT_DIRS (tests/mutants_test.py checks it).
NOT_PRODUCTION = ("tests", "bench", "scripts", "cmake", "examples", "man", "packaging")
SOURCE_SUFFIXES = (".cpp", ".h", ".sh")
WORK = os.path.join(ROOT, "build-mutants")


# --------------------------------------------------------------------------
# Generating mutants


class Mutant:
    def __init__(self, path, line, col, old, new, kind):
        self.path = path  # relative to the project root
        self.line = line  # from 1
        self.col = col  # from 1; 0 for a whole-line deletion
        self.old = old
        self.new = new
        self.kind = kind
        key = f"{path}|{line}|{col}|{old}|{new}".encode()
        self.id = hashlib.sha1(key).hexdigest()[:10]

    def describe(self):
        if self.kind == "delete":
            return f"delete statement: {self.old.strip()}"
        return f"{self.kind}: '{self.old}' -> '{self.new}' at column {self.col}"

    def apply(self, lines):
        out = list(lines)
        text = out[self.line - 1]
        if self.kind == "delete":
            indent = text[: len(text) - len(text.lstrip())]
            out[self.line - 1] = indent + "\n" if text.endswith("\n") else indent
        else:
            start = self.col - 1
            assert text[start:start + len(self.old)] == self.old, (self.id, text)
            out[self.line - 1] = text[:start] + self.new + text[start + len(self.old):]
        return out


class Removal:
    """A check taken away: text OLD of a file, found there exactly once,
    replaced by NEW."""

    def __init__(self, label, path, old, new):
        self.label = label
        self.path = path
        self.old = old
        self.new = new
        self.line = 0
        self.kind = "removal"
        self.id = "r" + hashlib.sha1(label.encode()).hexdigest()[:9]

    def describe(self):
        return self.label

    def apply(self, lines):
        text = "".join(lines)
        assert text.count(self.old) == 1, (self.id, self.label)
        return (text.replace(self.old, self.new)).splitlines(keepends=True)


def read_removals(path):
    """The removals of FILE: blocks of '[LABEL]', the file's path, then the
    old text as lines that start with '-' and the new as lines that start
    with '+' (the text is all that follows the sign). Lines that start with
    '#' and blank lines are comments."""
    removals = []
    block = None
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                block = {"label": line[1:-1], "path": None, "old": [], "new": []}
                removals.append(block)
            elif block is None or not line.strip() or line.startswith("#"):
                continue
            elif block["path"] is None:
                block["path"] = line.strip()
            elif line[:1] in "-+":
                block["old" if line[0] == "-" else "new"].append(line[1:])
            else:
                sys.exit(f"{path}:{number}: a line of a removal must start with - or +")
    out = []
    for b in removals:
        if b["path"] is None or not b["old"]:
            sys.exit(f"{path}: removal [{b['label']}] names no file or no old text")
        old = "\n".join(b["old"]) + "\n"
        new = "\n".join(b["new"]) + "\n" if b["new"] else ""
        found = "".join(source_lines(b["path"])).count(old)
        if found != 1:
            sys.exit(f"{path}: removal [{b['label']}]: its old text is in {b['path']} {found} times, "
                     "not once")
        out.append(Removal(b["label"], b["path"], old, new))
    return out


def masked_lines(lines):
    """The lines with comments, string and character literals blanked, so
    that only code is mutated; preprocessor lines are blanked whole."""
    out = []
    in_block = False
    for text in lines:
        chars = list(text.rstrip("\n"))
        i = 0
        in_string = None
        if text.lstrip().startswith("#"):
            out.append(" " * len(chars))
            continue
        while i < len(chars):
            c = chars[i]
            nxt = chars[i + 1] if i + 1 < len(chars) else ""
            if in_block:
                if c == "*" and nxt == "/":
                    chars[i] = chars[i + 1] = " "
                    in_block = False
                    i += 2
                    continue
                chars[i] = " "
            elif in_string:
                if c == "\\":
                    chars[i] = " "
                    if i + 1 < len(chars):
                        chars[i + 1] = " "
                    i += 2
                    continue
                if c == in_string:
                    in_string = None
                else:
                    chars[i] = " "
            elif c == "/" and nxt == "/":
                for k in range(i, len(chars)):
                    chars[k] = " "
                break
            elif c == "/" and nxt == "*":
                chars[i] = chars[i + 1] = " "
                in_block = True
                i += 2
                continue
            elif c in "\"'":
                in_string = c
            i += 1
        out.append("".join(chars))
    return out


# Binary operators are written with a blank on each side (clang-format), which
# tells them apart from template brackets, pointers and references.
SPACED = {
    " < ": [" <= "], " <= ": [" < "], " > ": [" >= "], " >= ": [" > "],
    " == ": [" != "], " != ": [" == "],
    " + ": [" - "], " - ": [" + "], " * ": [" / "], " / ": [" * "], " % ": [" * "],
    " && ": [" || "], " || ": [" && "],
    " += ": [" -= "], " -= ": [" += "],
}
KIND = {" < ": "relational", " <= ": "relational", " > ": "relational",
        " >= ": "relational", " == ": "relational", " != ": "relational",
        " && ": "logical", " || ": "logical", " += ": "assignment", " -= ": "assignment"}
WORDS = {"true": "false", "false": "true"}
INTEGER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")
NOT = re.compile(r"(?<=[\s(])!(?!=)")
INCDEC = re.compile(r"\+\+|--")
# A declaration (`const std::int32_t r0 = ...;`, `Timer timer{};`): deleting
# one only stops the build, so none is tried.
DECLARATION = re.compile(r"^((const|constexpr|static|inline)\s+)*[A-Za-z_][\w:]*(<[^;]*>)?[\s*&]+"
                         r"[A-Za-z_]\w*\s*(\[|\{|=|;|\()")


def statement_lines(masked):
    """Lines that hold one whole statement: it ends on the line, starts it,
    and is not a declaration that the rest of the function needs to build
    (those are tried too; the build sorts them out)."""
    result = []
    previous = "{"
    for number, code in enumerate(masked, start=1):
        stripped = code.strip()
        if not stripped:
            continue
        starts = previous.endswith(("{", "}", ";", ":")) and not previous.endswith("::")
        balanced = stripped.count("(") == stripped.count(")")
        if (starts and balanced and stripped.endswith(";") and stripped != "};"
                and not DECLARATION.match(stripped)
                and not stripped.startswith(("return", "using", "struct", "class", "enum",
                                             "namespace", "template", "case", "default",
                                             "break", "continue", "public", "private",
                                             "static_assert", "inline constexpr"))):
            result.append(number)
        previous = stripped
    return result


def source_lines(path):
    if path in SNAPSHOT:
        return SNAPSHOT[path].decode().splitlines(keepends=True)
    with open(os.path.join(ROOT, path)) as f:
        return f.readlines()


# Shell: a word that ends a check, a test operator, a status number.
SHELL_WORDS = {
    "count_die": ("count_say", "exit"),
    "usage": ("true", "exit"),
    "exit": (":", "exit"),
    "-eq": ("-ne", "relational"), "-ne": ("-eq", "relational"),
    "-lt": ("-ge", "relational"), "-ge": ("-lt", "relational"),
    "-gt": ("-le", "relational"), "-le": ("-gt", "relational"),
    "-z": ("-n", "relational"), "-n": ("-z", "relational"),
    "==": ("!=", "relational"), "!=": ("==", "relational"),
    "&&": ("||", "logical"), "||": ("&&", "logical"),
}
SHELL_TOKEN = re.compile(r"(?<![\w$-])(count_die|usage|exit|-eq|-ne|-lt|-ge|-gt|-le|==|!=|&&|\|\|"
                         r"|(?<=\[ )-[zn]|(?<=\[\[ )-[zn])(?![\w-])(?!\(\))")
SHELL_NOT = re.compile(r"(?:^|(?<=[\s;]))!(?= )")
SHELL_STATUS = re.compile(r"(?:\bexit |\breturn |_EXIT_[A-Z_]+=)(\d+)\b")


def shell_code(text):
    """A line of shell with its comment blanked (a # after a blank, outside
    quotes: enough for these scripts)."""
    quote = None
    for i, c in enumerate(text):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or text[i - 1] in " \t"):
            return text[:i] + " " * (len(text) - i)
    return text


def shell_mutants_of(path, lines):
    found = []
    for number, text in enumerate(lines, start=1):
        code = shell_code(text.rstrip("\n"))
        if not code.strip() or code.lstrip().startswith("#!"):
            continue
        for m in SHELL_TOKEN.finditer(code):
            # "usage" only where it is called: the start of a command.
            if m.group() == "usage" and not re.search(r"(\|\||&&|;|^)\s*$", code[:m.start()]):
                continue
            new, kind = SHELL_WORDS[m.group()]
            found.append(Mutant(path, number, m.start() + 1, m.group(), new, kind))
        for m in SHELL_NOT.finditer(code):
            found.append(Mutant(path, number, m.start() + 1, "! ", "", "negation"))
        for m in SHELL_STATUS.finditer(code):
            value = int(m.group(1))
            found.append(Mutant(path, number, m.start(1) + 1, m.group(1), str(value + 1),
                                "constant"))
    return found


def mutants_of(path):
    lines = source_lines(path)
    if path.endswith(".sh"):
        return shell_mutants_of(path, lines)
    masked = masked_lines(lines)
    found = []
    for number, code in enumerate(masked, start=1):
        for op, replacements in SPACED.items():
            start = code.find(op)
            while start != -1:
                for new in replacements:
                    found.append(Mutant(path, number, start + 1, op, new,
                                        KIND.get(op, "arithmetic")))
                start = code.find(op, start + 1)
        for m in INCDEC.finditer(code):
            new = "--" if m.group() == "++" else "++"
            found.append(Mutant(path, number, m.start() + 1, m.group(), new, "increment"))
        for m in NOT.finditer(code):
            found.append(Mutant(path, number, m.start() + 1, "!", "", "negation"))
        for m in re.finditer(r"\b(true|false)\b", code):
            found.append(Mutant(path, number, m.start() + 1, m.group(), WORDS[m.group()],
                                "boolean"))
        for m in INTEGER.finditer(code):
            value = int(m.group())
            for new in sorted({value + 1, max(value - 1, 0)} - {value}):
                found.append(Mutant(path, number, m.start() + 1, m.group(), str(new),
                                    "constant"))
    for number in statement_lines(masked):
        found.append(Mutant(path, number, 0, lines[number - 1].rstrip("\n"), "", "delete"))
    return found


# The project's files as they were when the run began: the slots take them
# from here, so the work tree may change while a long run goes on.
SNAPSHOT = {}


def take_snapshot():
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, check=True, capture_output=True, text=True).stdout.split()
    for rel in listed:
        path = os.path.join(ROOT, rel)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                SNAPSHOT[rel] = f.read()


def default_files():
    listed = subprocess.run(["git", "ls-files", *DEFAULT_DIRS], cwd=ROOT, check=True,
                            capture_output=True, text=True).stdout.split()
    return [p for p in listed if p.endswith(SOURCE_SUFFIXES)]


# --------------------------------------------------------------------------
# Running them


def kill_session(sid):
    """Kills what is left of a run's session: GNU parallel, which a test
    may start, puts its jobs in process groups of their own."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid:  # the session id, after state, ppid and pgrp
            try:
                os.kill(int(entry), signal.SIGKILL)
            except OSError:
                pass


class Slot:
    """A copy of the sources with its own build folder."""

    def __init__(self, index, args):
        self.index = index
        # A sanitizer build keeps slots of its own.
        base = os.path.join(WORK, args.sanitize.replace(",", "+")) if args.sanitize else WORK
        self.src = os.path.join(base, f"slot-{index}", "src")
        self.build = os.path.join(base, f"slot-{index}", "build")
        self.args = args
        self.changed = None  # the file that holds a mutant now

    def prepare(self):
        # The copy takes the project's files (tests included); unchanged
        # files keep their times, so a second run rebuilds little.
        for rel in SNAPSHOT:
            self.restore(rel)
        flags = ["-DCMAKE_BUILD_TYPE=Release", "-DSUDOKU_WERROR=OFF",
                 f"-DCMAKE_CXX_COMPILER={self.args.compiler}"]
        if self.args.sanitize:
            flags += [f"-DSUDOKU_SANITIZE={self.args.sanitize}",
                      "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", self.src, "-B", self.build, *generator, *flags],
                       check=True, stdout=subprocess.DEVNULL)
        status, _ = self.run(["cmake", "--build", self.build, "-j", str(self.args.jobs)],
                             timeout=1800)
        if status != 0:
            sys.exit(f"slot {self.index}: the unmutated sources do not build")
        start = time.monotonic()
        status, _ = self.test()
        if status != 0:
            sys.exit(f"slot {self.index}: the unmutated suite fails; fix that first")
        return time.monotonic() - start

    def restore(self, rel):
        copy = os.path.join(self.src, rel)
        wanted = SNAPSHOT[rel]
        current = None
        if os.path.exists(copy):
            with open(copy, "rb") as f:
                current = f.read()
        if current != wanted:
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            with open(copy, "wb") as f:
                f.write(wanted)

    def run(self, argv, timeout):
        """Runs a command in a process group of its own; kills the group when
        it runs past `timeout` seconds. Returns (status, 'timeout' or '')."""
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True, env=self.env())
        try:
            return proc.wait(timeout=timeout), ""
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            kill_session(proc.pid)
            proc.wait()
            return -1, "timeout"

    def env(self):
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0"
        env["UBSAN_OPTIONS"] = "halt_on_error=1"
        return env

    def test(self, deadline=None, path=""):
        """The suite in two stages: the tests in-process and of the programs
        (seconds), then, only when they all pass, the end-to-end ones (a
        minute). Most mutants fail the first stage, and end there."""
        timeout = deadline if deadline is not None else 1800
        end = time.monotonic() + timeout
        stages = [["--label-exclude", "service|long|external"], ["--label-regex", "external"]]
        if path.endswith(("count-with-slurm.sh", "slurm.cpp")):
            stages[1] = ["--tests-regex", "^count_with_slurm$"]
        elif path.endswith(("count-common.sh", "prepare.cpp", "script_options.cpp", "jobs.cpp",
                            "finish_run.cpp", "status.cpp")):
            # (Both scripts source count-common.sh and call count_results
            # prepare and script-options; a Slurm task is count_results task,
            # its summing job finish-run, its status --queued.)
            stages.append(["--tests-regex", "^count_with_slurm$"])
        status, why = (0, "")
        for select in stages:
            status, why = self.run(["ctest", "--test-dir", self.build, "-j", str(self.args.jobs),
                                    *select, "--stop-on-failure", "--no-tests=error"],
                                   max(1.0, end - time.monotonic()))
            if status != 0:
                break
        return status, why

    def try_mutant(self, mutant):
        if self.changed and self.changed != mutant.path:
            self.restore(self.changed)
        with open(os.path.join(self.src, mutant.path), "w") as f:
            f.writelines(mutant.apply(source_lines(mutant.path)))
        self.changed = mutant.path
        # The build has a limit of its own (a header may rebuild much); the
        # limit per mutant is the suite's.
        status, why = self.run(["cmake", "--build", self.build, "-j", str(self.args.jobs)],
                               timeout=max(600.0, self.args.timeout))
        if why == "timeout" or status != 0:
            return "unbuilt"
        status, why = self.test(self.args.timeout, mutant.path)
        if why == "timeout":
            return "killed-timeout"
        return "killed" if status != 0 else "survived"

    def failed_tests(self):
        """The tests that failed in the slot's last suite."""
        path = os.path.join(self.build, "Testing", "Temporary", "LastTestsFailed.log")
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            # "N:NAME", a parameterized test's NAME followed by "  # GetParam() = ...".
            return ",".join(line.strip().split(":", 1)[-1].split("  # ")[0]
                            for line in f if line.strip())

    def finish(self):
        if self.changed:
            self.restore(self.changed)
            self.changed = None


def read_results(path):
    done = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if len(fields) >= 2:
                    done[fields[0]] = fields[1]
    return done


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="*", help="production files (default: all)")
    parser.add_argument("--slots", type=int, default=max(1, (os.cpu_count() or 2) // 3),
                        help="mutants built and tested at once (default: cores / 3)")
    parser.add_argument("--jobs", type=int, default=0,
                        help="build and test jobs per slot (default: cores / slots)")
    parser.add_argument("--sample", type=int, help="a random sample of this many mutants")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--id", action="append", help="run this mutant (again); repeatable")
    parser.add_argument("--list", action="store_true", help="list the mutants, run nothing")
    parser.add_argument("--results", default=os.path.join(WORK, "results.tsv"))
    parser.add_argument("--timeout", type=float,
                        help="seconds for a mutant's suite (default: four times the "
                             "unmutated suite's time in the slot, at least 30)")
    parser.add_argument("--compiler", default="g++")
    parser.add_argument("--sanitize", default="", help="e.g. address,undefined")
    parser.add_argument("--removals", help="take away the checks that this file names instead")
    args = parser.parse_args()
    args.jobs = args.jobs or max(1, (os.cpu_count() or 2) // args.slots)

    take_snapshot()
    if args.removals:
        mutants = read_removals(args.removals)
    else:
        files = args.files or default_files()
        mutants = [m for path in files for m in mutants_of(path)]
    if args.id:
        wanted = set(args.id)
        mutants = [m for m in mutants if m.id in wanted]
        missing = wanted - {m.id for m in mutants}
        if missing:
            sys.exit(f"no such mutant in the current sources: {', '.join(sorted(missing))}")
    elif args.sample is not None and args.sample < len(mutants):
        mutants = random.Random(args.seed).sample(mutants, args.sample)
    if args.list:
        for m in mutants:
            print(f"{m.id}  {m.path}:{m.line}  {m.describe()}")
        print(f"{len(mutants)} mutants")
        return

    os.makedirs(os.path.dirname(os.path.abspath(args.results)), exist_ok=True)
    done = read_results(args.results)
    rerun = set(args.id or [])
    todo = [m for m in mutants if m.id not in done or m.id in rerun]
    # Mutants of one file one after the other: a slot then rebuilds only what
    # that file feeds.
    todo.sort(key=lambda m: (m.path, m.line, getattr(m, "col", 0), m.new))
    print(f"{len(mutants)} mutants, {len(mutants) - len(todo)} already in {args.results}; "
          f"{args.slots} slots, {args.jobs} jobs each", flush=True)

    lock = threading.Lock()
    finished = [0]
    queue = list(reversed(todo))
    slots = [Slot(i, args) for i in range(min(args.slots, max(len(todo), 1)))]
    results = open(args.results, "a")

    def work(slot):
        suite_seconds = slot.prepare()
        with lock:
            if args.timeout is None:
                args.timeout = max(30.0, 4 * suite_seconds)
                print(f"unmutated suite: {suite_seconds:.1f} s; time limit per mutant "
                      f"{args.timeout:.0f} s", flush=True)
        while True:
            with lock:
                if not queue:
                    break
                mutant = queue.pop()
            verdict = slot.try_mutant(mutant)
            failed = slot.failed_tests() if verdict == "killed" else ""
            with lock:
                done[mutant.id] = verdict
                results.write(f"{mutant.id}\t{verdict}\t{mutant.path}\t{mutant.line}\t"
                              f"{mutant.describe()}\t{failed}\n")
                results.flush()
                finished[0] += 1
                print(f"[{finished[0]}/{len(todo)}] {verdict:<14} {mutant.id} "
                      f"{mutant.path}:{mutant.line} {mutant.describe()}"
                      + (f"  (failed: {failed})" if failed else ""), flush=True)
        slot.finish()

    if todo:
        with concurrent.futures.ThreadPoolExecutor(len(slots)) as pool:
            for future in [pool.submit(work, s) for s in slots]:
                future.result()
    results.close()

    verdicts = {m.id: done.get(m.id) for m in mutants}
    survivors = [m for m in mutants if verdicts[m.id] == "survived"]
    timeouts = [m for m in mutants if verdicts[m.id] == "killed-timeout"]
    unbuilt = sum(1 for v in verdicts.values() if v == "unbuilt")
    killed = sum(1 for v in verdicts.values() if v and v.startswith("killed"))
    for m in timeouts:
        print(f"timed out (killed): {m.id}  {m.path}:{m.line}  {m.describe()}")
    for m in survivors:
        print(f"survived: {m.id}  {m.path}:{m.line}  {m.describe()}")
    print(f"killed {killed} of {len(mutants)} ({len(survivors)} survived, {unbuilt} did not build)")


if __name__ == "__main__":
    main()
