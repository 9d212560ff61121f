"""Tests of tools/screens on small snapshots made here: the pixels of a cell in
its colours with the VGA's ninth column, the fallback glyph, a blinking cell's
background, the shown cursor's underline, the Debian VGA font's Unicode table,
and the bad inputs that must end with exit code 2 and a message."""

import importlib.machinery
import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

Image = pytest.importorskip("PIL.Image")

TOOLS = pathlib.Path(__file__).resolve().parent.parent
SCREENS = TOOLS / "screens"

loader = importlib.machinery.SourceFileLoader("screens", str(SCREENS))
module_spec = importlib.util.spec_from_loader("screens", loader)
screens = importlib.util.module_from_spec(module_spec)
loader.exec_module(screens)

needs_vga_font = pytest.mark.skipif(
    not os.path.exists(screens.DEFAULT_FONT), reason=f"{screens.DEFAULT_FONT} missing (Debian: console-data)")

WHITE_ON_BLACK = (0xAA, 0xAA, 0xAA)
BLACK = (0, 0, 0)


def run(*args):
    return subprocess.run([sys.executable, str(SCREENS), *map(str, args)], capture_output=True, text=True)


def write_snapshot(prefix, cells=None, cursor="1 1 hidden"):
    """A snapshot of blanks in light grey on black but for CELLS:
    {(row, column) from 0: (character, attribute)}."""
    cells = cells or {}
    text = [[" "] * 80 for _ in range(25)]
    attrs = [["07"] * 80 for _ in range(25)]
    for (row, column), (character, attr) in cells.items():
        text[row][column] = character
        attrs[row][column] = f"{attr:02X}"
    pathlib.Path(f"{prefix}.txt").write_text("".join("".join(line) + "\n" for line in text), encoding="utf-8")
    pathlib.Path(f"{prefix}.attr").write_text("".join(" ".join(line) + "\n" for line in attrs))
    if cursor is not None:
        pathlib.Path(f"{prefix}.cursor").write_text(cursor + "\n")
    return prefix


def psf2_font(path, glyphs):
    """A PSF2 font of 8x16 glyphs: [(characters, 16 row bytes)]."""
    header = b"\x72\xb5\x4a\x86" + b"".join(
        n.to_bytes(4, "little") for n in (0, 32, 1, len(glyphs), 16, 16, 8))
    bitmaps = b"".join(bytes(rows) for _, rows in glyphs)
    table = b"".join(characters.encode() + b"\xff" for characters, _ in glyphs)
    path.write_bytes(header + bitmaps + table)
    return path


def cell(image, row, column):
    """The cell's 16 lines of 9 RGB pixels."""
    rgb = image.convert("RGB")
    return [[rgb.getpixel((column * 9 + x, row * 16 + y)) for x in range(9)] for y in range(16)]


def expected_cell(rows, foreground, background, ninth_repeats=False):
    lines = []
    for bits in rows:
        line = [foreground if bits & (0x80 >> x) else background for x in range(8)]
        line.append(line[7] if ninth_repeats else background)
        lines.append(line)
    return lines


def test_cells_in_their_colours_glyphs_and_ninth_column(tmp_path):
    question = [0x00, 0x3C, 0x42, 0x42, 0x04, 0x08, 0x10, 0x10, 0x00, 0x10] + [0] * 6
    letter = [0x81, 0x42, 0x24, 0x18] * 4          # uses the eighth column
    double_line = [0x00] * 6 + [0xFF, 0x00, 0xFF] + [0x00] * 7
    font = psf2_font(tmp_path / "font.psf", [
        ("?", question), (" ", [0] * 16), ("A", letter), ("\u2550", double_line)])
    prefix = write_snapshot(tmp_path / "snap", {
        (3, 5): ("A", 0x1E),        # yellow on blue
        (4, 10): ("\u2550", 0x2F),  # a line-drawing character, white on green
        (5, 0): ("\u20ac", 0x07),   # not in the font
        (24, 79): ("A", 0xCA),      # blinking: light green on red
    })
    result = run(prefix, tmp_path / "out.png", "--font", font)
    assert result.returncode == 0, result.stderr
    image = Image.open(tmp_path / "out.png")
    assert (image.size, image.mode) == ((720, 400), "P")
    yellow, blue, white, green = (0xFF, 0xFF, 0x55), (0, 0, 0xAA), (0xFF, 0xFF, 0xFF), (0, 0xAA, 0)
    assert cell(image, 3, 5) == expected_cell(letter, yellow, blue)
    assert cell(image, 4, 10) == expected_cell(double_line, white, green, ninth_repeats=True)
    assert cell(image, 5, 0) == expected_cell(question, WHITE_ON_BLACK, BLACK)
    assert cell(image, 24, 79) == expected_cell(letter, (0x55, 0xFF, 0x55), (0xAA, 0, 0))
    # Next to them, blanks stay the background.
    assert cell(image, 3, 6) == expected_cell([0] * 16, WHITE_ON_BLACK, BLACK)


def test_shown_cursor_is_an_underline_in_the_cells_foreground(tmp_path):
    font = screens.load_font(psf2_font(tmp_path / "font.psf", [("?", [0xFF] * 16), (" ", [0] * 16)]))
    cells = {(11, 39): (" ", 0x1E)}
    shown = screens.render(*screens.read_snapshot(write_snapshot(tmp_path / "a", cells, "12 40 shown")), font)
    hidden = screens.render(*screens.read_snapshot(write_snapshot(tmp_path / "b", cells, "12 40 hidden")), font)
    yellow, blue = (0xFF, 0xFF, 0x55), (0, 0, 0xAA)
    underline = [[yellow if y in (13, 14) else blue] * 9 for y in range(16)]
    assert cell(shown, 11, 39) == underline
    assert cell(hidden, 11, 39) == [[blue] * 9 for _ in range(16)]
    # Nothing else differs.
    assert shown.crop((0, 0, 720, 176)).tobytes() == hidden.crop((0, 0, 720, 176)).tobytes()
    assert shown.crop((0, 192, 720, 400)).tobytes() == hidden.crop((0, 192, 720, 400)).tobytes()


@needs_vga_font
def test_vga_font_has_every_code_page_437_character_at_its_code():
    font = screens.load_font(screens.DEFAULT_FONT)
    assert (font.width, font.height, len(font.glyphs)) == (8, 16, 256)
    for code in [*range(0x20, 0x7F), *range(0x80, 0x100)]:
        assert font.index[bytes([code]).decode("cp437")] == code, hex(code)
    # The glyphs the bench writes for 01h and 7Fh (Python's code page 437 has
    # control codes there).
    assert (font.index["\u263a"], font.index["\u2302"]) == (0x01, 0x7F)
    full_block = font.glyph("\u2588")
    assert full_block == b"\xff" * 16


@pytest.mark.parametrize("damage, message", [
    ("no txt", "001.txt: cannot be read"),
    ("no attr", "001.attr: cannot be read"),
    ("short line", "001.txt:3: 79 characters, not 80"),
    ("bad hex", "001.attr:25: not 80 two-digit hex bytes"),
    ("cursor off the screen", "001.cursor: the cursor at 26 1 is off the screen"),
])
def test_bad_snapshots_end_with_code_2_and_a_message(tmp_path, damage, message):
    font = psf2_font(tmp_path / "font.psf", [("?", [0] * 16)])
    prefix = write_snapshot(tmp_path / "001")
    if damage == "no txt":
        os.remove(f"{prefix}.txt")
    elif damage == "no attr":
        os.remove(f"{prefix}.attr")
    elif damage == "short line":
        lines = pathlib.Path(f"{prefix}.txt").read_text().split("\n")
        lines[2] = lines[2][:79]
        pathlib.Path(f"{prefix}.txt").write_text("\n".join(lines))
    elif damage == "bad hex":
        lines = pathlib.Path(f"{prefix}.attr").read_text().split("\n")
        lines[24] = lines[24][:-2] + "0G"
        pathlib.Path(f"{prefix}.attr").write_text("\n".join(lines))
    else:
        pathlib.Path(f"{prefix}.cursor").write_text("26 1 shown\n")
    result = run(prefix, tmp_path / "out.png", "--font", font)
    assert result.returncode == 2
    assert message in result.stderr
    assert "Traceback" not in result.stderr
    assert not (tmp_path / "out.png").exists()


@pytest.mark.parametrize("font, out, message", [
    ("empty.psf", "out.png", "empty.psf: a font without glyphs"),
    ("/dev/zero", "out.png", "/dev/zero: not a PSF console font (larger than 4 MiB)"),
    ("font.psf", "out.svg", "out.svg: the picture's name must end in .png"),
])
def test_bad_fonts_and_picture_names_end_with_code_2_and_a_message(tmp_path, font, out, message):
    psf2_font(tmp_path / "font.psf", [("?", [0] * 16)])
    psf2_font(tmp_path / "empty.psf", [])
    prefix = write_snapshot(tmp_path / "001")
    font_path = font if font.startswith("/") else tmp_path / font
    result = subprocess.run([sys.executable, str(SCREENS), prefix, out, "--font", font_path],
                            capture_output=True, text=True, cwd=tmp_path, timeout=60)
    assert result.returncode == 2
    assert message in result.stderr
    assert "Traceback" not in result.stderr
    assert not (tmp_path / out).exists()
