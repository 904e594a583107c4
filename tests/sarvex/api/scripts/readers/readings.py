"""The line format of readings.md, shared by the Python readers: esc() for a field, and
print_readings(read_book) for a reader's main, which prints each workbook named in the list file
given as the first argument, a refusal as a reading of its own."""
import sys

ESCAPES = {"\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r"}


def esc(text):
    return "".join(ESCAPES.get(ch) or ("\\x%02x" % ord(ch) if ord(ch) < 0x20 else ch) for ch in text)


def print_readings(read_book):
    with open(sys.argv[1], encoding="utf-8") as listing:
        paths = [line.rstrip("\n") for line in listing if line.strip()]
    out = sys.stdout
    for path in paths:
        out.write("F\t%s\n" % path)
        try:
            lines = list(read_book(path))
        except Exception as e:  # a refusal is a reading of its own
            out.write("X\t%s\t%s\n" % (path, esc(str(e) or type(e).__name__)))
            continue
        for line in lines:
            out.write(line + "\n")
        out.flush()
