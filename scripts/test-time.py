#!/usr/bin/env python3
"""Runs the test command a number of times in a row and prints, for each run, the time of its ctest
part as ctest reports it, the run's whole time, the processor time of everything the run started,
and the tests that took longest.

    python3 scripts/test-time.py [--runs N] [test.sh arguments...]
        runs `bash scripts/test.sh` here
    sudo python3 scripts/test-time.py --root bookworm|trixie [--runs N]
        runs CI in a fresh Debian 12 or 13 root (scripts/fresh-root.sh) and reads its log
    python3 scripts/test-time.py --each
        runs every test alone, one after another, and prints each one's own time and processor
        time (the fixed cost of the test command, measured with no test, taken off), the most
        processor time first: what each test costs the run whichever order the tests take

The build is not timed apart: build first (`bash scripts/build.sh`, or one run) to time the tests
alone (a fresh root always builds). Wine's servers and services leave the process that started
them, so `time` would not count them; this script takes them in as a child subreaper and counts
them when they end. Each run's output is kept in build/test-time-<n>.log. Exit code: 1 when any
run failed.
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
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def processor_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed_run(command, log_path):
    """Runs the command: its exit code, wall seconds and processor seconds, with everything it
    left to this subreaper."""
    before = processor_seconds()
    start = time.monotonic()
    with open(log_path, "wb") as log:
        run = subprocess.Popen(command, cwd=ROOT, stdout=log, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL)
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
    return code, wall, processor_seconds() - before


def ctest_figures(text):
    """ctest's own figures in a run's output: its total time (None where it never ran) and each
    test's time, the longest first."""
    found = re.findall(r"Total Test time \(real\) = +([0-9.]+) sec", text)
    tests = re.findall(r"Test +#\d+: (\S+) \.+\**\s*(\w+).*? ([0-9.]+) sec", text)
    longest = sorted(((float(seconds), name, result) for name, result, seconds in tests), reverse=True)
    return (sum(float(seconds) for seconds in found) if found else None), longest


def read(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return text.read()


def timed_runs(options, arguments):
    cores = os.cpu_count()
    failed = False
    for number in range(1, options.runs + 1):
        log_path = os.path.join(ROOT, "build", "test-time-%d.log" % number)
        if options.root:
            command = ["bash", os.path.join(ROOT, "scripts", "fresh-root.sh"), options.root]
            ci_log = os.path.join(os.environ.get("NELVAR_FRESH_ROOT_DIR", "/var/tmp/nelvar-fresh-root"),
                                  options.root + "-ci.log")
        else:
            command = ["bash", os.path.join(ROOT, "scripts", "test.sh"), *arguments]
            ci_log = log_path
        code, wall, cpu = timed_run(command, log_path)
        failed = failed or code != 0
        ctest, longest = ctest_figures(read(ci_log)) if os.path.exists(ci_log) else (None, [])
        print("run %d%s: %s; ctest %s, whole run %.0f s; processor %.0f s, %.0f %% of %d cores over the whole run"
              % (number, " (fresh %s root)" % options.root if options.root else "",
                 "passed" if code == 0 else "FAILED (exit code %d, %s)" % (code, log_path),
                 "%.0f s" % ctest if ctest is not None else "not reached", wall, cpu,
                 100 * cpu / wall / cores, cores), flush=True)
        if longest:
            print("  longest: " + ", ".join("%s %.0f s%s" % (name, seconds, "" if result == "Passed" else " " + result)
                                            for seconds, name, result in longest[:8]), flush=True)
    return failed


def each_alone():
    """Every test alone: its own wall and processor seconds, less the test command's fixed cost."""
    test_sh = ["bash", os.path.join(ROOT, "scripts", "test.sh")]
    log_path = os.path.join(ROOT, "build", "test-time-each.log")
    code, fixed_wall, fixed_cpu = timed_run(test_sh + ["-R", "^no test has this name$"], log_path)
    if code != 0:
        sys.exit("the test command failed before any test ran: " + log_path)
    listing = subprocess.run(["ctest", "-N"], cwd=os.path.join(ROOT, "build", "i686"),
                             capture_output=True, text=True, check=True).stdout
    names = re.findall(r"Test +#\d+: (\S+)", listing)
    print("fixed cost of the test command (no test): %.1f s, processor %.1f s" % (fixed_wall, fixed_cpu), flush=True)
    rows = []
    failed = False
    for name in names:
        code, wall, cpu = timed_run(test_sh + ["-j", "1", "-R", "^%s$" % re.escape(name)], log_path)
        _, tests = ctest_figures(read(log_path))
        own = tests[0][0] if tests else wall - fixed_wall
        failed = failed or code != 0
        result = "passed" if code == 0 else "FAILED"
        rows.append((cpu - fixed_cpu, own, name, result))
        print("  %-34s alone %6.1f s, processor %6.1f s, %s" % (name, own, cpu - fixed_cpu, result), flush=True)
    print("\nthe most processor time first:")
    for cpu, own, name, result in sorted(rows, reverse=True):
        print("  %-34s processor %6.1f s, alone %6.1f s, %s" % (name, cpu, own, result))
    total_cpu = sum(row[0] for row in rows)
    print("all %d tests: processor %.0f s, that is %.0f s of %d cores; one after another %.0f s"
          % (len(rows), total_cpu, total_cpu / os.cpu_count(), os.cpu_count(), sum(row[1] for row in rows)))
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--root", choices=["bookworm", "trixie"])
    parser.add_argument("--each", action="store_true")
    options, arguments = parser.parse_known_args()
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("cannot become a child subreaper: error %d" % ctypes.get_errno())
    os.makedirs(os.path.join(ROOT, "build"), exist_ok=True)
    failed = each_alone() if options.each else timed_runs(options, arguments)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
