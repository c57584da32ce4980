"""Turns the benchmark's raw measurements into the table and the ratios, printed and written
to a Markdown results file.

    python3 report.py <raw.tsv> <results.md> --repetitions N --wine V --nsis V --cores N
                      --i386 native|emulated --smoke 0|1

raw.tsv holds one measurement a line: figure, program, value (tab-separated). With --smoke 1
every expected figure must be present; a missing one fails the run."""
import argparse
import datetime
import math
import statistics
import sys
from collections import defaultdict

WINDOW_PROGRAMS = ["bench-floor", "nelvar-setup", "nsis-default", "nsis-nocompress", "nelvar-setup-4m5",
                   "nelvar-setup-64m"]
PAYLOADS = ["sample", "4m5", "64m", "256m"]
WRITE_WAYS = ["writes-flushed-ms", "writes-renamed-ms", "writes-flushed-and-renamed-ms"]
INSTALLERS = ["nelvar-setup", "nsis-default"]
CRC32C_ENGINES = ["tables", "instruction", "folding"]

# (figure, unit, programs) in the order of the table.
FIGURES = [
    ("stub-bytes", "bytes", ["nelvar-setup", "nsis-default", "nsis-nocompress", "floor"]),
    ("first-window-ms", "ms", WINDOW_PROGRAMS),
    ("rss-kib", "KiB", WINDOW_PROGRAMS),
    ("anon-kib", "KiB", WINDOW_PROGRAMS),
    ("installed-bytes", "bytes", PAYLOADS),
    ("raw-writes-ms", "ms", PAYLOADS),
    ("install-steps-ms", "ms", PAYLOADS),
    ("install-work-ms", "ms", PAYLOADS),
    ("drop-ms", "ms", PAYLOADS),
    ("unverified-work-ms", "ms", PAYLOADS),
    ("verification-ms", "ms", PAYLOADS),
    ("verification-in-cache-ms", "ms", PAYLOADS),
    ("put-aside-ms", "ms", PAYLOADS),
    ("put-aside-and-back-ms", "ms", PAYLOADS),
    ("directory-and-writes-ms", "ms", PAYLOADS),
    ("shortcut-ms", "ms", PAYLOADS),
] + [(way, "ms", PAYLOADS) for way in WRITE_WAYS] + [
    ("transaction-floor-ms", "ms", PAYLOADS),
    ("transaction-floor-end-ms", "ms", PAYLOADS),
    ("wait-before-writing-cpu-ms", "ms", ["sample"]),
    ("wait-before-writing-wall-ms", "ms", ["sample"]),
    ("wait-before-finishing-cpu-ms", "ms", ["sample"]),
    ("wait-before-finishing-wall-ms", "ms", ["sample"]),
    ("exe-bytes", "bytes", ["nelvar-setup-4m5", "nelvar-setup-64m", "nelvar-setup-256m"]),
    ("click-ms", "ms", INSTALLERS),
    ("key-ms", "ms", INSTALLERS),
    ("crc32c-cached-gbps", "GB/s", CRC32C_ENGINES),
    ("crc32c-memory-gbps", "GB/s", CRC32C_ENGINES),
]


NOTES = """## How to read this

- Every figure comes from one run, interleaved: the first-window driver starts each program in
  turn, the order turning by one each round; the install-work program alternates raw writes and
  the setup program's steps. Where 32-bit code runs under qemu-i386, absolute times are slow and
  noisy; the ratios against the floor and against the raw writes, taken in the same run, are what
  counts.
- Stub overhead: nelvar-setup.exe less its seven payload files and its two agreement texts;
  NSIS: the installer built from the same script without its File commands (its licence texts,
  stored in UTF-8, are still in it); floor: the whole bare program.
- First window: from CreateProcess to the first visible top-level window of the process
  (EnumWindows / IsWindowVisible, QueryPerformanceCounter), measured by a 32-bit driver under
  Wine. The floor runs with its argument "hold", so that it stays open for the memory reading.
- Memory: VmRSS and RssAnon of the program's Linux process at its first window. Under qemu-i386
  that process includes the emulator itself (its translated-code cache and its own heap), so
  only the differences between programs mean something.
- Install work: RemoveInstalledFiles and PlaceInstalledFiles (the six removals, the install
  directory, the six writes and the desktop shortcut) linked from the program's own library and
  run on its embedded payload (the files are in place, so the removals delete them), against CreateDirectoryA and six CreateFileA / WriteFile /
  CloseHandle of the same bytes. The payload variants (sample, 4m5, 64m, 256m) run one after
  another, each in its own process. The parts (removals, directory and writes, shortcut) are
  timed in a second pass of the same steps in each repetition.
- Install work against the durable floor: the install work without the shortcut
  (RemoveInstalledFiles, WriteInstalledFiles with each file's CRC-32C check), over the files of
  the previous round, against the six files written to new files and each flushed
  ("writes-flushed", the durable floor). The files put aside are then dropped, timed on their
  own ("drop"): the setup program drops them within its pause before the finish window, which
  it counts from the end of the files. Verification: the six CRC-32C alone, each computed over
  its file's bytes in one pass on the user-interface thread; the writes compute the same values
  piece by piece, each piece just before it is written, and are the first to read it from memory.
  Verification in the cache: the same in pieces of 256 KiB, each piece read once just before,
  untimed: what the check costs on bytes in the processor's cache. The same install work with
  nothing verified ("unverified-work") shows what putting aside and writing under a temporary
  name, flushed and renamed, cost by themselves.
- Each timed step of the install-work program starts on a settled file system: one small file
  is written and flushed first, outside the timing, which commits what the steps before left
  to the file system (a removal's freed blocks, with their discards). Otherwise each step pays
  for the one before it; a setup program's own run is never preceded by another run's removals.
- The transaction floor (transaction_floor.cpp): the least that the program's durability model
  asks of replacing the six files all or nothing, with the program's own calls, over the six
  files in place, on a settled file system: a record created and flushed, the six new files
  created as new, written in pieces of 256 KiB and each flushed, the commit written into the
  record's second 4 KiB and flushed, then each earlier file put aside and each new file renamed to
  its name through their handles (8 flushes). Its end, timed on its own as "drop" is: the earlier
  files removed through their handles, one flush of the install folder, the record removed. Install
  work against it shows what the program does beyond what durability needs.
- CRC-32C speed (crc32c_speed.cpp): each engine that the processor runs, in turn, on one piece of
  256 KiB taken again and again for 100 ms (in the cache: what the engine itself gives), and on
  256 MB taken once (from memory: what memory gives); GB/s are 10^9 bytes a second.
- The waits: WaitDispatchingMessages(500) and (3000) in a process with no window, process CPU
  time (GetProcessTimes) against wall time.

- Raw writes and the ways below write each file in pieces of 256 KiB, as the setup program
  does: under Wine a single write call of a 256 MB file took 250 to 490 ms, the same bytes in
  pieces about 150 ms, so that a floor written in one call was no floor.
- Where the writes' time goes: the six files written once more in each repetition, on an
  emptied install directory, in three ways beside the raw writes: each flushed
  (FlushFileBuffers) before it is closed, each written under a temporary name and renamed
  into place (MoveFileExA), and both, which is how the setup program writes them.
- Input latency: one driver starts nelvar-setup and the compressed NSIS installer in turn and
  brings each to its first wizard page (nelvar-setup: the start window's Next, then the language
  page; NSIS: its language dialog's OK, then its licence page). When the installer is idle
  (WaitForInputIdle and a 50 ms pause), WM_LBUTTONDOWN and WM_LBUTTONUP are posted to its Next
  button and the time runs until the next page is visible (nelvar-setup: the agreement page's "I
  disagree" button, the last of the page's controls to be shown; NSIS: the directory page's
  inner dialog), polled without pause for 5 ms, then every millisecond. Then, five times, when
  it is idle again, WM_KEYDOWN VK_TAB is posted to the control with the focus and the time runs
  until the focus has moved (GetGUIThreadInfo), so that the presses go round the page's
  controls. p50 and p99 by nearest rank.

## Not measured yet

- Memory at the finish window (the first window only).
- The NSIS installer's install work and waits (it has no comparable steps to time from outside).
"""


def number(value):
    return f"{value:,.0f}" if abs(value) >= 100 else f"{value:.2f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("raw")
    parser.add_argument("results")
    for option in ("--repetitions", "--wine", "--nsis", "--cores", "--i386", "--smoke"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    data = defaultdict(list)
    with open(args.raw) as f:
        for line in f:
            figure, program, value = line.rstrip("\n").split("\t")
            data[(figure, program)].append(float(value))

    missing = [f"{figure} / {program}" for figure, _, programs in FIGURES for program in programs
               if not data.get((figure, program))]
    if missing:
        print("Not measured: " + ", ".join(missing), file=sys.stderr)
        if args.smoke == "1":
            sys.exit(1)

    def median(figure, program):
        return statistics.median(data[(figure, program)])

    rows = ["| Figure | Program | n | min | median | max |", "|---|---|---:|---:|---:|---:|"]
    for figure, unit, programs in FIGURES:
        for program in programs:
            values = data.get((figure, program))
            if not values:
                rows.append(f"| {figure} ({unit}) | {program} | 0 | – | – | – |")
                continue
            rows.append(f"| {figure} ({unit}) | {program} | {len(values)} | {number(min(values))} | "
                        f"{number(statistics.median(values))} | {number(max(values))} |")

    ratios = ["| Ratio (medians) | Value | Target | Holds |", "|---|---:|---|---|"]

    def ratio(name, compute, target="", check=None):
        try:
            value = compute()
        except (KeyError, statistics.StatisticsError, ZeroDivisionError):
            ratios.append(f"| {name} | not measured | {target} | – |")
            return
        holds = "" if check is None else ("yes" if check(value) else "**no**")
        ratios.append(f"| {name} | {value:.2f} | {target} | {holds} |")

    kib, mib = 1024.0, 1024.0
    ratio("stub overhead, nelvar-setup (KiB)", lambda: median("stub-bytes", "nelvar-setup") / kib,
          "≤ 64", lambda v: v <= 64)
    ratio("stub overhead, NSIS compressed (KiB)", lambda: median("stub-bytes", "nsis-default") / kib)
    ratio("stub overhead, NSIS uncompressed (KiB)", lambda: median("stub-bytes", "nsis-nocompress") / kib)
    ratio("stub overhead, floor (KiB)", lambda: median("stub-bytes", "floor") / kib)
    for program, target, check in [("nelvar-setup", "≤ 1.15", lambda v: v <= 1.15),
                                   ("nsis-default", "(NSIS: about 1.5–1.7)", None),
                                   ("nsis-nocompress", "", None),
                                   ("nelvar-setup-4m5", "≤ 1.15", lambda v: v <= 1.15),
                                   ("nelvar-setup-64m", "≤ 1.15", lambda v: v <= 1.15)]:
        ratio(f"first window, {program} / floor",
              lambda p=program: median("first-window-ms", p) / median("first-window-ms", "bench-floor"), target, check)
    for variant in PAYLOADS:
        ratio(f"install work / raw writes, {variant} payload",
              lambda v=variant: median("install-steps-ms", v) / median("raw-writes-ms", v),
              "≤ 1.5", lambda v: v <= 1.5)
    # The durable floor: the same bytes written to new files, each flushed, in the same run.
    for variant in PAYLOADS:
        limit = 2 if variant == "sample" else 1.2
        ratio(f"install work / durable floor, {variant} payload",
              lambda v=variant: median("install-work-ms", v) / median("writes-flushed-ms", v),
              f"≤ {limit}", lambda v, limit=limit: v <= limit)
    # The transaction floor: the least that replacing the six files all or nothing asks, with
    # the same calls, in the same run (transaction_floor.cpp).
    for variant in PAYLOADS:
        ratio(f"install work / transaction floor, {variant} payload",
              lambda v=variant: median("install-work-ms", v) / median("transaction-floor-ms", v),
              "≤ 1.2", lambda v: v <= 1.2)
    for variant in PAYLOADS:
        ratio(f"transaction floor / durable floor, {variant} payload",
              lambda v=variant: median("transaction-floor-ms", v) / median("writes-flushed-ms", v))
    # What the steps cost without the check: the part of the install work that verification
    # cannot make smaller.
    for variant in PAYLOADS:
        ratio(f"install work without verification / durable floor, {variant} payload",
              lambda v=variant: median("unverified-work-ms", v) / median("writes-flushed-ms", v))
    for variant in ["sample", "256m"]:
        ratio(f"six earlier files put aside, {variant} payload (ms)", lambda v=variant: median("put-aside-ms", v))
        ratio(f"six earlier files put aside and put back (an undo), {variant} payload (ms)",
              lambda v=variant: median("put-aside-and-back-ms", v))
    for variant in ["sample", "256m"]:
        ratio(f"six files put aside dropped after the install work, {variant} payload (ms)",
              lambda v=variant: median("drop-ms", v))
        ratio(f"the transaction floor's end, {variant} payload (ms)",
              lambda v=variant: median("transaction-floor-end-ms", v))
    # What the check adds to the work that it checks.
    for variant in ["64m", "256m"]:
        ratio(f"install work / install work without verification, {variant} payload",
              lambda v=variant: median("install-work-ms", v) / median("unverified-work-ms", v),
              "≤ 1.1", lambda v: v <= 1.1)
    ratio("verification / install work, 256m payload",
          lambda: median("verification-ms", "256m") / median("install-work-ms", "256m"), "≤ 0.07", lambda v: v <= 0.07)
    ratio("verification in the cache / install work, 256m payload",
          lambda: median("verification-in-cache-ms", "256m") / median("install-work-ms", "256m"))
    for engine in CRC32C_ENGINES:
        ratio(f"CRC-32C with the {engine}, 256 KiB in the cache (GB/s)", lambda e=engine: median("crc32c-cached-gbps", e))
        ratio(f"CRC-32C with the {engine}, 256 MB from memory (GB/s)", lambda e=engine: median("crc32c-memory-gbps", e))
    ratio("CRC-32C in the cache, folding / instruction",
          lambda: median("crc32c-cached-gbps", "folding") / median("crc32c-cached-gbps", "instruction"))
    for variant in ["sample", "256m"]:
        ratio(f"directory and writes alone / raw writes, {variant} payload",
              lambda v=variant: median("directory-and-writes-ms", v) / median("raw-writes-ms", v),
              "≤ 1.3" if variant == "sample" else "", (lambda v: v <= 1.3) if variant == "sample" else None)
        for way in WRITE_WAYS:
            name = way.removeprefix("writes-").removesuffix("-ms").replace("-", " ")
            ratio(f"six writes {name} / raw writes, {variant} payload",
                  lambda v=variant, w=way: median(w, v) / median("raw-writes-ms", v))
    for program, target, check in [("nelvar-setup", "≤ 2", lambda v: v <= 2),
                                   ("nsis-default", "(NSIS: about 5.4)", None), ("nsis-nocompress", "", None)]:
        ratio(f"resident memory, {program} − floor (MiB)",
              lambda p=program: (median("rss-kib", p) - median("rss-kib", "bench-floor")) / mib, target, check)
    ratio("anonymous memory, 64 MB − 4.5 MB payload (MiB)",
          lambda: (median("anon-kib", "nelvar-setup-64m") - median("anon-kib", "nelvar-setup-4m5")) / mib,
          "within ±1", lambda v: abs(v) <= 1)
    ratio("resident memory, 64 MB − 4.5 MB payload (MiB)",
          lambda: (median("rss-kib", "nelvar-setup-64m") - median("rss-kib", "nelvar-setup-4m5")) / mib)
    def percentile(figure, program, share):
        values = sorted(data[(figure, program)])
        if not values:
            raise KeyError(figure)
        return values[max(0, math.ceil(share * len(values)) - 1)]

    for figure, what in [("click-ms", "click on Next to next page"), ("key-ms", "Tab to focus moved")]:
        for program in INSTALLERS:
            ratio(f"{what}, {program}, p50 (ms)", lambda f=figure, p=program: percentile(f, p, 0.50))
            targeted = program == "nelvar-setup"
            ratio(f"{what}, {program}, p99 (ms)", lambda f=figure, p=program: percentile(f, p, 0.99),
                  "≤ 20 and ≤ NSIS's p99" if targeted else "",
                  (lambda v, f=figure: v <= 20 and v <= percentile(f, "nsis-default", 0.99)) if targeted else None)
    for wait in ["before-writing", "before-finishing"]:
        ratio(f"CPU time / wall time, wait {wait}",
              lambda w=wait: median(f"wait-{w}-cpu-ms", "sample") / median(f"wait-{w}-wall-ms", "sample"))

    header = [
        "# Benchmark results",
        "",
        f"- Date: {datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')}",
        f"- Wine: {args.wine}; NSIS: {args.nsis}; cores: {args.cores}",
        f"- 32-bit code ran: {'natively' if args.i386 == 'native' else 'under qemu-i386 (this kernel cannot run 32-bit code)'}",
        f"- Repetitions: {args.repetitions}{' (smoke run)' if args.smoke == '1' else ''}",
        "",
    ]
    text = "\n".join(header + ["## Ratios", ""] + ratios + ["", "## Measurements", ""] + rows) + "\n"
    print(text)
    with open(args.results, "w") as f:
        f.write(text)
        f.write("\n" + NOTES)


if __name__ == "__main__":
    main()
