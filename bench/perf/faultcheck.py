#!/usr/bin/env python3
"""Checks a logging run of VLHKOMER through random faults against what it
showed: the lines it wrote to standard output (pcsim --stdout) and the log
files on every disk of the run (the drive and the spare disks).

Every reading line shown without the note ", ** Chyba zaznamu!" must be in
exactly one disk's file, whole (its text and CR LF), in the order shown, in
a block that starts with the separator and the header; every line shown with
the note must be in no file; a file may hold no line that was not shown and
nothing malformed. A disk that held a file before the run (another run's,
given with --before) must still start with that content, unchanged, and only
what follows it is the run's.

With --report (pcsim --report) also: no file open at the end, the faults by
kind; with --screen (the final snapshot's text) the supply as the main menu
says it against the report's modem control of COM1; with --start and
--logged (the emulated clock when logging started and the seconds it ran)
that the program still logged at the end: its last line at most two
intervals before.

Prints a Markdown table of the figures, then one line per check ("ok: ..."
or "FAIL: ..." with the evidence), and ends with exit code 1 when a check
failed.

Usage: faultcheck.py SHOWN DISK... [--before DIR] [--log NAME] [--report FILE]
                     [--screen FILE] [--start YYYY-MM-DDTHH:MM:SS --logged SECONDS]
                     [--interval SECONDS] [--host-seconds S]
"""
import argparse
import collections
import dataclasses
import datetime
import json
import pathlib
import re
import sys

NOTE = ", ** Chyba zaznamu!"
SEPARATOR = "-" * 40
HEADER = "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky"
STAMP = r"(\d{1,2})\.(\d{1,2})\.(\d{4}), (\d\d):(\d\d):(\d\d), "
READING = re.compile(STAMP + r"(?:\d+\.\d, -?\d+\.\d(?:, \*\* Nesedi kontrolni soucet!)?"
                     r"|, , \*\* Chyba komunikace - neprisel ocekavany signal!"
                     r"|, , \*\* Chyba zapojeni - na datove lince neni napeti!)$")
# A line of the screen's record: it starts with a date.
RECORD = re.compile(r"\d{1,2}\.\d{1,2}\.\d{4}, ")


@dataclasses.dataclass
class Result:
    shown: int = 0
    filed: int = 0
    noted: int = 0
    lost: list = dataclasses.field(default_factory=list)
    duplicated: list = dataclasses.field(default_factory=list)
    malformed: list = dataclasses.field(default_factory=list)
    unshown: list = dataclasses.field(default_factory=list)
    noted_filed: list = dataclasses.field(default_factory=list)
    out_of_order: list = dataclasses.field(default_factory=list)
    outside_block: list = dataclasses.field(default_factory=list)
    changed_before: list = dataclasses.field(default_factory=list)
    last_shown: str = ""


def stamp_of(line):
    m = re.match(STAMP, line)
    if not m:
        return None
    day, month, year, hour, minute, second = map(int, m.groups())
    try:
        return datetime.datetime(year, month, day, hour, minute, second)
    except ValueError:
        return None


def shown_lines(data, result):
    """The reading lines of the screen's record, each with whether it was
    noted; a record line that is no reading is malformed."""
    lines = []
    for number, raw in enumerate(data.decode("latin-1").split("\n"), 1):
        line = raw[:-1] if raw.endswith("\r") else raw
        if not RECORD.match(line):
            continue
        noted = line.endswith(NOTE)
        text = line[:-len(NOTE)] if noted else line
        if not READING.match(text):
            result.malformed.append("shown line %d: %r" % (number, line))
            continue
        lines.append((text, noted))
    return lines


def file_lines(name, data, before, result):
    """The run's reading lines of one file, after its content from before
    the run, each with its line number; what does not stand in a block, or
    is no whole line of the log's form, is put down in RESULT."""
    if not data.startswith(before):
        result.changed_before.append("%s: does not start with its content from before the run" % name)
        return []
    text = data[len(before):].decode("latin-1")
    first = before.count(b"\n") + 1
    lines = []
    state = "outside"  # or "separator" (the header must follow), "block"
    parts = text.split("\r\n")
    for offset, line in enumerate(parts):
        number = first + offset
        if offset == len(parts) - 1:
            if line:
                result.malformed.append("%s line %d: no CR LF at its end: %r" % (name, number, line))
            break
        if "\r" in line or "\n" in line:
            result.malformed.append("%s line %d: a line end other than CR LF: %r" % (name, number, line))
            state = "outside"
        elif line == SEPARATOR:
            state = "separator"
        elif line == HEADER:
            if state != "separator":
                result.malformed.append("%s line %d: the header without the separator before it" % (name, number))
            state = "block"
        elif READING.match(line):
            if state == "separator":
                result.malformed.append("%s line %d: the separator without the header after it" % (name, number))
            if state != "block":
                result.outside_block.append("%s line %d: %r" % (name, number, line))
            lines.append((line, number))
        else:
            result.malformed.append("%s line %d: %r" % (name, number, line))
            state = "outside"
    return lines


def check(shown_data, files, before=None):
    """FILES maps a file's name to its bytes; BEFORE maps a name to the bytes
    it held before the run (none: nothing)."""
    before = before or {}
    result = Result()
    shown = shown_lines(shown_data, result)
    result.shown = len(shown)
    result.noted = sum(1 for _, noted in shown if noted)
    if shown:
        result.last_shown = shown[-1][0]
    order = {}
    for index, (text, _) in enumerate(shown):
        order.setdefault(text, index)
    where = collections.defaultdict(list)
    for name in sorted(files):
        last = None
        for line, number in file_lines(name, files[name], before.get(name, b""), result):
            where[line].append("%s line %d" % (name, number))
            index = order.get(line)
            if index is None:
                result.unshown.append("%s line %d: %r" % (name, number, line))
                continue
            if last is not None and index < last[0]:
                result.out_of_order.append("%s line %d: %r comes after %r" % (name, number, line, last[1]))
            last = (index, line)
    for text, noted in shown:
        found = where.get(text, [])
        if noted:
            if found:
                result.noted_filed.append("%r shown with the note is in %s" % (text, ", ".join(found)))
        elif not found:
            result.lost.append(text)
        elif len(found) == 1:
            result.filed += 1
        else:
            result.duplicated.append("%r is in %s" % (text, ", ".join(found)))
    return result


def fault_counts(report):
    counts = collections.Counter(fault["kind"] for fault in report.get("random_faults", []))
    return ", ".join("%s %d" % (kind, n) for kind, n in sorted(counts.items())) or "none"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("shown", type=pathlib.Path)
    parser.add_argument("disks", type=pathlib.Path, nargs="+")
    parser.add_argument("--before", type=pathlib.Path, help="a folder that holds each disk's folder as it was")
    parser.add_argument("--log", default="NAMERENO.CSV")
    parser.add_argument("--report", type=pathlib.Path)
    parser.add_argument("--screen", type=pathlib.Path)
    parser.add_argument("--start", type=datetime.datetime.fromisoformat)
    parser.add_argument("--logged", type=float)
    parser.add_argument("--interval", type=float, default=60)
    parser.add_argument("--host-seconds", type=float)
    args = parser.parse_args(argv)

    try:
        shown = args.shown.read_bytes()
        files, before = {}, {}
        for disk in args.disks:
            log = disk / args.log
            if log.exists():
                files[str(log)] = log.read_bytes()
                old = args.before / disk.name / args.log if args.before else None
                if old and old.exists():
                    before[str(log)] = old.read_bytes()
        report = json.loads(args.report.read_text()) if args.report else {}
        screen = args.screen.read_text() if args.screen else None
    except (OSError, ValueError) as error:
        sys.exit("faultcheck: %s" % error)

    result = check(shown, files, before)
    rows = [("faults by kind", fault_counts(report)),
            ("lines shown", result.shown),
            ("filed", result.filed),
            ("noted", result.noted),
            ("lost", len(result.lost)),
            ("duplicated", len(result.duplicated)),
            ("malformed", len(result.malformed)),
            ("in a file, never shown", len(result.unshown)),
            ("noted, yet in a file", len(result.noted_filed)),
            ("out of order", len(result.out_of_order)),
            ("outside a block", len(result.outside_block)),
            ("log files", len(files))]
    if args.host_seconds is not None:
        rows.append(("host time", "%.0f s" % args.host_seconds))
    print("| what | count |\n|---|---|")
    for what, count in rows:
        print("| %s | %s |" % (what, count))

    failed = 0

    def verdict(good, what, evidence=()):
        nonlocal failed
        print(("ok: " if good else "FAIL: ") + what)
        for line in list(evidence)[:10]:
            print("  " + line)
        failed += not good

    verdict(result.shown > 0, "the program showed %d reading lines" % result.shown)
    verdict(not result.lost, "every line shown without the note is in a file (%d lost)" % len(result.lost),
            result.lost)
    for what, problems in (("no line in two places or more", result.duplicated),
                           ("no line malformed", result.malformed),
                           ("no line in a file that was never shown", result.unshown),
                           ("no line shown with the note in a file", result.noted_filed),
                           ("no line out of the order shown", result.out_of_order),
                           ("no line outside a block of separator and header", result.outside_block),
                           ("every file starts with its content from before the run", result.changed_before)):
        verdict(not problems, "%s (%d not)" % (what, len(problems)), problems)
    if report:
        verdict(report.get("files_open_at_exit") == 0,
                "files open at the end: %s" % report.get("files_open_at_exit"))
    if screen is not None and report:
        on = "Napajeni cidla: zapnute" in screen
        off = "Napajeni cidla: vypnute" in screen
        rts = bool(int(report.get("mcr_at_exit", 0)) & 2)
        verdict((on or off) and on == rts, "the supply: the screen says %s, RTS is %s" % (
            "zapnute" if on else "vypnute" if off else "nothing", "on" if rts else "off"))
    if args.start and args.logged is not None:
        end = args.start + datetime.timedelta(seconds=args.logged)
        last = stamp_of(result.last_shown) if result.last_shown else None
        good = last is not None and (end - last).total_seconds() <= 2 * args.interval
        verdict(good, "still logging at the end: the last line at %s, logging ended at %s" % (last, end))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
