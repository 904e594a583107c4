"""Compares one reader's reading of our workbooks with the reference reading (openpyxl, xlrd):
  compare.py READER REFERENCE READING PAIRS
REFERENCE and READING are readings in the line format of readings.md; PAIRS has a line
"OURS<TAB>LIBREOFFICE[<TAB>ORIGINAL]" for each of our files: LibreOffice's file of the same content
and, for a file we saved from another program's file, that file.

Values are compared as the reader gives them, normalised only where the reader's documented
representation differs (numbers compared as numbers, dates as serials). What a reader cannot give
at all is an accepted limit, listed for each reader below; a limit is accepted on our file only
where the reader shows it on LibreOffice's file of the same content as well (or on the original,
where LibreOffice's file lost what the limit is about), so that no fault of ours hides behind it.

Prints a first line "READER: N files, C cells compared, M mismatches", then each mismatch and each
limit used; exits with 1 when there is a mismatch."""
import collections
import os
import sys

DAY_SECOND = 1.0 / 86400


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


# Accepted limits: (name, test(reference kind, reference value, reader kind or None, reader value)).
def date_as_number(rk, rv, k, v):
    return rk == "d" and k == "n" and same_number(rv, v, DAY_SECOND / 2)


def bool_or_error_as_text(rk, rv, k, v):
    return rk in ("b", "e") and k == "s" and (v == rv or rk == "e" and v == rv + "!")


def error_name_with_bang(rk, rv, k, v):
    return rk == "e" and rv == "#N/A" and k in ("e", "s") and v == "#N/A!"


def error_as_blank(rk, rv, k, v):
    return rk == "e" and k is None


def formula_result_as_err(rk, rv, k, v):
    return rk in ("b", "e") and k == "s" and v == "#ERR!"


def date_as_day(rk, rv, k, v):
    x, y = number(rv), number(v)
    return rk == "d" and k == "d" and x is not None and y is not None and y == int(x) and x != y


def date_before_leap_day(rk, rv, k, v):
    x, y = number(rv), number(v)
    return rk == "d" and k == "d" and x is not None and y is not None and x < 61 and y == x + 1


def formula_without_result_as_nan(rk, rv, k, v):
    return rk is None and (k == "n" and v == "nan" or k == "s" and v == "#ERR!")


def value_text_trimmed(rk, rv, k, v):
    return rk == "s" and k == "s" and v == rv.strip(" \t\n\r") and v != rv


LIMITS = {
    "readxl": [
        ("an error cell reads as blank (NA)", error_as_blank),
        ("a date before 1900-03-01 reads a day late (the 1900 system's missing leap day)", date_before_leap_day),
    ],
    "tealeg": [
        ("a date reads as its number (no date type)", date_as_number),
        ("a text in a value element (a formula's cached text) loses its blanks at either end", value_text_trimmed),
    ],
    "ruby-spreadsheet": [
        ("#N/A reads as '#N/A!'", error_name_with_bang),
        ("a date-formatted formula result reads as a number", date_as_number),
        ("a date without a time in its format reads as the day alone", date_as_day),
    ],
    "parseexcel": [
        ("a boolean or an error reads as its text", bool_or_error_as_text),
        ("#N/A reads as '#N/A!'", error_name_with_bang),
        ("a date in a format it does not take for a date reads as its number", date_as_number),
    ],
    "parsexlsx": [
        ("a boolean or an error reads as its text", bool_or_error_as_text),
        ("a date in a format other than a built-in date format reads as its number", date_as_number),
    ],
    "orcus": [
        ("a date reads as its number (no date type)", date_as_number),
        ("a formula's boolean or error result reads as '#ERR!'", formula_result_as_err),
        ("a formula without a cached result reads as NaN or '#ERR!'", formula_without_result_as_nan),
    ],
    "exceljs": [],
}


# Limits no other file of the same content can show, accepted on ours alone: LibreOffice computes
# every formula it saves, and the original writers that leave a formula without its result declare
# a text result for it (t="str"), which the reader reads as empty. A formula we save without a
# result has no value: the reference reads none, and the reader makes one up.
UNCONFIRMABLE = {"a formula without a cached result reads as NaN or '#ERR!'"}


def same_number(a, b, tolerance=0.0):
    x, y = number(a), number(b)
    if x is None or y is None:
        return False
    return x == y or abs(x - y) <= tolerance


def same(rk, rv, k, v):
    if rk != k:
        return False
    if k == "n":
        return same_number(rv, v)
    if k == "d":
        return same_number(rv, v, DAY_SECOND / 2)
    return rv == v


def parse(path):
    """{file: [refusal or None, [sheet names], {(sheet number, ref): (kind, value)}]}; a cell is keyed
    by its sheet's place, so that a sheet name read wrong is one mismatch, not one per cell."""
    books = {}
    current = None
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "F":
                current = books[fields[1]] = [None, [], {}]
            elif current is None:
                continue
            elif fields[0] == "X":
                current[0] = fields[2] if len(fields) > 2 else "refused"
            elif fields[0] == "S":
                current[1].append(fields[1])
            elif fields[0] == "C" and len(fields) >= 5:
                sheet = len(current[1]) - 1
                if sheet < 0 or current[1][sheet] != fields[1]:
                    sheet = current[1].index(fields[1]) if fields[1] in current[1] else -1
                current[2][(sheet, fields[2])] = (fields[3], "\t".join(fields[4:]))
    return books


def compare(reader, reference, reading):
    """(cells compared, [mismatch], Counter of limits used)"""
    limits = LIMITS.get(reader, [])
    mismatches, used = [], collections.Counter()
    if reading[0] is not None:
        return 0, ["the reader refuses the file: %s" % reading[0]], used
    if reference[0] is not None:
        return 0, ["the reference refuses the file: %s" % reference[0]], used
    if reading[1] != reference[1]:
        mismatches.append("sheets %r, the reference has %r" % (reading[1], reference[1]))
    cells = reference[2]
    got = reading[2]
    for key in sorted(set(cells) | set(got), key=lambda k: (k[0], len(k[1]), k[1])):
        rk, rv = cells.get(key, (None, None))
        k, v = got.get(key, (None, None))
        if rk is not None and k is not None and same(rk, rv, k, v):
            continue
        limit = next((name for name, test in limits if test(rk, rv, k, v)), None)
        if limit:
            used[limit] += 1
            continue
        names = reference[1] if 0 <= key[0] < len(reference[1]) else reading[1]
        where = "%s!%s" % (names[key[0]] if 0 <= key[0] < len(names) else "?", key[1])
        mismatches.append("%s: reference %s, reader %s" % (
            where, "%s %r" % (rk, rv) if rk else "no cell", "%s %r" % (k, v) if k else "no cell"))
    return len(cells), mismatches, used


def main():
    reader, reference_path, reading_path, pairs_path = sys.argv[1:5]
    reference, reading = parse(reference_path), parse(reading_path)
    missing = ["no reference reading", [], {}]
    pairs = []
    with open(pairs_path, encoding="utf-8") as f:
        for line in f:
            ours, *others = line.rstrip("\n").split("\t")
            if ours in reading:
                pairs.append((ours, [o for o in others if o in reading]))
    files = cells = failed = 0
    report, lo_report = [], []
    limits_used = collections.Counter()
    for ours, others in pairs:
        name = os.path.basename(ours)
        compared, mismatches, used = compare(reader, reference.get(ours, missing), reading[ours])
        files += 1
        cells += compared
        failed += len(mismatches)
        report += ["  %s: %s" % (name, m) for m in mismatches]
        # The limits the same content shows in LibreOffice's file, or in the original another
        # program wrote (where LibreOffice's file lost what the limit is about).
        confirmed = collections.Counter()
        for i, other in enumerate(others):
            _, other_mismatches, other_used = compare(reader, reference.get(other, missing), reading[other])
            confirmed.update(other_used)
            if i == 0:
                lo_report += ["  LibreOffice's %s: %s" % (name, m) for m in other_mismatches]
        for limit, count in used.items():
            if confirmed[limit] or limit in UNCONFIRMABLE:
                limits_used[limit] += count
            else:
                failed += count
                report.append("  %s: %d cells read with the limit \"%s\", which neither LibreOffice's file of "
                              "the same content nor the original shows" % (name, count, limit))
    if not files:
        failed += 1
        report.append("  the reader read none of our files")
    print("%s: %d files, %d cells compared, %d mismatches" % (reader, files, cells, failed))
    for line in report:
        print(line)
    for limit, count in sorted(limits_used.items()):
        how = "no other file can show it" if limit in UNCONFIRMABLE else "shown by LibreOffice's file or the original too"
        print("  accepted limit (%s): %s: %d cells" % (how, limit, count))
    if lo_report:
        print("  (for information) LibreOffice's files of the same content read with %d mismatches:" % len(lo_report))
        for line in lo_report:
            print("  " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
