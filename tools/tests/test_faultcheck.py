"""Tests of bench/perf/faultcheck.py, the check of a logging run through
random faults, on a small run: what the screen showed and the log files of
two disks, one of which held another run's file before. The run as the
program writes it passes; each way a line can go wrong is found and counted
as what it is; the command line reads the folders, the report and the
screen, prints its table and fails the run that lost a line."""

import importlib.util
import json
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
FAULTCHECK = ROOT / "bench" / "perf" / "faultcheck.py"

module_spec = importlib.util.spec_from_file_location("faultcheck", FAULTCHECK)
faultcheck = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(faultcheck)

HEAD = ["-" * 40, "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky"]
R0 = "1.3.2026, 12:00:00, 45.6, 23.4"
R1 = "1.3.2026, 12:01:00, 45.6, 23.4"
R2 = "1.3.2026, 12:02:00, , , ** Chyba komunikace - neprisel ocekavany signal!"
R3 = "1.3.2026, 12:03:00, 45.0, -1.5, ** Nesedi kontrolni soucet!"
R4 = "1.3.2026, 12:04:00, 45.6, 23.4"
OLD = HEAD + ["28.2.2026, 08:00:00, 44.0, 21.0"]

SHOWN = ["Probiha automaticke mereni v zadanych intervalech.", "", HEAD[1],
         R0, R1 + ", ** Chyba zaznamu!", R2, R3, R4]
# The first disk until 12:02, another disk (with another run's file) for
# 12:03, the first one again for 12:04.
DISK_A = HEAD + [R0, R2] + HEAD + [R4]
DISK_B = OLD + HEAD + [R3]


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode()


def checked(a=DISK_A, b=DISK_B, old=OLD, shown=SHOWN, tail_a=b""):
    return faultcheck.check(crlf(shown), {"a": crlf(a) + tail_a, "b": crlf(b)}, {"b": crlf(old)})


PROBLEMS = ["lost", "duplicated", "malformed", "unshown", "noted_filed", "out_of_order", "outside_block",
            "changed_before"]


def test_the_run_as_the_program_writes_it_passes():
    result = checked()
    assert (result.shown, result.filed, result.noted) == (5, 4, 1)
    assert {name: getattr(result, name) for name in PROBLEMS} == {name: [] for name in PROBLEMS}
    assert result.last_shown == R4


@pytest.mark.parametrize("what, kwargs, problem", [
    ("a line shown without the note in no file", dict(a=HEAD + [R0] + HEAD + [R4]), "lost"),
    ("a line in two disks' files", dict(a=HEAD + [R0, R2, R3] + HEAD + [R4]), "duplicated"),
    ("a line cut off at the end", dict(tail_a=b"1.3.2026, 12:0"), "malformed"),
    ("a line ended by LF alone", dict(tail_a=b"1.3.2026, 12:05:00, 45.6, 23.4\n"), "malformed"),
    ("the header without its separator", dict(a=HEAD + [R0, R2] + HEAD[1:] + [R4]), "malformed"),
    ("no reading", dict(a=HEAD + [R0, R2, "1.3.2026, 12:05:00, 45.6"] + HEAD + [R4]), "malformed"),
    ("a line never shown", dict(a=DISK_A + ["1.3.2026, 12:05:00, 45.6, 23.4"]), "unshown"),
    ("a line shown with the note", dict(a=HEAD + [R0, R1, R2] + HEAD + [R4]), "noted_filed"),
    ("two lines the other way round", dict(a=HEAD + [R2, R0] + HEAD + [R4]), "out_of_order"),
    ("a line behind another run's content without a header", dict(b=OLD + [R3]), "outside_block"),
    ("another run's content changed", dict(old=OLD[:2] + ["28.2.2026, 08:00:00, 44.0, 21.1"]),
     "changed_before"),
])
def test_each_fault_is_found_as_what_it_is(what, kwargs, problem):
    result = checked(**kwargs)
    found = {name: len(getattr(result, name)) for name in PROBLEMS if getattr(result, name)}
    assert problem in found, what
    assert found[problem] == 1, what


def run_check(tmp_path, disk_a, rts):
    for name, content in (("drive", disk_a), ("DISK1", DISK_B)):
        (tmp_path / name).mkdir()
        (tmp_path / name / "NAMERENO.CSV").write_bytes(crlf(content))
    (tmp_path / "before" / "DISK1").mkdir(parents=True)
    (tmp_path / "before" / "DISK1" / "NAMERENO.CSV").write_bytes(crlf(OLD))
    (tmp_path / "shown.txt").write_bytes(crlf(SHOWN))
    (tmp_path / "report.json").write_text(json.dumps({
        "files_open_at_exit": 0, "mcr_at_exit": 2 if rts else 0,
        "random_faults": [{"kind": "swap"}, {"kind": "silent"}, {"kind": "swap"}]}))
    (tmp_path / "final.txt").write_text("  Napajeni cidla: zapnute\n")
    return subprocess.run(
        [sys.executable, str(FAULTCHECK), tmp_path / "shown.txt", tmp_path / "drive", tmp_path / "DISK1",
         "--before", tmp_path / "before", "--report", tmp_path / "report.json", "--screen", tmp_path / "final.txt",
         "--start", "2026-03-01T12:00:00", "--logged", "300", "--host-seconds", "12.3"],
        capture_output=True, text=True)


def test_the_command_line_prints_the_table_and_passes_a_good_run(tmp_path):
    done = run_check(tmp_path, DISK_A, rts=True)
    assert done.returncode == 0, done.stdout
    for row in ("| faults by kind | silent 1, swap 2 |", "| lines shown | 5 |", "| filed | 4 |",
                "| noted | 1 |", "| lost | 0 |", "| host time | 12 s |"):
        assert row in done.stdout
    assert "FAIL" not in done.stdout


def test_the_command_line_fails_a_lost_line_and_a_supply_the_screen_does_not_show(tmp_path):
    done = run_check(tmp_path, HEAD + [R0] + HEAD + [R4], rts=False)
    assert done.returncode == 1
    assert "| lost | 1 |" in done.stdout
    assert "FAIL: every line shown without the note is in a file (1 lost)\n  " + R2 in done.stdout
    assert "FAIL: the supply: the screen says zapnute, RTS is off" in done.stdout
