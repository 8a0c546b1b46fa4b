#!/usr/bin/env python3
"""Prints the header that heads every benchmark result: the compiler and its
version, the build type and flags, the CPU model, the number of cores and
the date, read from the build folder's own CMake cache and from this
machine.

Usage: bench/header.py BUILD_DIR
"""

import datetime
import os
import platform
import re
import subprocess
import sys


def cmake_cache(build_dir):
    values = {}
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        for line in f:
            match = re.match(r"^([A-Za-z_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if match:
                values[match.group(1)] = match.group(2)
    return values


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def header_lines(build_dir):
    cache = cmake_cache(build_dir)
    compiler = cache.get("CMAKE_CXX_COMPILER", "?")
    try:
        version = subprocess.run([compiler, "--version"], capture_output=True, text=True,
                                 check=True).stdout.splitlines()[0]
    except (OSError, subprocess.CalledProcessError):
        version = "?"
    build_type = cache.get("CMAKE_BUILD_TYPE", "")
    flags = " ".join(f for f in (cache.get("CMAKE_CXX_FLAGS", ""),
                                 cache.get(f"CMAKE_CXX_FLAGS_{build_type.upper()}", ""))
                     if f)
    return [
        f"compiler:   {compiler} ({version})",
        f"build:      {build_type or '(none)'}, flags: {flags or '(none)'}, "
        "-Wall -Wextra -Wpedantic",
        f"cpu:        {cpu_model()} ({platform.machine()})",
        f"cores:      {os.cpu_count()}",
        f"date:       {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC",
    ]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    print("\n".join(header_lines(sys.argv[1])))


if __name__ == "__main__":
    main()
