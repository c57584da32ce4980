#!/usr/bin/env python3
"""Checks that every case of every GoogleTest program of the build is run by at least one ctest
entry. A program whose cases are shared out among entries with GTEST_FILTER (so that long cases run
side by side) would otherwise lose a case that no filter names, and nothing would tell.

    every_case_runs.py <build folder> <wine-exec>

Prints one line per program: its cases, and those that no entry runs. Exit code 1 where any case
is run by none, or a program cannot list its cases.
"""
import fnmatch
import json
import subprocess
import sys
import tempfile


def matches(filter_text, case):
    """GoogleTest's filter: positive patterns, then after a '-' negative ones, each list split by
    ':'; an empty positive list means every case."""
    positive, _, negative = filter_text.partition("-")
    positives = [pattern for pattern in positive.split(":") if pattern] or ["*"]
    negatives = [pattern for pattern in negative.split(":") if pattern]
    return (any(fnmatch.fnmatchcase(case, pattern) for pattern in positives)
            and not any(fnmatch.fnmatchcase(case, pattern) for pattern in negatives))


def listed_cases(wine_exec, program):
    # Into a file, not a pipe: a Wine service that the program starts would hold a pipe open.
    with tempfile.TemporaryFile("w+") as output_file:
        subprocess.run([wine_exec, program, "--gtest_list_tests"], stdout=output_file,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120)
        output_file.seek(0)
        output = output_file.read()
    cases, suite = [], None
    for line in output.replace("\r", "").splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        name = line.split("#")[0].rstrip()
        if not line.startswith(" "):
            suite = name
        elif suite:
            cases.append(suite + name.strip())
    return cases


def main():
    build, wine_exec = sys.argv[1:3]
    listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True,
                                        text=True, check=True).stdout)
    filters = {}  # program -> the GTEST_FILTER of each entry that runs it
    for test in listing["tests"]:
        programs = [word for word in test["command"] if word.startswith(build + "/tests/") and word.endswith("_tests.exe")]
        environment = [value for prop in test.get("properties", []) if prop["name"] == "ENVIRONMENT"
                       for value in prop["value"]]
        entry_filter = next((value[len("GTEST_FILTER="):] for value in environment
                             if value.startswith("GTEST_FILTER=")), "*")
        for program in programs:
            filters.setdefault(program, []).append(entry_filter)
    failed = not filters
    for program, entry_filters in sorted(filters.items()):
        cases = listed_cases(wine_exec, program)
        not_run = [case for case in cases if not any(matches(f, case) for f in entry_filters)]
        failed = failed or not cases or bool(not_run)
        print("%s - %s: %d cases, %d entries%s" % (
            "ok" if cases and not not_run else "not ok", program[len(build) + 1:], len(cases), len(entry_filters),
            "; run by no entry: " + ", ".join(not_run) if not_run else "" if cases else "; it lists no case"))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
