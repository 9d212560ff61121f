"""Tests of tools/plotlog on small fixture logs: reading every kind of line,
the summary's figures, the time range, the chart files and what the chart
shows (its time axis, its two series and their breaks, its legend), the
readings that stand above the first header, and the bad inputs that must end
with a message and a non-zero exit, never a traceback."""

import datetime
import importlib.machinery
import math
import os
import importlib.util
import pathlib
import subprocess
import sys

import pytest

TOOLS = pathlib.Path(__file__).resolve().parent.parent
FIXTURES = TOOLS / "tests" / "fixtures"
PLOTLOG = TOOLS / "plotlog"

loader = importlib.machinery.SourceFileLoader("plotlog", str(PLOTLOG))
module_spec = importlib.util.spec_from_loader("plotlog", loader)
plotlog = importlib.util.module_from_spec(module_spec)
loader.exec_module(plotlog)


def run(*args):
    return subprocess.run([sys.executable, str(PLOTLOG), *map(str, args)], capture_output=True, text=True)


def fixture(name):
    return (FIXTURES / name).read_bytes()


def test_reads_runs_and_every_kind_of_reading():
    log = plotlog.parse_log(fixture("two_runs.csv"))
    assert log.problems == []
    assert [len(run.readings) for run in log.runs] == [6, 2]
    assert [run.start_line for run in log.runs] == [1, 9]
    first = log.runs[0].readings
    assert (first[0].time, first[0].humidity, first[0].temperature, first[0].note) == (
        datetime.datetime(2015, 1, 5, 9, 0, 0), 45.6, 23.4, "")
    # A checksum note keeps its values; a failed reading has none.
    assert (first[1].humidity, first[1].note) == (45.8, "Nesedi kontrolni soucet!")
    assert (first[2].humidity, first[2].temperature, first[2].note) == (
        None, None, "Chyba komunikace - neprisel ocekavany signal!")
    assert first[4].temperature == -10.1


@pytest.mark.parametrize("line", [
    "5.1.2015, 09:01:00, 45.6",                 # cut after the humidity
    "5.1.2015, 09:01:00, , 23.4",               # one value missing
    "5.1.2015, 09:01:00, , , ",                 # no values and no note
    "5.1.2015, 09:01:00, 45.6, 23.4, note",     # a note without its "** "
    "5.1.2015, 09:01:00, 4x.6, 23.4",
    "31.2.2015, 09:01:00, 45.6, 23.4",          # no such day
    "5.1.2015, 9:01:00, 45.6, 23.4",
])
def test_malformed_readings_are_no_readings(line):
    assert plotlog.parse_reading(line, 1) is None


def test_malformed_and_cut_lines_are_reported_with_their_numbers_and_skipped(tmp_path):
    log = plotlog.parse_log(fixture("malformed.csv"))
    assert [number for number, _ in log.problems] == [4, 5, 7, 9]
    assert "cut line" in log.problems[-1][1]
    assert [r.line for r in log.runs[0].readings] == [3, 6, 8]

    result = run(FIXTURES / "malformed.csv", tmp_path / "chart.png")
    assert result.returncode == 0
    assert (tmp_path / "chart.png").stat().st_size > 10_000  # the rest is still charted
    assert "malformed.csv:4: malformed line, skipped: '5.1.2015, 09:01:00, 45.6'" in result.stderr
    assert "malformed.csv:9: cut line" in result.stderr
    assert "3 reading(s)" in result.stdout


def test_summary_gives_each_runs_figures_notes_and_gaps():
    text = plotlog.summary(plotlog.parse_log(fixture("two_runs.csv")), "two_runs.csv")
    assert text.splitlines()[0] == "two_runs.csv: 2 run(s), 8 reading(s)"
    assert "run 1 (line 1): 6 reading(s), 5.1.2015 09:00:00 to 5.1.2015 09:11:00" in text
    assert "  humidity: min 45.6, max 48.0, mean 46.6 % (4 values)" in text
    assert "  temperature: min -10.1, max 23.5, mean 14.7 deg C (4 values)" in text
    for note in ("    1 x Nesedi kontrolni soucet!",
                 "    1 x Chyba komunikace - neprisel ocekavany signal!",
                 "    1 x Chyba zapojeni - na datove lince neni napeti!"):
        assert note in text
    # The usual step is 60 s; 09:03 to 09:10 is longer than twice that.
    assert "  usual interval: 60 s; gaps longer than 120 s: 1\n    5.1.2015 09:03:00 to 5.1.2015 09:10:00: 420 s" in text
    assert "run 2 (line 9): 2 reading(s), 6.1.2015 18:30:10 to 6.1.2015 18:30:12" in text
    assert "  usual interval: 2 s; gaps longer than 4 s: none" in text


def test_from_and_to_cut_a_time_range():
    result = run(FIXTURES / "two_runs.csv", "--from", "2015-01-05T09:01", "--to", "5.1.2015 09:03:00")
    assert result.returncode == 0
    assert result.stdout.splitlines()[0].endswith(": 1 run(s), 3 reading(s)")
    result = run(FIXTURES / "two_runs.csv", "--from", "2016-01-01")
    assert result.returncode == 2
    assert "no readings in the time range" in result.stderr
    result = run(FIXTURES / "two_runs.csv", "--from", "yesterday")
    assert result.returncode == 2
    assert "is no moment" in result.stderr


def test_readings_above_the_first_header_are_a_run_of_their_own(tmp_path):
    chart = tmp_path / "chart.png"
    result = run(FIXTURES / "plotlog_readings_above_header.csv", chart)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    lines = result.stdout.splitlines()
    assert lines[0].endswith(": 2 run(s), 6 reading(s)")
    assert lines[1] == "run 1 (lines 1-2, no header above them): 2 reading(s), 1.3.2026 11:58:00 to 1.3.2026 11:59:00"
    assert lines[2] == "  humidity: min 44.0, max 44.4, mean 44.2 % (2 values)"
    assert "run 2 (line 3): 4 reading(s), 1.3.2026 12:00:00 to 1.3.2026 12:00:06" in lines
    assert "  humidity: min 45.6, max 46.2, mean 45.9 % (3 values)" in lines
    assert chart.read_bytes().startswith(b"\x89PNG") and chart.stat().st_size > 10_000

    # A time range keeps the mark on what is left of that run.
    result = run(FIXTURES / "plotlog_readings_above_header.csv", "--to", "1.3.2026 11:58:30")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[1].startswith("run 1 (line 1, no header above it): 1 reading(s)")


R1 = b"1.3.2026, 11:58:00, 44.0, 22.0\r\n"
R2 = b"1.3.2026, 11:59:00, , , ** Chyba komunikace - neprisel ocekavany signal!\r\n"
RUN = b"-" * 40 + b"\r\nDatum, Cas, Vlhkost [%], Teplota [st. C], Poznamky\r\n1.3.2026, 12:00:00, 45.6, 23.4\r\n"


@pytest.mark.parametrize("data, runs, problems", [
    (R1 + R2, [(False, [1, 2])], []),                               # no header in the whole file
    (b"garbage\r\n" + R1 + RUN, [(False, [2]), (True, [5])], [1]),
    (b"garbage\r\n" + RUN, [(True, [4])], [1]),                     # no reading above the header
    (R1 + R2.rstrip(b"\r\n"), [(False, [1])], [2]),                 # the last line cut
])
def test_runs_above_the_first_header(data, runs, problems):
    log = plotlog.parse_log(data)
    assert [(run.header, [r.line for r in run.readings]) for run in log.runs] == runs
    assert [number for number, _ in log.problems] == problems


@pytest.mark.parametrize("data", [
    b"",
    b"garbage\r\nmore garbage\r\n",
    b"5.1.2015, 09:01:00, 45.6\r\n",        # a reading's start, but no reading
    R1.rstrip(b"\r\n"),                      # its only reading cut
])
def test_no_header_and_no_reading_is_no_log(data):
    with pytest.raises(plotlog.LogError, match="not a VLHKOMER log"):
        plotlog.parse_log(data)


@pytest.mark.parametrize("name, start", [("chart.png", b"\x89PNG"), ("chart.svg", b"<?xml")])
def test_writes_the_chart_by_its_extension(tmp_path, name, start):
    chart = tmp_path / name
    result = run(FIXTURES / "two_runs.csv", chart)
    assert result.returncode == 0, result.stderr
    data = chart.read_bytes()
    assert data.startswith(start)
    assert len(data) > 10_000


@pytest.mark.parametrize("args, message", [
    (["missing.csv"], "missing.csv: cannot be read: No such file or directory"),
    ([FIXTURES / "not_a_log.csv"], "not a VLHKOMER log"),
    ([FIXTURES], "cannot be read"),
    ([FIXTURES / "two_runs.csv", "chart.jpg"], "must end in .png or .svg"),
    (["/dev/zero"], "not a VLHKOMER log (larger than 256 MiB)"),
    ([FIXTURES / "not_a_log.csv", "--from", "1.1.2000"], "not a VLHKOMER log"),
])
def test_bad_input_ends_with_a_message_and_code_2(tmp_path, args, message):
    result = subprocess.run([sys.executable, str(PLOTLOG), *map(str, args)], capture_output=True, text=True,
                            cwd=tmp_path)
    assert result.returncode == 2
    assert message in result.stderr
    assert "Traceback" not in result.stderr


# A separator glued to what stands before it on its line still starts a
# run: a line cut by a power failure, DOS COPY's ^Z, a byte order mark.
@pytest.mark.parametrize("data, runs", [
    (R1 + b"1.3.2026, 12:0" + RUN, [(False, [1]), (True, [4])]),
    (R1 + b"\x1a" + RUN, [(False, [1]), (True, [4])]),
    (b"\xef\xbb\xbf" + RUN, [(True, [3])]),
])
def test_a_separator_glued_to_a_cut_line_still_starts_a_run(data, runs):
    log = plotlog.parse_log(data)
    assert [(run.header, [r.line for r in run.readings]) for run in log.runs] == runs
    glued = 2 if data.startswith(R1) else 1
    assert [number for number, _ in log.problems] == [glued]
    assert "separator after" in log.problems[0][1]


def test_time_running_backwards_is_reported_and_left_out_of_the_interval():
    stamps = ["12:00:00", "12:00:10", "12:00:20", "12:00:00", "12:00:10"]
    data = RUN.split(b"1.3.2026")[0] + b"".join(
        f"1.3.2026, {s}, 45.6, 23.4\r\n".encode() for s in stamps)
    text = plotlog.summary(plotlog.parse_log(data), "log")
    assert "  usual interval: 10 s; gaps longer than 20 s: none" in text
    assert "  time runs backwards: 1 time(s) (the clock was set back?)\n    1.3.2026 12:00:00 after 1.3.2026 12:00:20" in text


@pytest.mark.parametrize("to, readings", [("5.1.2015", 6), ("2015-01-05", 6), ("5.1.2015 09:00:00", 1)])
def test_to_a_day_alone_takes_in_the_whole_day(to, readings):
    result = run(FIXTURES / "two_runs.csv", "--to", to)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[0].endswith(f": 1 run(s), {readings} reading(s)")


@pytest.mark.parametrize("values, alone", [
    ([1.0], [0]),
    ([1.0, math.nan, 2.0, math.nan, 3.0], [0, 2, 4]),
    ([1.0, 2.0, math.nan, 3.0], [3]),
    ([math.nan, math.nan], []),
])
def test_values_without_a_neighbour_are_drawn_as_points(values, alone):
    assert plotlog.isolated(values) == alone


def test_a_run_of_one_reading_is_drawn(tmp_path):
    """Each kind of marker is one definition in the SVG: a run of one reading
    has two more than a run of two (its humidity's and temperature's points),
    where lines join the values."""
    def marker_kinds(data):
        (tmp_path / "log.csv").write_bytes(data)
        result = run(tmp_path / "log.csv", tmp_path / "chart.svg")
        assert result.returncode == 0, result.stderr
        return (tmp_path / "chart.svg").read_text().count('<path id="m')
    assert marker_kinds(RUN) == marker_kinds(RUN + b"1.3.2026, 12:00:02, 45.7, 23.5\r\n") + 2


def test_a_wrong_chart_name_is_told_before_the_summary(tmp_path):
    result = run(FIXTURES / "two_runs.csv", tmp_path / "chart.jpg")
    assert result.returncode == 2
    assert result.stdout == ""
    assert "must end in .png or .svg" in result.stderr


# The chart, looked at through the figure that chart() saves.

def log_of(start, offsets):
    """A log of one run from offsets in seconds after start ("D.M.YYYY
    HH:MM:SS"), e.g. "0 60 120! 180": a "!" makes a failed reading."""
    base = datetime.datetime.strptime(start, "%d.%m.%Y %H:%M:%S")
    lines = [b"-" * 40, b"Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky"]
    for index, offset in enumerate(offsets.split()):
        time = base + datetime.timedelta(seconds=int(offset.rstrip("!")))
        values = ", , ** Chyba komunikace - neprisel ocekavany signal!" if offset.endswith("!") else \
            f"{40 + index % 7}.5, {20 + index % 5}.1"
        lines.append(f"{time.day}.{time.month}.{time.year}, {time:%H:%M:%S}, {values}".encode())
    return b"\r\n".join(lines) + b"\r\n"


def figure_of(data, tmp_path, monkeypatch):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.figure
    saved = []
    save = matplotlib.figure.Figure.savefig
    monkeypatch.setattr(matplotlib.figure.Figure, "savefig",
                        lambda figure, *args, **kwargs: (saved.append(figure), save(figure, *args, **kwargs)))
    plotlog.chart(plotlog.parse_log(data), str(tmp_path / "chart.png"), "log")
    return saved[0]


def shown_ticks(axis):
    """The time axis's ticks in view as (time, label)."""
    import matplotlib.dates as mdates
    axis.figure.canvas.draw()
    low, high = axis.get_xlim()
    labels = [label.get_text() for label in axis.get_xticklabels()]
    return [(mdates.num2date(x).replace(tzinfo=None), label) for x, label in zip(axis.get_xticks(), labels)
            if low - 1e-9 <= x <= high + 1e-9]


def every(step, until):
    return " ".join(str(offset) for offset in range(0, until + 1, step))


@pytest.mark.parametrize("start, offsets, seconds, days", [
    ("1.3.2026 14:42:10", "0", False, 1),
    ("1.3.2026 14:42:00", every(2, 100), True, 1),
    ("1.3.2026 14:42:00", "0 2", True, 1),
    ("1.3.2026 14:00:00", every(60, 1200), False, 1),
    ("1.3.2026 23:00:00", every(60, 5400), False, 2),
    ("28.2.2026 08:00:00", every(86400, 172800), False, 3),
], ids=["one reading", "2 s for 100 s", "two readings 2 s apart", "60 s for 20 min", "past midnight", "three days"])
def test_time_axis_labels_are_times_of_day_and_the_date_where_the_day_changes(
        tmp_path, monkeypatch, start, offsets, seconds, days):
    ticks = shown_ticks(figure_of(log_of(start, offsets), tmp_path, monkeypatch).axes[0])
    assert len(ticks) >= 3
    previous = None
    for time, label in ticks:
        assert label == time.strftime("%H:%M:%S" if seconds else "%H:%M") + (
            f"\n{time.day}.{time.month}.{time.year}" if previous is None or previous.date() != time.date() else "")
        previous = time
    assert len({time.date() for time, _ in ticks}) == days


def test_one_reading_stands_in_a_window_of_minutes(tmp_path, monkeypatch):
    import matplotlib.dates as mdates
    axis = figure_of(RUN, tmp_path, monkeypatch).axes[0]
    low, high = (mdates.num2date(x).replace(tzinfo=None) for x in axis.get_xlim())
    reading = datetime.datetime(2026, 3, 1, 12, 0, 0)
    assert low < reading < high
    assert datetime.timedelta(minutes=2) <= reading - low <= datetime.timedelta(minutes=30)
    assert datetime.timedelta(minutes=2) <= high - reading <= datetime.timedelta(minutes=30)


# Humidity and temperature each fill their own axis, so one reading, or
# values that do not change, put both series on the same pixels.
@pytest.mark.parametrize("data", [
    RUN,
    RUN + b"".join(b"1.3.2026, 12:0%d:00, 45.6, 23.4\r\n" % minute for minute in range(1, 6)),
], ids=["one reading", "steady values"])
def test_both_series_stay_in_sight_where_they_meet(tmp_path, monkeypatch, data):
    import numpy
    figure = figure_of(data, tmp_path, monkeypatch)
    figure.canvas.draw()
    image = numpy.asarray(figure.canvas.buffer_rgba())[:, :, :3].astype(int)
    box = figure.axes[0].get_window_extent()
    top, bottom = image.shape[0] - int(box.y1), image.shape[0] - int(box.y0)
    red, green, blue = numpy.moveaxis(image[top + 3:bottom - 3, int(box.x0) + 3:int(box.x1) - 3], 2, 0)
    assert ((blue - red > 60) & (blue - green > 30)).sum() >= 8, "no humidity in sight"
    assert ((red - blue > 60) & (red - green > 60)).sum() >= 8, "no temperature in sight"


@pytest.mark.parametrize("name, labels", [
    ("two_runs.csv", ["run start", "Chyba komunikace - neprisel ocekavany signal!",
                      "Chyba zapojeni - na datove lince neni napeti!", "Nesedi kontrolni soucet!"]),
    ("plotlog_readings_above_header.csv", ["start of a run without header", "run start",
                                           "Chyba zapojeni - na datove lince neni napeti!"]),
])
def test_legend_gives_the_two_series_first(tmp_path, monkeypatch, name, labels):
    legend = figure_of(fixture(name), tmp_path, monkeypatch).axes[0].get_legend()
    assert [text.get_text() for text in legend.get_texts()] == ["humidity [%]", "temperature [deg C]"] + labels


# At 60 s a failed reading or two is bridged, and so is a step of 150 s (a
# reading that never reached the file); a line breaks only where no value
# came for longer than three usual intervals.
@pytest.mark.parametrize("offsets, segments", [
    ("0 60 120! 180 240", ["0 60 180 240"]),
    ("0 60 120! 180! 240 300", ["0 60 240 300"]),
    ("0 60 120 270 330 390", ["0 60 120 270 330 390"]),
    ("0 60 120! 180! 240! 300 360", ["0 60", "300 360"]),
    ("0 60 120 720 780 840", ["0 60 120", "720 780 840"]),
])
def test_the_line_bridges_failed_readings_and_breaks_at_long_gaps(tmp_path, monkeypatch, offsets, segments):
    axis = figure_of(log_of("1.3.2026 12:00:00", offsets), tmp_path, monkeypatch).axes[0]
    humidity = axis.lines[0]
    base = datetime.datetime(2026, 3, 1, 12, 0, 0)
    drawn, segment = [], []
    for time, value in zip(humidity.get_xdata(), humidity.get_ydata()):
        if math.isnan(value):
            drawn.append(" ".join(segment))
            segment = []
        else:
            segment.append(str(int((time - base).total_seconds())))
    assert drawn + [" ".join(segment)] == segments
    # Each failed reading keeps its note's marker.
    failed = {base + datetime.timedelta(seconds=int(o[:-1])) for o in offsets.split() if o.endswith("!")}
    marked = {time for line in axis.lines if line.get_marker() == "x" for time in line.get_xdata()}
    assert failed <= marked


def test_the_summary_counts_one_value_and_the_chart_is_told_after_it(tmp_path):
    (tmp_path / "log.csv").write_bytes(RUN)
    chart = tmp_path / "chart.svg"
    result = run(tmp_path / "log.csv", chart)
    assert result.returncode == 0, result.stderr
    assert result.stdout == (
        f"{tmp_path / 'log.csv'}: 1 run(s), 1 reading(s)\n"
        "run 1 (line 1): 1 reading(s), 1.3.2026 12:00:00 to 1.3.2026 12:00:00\n"
        "  humidity: min 45.6, max 45.6, mean 45.6 % (1 value)\n"
        "  temperature: min 23.4, max 23.4, mean 23.4 deg C (1 value)\n"
        "  readings with a note: none\n"
        f"wrote {chart}\n")
    assert chart.exists()
    assert "wrote" not in run(tmp_path / "log.csv").stdout


# Line ends as DOS files have them.
R3 = b"1.3.2026, 12:00:02, 45.7, 23.5"
R4 = b"1.3.2026, 12:00:04, 45.8, 23.6"


@pytest.mark.parametrize("data, readings", [
    (RUN.replace(b"\r\n", b"\r\r\n"), [3]),
    (RUN.replace(b"\r\n", b" \r\n"), [3]),
    (RUN.replace(b"\r\n", b"\n"), [3]),
    (RUN + R3 + b"\r" + R4 + b"\r\n", [3, 4, 4]),  # a lone CR parts them; both keep the line's number
    (RUN + b"\x1a", [3]),                           # DOS COPY's end of file
    (RUN + R3 + b"\r\n\x1a\x1a", [3, 4]),
], ids=["CR CR LF", "a blank before the line end", "LF", "a lone CR", "^Z at the end", "two ^Z"])
def test_dos_line_ends_are_line_ends(data, readings):
    log = plotlog.parse_log(data)
    assert log.problems == []
    assert [(run.header, [r.line for r in run.readings]) for run in log.runs] == [(True, readings)]


@pytest.mark.parametrize("chart, message", [
    ("no/such/folder/chart.png", "no/such/folder/chart.png: cannot be written: no folder no/such/folder"),
    ("folder.png", "folder.png: cannot be written: it is a folder"),
    pytest.param("locked/chart.png", "locked/chart.png: cannot be written: no permission",
                 marks=pytest.mark.skipif(os.geteuid() == 0, reason="root may write anywhere")),
    ("chart.jpg", "chart.jpg: the chart's name must end in .png or .svg"),
])
def test_a_chart_that_cannot_be_written_is_told_before_anything_else(tmp_path, chart, message):
    (tmp_path / "folder.png").mkdir()
    (tmp_path / "locked").mkdir(mode=0o500)
    result = subprocess.run([sys.executable, str(PLOTLOG), FIXTURES / "two_runs.csv", chart], capture_output=True,
                            text=True, cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (2, "", f"plotlog: {message}\n")


def long_log(readings, steps="2 2 10"):
    """A log of one run with readings, each the next of steps (seconds)
    after the one before, round and round."""
    steps = [int(step) for step in steps.split()]
    time, lines = datetime.datetime(2026, 3, 1), [RUN.split(b"1.3.2026")[0]]
    for index in range(readings):
        time += datetime.timedelta(seconds=steps[index % len(steps)])
        lines.append(f"{time.day}.{time.month}.{time.year}, {time:%H:%M:%S}, {40 + index % 9}.5, "
                     f"{20 + index % 7}.1\r\n".encode())
    return b"".join(lines)


def test_a_gap_length_too_common_to_be_kept_is_found_in_a_second_pass(tmp_path, monkeypatch, capsys):
    data = long_log(30)
    (tmp_path / "log.csv").write_bytes(data)
    monkeypatch.setattr(plotlog, "STEPS_KEPT", 3)
    assert plotlog.main([str(tmp_path / "log.csv")]) == 0
    text = capsys.readouterr().out
    assert "  usual interval: 2 s; gaps longer than 4 s: 10\n" in text
    assert text == plotlog.summary(plotlog.parse_log(data), str(tmp_path / "log.csv"))


def test_the_summary_of_a_long_log_is_read_as_a_stream(tmp_path):
    """24 MB of readings: the summary keeps far less than the file (the
    readings themselves would take some 300 MB)."""
    path = tmp_path / "long.csv"
    path.write_bytes(long_log(25_000, " ".join(["2"] * 19 + ["30"])) * 30)
    assert path.stat().st_size > 20_000_000
    result = subprocess.run(["/usr/bin/time", "-f", "%M", sys.executable, str(PLOTLOG), path],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[0].endswith(": 30 run(s), 750000 reading(s)")
    assert int(result.stderr.split()[-1]) < 50_000  # kB of the largest resident size


def test_a_long_log_is_charted_from_a_bounded_number_of_columns(tmp_path):
    """200,000 readings, some failed, with two long steps: the chart keeps
    no more than CHART_COLUMNS columns of the run, each with the least and
    greatest value of its readings, and draws no more points than those
    columns hold, breaking its lines where the readings' lines break."""
    steps = {50_000: 3600, 150_000: 30, 170_000: 5}  # seconds before the reading; 2 s else
    spikes = {54_321: (0.5, -30.5), 123_456: (99.9, 45.5)}
    time, lines, readings = datetime.datetime(2026, 3, 1), [RUN.split(b"1.3.2026")[0]], []
    for index in range(200_000):
        time += datetime.timedelta(seconds=steps.get(index, 2))
        if index % 997 == 5:
            readings.append((time, None, None))
            values = ", , ** Chyba komunikace - neprisel ocekavany signal!"
        else:
            humidity, temperature = spikes.get(index, (40 + index * 7919 % 201 / 10, 20 + index * 104729 % 151 / 10))
            readings.append((time, humidity, temperature))
            values = f"{humidity:.1f}, {temperature:.1f}"
        lines.append(f"{time.day}.{time.month}.{time.year}, {time:%H:%M:%S}, {values}\r\n".encode())
    (tmp_path / "long.csv").write_bytes(b"".join(lines))

    log = plotlog.read_log(str(tmp_path / "long.csv"), chart=True)
    trace, (run,) = log.trace, log.runs
    columns = run.drawn
    assert run.readings == []
    assert plotlog.CHART_COLUMNS // 2 <= len(columns) <= plotlog.CHART_COLUMNS

    def column_of(time):
        return ((time - plotlog.EPOCH) // plotlog.SECOND - trace.origin) // trace.width

    for series, attribute in ((1, "humidity"), (2, "temperature")):
        valued = [(place, reading[0], reading[series]) for place, reading in enumerate(readings)
                  if reading[series] is not None]
        breaks = [a[1] for a, b in zip(valued, valued[1:]) if (b[1] - a[1]).total_seconds() > 6]
        assert len(breaks) == 2  # 1 h and 30 s; 5 s and a failed reading between two are bridged
        envelopes = [getattr(column, attribute) for column in columns]
        # The columns take the readings in turn, each with its extremes.
        assert all(a.last[0] < b.first[0] for a, b in zip(envelopes, envelopes[1:]))
        value_at, taken = {place: value for place, _, value in valued}, 0
        for envelope in envelopes:
            values = [value_at[p] for p in range(envelope.first[0], envelope.last[0] + 1) if p in value_at]
            assert (envelope.low[2], envelope.high[2]) == (min(values), max(values))
            taken += len(values)
        assert taken == len(valued)

        times, values = trace.series(run, attribute)
        assert len(times) <= 4 * len(columns) + 3 * len(breaks)
        drawn = [value for value in values if not math.isnan(value)]
        assert {e.low[2] for e in envelopes} | {e.high[2] for e in envelopes} <= set(drawn)
        assert (min(drawn), max(drawn)) == (min(v for _, _, v in valued), max(v for _, _, v in valued))
        assert (min(drawn), max(drawn)) == (spikes[54_321][series - 1], spikes[123_456][series - 1])
        assert [time for time, value in zip(times, values) if math.isnan(value)] == breaks

    # One marker of the failed readings in each column that has some.
    (marked,) = trace.notes().values()
    assert sorted(map(column_of, marked)) == sorted({column_of(time) for time, value, _ in readings if value is None})
    assert trace.span() == (readings[0][0], readings[-1][0])


@pytest.mark.parametrize("offsets", [
    every(60, 1200),
    "0 60 120! 180! 240! 300 360 420 480! 540 600 1200 1260 1320 1380 1440",
    "0 60 120 1000 1060 1120 1180 1240! 1300 1360 1420 1480 1540 1600",
    "0 60 120 180 240 300 -120 -60 0 60 120 180 240 300 360",  # the clock set back past the start
], ids=["steady", "failed readings and a long gap", "a long gap", "time running backwards"])
def test_columns_draw_readings_of_the_line_with_its_breaks(monkeypatch, offsets):
    """With few columns, the chart draws some of the readings, in their
    order, with the same breaks and the same kinds of markers as when it
    draws every one."""
    data = log_of("1.3.2026 12:00:00", offsets)
    whole = plotlog.parse_log(data)
    monkeypatch.setattr(plotlog, "CHART_COLUMNS", 4)
    few = plotlog.parse_log(data)
    assert whole.trace.width is None and few.trace.width is not None
    assert len(few.runs[0].drawn) <= 4 * (1 + len(few.runs[0].backwards))  # the time axis once more after a step back
    for attribute in ("humidity", "temperature"):
        every_point = list(zip(*whole.trace.series(whole.runs[0], attribute)))
        some = iter(every_point)
        drawn = list(zip(*few.trace.series(few.runs[0], attribute)))
        assert all(any(point == other for other in some) for point in drawn if not math.isnan(point[1]))
        assert [t for t, v in drawn if math.isnan(v)] == [t for t, v in every_point if math.isnan(v)]
        assert min(v for _, v in drawn) == min(v for _, v in every_point)
        assert max(v for _, v in drawn) == max(v for _, v in every_point)
    assert set(few.trace.notes()) == set(whole.trace.notes())
    assert few.trace.span() == whole.trace.span()
