"""Tests of tools/plotexchange: a real sensor's recorded answer read and drawn,
a bench recording's chosen exchange found and its lines lined up with the
decoder's marks at a sample rate whose VCD time unit is not one sample, and
the bad inputs that must end with a message and exit code 2."""

import importlib.machinery
import importlib.util
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

TOOLS = pathlib.Path(__file__).resolve().parent.parent
PLOTEXCHANGE = TOOLS / "plotexchange"
REAL_CAPTURE = TOOLS.parent.parent / "shared" / "captures" / "am2302_1mhz.sr"

pytestmark = pytest.mark.skipif(shutil.which("sigrok-cli") is None, reason="sigrok-cli is not installed")

loader = importlib.machinery.SourceFileLoader("plotexchange", str(PLOTEXCHANGE))
module_spec = importlib.util.spec_from_loader("plotexchange", loader)
plotexchange = importlib.util.module_from_spec(module_spec)
loader.exec_module(plotexchange)

SECOND_START_US = 20000  # where the second exchange's start signal begins


def run(*args, cwd=None):
    return subprocess.run([sys.executable, str(PLOTEXCHANGE), *map(str, args)], capture_output=True,
                          encoding="utf-8", cwd=cwd)


def answer(t, data):
    """The data line's (µs, level) for a sensor's answer from t: the response
    (low 80, high 80), each bit (low 50, high 26 for 0 or 70 for 1), the end."""
    edges = [(t, 0), (t + 80, 1)]
    t += 160
    for byte in data:
        for bit in f"{byte:08b}":
            edges += [(t, 0), (t + 50, 1)]
            t += 50 + (70 if bit == "1" else 26)
    return edges + [(t, 0), (t + 50, 1)]


def exchange(t, data):
    """(channel, µs, level) of one exchange from t: DTR high for 1 ms pulls
    the data line low, then the sensor answers 30 µs after it is let go."""
    return ([("COM1.DTR", t, 1), ("COM1.DATA", t, 0), ("COM1.DTR", t + 1000, 0), ("COM1.DATA", t + 1000, 1)]
            + [("COM1.DATA", when, level) for when, level in answer(t + 1030, data)])


def bench_recording(path, timescale="500 ns", per_us=2):
    """A VCD as the bench writes it, at 2 MHz (a time unit of 500 ns), with
    two exchanges: 48.2 %, 23.8 °C, and 48.2 %, -10.1 °C with a wrong checksum;
    or in another time unit, per_us of them to the µs."""
    ids = {"COM1.RTS": "!", "COM1.DTR": '"', "COM1.DATA": "#"}
    events = ([(name, 0, 0) for name in ids] + [("COM1.RTS", 100, 1), ("COM1.DATA", 100, 1)]
              + exchange(5000, [0x01, 0xE2, 0x00, 0xEE, 0xD1]) + exchange(SECOND_START_US, [0x01, 0xE2, 0x80, 0x65, 0x00]))
    text = f"$timescale {timescale} $end\n$scope module libsigrok $end\n"
    text += "".join(f"$var wire 1 {i} {name} $end\n" for name, i in ids.items())
    text += "$upscope $end\n$enddefinitions $end\n"
    for when in sorted({when for _, when, _ in events}):
        text += f"#{per_us * when} " + " ".join(f"{level}{ids[name]}" for name, w, level in events if w == when) + "\n"
    path.write_text(text + f"#{per_us * (SECOND_START_US + 6000)}\n")
    return path


def noise(directory):
    path = directory / "noise.vcd"
    path.write_text("no recording\n")
    return path


def test_a_real_sensors_answer_is_drawn_and_its_values_reported(tmp_path):
    if not REAL_CAPTURE.is_file():
        pytest.skip(f"no recording {REAL_CAPTURE}: plotexchange on a real AM2302's answer not checked")
    picture = tmp_path / "real.png"
    result = run(REAL_CAPTURE, picture, "--channel", "SDA")
    assert result.returncode == 0, result.stderr
    assert result.stdout == "exchange 1: 72.1 %, 23.8 °C, checksum OK\n"
    data = picture.read_bytes()
    assert data.startswith(b"\x89PNG")
    assert len(data) > 30_000


def test_the_chosen_exchange_of_a_bench_recording_with_its_lines_at_the_decoders_samples(tmp_path):
    recording = bench_recording(tmp_path / "bench.vcd")
    result = run(recording, tmp_path / "second.svg", "--exchange", "2")
    assert result.returncode == 0, result.stderr
    assert result.stdout == "exchange 2: 48.2 %, -10.1 °C, checksum not OK\n"
    assert (tmp_path / "second.svg").read_bytes().startswith(b"<?xml")

    lines = [(f"COM1.{name}", name) for name in ("RTS", "DTR", "DATA")]
    second = plotexchange.read_exchange(str(recording), lines, 2)
    assert (second.count, second.rate) == (2, 2_000_000)
    start = second.marks[0]
    assert start.kind == "Start" and start.start == 2 * SECOND_START_US
    rts, dtr, data = (changes for _, changes in second.lines)
    # Each line from its last change before the exchange on.
    assert rts == [(200, 1)]
    # DTR goes high and the data line low at the sample where the decoder's
    # Start begins; the answer's first low is where its Response begins.
    assert (start.start, 1) in dtr and (start.start, 0) in data
    response = second.first("Response")
    assert (response.start, 0) in data and response.start == start.start + 2 * 1030


def spy_on_decoder(monkeypatch):
    """The size and input format of every file given to sigrok-cli, in a
    list that fills as the tool runs."""
    seen = []
    real = plotexchange.sigrok

    def spy(path, *args, input_format=None):
        seen.append((os.path.getsize(path), input_format))
        return real(path, *args, input_format=input_format)

    monkeypatch.setattr(plotexchange, "sigrok", spy)
    return seen


def test_only_the_samples_around_the_chosen_exchange_reach_the_decoder(tmp_path, monkeypatch):
    """The VCD is read here; the decoder gets the data line as raw samples
    from 1 ms before the chosen start signal to the next one, whatever the
    length of the recording."""
    seen = spy_on_decoder(monkeypatch)
    recording = bench_recording(tmp_path / "bench.vcd")
    first = plotexchange.read_exchange(str(recording), [("COM1.DATA", "DATA")], 1)
    assert first.value("Humidity") == "48.2 %"
    assert seen == [(2 * (SECOND_START_US - 5000 + 1000), "binary:numchannels=1:samplerate=2000000")]


@pytest.mark.parametrize("make, args, message", [
    (lambda d: d / "missing.vcd", [], "missing.vcd: cannot be read: No such file or directory"),
    (noise, [], "noise.vcd: sigrok-cli cannot read it"),
    (lambda d: bench_recording(d / "bench.vcd"), ["--exchange", "3"],
     "no exchange 3 on COM1.DATA (it has 2)"),
    (lambda d: bench_recording(d / "bench.vcd"), ["--port", "2"], "no channel COM2.RTS"),
    (lambda d: bench_recording(d / "bench.vcd"), ["--channel", "SDA"], "no channel SDA"),
])
def test_bad_input_ends_with_a_message_and_code_2_and_no_picture(tmp_path, make, args, message):
    result = run(make(tmp_path), "picture.png", *args, cwd=tmp_path)
    assert result.returncode == 2
    assert message in result.stderr
    assert len(result.stderr.splitlines()) == 1
    assert result.stdout == ""
    assert not (tmp_path / "picture.png").exists()


# A malformed VCD read here (not by sigrok-cli) is told on one line with the
# line where it goes wrong: "END" is the line after the recording's last.
@pytest.mark.parametrize("spoil, message", [
    (lambda text: text + "#", "END: malformed VCD: a bad time stamp '#'"),
    (lambda text: text + "#12a 1#\n", "END: malformed VCD: a bad time stamp '#12a'"),
    (lambda text: text + "#-5\n", "END: malformed VCD: a bad time stamp '#-5'"),
    (lambda text: text + "#10 0#\n", "END: malformed VCD: time #10 runs backwards (after #52000)"),
    (lambda text: text.replace("500 ns", "0 ns"), "1: malformed VCD: a time scale of 0"),
    (lambda text: text.split("$enddefinitions")[0], " malformed VCD: its header has no $enddefinitions (a cut file?)"),
], ids=["cut after #", "letters in a time stamp", "a negative time", "time backwards", "no time scale",
        "cut header"])
def test_a_malformed_vcd_is_told_on_one_line_with_code_2(tmp_path, spoil, message):
    recording = bench_recording(tmp_path / "bench.vcd")
    text = recording.read_text()
    recording.write_text(spoil(text))
    result = run(recording, "picture.png", cwd=tmp_path)
    assert result.returncode == 2
    end = str(len(text.splitlines()) + 1)
    assert result.stderr == f"plotexchange: {recording}:{message.replace('END', end)}\n"
    assert result.stdout == ""
    assert not (tmp_path / "picture.png").exists()


def test_a_recording_in_ps_spanning_days_is_read_from_its_changes(tmp_path, monkeypatch):
    """In ps the window of an exchange is 6e10 time units and the file's
    span 1e17: the decoder gets at most DECODER_RATE samples a second of the
    window, whatever the time unit, and the tool stays quick."""
    seen = spy_on_decoder(monkeypatch)
    recording = bench_recording(tmp_path / "ps.vcd", "1 ps", 1_000_000)
    with recording.open("a") as file:
        file.write("#100000000000000000 0#\n")  # a day and more later
    second = plotexchange.read_exchange(str(recording), [(f"COM1.{n}", n) for n in ("RTS", "DTR", "DATA")], 2)
    assert (second.count, second.rate) == (2, 10**12)
    assert (second.value("Humidity"), second.value("Temperature")) == ("48.2 %", "-10.1 °C")
    assert second.marks[0].start == SECOND_START_US * 10**6
    # The last exchange: from 1 ms before its start signal, as long as an exchange can last.
    assert seen == [(10 * (1000 + plotexchange.LONGEST_US), "binary:numchannels=1:samplerate=10000000")]

    result = subprocess.run(["/usr/bin/time", "-f", "%M", sys.executable, str(PLOTEXCHANGE), recording],
                            capture_output=True, encoding="utf-8", timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "exchange 1: 48.2 %, 23.8 °C, checksum OK\n"
    assert int(result.stderr.split()[-1]) < 200_000  # kB of the largest resident size
