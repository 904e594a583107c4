#!/usr/bin/python3
"""Writes OUTDIR/SOURCES.md: one line per file that make-corpus.sh made, naming the writer with
its version and what the file exercises.

  sources.py OUTDIR WRITER=NAME-AND-VERSION...
"""
import os
import sys

# What each file a writer makes from scratch exercises, by its name without the extension; a writer's
# own description ("folder/name") comes first.
WHAT = {
    "cells-formats": "column widths, row heights, hidden rows/columns, fonts, number formats, fills, borders, "
                     "alignment, Unicode text, a hidden sheet",
    "dates": "dates and times with date formats",
    "dates-1900": "dates and times in the 1900 date system",
    "dates-1904": "dates and times in the 1904 date system",
    "formulas": "formulas: references of each kind, another sheet, functions of several kinds",
    "names": "defined names (workbook and sheet level), print area, print titles",
    "merges": "merged areas",
    "notes": "cell notes (author, visible, sized, Unicode) on two sheets",
    "pictures": "pictures (PNG/JPEG/BMP/GIF as the writer offers) on two sheets",
    "charts": "embedded charts of each kind and a chart sheet",
    "validations": "data validations of each kind, prompts and error messages",
    "filters": "auto-filters with criteria of each kind",
    "panes": "frozen and split panes, a selection",
    "outlines": "row and column outlines, collapsed and open",
    "protection": "sheet and workbook protection, passwords, unlocked and hidden cells",
    "properties": "document properties",
    "hyperlinks": "hyperlinks: web, mail, inside the workbook, files",
    "page-setup": "page setup: orientation, paper, margins, headers and footers (empty ones too), breaks, fitting",
    "codepage-ansi": "code page Windows-1252 with Latin, Greek, Cyrillic and CJK text",
    "codepage-mac": "code page Macintosh Roman with Latin, Greek, Cyrillic and CJK text",
    "codepage-utf16": "code page record 1200 (UTF-16)",
    "codepage-cp1252": "code page record Windows-1252",
    "codepage-cp1251": "code page record Windows-1251 with Cyrillic text",
    "codepage-cp932": "code page record Shift-JIS (932)",
    "encoding-cp1252": "the Cp1252 encoding setting",
    "encoding-cp1251": "the Cp1251 encoding setting",
    "encoding-utf8": "the UTF8 encoding setting",
    "names-merges": "defined names, merged areas, print titles",
    "notes-pictures": "cell notes, PNG and JPEG pictures and a plot",
    "filters-panes": "an auto-filter, a table, conditional formats, frozen and split panes",
    "numbers-wide": "a workbook without strings, cells up to the last column",
    "empty": "an empty workbook",
    "merges-notes-links": "merged areas, rich notes and hyperlinks",
    "outlines-protection-setup": "outlines, sheet protection, page setup, print titles and area, document properties",
    "dates-formulas-names": "dates, formulas, shared formulas, defined names (workbook and sheet level)",
    "merges-links-validations": "merged areas, hyperlinks, data validations",
    "filters-panes-setup": "an auto-filter, frozen and split panes, page setup and breaks, document properties",
    "encrypted-morvaine": "an encrypted workbook (open password \"morvaine\")",
    "cells-formulas": "cells of every kind and their formats, formulas (array formulas too), defined names, merged "
                      "areas, hyperlinks, notes, panes, page setup, protection, document properties",
    "tables": "tables with totals and calculated columns ([@Col] references), structured references",
    "condfmts-validations": "conditional formats of several kinds, data validations of each kind (a list over "
                            "another sheet)",
    "tables-condfmts-validations": "a table with a calculated column and totals, conditional formats of several "
                                   "kinds, data validations of each kind (a list over another sheet)",
    "charts-pictures": "charts of several kinds and a chart sheet, pictures, a text box or shape, a note",
    "numbers-extreme": "numbers at the ends of the double range (-DBL_MAX as Perl prints it, subnormals)",
    "names-descriptions": "defined names with descriptions (workbook and sheet level), print area and titles",
    "notes-pictures-shapes": "cell notes, PNG, JPEG and BMP pictures, a text box and an oval",
    "condfmts-validations-links-pictures": "conditional formats, data validations (a list over another sheet), "
                                           "hyperlinks, an auto-filter, pictures",
    "tables-names-validations": "tables (database ranges), defined names (workbook and sheet level), data "
                                "validations of each kind (lists of values, over another sheet and by name)",
    "condfmts": "conditional formats of every kind: cell values, top and bottom, averages, duplicates, texts, "
                "errors, formulas, dates (every time period, and after a cell-value rule), colour scales, a data bar, "
                "icon sets",
    "formulas-union": "formulas with the union and intersection of references, on the same sheet and another",
    "beyond-xls-grid": "merged areas and hyperlinks inside, across and past the last row and column of an XLS sheet",
    "header-pictures": "pictures in page headers and footers (PNG, JPEG, BMP) on three sheets, pictures of each "
                       "kind (PNG, JPEG, BMP, GIF) in a sheet",
    "header-picture-gif": "a GIF picture in a page header and footer",
    "rich-strings": "rich text: runs of several fonts (bold, italic, colour, underline, superscript, size), Unicode, "
                    "a cell format over a rich text, a note",
    "constant-memory": "constant-memory mode (rows written in order, inline strings): 2000 rows of text, numbers, "
                       "dates, formulas, booleans and formatted blanks, frozen panes, a merged area, a hyperlink",
    "multiindex": "MultiIndex rows and columns, merged and not (merge_cells=False), offset with index labels, three "
                  "column levels",
    "datetimes": "datetimes, dates, times and a missing value (NaT) in the engine's default formats, a DatetimeIndex",
    "datetimes-formats": "datetimes and dates in given formats (date_format, datetime_format), dates as column "
                         "headings, periods as the index",
    "nan-infinity": "NaN and infinity as written by default (empty cells, \"inf\"), with na_rep and inf_rep, with "
                    "float_format; nullable integers, booleans, extreme doubles",
    "many-sheets": "35 sheets (Unicode, quoted, 31-character and cell-like names) with and without index and header, "
                   "offset, frozen panes, two frames on one sheet",
    "features": "Gnumeric's own workbook: names with functions, a sheet-level name, sizes, styles, a merge, "
                "notes, a validation, an auto-filter, frozen panes, an outline, a hidden sheet",
}

WHAT_OF_WRITER = {
    "excel4node/cells-formulas": "cells and their formats, formulas, defined names, merged areas, notes, frozen "
                                 "panes, page setup, print area and breaks, sheet protection",
    "sheetjs/cells-formulas": "cells of every kind with number formats, formulas with cached values (an array "
                              "formula too), merged areas, hyperlinks, a note, column widths and row heights, "
                              "names, a hidden sheet (BIFF2: one sheet)",
    "openpyxl/charts-pictures": "charts of several kinds and a chart sheet, pictures, a note",
}

# The formats a writer saves the same workbook in, by the end of its file names.
WRITER_FORMATS = {
    "sheetjs": {".biff2.xls": "BIFF2", ".biff5.xls": "BIFF5", ".biff8.xls": "BIFF8", ".xlsx": "XLSX"},
    "libreoffice": {".xls": "XLS", ".xlsx": "XLSX"},
}

GNUMERIC_FORMATS = {".biff8.xls": "BIFF8", ".biff7.xls": "BIFF7 (excel_biff7)", ".xlsx": "XLSX (xlsx2)"}


def describe(folder, name):
    for ext, form in GNUMERIC_FORMATS.items():
        if folder == "gnumeric" and name.endswith(ext):
            base = name[:-len(ext)]
            if base == "features":
                return WHAT["features"] + "; as " + form
            if base.startswith("codepage-"):
                return "a workbook in code page %s converted to %s" % (base[len("codepage-"):], form)
            writer, _, what = base.partition("-")
            public = writer in ("poi", "sheetjs", "xlsxwriter")
            source = "the public sample" if public else "the %s file" % writer
            return "%s %s converted to %s" % (source, base if public else what, form)
    for ext, form in WRITER_FORMATS.get(folder, {}).items():
        if name.endswith(ext):
            base = name[:-len(ext)]
            return "%s; as %s" % (WHAT_OF_WRITER.get(folder + "/" + base) or WHAT[base], form)
    stem = os.path.splitext(name)[0]
    if folder + "/" + stem in WHAT_OF_WRITER:
        return WHAT_OF_WRITER[folder + "/" + stem]
    if stem.startswith("copy-"):
        return "the public sample %s read and written back with one cell added" % stem[len("copy-"):]
    if stem not in WHAT:
        raise SystemExit("no description for %s/%s" % (folder, name))
    return WHAT[stem]


def main(out, writers):
    lines = ["# Workbooks written by other programs",
             "",
             "Made by tests/writers/make-corpus.sh with each writer (and its version) named below; each file",
             "is read by the round-trip check. Copies are public samples of ../shared/corpus read by the writer",
             "and written back.",
             ""]
    for spec in writers:
        folder, _, writer = spec.partition("=")
        for name in sorted(os.listdir(os.path.join(out, folder))):
            lines.append("- %s/%s: %s; %s" % (folder, name, writer, describe(folder, name)))
    with open(os.path.join(out, "SOURCES.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2:])
