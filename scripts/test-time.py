#!/usr/bin/env python3
"""Runs `bash scripts/test.sh` (with the given arguments) a number of times in a row and prints,
for each run, the time of its ctest part as ctest reports it, the run's whole time, and the
processor time of everything the run started.

    python3 scripts/test-time.py [--runs N] [test.sh arguments...]

The build is not timed apart: build first (`bash scripts/build.sh`, or one run) to time the tests
alone. Wine's servers and services leave the process that started them, so `time` would not count
them; this script takes them in as a child subreaper and counts them when they end. Each run's
output is kept in build/test-time-<n>.log. Exit code: 1 when any run failed.
"""
import argparse
import ctypes
import os
import re
import resource
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def processor_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed_run(root, arguments, log_path):
    """One run: its exit code, wall seconds, ctest seconds (or None) and processor seconds."""
    before = processor_seconds()
    start = time.monotonic()
    with open(log_path, "wb") as log:
        run = subprocess.Popen(["bash", os.path.join(root, "scripts", "test.sh"), *arguments],
                               cwd=root, stdout=log, stderr=subprocess.STDOUT)
        code = None
        # Waits for the run and then for every process that it left to this subreaper.
        while True:
            try:
                pid, status = os.wait()
            except ChildProcessError:
                break
            if pid == run.pid:
                code = os.waitstatus_to_exitcode(status)
                wall = time.monotonic() - start
    with open(log_path, encoding="utf-8", errors="replace") as log:
        found = re.findall(r"Total Test time \(real\) = +([0-9.]+) sec", log.read())
    ctest = sum(float(seconds) for seconds in found) if found else None
    return code, wall, ctest, processor_seconds() - before


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=1)
    options, arguments = parser.parse_known_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("cannot become a child subreaper: error %d" % ctypes.get_errno())
    os.makedirs(os.path.join(root, "build"), exist_ok=True)
    cores = os.cpu_count()
    failed = False
    for number in range(1, options.runs + 1):
        log_path = os.path.join(root, "build", "test-time-%d.log" % number)
        code, wall, ctest, cpu = timed_run(root, arguments, log_path)
        failed = failed or code != 0
        print("run %d: %s; ctest %s, whole run %.0f s; processor %.0f s, %.0f %% of %d cores over the whole run"
              % (number, "passed" if code == 0 else "FAILED (exit code %d, %s)" % (code, log_path),
                 "%.0f s" % ctest if ctest is not None else "not reached", wall, cpu,
                 100 * cpu / wall / cores, cores), flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
