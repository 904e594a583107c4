#!/usr/bin/python3
"""The comparison of the round-trip check: each workbook the library opened, and each of its
saves, read by independent readers, must hold the same sheets, cells, formulas, formats, merged
areas, hyperlinks, defined names, data validations, conditional formats, auto-filters and protected
ranges (filter_roundtrip.py), tables of XLSX files (table_roundtrip.py), page headers, footers and
margins (print_setup_roundtrip.py), the pictures of page headers and footers by section and size
(header_pictures_roundtrip.py), and each sheet's zoom, grid lines and manual page breaks.

  roundtrip_compare.py MANIFEST WORKDIR

MANIFEST holds one JSON object per workbook:
  {"name": shown name, "path": the original, "format": "xls"|"xlsx", "password": open password or "",
   "open": null, {"refused": the library's message}, or {"failed": an internal error's},
   "saves": {"xls"|"xlsx": {"path": the save}, {"refused": the library's message naming what it
             cannot write yet}, or {"failed": any other failure's message}; with "left_out": [[member,
             sheet]] of the save's left-out entries, and for an XLS save "sarvex": the differences
             between the library's reading of the original and of the save (sheet names, cells,
             merged areas), when there are any},
   "trace": {"open": n, "xls": n, "xlsx": n},   (recoverable-problem reports of each step)
   "build": [steps that failed while the workbook was written from scratch],
   "expect": "passed", or "failed" for a self-check whose saves hold planted differences}
WORKDIR is an empty folder for decrypted copies and LibreOffice's output.

Prints one line per workbook, in the manifest's order:  NAME<TAB>STATUS<TAB>DETAILS
  passed     every save reads the same as the original
  failed     a save differs from the original (the details name the first differences), or cannot
             be read by a reader that reads the original
  refused    the library refused the file, or a save (naming what it cannot write yet); nothing
             that was saved differs
  unchecked  the library opened the file but no independent reader reads the original (so
             nothing can be compared); the details say why
Then a line "SUMMARY<TAB>..." with the counts (files = refused-open + failed-open + opened;
opened = unchecked + compared; compared = passed + failed + refused-save; the self-checks, whose
saves hold planted differences, are counted apart as planted-found or planted-missed; the charts
of the originals as compared in a save or left out of it; header-pictures-originals counts the
header and footer pictures of the originals read, header-pictures-compared those compared with a
save (one per picture and save read); left-out counts the saves' left-out entries, followed by
their count per kind) and a line
"REFUSALS<TAB>..." with the library's refusals grouped by message. For the workbooks of other
writers (names "data/writers/WRITER/..."), then a line per writer "WRITER<TAB>writer<TAB>..." with
its counts (files, opened, the statuses, both-saves = originals with both saves written, and the
left-out entries in all and per kind) and a line "WRITER-REFUSALS<TAB>writer<TAB>..." with its
refusals grouped as in REFUSALS. Exit status 0 unless the script itself fails.

Readers: python3-xlrd reads an XLS file's sheets, cells, number formats, merged areas,
hyperlinks, outline levels, zoom (the SCL record, 100 without one), grid lines, manual page
breaks, the scope of each defined name and cell notes (with their formatting runs); python3-olefile walks its
background pictures (BGPIC) and its drawing records
(each OfficeArt tree's records, shape containers and bytes, each picture extracted from the blip
store, each sheet's OBJ, TXO and NOTE records, and each drawing object's type and anchor),
compared between two XLS files; LibreOffice converts every XLS file
to XLSX (one process for all of them) and python3-openpyxl reads its formulas, defined names,
linked workbooks (their sheet names and cached values), data validations, conditional formats and,
with python3-pil, its raster pictures (anchor kind and from and to cells), and its DrawingML parts
the shapes (name and from and to cells); an XLS file with drawing objects or notes is also converted
to ODS, whose form controls (label, linked cell, state, source range, name) and annotation count
are compared.
LibreOffice also converts each workbook with drawing objects, the original and its saves, to ODS,
whose pictures and custom shapes frames_roundtrip.py compares.
python3-openpyxl reads an XLSX file's everything (an original of another writer, when openpyxl
stops at a relationship to a part the package lacks or at an empty fill, without them), with data_only for the cached values and, with
python3-pil, its raster pictures, but its background pictures, which are read from the sheet XML
and the image part it names.
An original neither xlrd nor openpyxl reads is compared through LibreOffice's XLSX conversions of
it and of both saves, read by python3-openpyxl (the XLSX files go to LibreOffice in a process of
their own; the XLS files are among those converted anyway): the formulas and names of an XLS
file's conversion as those of any, its chart blocks and custom and document properties from the
file itself; the details name the route. An original LibreOffice cannot convert stays unchecked.
Encrypted files are decrypted first with python3-msoffcrypto-tool (without an open password,
with the default one of an XLS file whose workbook protection has a password; such a file counts
as plain).
A save fails when a member of the original is missing from it with no left-out entry (charts in
the other format, the charts of a BIFF5 or BIFF7 file in either, tables in XLS, a macro project
in XLSX), and when the library reads its XLS save differently from the original. The document properties (olefile's get_metadata of an XLS file,
openpyxl's of a package) are compared once XLS saves write them (COMPARE_XLS_PROPERTIES); the
custom document properties and the hyperlink base (the user-defined property section of an XLS
file through olefile, docProps/custom.xml and app.xml of a package) always are
(custom_props_roundtrip.py).
A macro project is compared by its modules (the PROJECT stream's lines, read with olefile from the
VBA storage of an XLS file or the vbaProject part of a package; a workbook with macros is saved as
.xlsm) and its macro names by name, scope and function and vbProcedure flags (xlrd's Name objects,
openpyxl's DefinedName objects); LibreOffice's conversion drops macro names, so the defined names
compared by formula leave them out. The "_xlfn." names an XLS file keeps for functions newer than
the format are no macro names: a package's formula text names the function.

What legitimately differs between the formats or the readers, and how it is compared:
- numbers are compared exactly as doubles (openpyxl's conversion of date-formatted numbers to
  dates is turned off, so both readers give the stored double); an XLSX cell written as an ISO
  date (t="d") is compared as its serial within a millisecond;
- cells are compared by type (number, text, boolean, error, blank) and value; a formula cell by
  its cached result, and separately by its formula text; a formula an XLSX original keeps no
  result for may have any result in a save (XLS keeps a placeholder, or the writer calculated it);
  so may a cell of an array formula's range past its first that the original leaves out (a save
  writes it empty, or as a cell of the formula with XLS's placeholder);
- openpyxl decodes the _xHHHH_ escapes of XLSX shared strings itself: nothing decodes them again;
- an empty text result of a formula (t="str" with an empty value) is read by openpyxl as no
  value, and is taken as the empty text; a formula without a "v" element has no result;
- number formats are compared by their code; a built-in format that a file does not store is
  given the code openpyxl publishes for its id (the same table for both readers);
- openpyxl keeps no cell inside a merged area but its first: such cells are compared only
  between two XLS files; it makes a plain empty cell of its own at the first cell of a merged area
  and at a comment's cell, which counts as a cell only where the sheet part writes one;
- an XLS save writes every cell of a merged area that the original leaves out as a blank with the
  format of the area's first cell (as the applications writing the format do, and readers of it
  expect): such a blank stands for no cell;
- the notes of a BIFF5/7 file are NOTE records holding their text, which an XLS save writes as
  BIFF8 notes in the sheet's drawing: where those are the original's only drawing records, the
  save's drawing records are not compared with its, but must hold those notes' comments alone;
- LibreOffice reads neither the data validations of a BIFF5/7 file (their number is compared, from
  its DV records) nor a name of a sheet in its formulas ("#NAME?", taken as that sheet's names);
- LibreOffice reads no rule from a CF record of condition type 0, which its own XLS export writes
  for a condition a CF record cannot hold (the library reads the formula condition it holds): an
  XLS file read through LibreOffice counts such records among its rules;
- formula text is compared after normalising what writers spell differently for the same
  formula: spaces outside strings and sheet names, quotes around sheet names that need none,
  and the case of function and sheet-free names;
- LibreOffice's conversion of an XLS file is compared with an XLSX file's own text knowing what
  LibreOffice writes differently: an error or boolean constant cell as a formula (only the cells
  xlrd reads formulas for are formula cells), a what-if data table as a formula in each cell
  (compared by the cells it covers), an error constant given as a function argument as nothing,
  a function it does not know as "#NAME!(" or "(#NAME?," (the macro-sheet function ERROR as
  "#NAME!()", without its arguments), a validation formula that is only a
  name no defined name defines as "#NAME?", no formula for a defined name it cannot convert,
  and names of its own ("Excel_BuiltIn_*"), which are left out; it also writes sheet names that
  look like cells unquoted, the last row of the XLS grid as 65536 (the library widens
  it to the last row of the XLSX grid), a reference into a deleted sheet as "#REF!", "#NAME!" for
  the book of a name of another workbook (and that name as a defined name without formula),
  newer functions without "_xlfn.", HYPGEOMDIST as HYPGEOM.DIST with a fifth argument 0, no
  sheet-title names, and of a linked workbook's cached values only some;
- openpyxl decodes _xHHHH_ escapes in shared strings but not in a formula's cached text;
- openpyxl reads a six-digit colour (RRGGBB) as transparent; it is read as the opaque colour the
  application shows and the saves write;
- an XLS file keeps a defined name for each function newer than the format ("_xlfn."); an XLSX
  file needs none: they are left out;
- a data validation's operator and second formula are compared only where they mean something,
  and its area as a set of cells (LibreOffice splits sqref); its switches, prompt and error
  message only between XLSX files read by openpyxl (LibreOffice drops the messages);
- a single-cell array formula's range is "A1" in either spelling ("A1:A1");
- a background picture is compared by its size in pixels: XLS stores a bitmap, an XLSX save of
  one holds it as PNG;
- hyperlinks are compared by range, address (target and "#" location), tooltip and text shown; an
  XLSX file's are read from its sheet parts and relationships (openpyxl copies a link to each cell
  of its range), a network path without the "file:///" its relationship carries; xlrd's path of a
  file moniker whose optional part has a key other than 3 is the single-byte one; a link shows the
  text of the first cell of its range when it has no display name of its own, so a display name
  equal to that text (a text cell's) is the same as none: an XLS save writes it for a link without
  one, as LibreOffice does, since XLS readers give the address as the cell's text otherwise;
- pictures are compared by anchor kind and from and to cells between two files read alike; between
  an XLSX file and LibreOffice's conversion of an XLS file by their from cells only, since XLS
  keeps no anchor kind and LibreOffice gives every picture a second corner; an original's first
  corner whose offset reaches past its own cell is compared by the cell its position lands in;
- through LibreOffice's conversions, which read the same content differently from different files:
  an empty cell of no format is no cell (LibreOffice writes them where a row's or column's format
  reaches), the date format of an XLS file loses the locale LibreOffice gives it ("[$-409]") and
  its fills, whose full colours LibreOffice does not read, are compared by pattern beside XLSX, an
  ISO date cell's time is read to the whole second, a BIFF2-4 file has no number formats and a
  BIFF5/7 file no auto-filter, and a validation formula that is a union of names no name defines
  reads as NA();
- xlrd lists worksheets only, and openpyxl reads a macro sheet as a worksheet: every sheet's
  kind, name and visibility are taken from the records xlrd reads, and from the package's
  relationships beside openpyxl.
"""
import concurrent.futures
import codecs
import copy
import io
import json
import math
import multiprocessing
import os
import posixpath
import re
import shutil
import struct
import subprocess
import sys
import traceback
import warnings
import zipfile
from xml.etree import ElementTree

import msoffcrypto
import openpyxl
import openpyxl.styles.colors
import openpyxl.styles.stylesheet
import openpyxl.worksheet._reader
import openpyxl.reader.excel
import openpyxl.cell.text
import openpyxl.xml.constants
import openpyxl.xml.functions
import xlrd
import xlrd.book

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "drawing"))
import chart_roundtrip  # noqa: E402
import comments_roundtrip  # noqa: E402
import custom_props_roundtrip  # noqa: E402
import escher_summary  # noqa: E402
import filter_roundtrip  # noqa: E402
import frames_roundtrip  # noqa: E402
import header_pictures_roundtrip  # noqa: E402
import form_controls_ods  # noqa: E402
import package_check  # noqa: E402
import pivot_roundtrip  # noqa: E402
import print_setup_roundtrip  # noqa: E402
import poi_reader  # noqa: E402
import shape_lines  # noqa: E402
import structured_refs  # noqa: E402
import table_roundtrip  # noqa: E402
import window_roundtrip  # noqa: E402
import xlsx_condfmts  # noqa: E402
import xlsx_roundtrip  # noqa: E402
import xlrd.formatting
import xlrd.sheet
from openpyxl.styles.numbers import BUILTIN_FORMATS
from openpyxl.utils.datetime import to_excel

# Readers warn about what they leave out; what they read is compared.
warnings.simplefilter("ignore")

# At most this many differences of one kind are named in a line.
SHOWN = 3
# LibreOffice converts every XLS file in one process; it gets this long.
LIBREOFFICE_SECONDS = 600

# ---- Reader set-up --------------------------------------------------------------------------------

# xlrd fills in the built-in number formats a file does not store; the codes the file stores
# are kept apart, so both readers give a built-in format the same code.
_fill_in_standard_formats = xlrd.formatting.fill_in_standard_formats


def _fill_in_keeping_stored(book):
    book.rt_stored_formats = set(book.format_map)
    _fill_in_standard_formats(book)


xlrd.formatting.fill_in_standard_formats = _fill_in_keeping_stored

# xlrd lists only worksheets; every sheet entry is kept with its kind and visibility.
_handle_boundsheet = xlrd.book.Book.handle_boundsheet


def _handle_boundsheet_keeping_all(self, data):
    _handle_boundsheet(self, data)
    _, visibility, kind = struct.unpack("<iBB", data[0:6])
    if self.biff_version >= 80:
        name = xlrd.book.unpack_unicode(data, 6, lenlen=1)
    else:
        name = xlrd.book.unpack_string(data, 6, self.encoding, lenlen=1)
    if not hasattr(self, "rt_sheets"):
        self.rt_sheets = []
    self.rt_sheets.append((kind, name, visibility))


xlrd.book.Book.handle_boundsheet = _handle_boundsheet_keeping_all

# openpyxl decodes only the escaped underscore (_x005F_) of shared strings and leaves every other
# _xHHHH_ escape as text; the application decodes them all, so the shared strings are read that way.
_ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def _read_string_table_decoded(xml_source):
    strings = []
    tag = "{%s}si" % openpyxl.xml.constants.SHEET_MAIN_NS
    for _, node in openpyxl.xml.functions.iterparse(xml_source):
        if node.tag == tag:
            strings.append(_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), openpyxl.cell.text.Text.from_tree(node).content))
            node.clear()
    return strings


openpyxl.reader.excel.read_string_table = _read_string_table_decoded

# A BIFF2-4 file holds one worksheet and no sheet name: xlrd calls it "Sheet 1", the library names
# it after the file (without folder and extension), as LibreOffice does. The name of the file read
# is set before each read.
_fake_globals_get_sheet = xlrd.book.Book.fake_globals_get_sheet
_old_format_sheet_name = ["Sheet 1"]


def _fake_globals_naming_the_sheet(self):
    _fake_globals_get_sheet(self)
    name = _old_format_sheet_name[0]
    self._sheet_names = [name]
    for sheet in self._sheet_list:
        if sheet is not None:
            sheet.name = name
    self.rt_sheets = [(0, name, 0)]


xlrd.book.Book.fake_globals_get_sheet = _fake_globals_naming_the_sheet

# xlrd gives a formula cell's cached value only, and reads no conditional formats or data
# validations: which cells hold a formula (a FORMULA record), and how many conditional-format
# rules (CF and CF12 records) and data validations (DV records) a sheet has, is noted from the
# records xlrd reads for each sheet.
_sheet_read = xlrd.sheet.Sheet.read
_get_record_parts = xlrd.book.Book.get_record_parts
FORMULA, CF, CF12, DV = 0x0006, 0x01B1, 0x087A, 0x01BE
# The formula records of BIFF3 and BIFF4.
OLD_FORMULAS = (0x0206, 0x0406)


def _sheet_read_noting_formulas(self, bk):
    self.rt_formula_cells = set()
    self.rt_condfmts = 0
    self.rt_validations = 0
    bk.rt_sheet = self
    try:
        return _sheet_read(self, bk)
    finally:
        bk.rt_sheet = None


def _get_record_parts_noting_formulas(self):
    code, length, data = _get_record_parts(self)
    sheet = getattr(self, "rt_sheet", None)
    if sheet is not None:
        if (code == FORMULA or code in OLD_FORMULAS) and length >= 4:
            sheet.rt_formula_cells.add(struct.unpack("<HH", data[:4]))
        elif code in (CF, CF12):
            sheet.rt_condfmts += 1
        elif code == DV:
            sheet.rt_validations += 1
    return code, length, data


xlrd.sheet.Sheet.read = _sheet_read_noting_formulas
xlrd.book.Book.get_record_parts = _get_record_parts_noting_formulas

# openpyxl turns numbers with date formats into dates, losing digits; both readers give the
# stored double instead.
_normalise_numbers = openpyxl.styles.stylesheet.Stylesheet._normalise_numbers


def _normalise_numbers_without_dates(self):
    _normalise_numbers(self)
    self.date_formats = set()
    self.timedelta_formats = set()


openpyxl.styles.stylesheet.Stylesheet._normalise_numbers = _normalise_numbers_without_dates

# openpyxl reads a colour of six hexadecimal digits (RRGGBB, as xlsx-populate writes one) with the
# alpha 00, a transparent colour; it is the colour alone, which the application shows opaque and
# the saves write with the alpha FF (the model keeps no alpha of a cell's colours).
_set_rgb = openpyxl.styles.colors.RGB.__set__


def _set_rgb_six_digits_opaque(self, instance, value):
    if isinstance(value, str) and len(value) == 6:
        value = "FF" + value
    _set_rgb(self, instance, value)


openpyxl.styles.colors.RGB.__set__ = _set_rgb_six_digits_opaque

# openpyxl keeps the range of array formulas only; a what-if data table's is kept the same way.
_parse_formula = openpyxl.worksheet._reader.WorkSheetParser.parse_formula


def _parse_formula_keeping_tables(self, element):
    value = _parse_formula(self, element)
    formula = element.find(openpyxl.worksheet._reader.FORMULA_TAG)
    if formula.get("t") == "dataTable":
        self.array_formulae[element.get("r")] = dict(formula.attrib)
    return value


openpyxl.worksheet._reader.WorkSheetParser.parse_formula = _parse_formula_keeping_tables

# openpyxl binds a copy of each hyperlink to every cell of its range, gives an empty cell the
# link's target as its value, and fails on an r:id that names no relationship: hyperlinks are
# read from the sheet parts instead (xlsx_hyperlinks), and openpyxl binds none.
openpyxl.worksheet._reader.WorksheetReader.bind_hyperlinks = lambda self: None

# xlrd reads a file moniker's optional part as a UTF-16 path whatever its key; with a key other
# than 3 (some writers store a second single-byte path there) the single-byte path stands. The
# single-byte path is given as text (Latin-1), as the other reader gives it.
_handle_hlink = xlrd.sheet.Sheet.handle_hlink
FILE_MONIKER = b"\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"


def _handle_hlink_reading_paths(self, data):
    _handle_hlink(self, data)
    h = self.hyperlink_list[-1]
    if h.type == "local file":
        options = struct.unpack("<i", data[28:32])[0]
        offset = 32
        for flag in (0x14, 0x80):
            if options & flag:
                offset += 4 + 2 * struct.unpack("<L", data[offset:offset + 4])[0]
        if data[offset:offset + 16] == FILE_MONIKER:
            offset += 16
            uplevels, nbytes = struct.unpack("<Hi", data[offset:offset + 6])
            short = (b"..\\" * uplevels + data[offset + 6:offset + 6 + nbytes - 1]).decode("latin-1")
            offset += 6 + nbytes + 24
            size = struct.unpack("<i", data[offset:offset + 4])[0]
            key = struct.unpack("<H", data[offset + 8:offset + 10])[0] if size >= 6 else None
            if size == 0 or key != 3:
                h.url_or_path = short
    if isinstance(h.url_or_path, bytes):
        h.url_or_path = h.url_or_path.decode("latin-1")


xlrd.sheet.Sheet.handle_hlink = _handle_hlink_reading_paths


SHEET_KINDS = {0: "worksheet", 1: "macrosheet", 2: "chartsheet", 6: "module"}
VISIBILITY = {0: "visible", 1: "hidden", 2: "veryHidden"}


class Unreadable(Exception):
    """A reader cannot read a file."""


# ---- The model both readers fill -------------------------------------------------------------------


class Model:
    def __init__(self):
        self.encrypted = False
        self.date1904 = False
        self.sheets = []  # (kind, name or None, visibility or None)
        self.cells = {}  # (sheet, row, col) -> (type, value); sheet by name, rows and columns 0-based
        self.formats = {}  # (sheet, row, col) -> number-format code
        self.merged = {}  # sheet -> sorted [(row1, col1, row2, col2)]
        self.links = {}  # sheet -> sorted [(range, address, tooltip, display)]
        self.openpyxl_cells = False  # cells inside merged areas are not read
        self.formula_cells = set()  # (sheet, row, col) of the cells xlrd reads a formula for (XLS)
        # From openpyxl (of the file, or of LibreOffice's conversion); None when not read.
        self.formulas = None  # (sheet, row, col) -> (normalised text, array range or None), or ("table",)
        self.formulas_by_libreoffice = False
        self.conversion_error = None  # why LibreOffice's conversion of an XLS file is missing
        self.names = None  # sorted [(scope sheet or "", name, normalised formula, hidden)]
        self.external_links = None  # sorted [(sheet names, sorted [((sheet, cell), value)])] of linked workbooks
        self.validations = None  # sheet -> sorted [(ranges, type, operator, formula1, formula2)]
        self.validation_counts = {}  # sheet -> number of data validations
        self.validation_tips = None  # sheet -> sorted validation_tips(), of an XLSX file only
        self.condfmts = {}  # sheet -> number of conditional-format rules
        self.poi_condfmts = None  # Apache POI's lines for the conditional formats of an XLS file
        # Charts of an XLS file (chart_roundtrip): openpyxl's reading of LibreOffice's conversion, POI's
        # reading of the records, and the chart blocks of the workbook stream; None when not read.
        self.charts_lo = None
        self.charts_poi = None
        self.chart_blocks = None
        # XLS only; None otherwise.
        self.notes = None  # sorted [(sheet, row, col, text, author, shown)] as xlrd reads them
        self.drawings = None  # the drawing summary's lines, as sorted JSON texts
        self.drawing_objects = None  # each drawing object's sheet, type, anchor and placement, in order
        self.old_notes_only = False  # a BIFF5/7 file whose only drawing records are its NOTE records
        # A BIFF5/7 file, of which LibreOffice reads neither the data validations nor the sheet-level
        # names its formulas use (each such name "#NAME?").
        self.old_biff = False
        # The form controls in LibreOffice's ODS conversion (sheet, kind, label, linked cell, state,
        # source range), for originals with form controls and their XLSX saves; None when not read.
        self.form_controls = None
        # sheet -> sorted [(anchor kind, from cell, to cell)] of the raster pictures of an XLSX file, or
        # of LibreOffice's conversion of an XLS file (pictures_by_libreoffice), read by openpyxl; None
        # when not read.
        self.pictures = None
        self.pictures_by_libreoffice = False
        # The same with each first corner whose offset reaches past its cell taken to the cell its
        # position lands in; None when no corner does (compared in place of pictures for originals).
        self.pictures_by_position = None
        # Of workbooks with drawing objects: frames_roundtrip.read of LibreOffice's ODS conversion.
        self.frames = None
        # sorted "sheet sp col1 row1 col2 row2 name" of the shapes in LibreOffice's conversion of an
        # XLS file, from its DrawingML parts; None when not read.
        self.shapes = None
        # The form controls of LibreOffice's conversion of an XLS file to ODS, in document order
        # (element and the attributes carrying label, linked cell, state and source range), and its
        # count of annotations; None when not converted (a file without controls or notes).
        self.forms = None
        self.annotation_count = None
        # The annotation texts of LibreOffice's ODS conversion (comments_roundtrip); None when not read.
        self.annotations = None
        # sheet -> (width, height) of the background picture, or ("present",) when its size cannot be read
        self.backgrounds = None
        # sheet -> {section ("LH" .. "RF", with "FIRST" or "EVEN"): (width, height), ("present",) or
        # ("missing",)} of the header and footer pictures (header_pictures_roundtrip); None when not read.
        self.header_pictures = None
        self.outline = None  # sheet -> sorted [("row"|"col", 0-based index, level)] of levels above 0
        self.views = None  # sheet -> (zoom in percent, grid lines shown)
        self.breaks = None  # sheet -> (sorted rows, sorted columns) of the manual page breaks
        self.name_scopes = None  # XLS only: sorted [(scope: sheet index or -1, name)] as xlrd reads them
        # The macro project's modules (sorted), None without a project; the names that are functions
        # or procedures of the project: {(scope sheet or "", name, function, vbProcedure)}, by xlrd
        # of an XLS file and by openpyxl of a package.
        self.macros = None
        self.macro_names = None


def cell_key(sheet, row, col):
    return "%s!%s" % (sheet, openpyxl.utils.get_column_letter(col + 1) + str(row + 1))


# ---- Formula text ---------------------------------------------------------------------------------

_QUOTED = re.compile(r'"(?:[^"]|"")*"|\'(?:[^\']|\'\')*\'')
_SIMPLE_SHEET = re.compile(r"^[A-Za-z_\u0080-\uffff][A-Za-z0-9_.\u0080-\uffff]*$")
_CELL_LIKE = re.compile(r"^(?:[A-Za-z]{1,3}[0-9]+|[Rr][0-9]*[Cc][0-9]*)$")
_AROUND_OPERATOR = re.compile(r" ?([(),;:=+\-*/^&<>{}%!]) ?")
_ERROR_ARGUMENT = re.compile(r"(?<=[(,])(?:#NULL!|#DIV/0!|#VALUE!|#REF!|#NAME\?|#NUM!|#N/A)(?=[),])")


def normalise_formula(text):
    """The formula text without what writers spell differently for the same formula: spaces
    outside strings and sheet names, quotes around sheet names (or a span of sheets) that need
    none, the case of function names, TRUE() and FALSE() for the constants TRUE and FALSE, and LibreOffice's "~"
    for the union operator ","."""
    if text is None:
        return None
    out = []
    pos = 0
    for m in _QUOTED.finditer(text):
        out.append(_normalise_plain(text[pos:m.start()]))
        token = m.group(0)
        if token.startswith("'"):
            inner = token[1:-1].replace("''", "'")
            # A sheet span "First:Last" is quoted whole or not at all: it needs quotes only where
            # one of its sheet names does.
            parts = inner.split(":")
            if len(parts) <= 2 and all(_SIMPLE_SHEET.match(p) and not _CELL_LIKE.match(p) for p in parts):
                token = inner
        out.append(token)
        pos = m.end()
    out.append(_normalise_plain(text[pos:]))
    return _AROUND_OPERATOR.sub(r"\1", "".join(out)).strip()


# LibreOffice's union "~" standing alone as a function's argument ("SUM(A1:A2~B1:B2)"): the
# union in parentheses, as the saves write it, since "," there would part two arguments.
_BARE_UNION_ARGUMENT = re.compile(r"(?<=[A-Za-z0-9_.])\(([^(),]+~[^(),]+)\)")


def _normalise_plain(part):
    part = _BARE_UNION_ARGUMENT.sub(r"((\1))", part)
    part = re.sub(r"\s+", " ", part).replace("~", ",")
    # Newer functions carry "_xlfn." in an XLSX file; LibreOffice's conversion writes them bare.
    part = re.sub(r"(?i)_xlfn\.(?=[A-Za-z])", "", part)
    part = _AROUND_OPERATOR.sub(r"\1", part)
    part = re.sub(r"[A-Za-z_][A-Za-z0-9_.]*(?=\()", lambda m: m.group(0).upper(), part)
    return re.sub(r"\b(TRUE|FALSE)\(\)", r"\1", part)


def sheet_names_for_errors(a, b, orig, sheet):
    """LibreOffice's conversion a of a formula of a BIFF5/7 file's sheet as the save's b where b has
    one of the names of that sheet (xlrd's) for each "#NAME?" of a: LibreOffice cannot find such a
    name in a formula of that format."""
    sheets = [x[1] for x in orig.sheets]
    scope = sheets.index(sheet) if sheet in sheets else None
    local = [name for at, name in getattr(orig, "name_scopes", None) or () if at == scope]
    if not local or not a or not b or len(a) != 2 or len(b) != 2 or a[1] != b[1] or not a[0] or not b[0] \
            or "#NAME?" not in a[0]:
        return a
    names = "(?:%s)" % "|".join(re.escape(n) for n in sorted(local, key=len, reverse=True))
    pattern = re.escape(a[0]).replace(re.escape("#NAME?"), names)
    return b if re.fullmatch(pattern, b[0], re.IGNORECASE) else a


def same_beside_libreoffice(a, b, a_by_libreoffice):
    """Whether formula a and formula b are the same where one of them comes from LibreOffice's
    conversion of an XLS file: LibreOffice writes an error constant given as a function argument
    as nothing, and a function it does not know as "#NAME!(" or "(#NAME?," in place of its name."""
    if not a_by_libreoffice:
        a, b = b, a
    if not a or not b or len(a) != 2 or len(b) != 2 or a[1] != b[1] or a[0] is None or b[0] is None:
        return False
    a, b = (_as_libreoffice_spells(a[0]), a[1]), (_as_libreoffice_spells(b[0]), b[1])
    pattern = re.escape(a[0])
    # The macro-sheet function ERROR (number 84, which JExcelAPI writes for a formula it cannot
    # parse) is one LibreOffice does not know in a cell: it writes "#NAME!()" without its arguments.
    pattern = pattern.replace(re.escape("#NAME!()"), r"(?:#NAME!\(\)|ERROR\([^()]*\))")
    pattern = pattern.replace(re.escape("#NAME!("), _FUNCTION_NAME).replace(re.escape("(#NAME?,"), _FUNCTION_NAME)
    # A name of another workbook LibreOffice cannot convert has "#NAME!" for the book's number.
    pattern = pattern.replace(re.escape("#NAME!"), r"(?:#NAME!|\[[0-9]+\]!)")
    return re.fullmatch(pattern, _ERROR_ARGUMENT.sub("", b[0])) is not None


_FUNCTION_NAME = r"[A-Za-z_][A-Za-z0-9_.]*\("
_QUOTED_SIMPLE_SHEET = re.compile(r"'([A-Za-z_][A-Za-z0-9_.]*)'!")
# LibreOffice writes HYPGEOMDIST as the newer HYPGEOM.DIST with its fifth argument 0.
_NEW_HYPGEOM = re.compile(r"HYPGEOM\.DIST\(([^()]*),0\)")
_LAST_XLSX_ROW = re.compile(r"(?<=[$A-Za-z:])1048576(?![0-9])")
_REF_ERROR_REFERENCE = re.compile(r"#REF!\$?[A-Za-z]{0,3}\$?[0-9]*(?::\$?[A-Za-z]{0,3}\$?[0-9]*)?")


# A reference to a span of sheets: its two sheets, its first cell and its last.
_SHEET_SPAN = re.compile(r"(?<![A-Za-z0-9_.'])([A-Za-z_][A-Za-z0-9_.]*):([A-Za-z_][A-Za-z0-9_.]*)!"
                         r"(\$?[A-Za-z]{1,3}\$?[0-9]+)(?::(\$?[A-Za-z]{1,3}\$?[0-9]+))?(?![0-9A-Za-z_(])")
# The error constant #N/A as an operand, which LibreOffice writes as the function NA().
_NA_CONSTANT = re.compile(r"#N/A(?![A-Za-z0-9_(])")


def _sheet_span(m):
    first, last = sorted((m.group(1), m.group(2)))
    cells = m.group(3) if m.group(4) in (None, m.group(3)) else m.group(3) + ":" + m.group(4)
    return "%s:%s!%s" % (first, last, cells)


def _as_libreoffice_spells(text):
    """A formula as LibreOffice's conversion of an XLS file spells it: sheet names that look like
    cells unquoted, the last row of the XLS grid (which the library widens to the last row of the
    XLSX grid) as 65536, a reference into a deleted sheet as "#REF!" alone, the error constant #N/A
    as NA(), and a reference to a span of sheets with a single cell as a range of one and its two
    sheets in workbook order ("Cells:Formulas!A1:A1" for "Formulas:Cells!A1", the same span; the
    two sheets are put in one order on both sides here)."""
    text = _QUOTED_SIMPLE_SHEET.sub(r"\1!", text)
    text = _NA_CONSTANT.sub("NA()", text)
    text = _SHEET_SPAN.sub(_sheet_span, text)
    text = _NEW_HYPGEOM.sub(r"HYPGEOMDIST(\1)", text)
    text = _LAST_XLSX_ROW.sub("65536", text)
    return _REF_ERROR_REFERENCE.sub("#REF!", text)


# Built-in names LibreOffice's conversion of an XLS file leaves out.
_LIBREOFFICE_DROPS = ("_xlnm.Sheet_Title",)

_ESCAPED_CHARACTER = re.compile(r"_x([0-9A-Fa-f]{4})_")


def _decoded(text):
    """An XLSX text with its _xHHHH_ escapes decoded (openpyxl decodes them in shared strings
    only, not in the cached text results of formulas)."""
    return _ESCAPED_CHARACTER.sub(lambda m: chr(int(m.group(1), 16)), text)


def same_links_beside_libreoffice(a, b, a_by_libreoffice):
    """Whether linked workbooks a and b are the same where one side comes from LibreOffice's
    conversion of an XLS file, which keeps the sheet names but not every cached value: the same
    books and sheets, and each value LibreOffice kept present on the other side."""
    lo, own = (a, b) if a_by_libreoffice else (b, a)
    if len(lo) != len(own):
        return False
    for (lo_sheets, lo_values), (own_sheets, own_values) in zip(lo, own):
        if lo_sheets != own_sheets or not set(lo_values) <= set(own_values):
            return False
    return True


def same_name_formula(a, b, a_by_libreoffice):
    """Whether a defined name's formulas a and b are the same where one comes from LibreOffice's
    conversion: as for cell formulas, and LibreOffice writes none for a formula it cannot convert
    (a name of another workbook)."""
    if (a if a_by_libreoffice else b) is None:
        return True
    return same_beside_libreoffice((a, None), (b, None), a_by_libreoffice)


# ---- Decryption --------------------------------------------------------------------------------------


def plain_bytes(path, password, model):
    """The file's bytes, decrypted when it is encrypted."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        office = msoffcrypto.OfficeFile(io.BytesIO(data))
        encrypted = office.is_encrypted()
    except msoffcrypto.exceptions.DecryptionError as e:
        model.encrypted = True
        raise Unreadable("msoffcrypto cannot decrypt it: %s" % e)
    except Exception:
        return data  # not a kind of file msoffcrypto knows: read as it is
    if not encrypted:
        return data
    model.encrypted = True
    try:
        # Without an open password, the one every reader tries first: an XLS file whose workbook
        # protection has a password is encrypted with it, and opens without asking for one (so it
        # counts as plain).
        office.load_key(password=password or "VelvetSweatshop")
        out = io.BytesIO()
        office.decrypt(out)
    except Exception as e:
        if not password:
            raise Unreadable("encrypted, and no password is known")
        raise Unreadable("msoffcrypto cannot decrypt it: %s" % e)
    model.encrypted = bool(password)
    return out.getvalue()


# ---- XLS through xlrd -------------------------------------------------------------------------------


def read_xls(data, model):
    try:
        book = xlrd.open_workbook(file_contents=data, formatting_info=True)
    except Exception as e:
        raise Unreadable("xlrd: %s" % e)
    stored = getattr(book, "rt_stored_formats", set())
    # A BIFF2-4 file lists its whole format table, built-in formats included, and xlrd fills in
    # the standard ones before reading it: every format it holds is the file's.
    if book.biff_version < 50:
        stored = set(book.format_map)
    model.date1904 = book.datemode == 1
    for kind, name, visibility in getattr(book, "rt_sheets", []):
        model.sheets.append((SHEET_KINDS.get(kind, kind), name, VISIBILITY.get(visibility, visibility)))
    formats = {}
    model.notes = []
    for sheet in book.sheets():
        s = sheet.name
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                t = cell.ctype
                if t == xlrd.XL_CELL_EMPTY:
                    continue
                if t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    value = ("n", float(cell.value))
                elif t == xlrd.XL_CELL_TEXT:
                    value = ("s", cell.value)
                elif t == xlrd.XL_CELL_BOOLEAN:
                    value = ("b", bool(cell.value))
                elif t == xlrd.XL_CELL_ERROR:
                    value = ("e", xlrd.error_text_from_code.get(cell.value, "#ERR%d" % cell.value))
                else:
                    value = ("blank", None)
                model.cells[(s, r, c)] = value
                xf = cell.xf_index
                if xf not in formats:
                    key = book.xf_list[xf].format_key
                    if key in stored:
                        formats[xf] = book.format_map[key].format_str
                    else:
                        formats[xf] = BUILTIN_FORMATS.get(key, "builtin:%d" % key)
                model.formats[(s, r, c)] = formats[xf]
        model.formula_cells.update((s, r, c) for r, c in sheet.rt_formula_cells)
        model.condfmts[s] = sheet.rt_condfmts
        model.validation_counts[s] = sheet.rt_validations
        model.merged[s] = sorted((r1, c1, r2 - 1, c2 - 1) for r1, r2, c1, c2 in sheet.merged_cells)
        links = []
        for h in sheet.hyperlink_list:
            address = h.url_or_path or ""
            if getattr(h, "textmark", None):
                address += "#" + h.textmark
            links.append((range_text(h.frowx, h.fcolx, h.lrowx, h.lcolx), address,
                          getattr(h, "quicktip", None) or None, h.desc or None))
        model.links[s] = sorted(links)
        model.notes.extend(xls_notes(s, sheet))
    model.notes.sort()
    model.outline = {sheet.name: xls_outline(sheet) for sheet in book.sheets()}
    model.views = {sheet.name: (sheet.scl_mag_factor or 100, bool(sheet.show_grid_lines)) for sheet in book.sheets()}
    model.breaks = {sheet.name: (sorted(b[0] for b in sheet.horizontal_page_breaks),
                                 sorted(b[0] for b in sheet.vertical_page_breaks)) for sheet in book.sheets()}
    model.name_scopes = sorted((n.scope, n.name) for n in book.name_obj_list)
    model.macro_names = {(book.sheet_names()[n.scope] if 0 <= n.scope < book.nsheets else "", n.name, bool(n.func),
                          bool(n.vbasic)) for n in book.name_obj_list
                         if (n.func or n.vbasic) and not n.name.startswith("_xlfn.")}
    # LibreOffice's conversion, which gives the names compared, shows every name: their hidden
    # flags are xlrd's.
    sheet_names = book.sheet_names()
    model.names_hidden = {(sheet_names[n.scope] if 0 <= n.scope < len(sheet_names) else "", n.name): bool(n.hidden)
                          for n in book.name_obj_list}
    model.backgrounds = xls_backgrounds(data)
    try:
        # Gnumeric writes a picture's reference to its stored picture without the blip-id flag,
        # which a save writes as the application does: that bit of the drawing is not compared.
        model.drawings = sorted(json.dumps(line, sort_keys=True) for line in escher_summary.summary(data, blip_ids=True, as_read=True))
    except Exception:
        model.drawings = None  # a stream olefile cannot walk: compared by the other readers only
    model.drawing_objects = xls_drawing_objects(data)
    model.old_notes_only = book.biff_version < 80 and bool(model.notes) and old_notes_only(data)
    model.old_biff = 50 <= book.biff_version < 80
    chart_roundtrip.read_xls(data, model)
    filter_roundtrip.read_xls(data, book, model)
    print_setup_roundtrip.read_xls(data, book, model)
    comments_roundtrip.read_xls(book, model)
    window_roundtrip.read_xls(book, model)


def xls_outline(sheet):
    """The outline levels xlrd reads from a sheet's ROW and COLINFO records."""
    rows = [("row", r, info.outline_level) for r, info in sheet.rowinfo_map.items() if info.outline_level]
    cols = [("col", c, info.outline_level) for c, info in sheet.colinfo_map.items() if info.outline_level]
    return sorted(rows + cols)


def picture_size(data):
    """(width, height) of a PNG, JPEG or BMP file, or of a device-independent bitmap (a BGPIC
    record's data); None for another kind or a cut-short header."""
    if data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) >= 24:
        return struct.unpack(">II", data[16:24])
    if data[:2] == b"BM":
        data = data[14:]
    elif data[:2] == b"\xff\xd8":
        p = 2
        while p + 9 <= len(data) and data[p] == 0xFF:
            marker, length = data[p + 1], struct.unpack(">H", data[p + 2:p + 4])[0]
            if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
                height, width = struct.unpack(">HH", data[p + 5:p + 9])
                return width, height
            p += 2 + length
        return None
    if len(data) >= 12 and struct.unpack("<I", data[:4])[0] == 12:
        return struct.unpack("<HH", data[4:8])
    if len(data) >= 12 and struct.unpack("<I", data[:4])[0] >= 40:
        width, height = struct.unpack("<ii", data[4:12])
        return width, abs(height)
    return None


def old_notes_only(data):
    """Whether a BIFF5/7 file's only drawing records are NOTE records, which hold each note's text
    in that form; None for a stream olefile cannot walk."""
    try:
        import olefile
        ole = olefile.OleFileIO(io.BytesIO(data))
        stream = ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()
    except Exception:
        return None
    kinds = {rid for rid, _ in escher_summary.records(stream)
             if rid in (escher_summary.OBJ, escher_summary.TXO, escher_summary.NOTE, escher_summary.MSODRAWING,
                        escher_summary.MSODRAWINGGROUP)}
    return kinds == {escher_summary.NOTE}


def old_notes_as_drawing(orig, save):
    """Whether an XLS save holds the notes of a BIFF5/7 original whose only drawing records are its
    notes, and nothing else: the BIFF8 save makes each a comment of its sheet's drawing, with an
    OBJ, a TXO and a NOTE record of the later form, which the original cannot have. The notes
    themselves are compared as notes (xlrd reads both forms)."""
    if not getattr(orig, "old_notes_only", False) or orig.notes is None or save.notes is None:
        return False
    if save.drawing_objects is None or orig.notes != save.notes:
        return False
    objects = [json.loads(o) for o in save.drawing_objects]
    # Each sheet drawing starts with its group's own shape, which has no anchor.
    others = [o for o in objects if o.get("type") != "comment" and not (o.get("type") == "shape" and o.get("anchor") is None)]
    return not others and sum(1 for o in objects if o.get("type") == "comment") == len(orig.notes)


def xls_sheet_records(data):
    """The records of a BIFF8 workbook stream that follow a sheet's BOUNDSHEET offset, walked with
    python3-olefile (xlrd skips the ones read here): a list of (sheet name, record id, body); []
    for an older stream; None for a stream olefile cannot walk."""
    try:
        import olefile
        ole = olefile.OleFileIO(io.BytesIO(data))
        stream = ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()
    except Exception:
        return None
    # Older sheet names have no option byte.
    if len(stream) < 6 or struct.unpack("<H", stream[4:6])[0] < 0x0600:
        return []
    sheets, out, p = [], [], 0
    while p + 4 <= len(stream):
        rid, size = struct.unpack("<HH", stream[p:p + 4])
        body = stream[p + 4:p + 4 + size]
        if rid == 0x0085 and len(body) >= 8:
            count, flags = body[6], body[7]
            name = body[8:8 + count * 2].decode("utf-16-le") if flags & 1 else body[8:8 + count].decode("latin-1")
            sheets.append((struct.unpack("<I", body[:4])[0], name))
        else:
            owner = [name for offset, name in sheets if offset <= p]
            if owner:
                out.append((owner[-1], rid, body))
        p += 4 + size
    return out


def xls_backgrounds(data):
    """Each sheet's BGPIC record (sheet backgrounds came with BIFF8): sheet name -> the bitmap's
    size; None for a stream olefile cannot walk."""
    records = xls_sheet_records(data)
    if records is None:
        return None
    return {sheet: picture_size(body[8:]) or ("present",) for sheet, rid, body in records if rid == 0x00E9}


def xls_typeless_cf_rules(data):
    """sheet name -> the number of its CF records whose condition type is 0: LibreOffice's XLS
    export writes one (the formula "0") for a condition a CF record cannot hold, such as "is an
    error", and its reader reads no rule from it; the library reads it as the formula condition
    every type but a comparison of the cell's value is."""
    out = {}
    for sheet, rid, body in xls_sheet_records(data) or []:
        if rid == CF and len(body) >= 6 and body[0] == 0:
            out[sheet] = out.get(sheet, 0) + 1
    return out


def xls_notes(s, sheet):
    """A sheet's cell notes as xlrd reads them: author (an empty one as "a", which the library
    writes for none, as a note needs one), text, shown and formatting runs."""
    return [(s, r, c, n.text, n.author or "a", bool(n.show), tuple(tuple(run) for run in n.rich_text_runlist or ()))
            for (r, c), n in sheet.cell_note_map.items()]


def xls_drawing_objects(data):
    """Each drawing object's sheet, OBJ type, anchor, offsets and placement, in drawing order; None
    for a stream olefile cannot walk."""
    try:
        return [json.dumps(o, sort_keys=True) for o in escher_summary.objects(io.BytesIO(data))]
    except Exception:
        return None


def compare_drawing_objects(orig, save, add):
    if orig.drawing_objects is None or save.drawing_objects is None or orig.drawing_objects == save.drawing_objects:
        return
    add("drawing objects", "%r != %r" % ([x for x in orig.drawing_objects if x not in save.drawing_objects][:SHOWN],
                                         [x for x in save.drawing_objects if x not in orig.drawing_objects][:SHOWN]))


FORM_CONTROL_TYPES = {"button", "check-box", "option-button", "label", "spinner", "scroll-bar", "list-box",
                      "group-box", "combo-box"}
FORM_CONTROL_VML = re.compile(rb'ObjectType="(Button|Checkbox|Radio|Label|Spin|Scroll|List|GBox|Drop)"')


def has_form_controls(path, fmt, model):
    """Whether a file holds form controls: OBJ types of its drawing objects (XLS), or the client
    data of its legacy drawings (XLSX)."""
    if fmt == "xls":
        return any(json.loads(o).get("type") in FORM_CONTROL_TYPES for o in model.drawing_objects or [])
    try:
        with zipfile.ZipFile(path) as z:
            return any(FORM_CONTROL_VML.search(z.read(n)) for n in z.namelist() if n.endswith(".vml"))
    except Exception:
        return False


def read_form_controls(entries, models, workdir):
    """LibreOffice converts the originals with form controls and their XLSX saves to ODS, in one
    process; each model gets the controls of its conversion."""
    files = []
    for e in entries:
        orig = models.get(e["path"], (None,))[0]
        save = e.get("saves", {}).get("xlsx", {})
        if orig is None or "path" not in save or models.get(save["path"], (None,))[0] is None:
            continue
        if has_form_controls(e["path"], e["format"], orig):
            files += [(e["path"], e["format"]), (save["path"], "xlsx")]
    if not files:
        return
    src = os.path.join(os.path.abspath(workdir), "forms-in")
    dst = os.path.join(os.path.abspath(workdir), "forms-out")
    os.makedirs(src, exist_ok=True)
    os.makedirs(dst, exist_ok=True)
    inputs, out = {}, {}
    for i, (path, fmt) in enumerate(files):
        p = os.path.join(src, "f%04d.%s" % (i, "xls" if fmt == "xls" else "xlsx"))
        shutil.copyfile(path, p)
        inputs[path] = p
        out[path] = os.path.join(dst, "f%04d.ods" % i)
    profile = "file://" + os.path.join(os.path.abspath(workdir), "forms-profile")
    process = start_office(profile, "ods", dst, inputs)
    for path, p in finish_conversion(process, out).items():
        if p is not None:
            try:
                models[path][0].form_controls = form_controls_ods.controls(p)
            except Exception:
                pass


def compare_form_controls(orig, save, add):
    if orig.form_controls is None or save.form_controls is None or orig.form_controls == save.form_controls:
        return
    add("form controls", "%r != %r" % ([x for x in orig.form_controls if x not in save.form_controls][:SHOWN],
                                       [x for x in save.form_controls if x not in orig.form_controls][:SHOWN]))


def range_text(r1, c1, r2, c2):
    a = openpyxl.utils.get_column_letter(c1 + 1) + str(r1 + 1)
    b = openpyxl.utils.get_column_letter(c2 + 1) + str(r2 + 1)
    return a if a == b else a + ":" + b


# ---- XLSX through openpyxl ---------------------------------------------------------------------------


# The originals written by other programs (data/writers/), whose quirks openpyxl stops at where
# LibreOffice and the spreadsheet application read on; and whether the file being read is one.
_WRITER_ORIGINALS = set()
_reading_writer_original = [False]


# An "editAs" on a one-cell or absolute anchor (exceljs writes one), which the schema gives
# two-cell anchors alone: openpyxl drops every picture of the drawing for it, the application and
# LibreOffice read them.
_ANCHOR_EDIT_AS = re.compile(rb'(<(?:[A-Za-z_][\w.-]*:)?(?:oneCellAnchor|absoluteAnchor))\s+editAs="[^"]*"')


def without_anchor_edit_as(data):
    source = zipfile.ZipFile(io.BytesIO(data))
    drawings = [n for n in source.namelist() if n.startswith("xl/drawings/") and n.endswith(".xml")
                and _ANCHOR_EDIT_AS.search(source.read(n))]
    if not drawings:
        return data
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        for info in source.infolist():
            body = source.read(info.filename)
            if info.filename in drawings:
                body = _ANCHOR_EDIT_AS.sub(rb"\1", body)
            package.writestr(info, body)
    return out.getvalue()


def load_openpyxl(data, data_only):
    if _reading_writer_original[0]:
        data = without_anchor_edit_as(data)
    try:
        return with_empty_sheet_names(openpyxl.load_workbook(io.BytesIO(data), data_only=data_only, keep_links=True),
                                      data)
    except Exception as e:
        error = e
    if _reading_writer_original[0]:
        try:
            return with_empty_sheet_names(openpyxl.load_workbook(io.BytesIO(without_writer_quirks(data)),
                                                                 data_only=data_only, keep_links=True), data)
        except Exception:
            pass
    raise Unreadable("openpyxl: %s: %s" % (type(error).__name__, error))


def with_empty_sheet_names(wb, data):
    """openpyxl names a sheet the package names "" (as a save of a workbook whose sheet has an
    empty name does) "Sheet" or "SheetN": the sheet keeps the package's empty name."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            book = ElementTree.fromstring(z.read("xl/workbook.xml"))
    except (KeyError, zipfile.BadZipFile, ElementTree.ParseError):
        return wb
    names = [sheet.get("name") for sheet in book.iter(
        "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}sheet")]
    if "" in names and len(names) == len(wb._sheets):
        for ws, name in zip(wb._sheets, names):
            if name == "":
                ws._WorkbookChild__title = ""  # the title setter refuses an empty title
    return wb


_RELATIONSHIPS = "http://schemas.openxmlformats.org/package/2006/relationships"


def without_writer_quirks(data):
    """The package as openpyxl reads it: without the relationships to parts of its own that it does
    not hold (R's openxlsx lists some), and with an empty fill (xlsx-populate writes "<fill/>") as
    the fill of no pattern it means."""
    source = zipfile.ZipFile(io.BytesIO(data))
    names = set(source.namelist())
    out = io.BytesIO()
    ElementTree.register_namespace("", _RELATIONSHIPS)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        for info in source.infolist():
            body = source.read(info.filename)
            if info.filename.endswith(".rels"):
                # The folder the targets are relative to: the one above the _rels folder.
                base = posixpath.dirname(posixpath.dirname(info.filename))
                root = ElementTree.fromstring(body)
                for rel in list(root):
                    target = rel.get("Target", "")
                    if rel.get("TargetMode") == "External" or not target:
                        continue
                    part = target.lstrip("/") if target.startswith("/") else \
                        posixpath.normpath(posixpath.join(base, target))
                    if part not in names:
                        root.remove(rel)
                body = ElementTree.tostring(root, xml_declaration=True, encoding="UTF-8")
            elif info.filename == "xl/styles.xml":
                body = body.replace(b"<fill/>", b"<fill><patternFill/></fill>")
            package.writestr(info, body)
    return out.getvalue()


def read_xlsx(data, model, converted=False):
    """Every part of the model from an XLSX file (converted: by LibreOffice, from a Strict one)."""
    values = load_openpyxl(data, True)
    formulas = load_openpyxl(data, False)
    model.doc_properties = xlsx_properties(formulas)
    model.macro_names = xlsx_macro_names(formulas)
    model.openpyxl_cells = True
    model.date1904 = values.epoch == openpyxl.utils.datetime.MAC_EPOCH
    if not values._sheets:
        # openpyxl reads a Strict Open XML file as a workbook without sheets.
        raise Unreadable("openpyxl reads no sheet from it")
    uncached = {(ws.title, r, c) for ws in formulas.worksheets for (r, c), cell in ws._cells.items() if cell.data_type == "f"}
    valueless = formulas_without_value(data)
    kinds = sheet_kinds(data)
    hyperlinks = xlsx_hyperlinks(data)
    for ws in values._sheets:
        model.sheets.append((kinds.get(ws.title, "worksheet"), ws.title, ws.sheet_state))
    # openpyxl makes a cell of its own, plain and empty, to hold a comment and at the first cell of
    # each merged area; such a cell is the file's only where its sheet part writes it.
    made = {}
    for ws in values.worksheets:
        starts = {(m.min_row, m.min_col) for m in ws.merged_cells.ranges}
        for (r, c), cell in ws._cells.items():
            if cell.value is None and not cell.has_style and (cell.comment is not None or (r, c) in starts) \
                    and not isinstance(cell, openpyxl.cell.cell.MergedCell):
                made.setdefault(ws.title, set()).add(cell.coordinate)
    written = cells_written(data, made) if made else set()
    for ws in values.worksheets:
        s = ws.title
        merged = [(m.min_row - 1, m.min_col - 1, m.max_row - 1, m.max_col - 1) for m in ws.merged_cells.ranges]
        model.merged[s] = sorted(merged)
        for (r, c), cell in ws._cells.items():
            if isinstance(cell, openpyxl.cell.cell.MergedCell):
                continue
            if s in made and cell.coordinate in made[s] and (s, cell.coordinate) not in written:
                continue  # made by openpyxl (comments_roundtrip.py compares the comment)
            value = openpyxl_value(cell, values.epoch)
            if (s, r, c) in uncached and (value == ("blank", None) or (s, r, c) in valueless):
                value = ("uncached", None)  # a formula without a calculated result
            elif (s, r, c) in uncached and value[0] == "e" and value[1] not in ERROR_TEXTS:
                # A cached "error" that is none (Gnumeric caches its own text for a function it
                # cannot write) is no result: the library reads the formula as uncalculated.
                value = ("uncached", None)
            model.cells[(s, r - 1, c - 1)] = value
            model.formats[(s, r - 1, c - 1)] = number_format(cell)
        model.links[s] = hyperlinks.get(s, [])
    model.outline = {ws.title: openpyxl_outline(ws) for ws in values.worksheets}
    model.views = {ws.title: (ws.sheet_view.zoomScale or 100, ws.sheet_view.showGridLines is not False)
                   for ws in values.worksheets}
    model.breaks = {ws.title: (sorted(b.id for b in ws.row_breaks.brk), sorted(b.id for b in ws.col_breaks.brk))
                    for ws in values.worksheets}
    model.backgrounds = xlsx_backgrounds(data)
    model.pictures = openpyxl_pictures(values)
    model.pictures_by_libreoffice = converted
    by_position = openpyxl_pictures(values, by_position=True)
    model.pictures_by_position = by_position if by_position != model.pictures else None
    read_formula_parts(formulas, model, False)
    # openpyxl drops the x14 extension, where a list over another sheet's cells may live (the
    # application's form for one, and the saves'): its validations count as the others do.
    # openpyxl reads a switch the file leaves out (false, its schema default) as true: the switches,
    # prompts and messages of the 2006 form are read from the sheet parts themselves (those of the
    # x14 extension are added below).
    tips = xlsx_validation_tips(data)
    if tips is not None:
        model.validation_tips = tips
    xlsx_roundtrip.read_extras(values, data, model, converted)
    # openpyxl reads the 2006 validations only: one of the x14 extension (a list over another
    # sheet's cells, as openxlsx writes it) is a validation of its own, which XLS holds as a DV record.
    if not converted:
        for position, extra in xlsx_roundtrip.x14_validations(data).items():
            if position >= len(formulas._sheets) or formulas._sheets[position] not in formulas.worksheets:
                continue
            s = formulas._sheets[position].title
            model.validations[s] = sorted(model.validations.get(s, []) + [validation(dv) for dv in extra])
            model.validation_counts[s] = model.validation_counts.get(s, 0) + len(extra)
            if model.validation_tips is not None:
                model.validation_tips[s] = sorted(model.validation_tips.get(s, []) + [validation_tips(dv) for dv in extra])
    # openpyxl reads the 2006 rules only: a rule of the x14 extension that is no 2006 rule's twin
    # is a rule of its own (an XLS file holds it as a CF12 record).
    if model.conditional_formats is not None:
        for s, rules in model.conditional_formats[1].items():
            alone = sum(1 for rule in rules if rule[1] != "linked")
            if alone:
                model.condfmts[s] = model.condfmts.get(s, 0) + alone
    filter_roundtrip.read_xlsx(values, data, model)
    if not converted:
        print_setup_roundtrip.read_xlsx(data, model)
    table_roundtrip.read_xlsx(formulas, model)
    model.ref_tables = structured_refs.tables_of(formulas)
    pivot_roundtrip.read_xlsx(formulas, model)
    comments_roundtrip.read_xlsx(values, model)
    if not converted:
        window_roundtrip.read_xlsx(values, model)
    chart_roundtrip.read_xlsx(formulas, data, model)


def openpyxl_outline(ws):
    """The outline levels of a sheet's rows and columns as openpyxl reads them."""
    out = [("row", r - 1, d.outlineLevel) for r, d in ws.row_dimensions.items() if d.outlineLevel]
    for d in ws.column_dimensions.values():
        if d.outlineLevel and d.min:
            out.extend(("col", c - 1, d.outlineLevel) for c in range(d.min, (d.max or d.min) + 1))
    return sorted(out)


def xlsx_backgrounds(data):
    """Each sheet's "picture" element and the image part it names, from the package (openpyxl
    reads neither): sheet name -> the picture's size; a picture whose part is missing counts as
    ("missing",)."""
    out = {}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        names = {n.lower(): n for n in z.namelist()}
        workbook = xlsx_roundtrip._workbook_part(z, names)
        if not workbook or workbook.lower() not in names:
            return out
        folder, _, base = workbook.rpartition("/")
        rels_name = ((folder + "/") if folder else "") + "_rels/" + base + ".rels"
        targets = {}
        if rels_name.lower() in names:
            for r in ElementTree.fromstring(z.read(names[rels_name.lower()])).iter(xlsx_roundtrip._REL_NS + "Relationship"):
                targets[r.get("Id")] = xlsx_roundtrip._resolve(workbook, r.get("Target", ""))
        for sheet in ElementTree.fromstring(z.read(names[workbook.lower()])).iter():
            if sheet.tag.rpartition("}")[2] != "sheet":
                continue
            part = targets.get(next((v for k, v in sheet.attrib.items() if k.endswith("}id")), None))
            if not part or part.lower() not in names:
                continue
            picture = next((e for e in ElementTree.fromstring(z.read(names[part.lower()]))
                            if e.tag.rpartition("}")[2] == "picture"), None)
            if picture is None:
                continue
            rid = next((v for k, v in picture.attrib.items() if k.endswith("}id")), None)
            pfolder, _, pbase = part.rpartition("/")
            prels = ((pfolder + "/") if pfolder else "") + "_rels/" + pbase + ".rels"
            image = None
            if prels.lower() in names:
                for r in ElementTree.fromstring(z.read(names[prels.lower()])).iter(xlsx_roundtrip._REL_NS + "Relationship"):
                    if r.get("Id") == rid:
                        image = xlsx_roundtrip._resolve(part, r.get("Target", ""))
            if image is None or image.lower() not in names:
                out[sheet.get("name")] = ("missing",)
            else:
                out[sheet.get("name")] = picture_size(z.read(names[image.lower()])) or ("present",)
    return out


_MAIN_NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
_DOC_REL_ID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
_PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"


def formulas_without_value(data):
    """The cells (sheet, row, column; 1-based) of formulas without a "v" element: openpyxl reads a
    text result (t="str") without one as an empty text, which is no result."""
    cells = set()
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for title, part in filter_roundtrip._sheet_parts(z).items():
                for _, c in ElementTree.iterparse(z.open(part)):
                    if c.tag != _MAIN_NS + "c":
                        continue
                    if c.find(_MAIN_NS + "f") is not None and c.find(_MAIN_NS + "v") is None and c.get("r"):
                        cells.add((title,) + openpyxl.utils.cell.coordinate_to_tuple(c.get("r")))
                    c.clear()
    except (zipfile.BadZipFile, ElementTree.ParseError, KeyError, ValueError):
        pass
    return cells


def cells_written(data, wanted):
    """Of the cells wanted (sheet name -> set of references such as "A1"), those whose sheet part
    has a "c" element: {(sheet name, reference)}."""
    found = set()
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for title, part in filter_roundtrip._sheet_parts(z).items():
                refs = wanted.get(title)
                if not refs:
                    continue
                for _, c in ElementTree.iterparse(z.open(part)):
                    if c.tag == _MAIN_NS + "c":
                        if (c.get("r") or "").upper() in refs:
                            found.add((title, c.get("r").upper()))
                        c.clear()
    except (zipfile.BadZipFile, ElementTree.ParseError, KeyError, ValueError):
        pass
    return found


def xlsx_hyperlinks(data):
    """Each sheet's hyperlinks as its part writes them: sorted [(ref, address, tooltip, display)],
    the address being the relationship's target (without the "file:///" of a network path) and
    "#" with the location; an r:id that names no relationship gives no target."""
    out = {}
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = {n.lower(): n for n in z.namelist()}

            def rels_of(part):
                folder, _, base = part.rpartition("/")
                rels = names.get((folder + "/_rels/" + base + ".rels").lower())
                if not rels:
                    return {}
                return {r.get("Id"): r for r in ElementTree.fromstring(z.read(rels)).iter(_PKG_REL)}

            book_rels = rels_of("xl/workbook.xml")
            book = ElementTree.fromstring(z.read(names["xl/workbook.xml"]))
            for sheet in book.iter(_MAIN_NS + "sheet"):
                rel = book_rels.get(sheet.get(_DOC_REL_ID))
                if rel is None or rel.get("TargetMode") == "External":
                    continue
                part = xlsx_roundtrip._resolve("xl/workbook.xml", rel.get("Target", ""))
                if part.lower() not in names:
                    continue
                sheet_rels = rels_of(part)
                links = []
                for link in ElementTree.fromstring(z.read(names[part.lower()])).iter(_MAIN_NS + "hyperlink"):
                    target_rel = sheet_rels.get(link.get(_DOC_REL_ID))
                    target = target_rel.get("Target", "") if target_rel is not None else ""
                    if target.lower().startswith("file:///"):
                        target = target[8:]
                    address = target + ("#" + link.get("location") if link.get("location") else "")
                    ref = (link.get("ref") or "").upper()
                    if ":" in ref and ref.split(":")[0] == ref.split(":")[1]:
                        ref = ref.split(":")[0]
                    links.append((ref, address, link.get("tooltip") or None, link.get("display") or None))
                out[sheet.get("name")] = sorted(links)
    except Exception:
        return out
    return out


def sheet_kinds(data):
    """The kind of each sheet of an XLSX package by its relationship, which openpyxl does not keep
    (it reads a macro sheet as a worksheet). A dialog sheet is a worksheet in XLS."""
    kinds = {}
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = {n.lower(): n for n in z.namelist()}
            book = ElementTree.fromstring(z.read(names["xl/workbook.xml"]))
            rels = ElementTree.fromstring(z.read(names["xl/_rels/workbook.xml.rels"]))
    except Exception:
        return kinds
    types = {r.get("Id"): r.get("Type", "") for r in rels}
    for sheet in book.iter():
        if sheet.tag.endswith("}sheet"):
            rid = next((v for k, v in sheet.attrib.items() if k.endswith("}id")), None)
            kind = types.get(rid, "").rsplit("/", 1)[-1]
            kinds[sheet.get("name")] = {"chartsheet": "chartsheet", "xlMacrosheet": "macrosheet",
                                        "xlIntlMacrosheet": "macrosheet"}.get(kind, "worksheet")
    return kinds


# The error values a cell can cache, the newer ones too.
ERROR_TEXTS = frozenset(("#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA",
                         "#SPILL!", "#CALC!", "#FIELD!", "#BLOCKED!", "#UNKNOWN!", "#CONNECT!", "#BUSY!",
                         "#PYTHON!"))


def openpyxl_value(cell, epoch):
    v = cell.value
    if v is None:
        # A formula's empty text result (t="str" with an empty value) is read as no value.
        return ("s", "") if cell.data_type == "str" else ("blank", None)
    if cell.data_type == "e":
        return ("e", v)
    if isinstance(v, bool):
        return ("b", v)
    if isinstance(v, (int, float)):
        return ("n", float(v))
    if isinstance(v, str):
        # The _xHHHH_ escapes of shared strings are already decoded (see _read_string_table_decoded);
        # decoding again would turn a literal "_x0041_" into "A".
        return ("s", v)
    # An ISO date cell (t="d"): its serial, compared within a millisecond.
    try:
        return ("d", float(to_excel(v, epoch)))
    except Exception:
        return ("s", str(v))


def xlsx_validation_tips(data):
    """sheet -> the switches, prompts and messages of its data validations of the 2006 form, as
    validation_tips() gives them, with the schema's defaults for what a file leaves out; None for a
    package whose parts cannot be read."""
    tips = {}
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for title, part in xlsx_condfmts._sheet_parts(z):
                root = ElementTree.fromstring(z.read(part))
                items = []
                for dv in root.iter(main + "dataValidation"):
                    def switch(name):
                        return dv.get(name, "0").lower() in ("1", "true")
                    items.append((validation_cells(dv.get("sqref") or ""), switch("allowBlank"), switch("showDropDown"),
                                  switch("showInputMessage"), switch("showErrorMessage"), dv.get("promptTitle") or "",
                                  dv.get("prompt") or "", dv.get("errorTitle") or "", dv.get("error") or "",
                                  dv.get("errorStyle") or "stop"))
                tips[title] = sorted(items)
    except (zipfile.BadZipFile, KeyError, ElementTree.ParseError):
        return None
    return tips


def validation(dv):
    """A data validation's ranges, type, operator and formulas, without the operator and second
    formula where they mean nothing (a list, a custom formula, or a comparison with one value), and
    without any formula for a validation of any value."""
    kind, operator, formula1, formula2 = dv.type, dv.operator or "between", dv.formula1, dv.formula2
    if kind in (None, "none"):
        # Any value: no formula means anything (LibreOffice writes "0" for one).
        formula1 = None
    if kind in (None, "none", "list", "custom"):
        operator, formula2 = None, None
    elif operator not in ("between", "notBetween"):
        formula2 = None
    return (validation_cells(dv.sqref), kind, operator, normalise_formula(formula1), normalise_formula(formula2))


_BARE_NAME = re.compile(r"^[A-Za-z_\\][A-Za-z0-9_.\\]*$")


def undefined_names_as_errors(model, validations):
    """The validations of a model read from the file itself, where the other side is LibreOffice's
    conversion of an XLS file: a formula that is only a name no defined name of the workbook
    defines is the error "#NAME?", which LibreOffice writes in its place (an XLS file keeps such a
    name as a NAME record without a formula, which is what the name means: it has no value)."""
    if model.formulas_by_libreoffice:
        return validations
    defined = {n[1].lower() for n in model.names or [] if n[2]}

    def undefined(f):
        return _BARE_NAME.match(f) and not _CELL_LIKE.match(f) and f.upper() not in ("TRUE", "FALSE") \
            and f.lower() not in defined

    def plain(f):
        if f and undefined(f):
            return "#NAME?"
        # A union of such names it writes as NA().
        if f and "," in f and all(undefined(x.strip()) for x in f.split(",")):
            return "NA()"
        return f
    return sorted((r, kind, op, plain(f1), plain(f2)) for r, kind, op, f1, f2 in validations)


def validation_cells(sqref):
    """The cells of a validation however its sqref is split (LibreOffice splits it): per column,
    its rows as merged spans."""
    spans = {}
    for ref in str(sqref).split():
        c1, r1, c2, r2 = openpyxl.utils.cell.range_boundaries(ref)
        r1, r2 = r1 or 1, r2 or 1048576
        for c in range(c1 or 1, (c2 or 16384) + 1):
            spans.setdefault(c, []).append((r1, r2))
    result = []
    for c in sorted(spans):
        merged = []
        for a, b in sorted(spans[c]):
            if merged and a <= merged[-1][1] + 1:
                merged[-1] = (merged[-1][0], max(merged[-1][1], b))
            else:
                merged.append((a, b))
        result.append((c, tuple(merged)))
    return tuple(result)


def validation_tips(dv):
    """What LibreOffice's conversion does not keep of a validation: its switches, its prompt and
    its error message."""
    return (validation_cells(dv.sqref), bool(dv.allow_blank), bool(dv.showDropDown), bool(dv.showInputMessage),
            bool(dv.showErrorMessage), dv.promptTitle or "", dv.prompt or "", dv.errorTitle or "", dv.error or "",
            dv.errorStyle or "stop")


def array_range(ref):
    """An array formula's range, a single cell as "A1" rather than "A1:A1"."""
    if ref and ":" in ref:
        a, b = ref.split(":", 1)
        return a if a == b else ref
    return ref


def cells_of(ref):
    """The 0-based (row, col) of every cell of an A1 range."""
    c1, r1, c2, r2 = openpyxl.utils.cell.range_boundaries(ref)
    return [(r - 1, c - 1) for r in range(r1, r2 + 1) for c in range(c1, c2 + 1)]


def number_format(cell):
    fid = cell._style.numFmtId if cell._style is not None else 0
    if fid < 164 and fid not in BUILTIN_FORMATS:
        return "builtin:%d" % fid
    return cell.number_format


def read_formula_parts(wb, model, libreoffice):
    """Formulas, defined names, data validations and conditional formats of an openpyxl workbook
    (read without data_only): of an XLSX file, or of LibreOffice's conversion of an XLS file."""
    model.formulas = {}
    model.formulas_by_libreoffice = libreoffice
    model.validations = {}
    names = []
    sheet_names = [ws.title for ws in wb._sheets]
    for ws in wb.worksheets:
        s = ws.title
        found = {}
        # The other cells of an array formula's range, and every cell of a what-if data table.
        for coordinate, attrs in ws.formula_attributes.items():
            kind = {"array": ("member",), "dataTable": ("table",)}.get(attrs.get("t"))
            if kind:
                for r, c in cells_of(attrs.get("ref") or coordinate):
                    found[(s, r, c)] = kind
        for (r, c), cell in ws._cells.items():
            if cell.data_type != "f":
                continue
            key = (s, r - 1, c - 1)
            text = cell.value if isinstance(cell.value, str) else str(cell.value)
            if not libreoffice and text.startswith("=="):
                # A cell formula written with its leading "=" (R's openxlsx writes one where it is
                # given one) reads as the formula after it, in the application as in the library;
                # openpyxl puts its own "=" before it.
                text = text[1:]
            attrs = ws.formula_attributes.get(cell.coordinate) or {}
            if attrs.get("t") == "dataTable" or (libreoffice and text.startswith(("=TABLE(", "=MULTIPLE.OPERATIONS("))):
                found[key] = ("table",)  # LibreOffice writes a data table as a formula in each cell
            else:
                found[key] = (normalise_formula(text), array_range(attrs.get("ref")) if attrs.get("t") == "array" else None)
        model.formulas.update(found)
        model.validations[s] = sorted(validation(dv) for dv in ws.data_validations.dataValidation)
        if not libreoffice:
            model.condfmts[s] = sum(len(cf.rules) for cf in ws.conditional_formatting)
            model.validation_counts[s] = len(ws.data_validations.dataValidation)
            if model.validation_tips is None:
                model.validation_tips = {}
            model.validation_tips[s] = sorted(validation_tips(dv) for dv in ws.data_validations.dataValidation)
        if ws.print_area:
            area = ws.print_area if isinstance(ws.print_area, str) else ",".join(ws.print_area)
            if libreoffice:
                # LibreOffice joins the areas of a print area defined twice for one sheet (JExcelAPI's
                # copies write each NAME record twice), giving the same area twice; XLSX holds one.
                areas = re.findall(r"(?:'(?:[^']|'')*'|[^,])+", area)
                area = ",".join(a for i, a in enumerate(areas) if a not in areas[:i])
            names.append((s, "_xlnm.Print_Area", normalise_formula(area), None))
        if ws.print_titles:
            names.append((s, "_xlnm.Print_Titles", normalise_formula(ws.print_titles), None))
    for defn in wb.defined_names.definedName:
        # An XLS file keeps a name for each function newer than the format ("_xlfn." in the file,
        # "_xlfn_" in LibreOffice's conversion); an XLSX file needs none. LibreOffice adds
        # "Excel_BuiltIn_" names of its own. Macro names, which LibreOffice's conversion drops, are
        # compared apart (compare_macros).
        if defn.name.startswith(("_xlfn.", "_xlfn_")) or (libreoffice and defn.name.startswith("Excel_BuiltIn_")) or \
                defn.function or defn.vbProcedure:
            continue
        scope = ""
        if defn.localSheetId is not None:
            scope = sheet_names[defn.localSheetId] if defn.localSheetId < len(sheet_names) else "#%d" % defn.localSheetId
        names.append((scope, defn.name, normalise_formula(defn.value), bool(defn.hidden)))
    model.names = sorted(names, key=repr)
    model.external_links = sorted((external_link(link) for link in getattr(wb, "_external_links", [])), key=repr)


def external_link(link):
    """A linked workbook as openpyxl reads its part: its sheet names and the cached values of its
    cells (numbers as numbers, whatever their spelling). OLE and DDE links give their kind only."""
    book = link.externalBook
    if book is None:
        return (("dde" if link.ddeLink is not None else "ole",), [])
    sheets = tuple(s if isinstance(s, str) else s.val for s in (book.sheetNames.sheetName if book.sheetNames is not None else []))
    values = []
    if book.sheetDataSet is not None:
        for data in book.sheetDataSet.sheetData:
            for row in data.row:
                for cell in row.cell:
                    value = cell.v
                    try:
                        value = float(value) if cell.t in (None, "n") else value
                    except (TypeError, ValueError):
                        pass
                    values.append(((data.sheetId, cell.r), value))
    return (sheets, sorted(values, key=repr))


# ---- Reading one file ----------------------------------------------------------------------------------


def read_file(job):
    """The model of a file from its own readers, job = (path, format, password): (model, None), or
    (None, why) when a reader cannot read it. The parts LibreOffice gives of an XLS file come later."""
    path, fmt, password = job
    model = Model()
    _old_format_sheet_name[0] = os.path.splitext(os.path.basename(path))[0][:31] or "Sheet"
    _reading_writer_original[0] = path in _WRITER_ORIGINALS
    try:
        data = plain_bytes(path, password, model)
        if fmt == "xls":
            if is_bare_record_stream(data):
                model.old_sheet_name = _old_format_sheet_name[0]
            read_xls(data, model)
        else:
            if not zipfile.is_zipfile(io.BytesIO(data)):
                raise Unreadable("not a zip package")
            plain, converted = xlsx_roundtrip.converted_if_strict(data)
            read_xlsx(plain, model, converted)
        # A Strict package's parts are read through LibreOffice's conversion, which keeps no header
        # pictures: not compared.
        if fmt == "xls" or not converted:
            header_pictures_roundtrip.read(data, fmt, model)
        model.macros = macro_modules(data, fmt)
        model.custom_props = custom_props_roundtrip.custom_properties(data, fmt)
        if fmt == "xls":
            model.doc_properties = ole_properties(data)
        return model, None
    except Unreadable as e:
        return None, str(e)
    except Exception as e:
        return None, "%s: %s" % (type(e).__name__, e)


def macro_modules(data, fmt):
    """The modules of the file's macro project, sorted: the PROJECT stream's Module=, Document=,
    Class= and BaseClass= lines, read with olefile from the VBA storage of an XLS file or the
    vbaProject part of a package; None when it holds no project (or one olefile cannot read)."""
    try:
        import olefile
        if fmt == "xls":
            ole, root = olefile.OleFileIO(io.BytesIO(data)), ["_VBA_PROJECT_CUR"]
        else:
            z = zipfile.ZipFile(io.BytesIO(data))
            if "xl/vbaProject.bin" not in z.namelist():
                return None
            ole, root = olefile.OleFileIO(io.BytesIO(z.read("xl/vbaProject.bin"))), []
        if not ole.exists("/".join(root + ["PROJECT"])):
            return None
        text = ole.openstream(root + ["PROJECT"]).read().decode("latin-1")
    except Exception:
        return None
    modules = []
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key in ("Module", "Document", "Class", "BaseClass") and value:
            modules.append(value.split("/&H")[0])
    return tuple(sorted(modules))


def xlsx_macro_names(wb):
    """The names of a package that are functions or procedures of its macro project."""
    sheets = wb.sheetnames
    return {(sheets[d.localSheetId] if d.localSheetId is not None and d.localSheetId < len(sheets) else "", d.name,
             bool(d.function), bool(d.vbProcedure)) for d in wb.defined_names.definedName
            if (d.function or d.vbProcedure) and not d.name.startswith("_xlfn.")}


def compare_macros(orig, save, add, left_out):
    """The macro project's modules and the macro names of a save against the original's: every
    macro name of the original is in the save with its flags (a save may add the names a formula
    needs for the functions it calls)."""
    if orig.macros is not None and orig.macros != save.macros and not any(m == "macros" for m, _ in left_out):
        add("macros", "modules %r != %r" % (orig.macros, save.macros))
    if orig.macro_names is not None and save.macro_names is not None:
        for n in sorted(orig.macro_names - save.macro_names):
            add("macro names", "%r missing or with other flags" % (n,))


# The document properties compared between an original and its XLS save: olefile's metadata
# attribute, and openpyxl's name for it in a package.
PROPERTIES = (("title", "title"), ("subject", "subject"), ("author", "creator"), ("keywords", "keywords"),
              ("comments", "description"), ("last_saved_by", "lastModifiedBy"), ("category", "category"))
# Whether XLS saves write the properties a package or the API gave them, so that they are compared.
COMPARE_XLS_PROPERTIES = False


def ole_codec(codepage):
    """Python's codec for the code page of a property set; Latin-1 for one Python does not know."""
    name = {10000: "mac_roman", 1200: "utf-16-le", 65001: "utf-8"}.get(codepage, "cp%d" % codepage if codepage else "")
    try:
        codecs.lookup(name)
        return name
    except LookupError:
        return "latin-1"


def ole_properties(data):
    """The standard document properties of an XLS file as olefile's get_metadata reads them:
    attribute -> text, the empty ones left out; None when they cannot be read."""
    try:
        import olefile
        meta = olefile.OleFileIO(io.BytesIO(data)).get_metadata()
    except Exception:
        return None
    out = {}
    for attr, _ in PROPERTIES:
        value = getattr(meta, attr, None)
        if isinstance(value, bytes):
            value = value.decode(ole_codec(getattr(meta, "codepage", None)), "replace")
        if value:
            out[attr] = value.rstrip("\x00")
    return out


def xlsx_properties(wb):
    """The standard document properties of a package as openpyxl reads them, by olefile's names."""
    out = {}
    for attr, name in PROPERTIES:
        value = getattr(wb.properties, name, None)
        if value:
            out[attr] = str(value)
    return out


def compare_properties(orig, save, add):
    """The document properties of an XLS save against its original's."""
    a, b = getattr(orig, "doc_properties", None), getattr(save, "doc_properties", None)
    if not COMPARE_XLS_PROPERTIES or a is None or b is None or a == b:
        return
    for k in sorted(set(a) | set(b)):
        if a.get(k) != b.get(k):
            add("properties", "%s %r != %r" % (k, a.get(k), b.get(k)))


def same_number_text(a, b):
    """Whether two formula texts are each one number literal, of the same value."""
    try:
        return a != b and float(a) == float(b)
    except (TypeError, ValueError):
        return False


def left_out_kind(member):
    """The kind of a left-out entry's member: its words before the item's name, column, formula or
    detail."""
    if member.startswith("structured reference "):
        return "structured reference"
    if member.startswith("note of cell "):
        return "note of cell"
    for cut in (' "', " of column ", ":"):
        if cut in member:
            member = member[:member.index(cut)]
    # "pivot cache 13": the kind without the item's number.
    return re.sub(r"^(pivot cache) \d+$", r"\1", member)


def unreported(e, orig, fmt, save, count):
    """Members of the original that a save lacks without a left-out entry: charts of the other
    format, tables in an XLS save (a macro project missing is found by compare_macros)."""
    entries = [tuple(x) for x in save.get("left_out", [])]
    missing = []
    # Charts the library does not read (BIFF5 and BIFF7) are left out of both saves.
    if count and (fmt != chart_roundtrip.chart_kind(orig) or chart_roundtrip.not_read(orig)):
        reported = sum(1 for m, _ in entries if left_out_kind(m) == "chart")
        if reported < count:
            missing.append("%d of %d charts without an entry" % (count - reported, count))
    if fmt == "xls":
        for sheet, tables in sorted((getattr(orig, "tables", None) or {}).items()):
            for _, t in tables:
                if ('table "%s"' % t[0], sheet) not in entries:
                    missing.append("table %s on %s without an entry" % (t[0], sheet))
    return missing


def read_conversion(job):
    """The model from xlrd, job = (path of LibreOffice's conversion or None, the model), with the
    formulas, names and data validations of the conversion; without them, and the reason in
    model.conversion_error, when there is none."""
    lo_xlsx, model = job
    if lo_xlsx is None:
        model.conversion_error = "LibreOffice cannot convert it"
        return model
    try:
        with open(lo_xlsx, "rb") as f:
            converted = load_openpyxl(f.read(), False)
        # LibreOffice names the one sheet of a BIFF3 or BIFF4 file "Sheet1".
        if getattr(model, "old_sheet_name", None) and len(converted.worksheets) == 1:
            converted.worksheets[0].title = model.old_sheet_name
        read_formula_parts(converted, model, True)
        hidden = getattr(model, "names_hidden", None) or {}
        model.names = [n[:3] + (hidden.get(n[:2], n[3]),) if n[3] is not None else n for n in model.names]
        model.pictures = openpyxl_pictures(converted)
        model.pictures_by_libreoffice = True
        model.shapes = converted_shapes(lo_xlsx)
        chart_roundtrip.read_conversion(converted, model)
    except Exception as e:
        model.formulas = model.names = model.validations = model.external_links = None
        model.conversion_error = "LibreOffice's conversion cannot be read: %s: %s" % (type(e).__name__, e)
        return model
    # The cells holding formulas are those xlrd reads formulas for; LibreOffice writes error and
    # boolean constants as formulas too. A formula LibreOffice did not keep is compared as unknown.
    model.formulas = {k: model.formulas.get(k, ("unknown",)) for k in model.formula_cells}
    return model


# ---- Originals no reader of their own reads -----------------------------------------------------------

ROUTE = "LibreOffice's XLSX conversions of the original and both saves, read by openpyxl"


def routed_files(entries, models):
    """The entries whose original neither xlrd nor openpyxl reads, and the files the route needs
    (the original and each save): [(entry, [path])]."""
    routed = []
    for e in entries:
        if e.get("open") is None and models[e["path"]][0] is None and e.get("expect") != "failed":
            try:
                plain_bytes(e["path"], e.get("password", ""), Model())
            except Unreadable:
                continue  # nor can LibreOffice be given it
            routed.append((e, [e["path"]] + [s["path"] for _, s in sorted(e["saves"].items()) if "path" in s]))
    return routed


def read_route(job):
    """The model of a file read through LibreOffice's XLSX conversion, job = (path, format, password,
    path of the conversion or None): (model, None), or (None, why). Its formulas and names are read
    as those of a conversion of an XLS file where the file is one, so that what LibreOffice writes
    differently for an XLS file is compared as it is beside an XLSX file's own text. Its properties
    and custom properties are read from the file itself, its document properties from an XLS file's
    property streams only: LibreOffice adds and drops some."""
    path, fmt, password, lo_xlsx = job
    if lo_xlsx is None:
        return None, "LibreOffice cannot convert it"
    _reading_writer_original[0] = False
    model = Model()
    try:
        with open(lo_xlsx, "rb") as f:
            converted = f.read()
        if fmt == "xls" and is_bare_record_stream(plain_bytes(path, password, Model())):
            converted = with_first_sheet_named(converted, os.path.splitext(os.path.basename(path))[0][:31] or "Sheet")
        read_xlsx(converted, model, True)
        data = plain_bytes(path, password, Model())
        model.route_format = fmt
        if fmt == "xls":
            wb = load_openpyxl(converted, False)
            read_formula_parts(wb, model, True)
            # Charts as of any XLS file: the chart blocks of its stream and LibreOffice's reading.
            model.charts_xlsx = None
            chart_roundtrip.read_xls(data, model)
            chart_roundtrip.read_conversion(wb, model)
            model.route_old = is_bare_record_stream(data)
            # A CF record of condition type 0 is a rule of the file, which LibreOffice leaves out.
            for sheet, n in xls_typeless_cf_rules(data).items():
                model.condfmts[sheet] = model.condfmts.get(sheet, 0) + n
        else:
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                model.route_iso_dates = any(b't="d"' in z.read(n) for n in z.namelist()
                                            if n.lower().endswith(".xml") and "worksheets/" in n.lower())
        model.properties = model.custom_properties = None
        model.custom_props = custom_props_roundtrip.custom_properties(data, fmt)
        model.doc_properties = ole_properties(data) if fmt == "xls" else None
        header_pictures_roundtrip.read(data, fmt, model)
        return model, None
    except Unreadable as e:
        return None, "its conversion: %s" % e
    except Exception as e:
        return None, "its conversion: %s: %s" % (type(e).__name__, e)


def route_aligned(orig, save):
    """The models of an original read through LibreOffice's conversion and of a save, without what
    LibreOffice reads differently of the same content in different files (copies where changed)."""
    if getattr(orig, "route_format", None) is None or getattr(save, "route_format", None) is None:
        return orig, save
    orig, save = copy.copy(orig), copy.copy(save)
    orig.cells, save.cells, orig.formats, save.formats = dict(orig.cells), dict(save.cells), dict(orig.formats), \
        dict(save.formats)
    for m in (orig, save):
        if m.route_format == "xls":
            # The date format 14 of an XLS file comes with the locale LibreOffice gives the file.
            m.formats = {k: v[7:] if isinstance(v, str) and v.startswith("[$-409]") else v for k, v in m.formats.items()}
    for k in set(orig.cells) | set(save.cells):
        a, b = orig.cells.get(k), save.cells.get(k)
        # LibreOffice writes empty cells where a row's or a column's format reaches, as each file
        # stores that format: an empty cell is no cell.
        for m, x, y in ((orig, a, b), (save, b, a)):
            if x == ("blank", None) and y is None and m.formats.get(k) in (None, "General"):
                del m.cells[k]
                m.formats.pop(k, None)
        # LibreOffice reads the time of an ISO date cell (t="d") of a package to the whole second.
        if getattr(orig, "route_iso_dates", False) and a and b and a[0] == b[0] == "n" and a[1] != b[1] and \
                abs(a[1] - b[1]) < 1.0 / 86400 and round(a[1] * 86400, 3) == int(b[1] * 86400 + 1e-6):
            orig.cells[k] = b
    if orig.route_format != save.route_format:
        # LibreOffice reads no full colour of an XLS file's cell formats (XFEXT): it gives the nearest
        # palette colour, so a fill is compared by its pattern beside an XLSX file.
        for m in (orig, save):
            if getattr(m, "styles", None):
                m.styles = {k: v[:2] + (v[2].split(" ")[0],) for k, v in m.styles.items()}
    if getattr(orig, "route_old", False):
        # LibreOffice applies no number format of a BIFF2-4 stream's cells.
        orig.formats, save.formats = {}, {}
    if getattr(orig, "charts_biff5", False) and orig.route_format == "xls":
        # LibreOffice reads no auto-filter of a BIFF5 or BIFF7 file.
        orig.autofilters = None
    return orig, save


def with_first_sheet_named(data, name):
    """The package with its first sheet named name: LibreOffice names the one sheet of a BIFF2-4 file
    "Sheet1", where the library names it after the file."""
    source = zipfile.ZipFile(io.BytesIO(data))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        for info in source.infolist():
            body = source.read(info.filename)
            if info.filename == "xl/workbook.xml":
                body = re.sub(rb'(<sheet [^>]*?name=")[^"]*"', lambda m: m.group(1) + xml_attribute(name) + b'"', body,
                              count=1)
            package.writestr(info, body)
    return out.getvalue()


def xml_attribute(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;").encode("utf-8")


def take_route(routed, models, converted):
    """Gives each routed original and its saves the models of their conversions (path -> the
    conversion or None in converted), and the entry the route's name; an original whose conversion
    cannot be read stays unread, with both reasons."""
    for e, paths in routed:
        orig, why = converted[e["path"]]
        if orig is None:
            models[e["path"]] = (None, "%s; LibreOffice: %s" % (models[e["path"]][1], why))
            continue
        e["route"] = "%s (the original's own reader: %s)" % (ROUTE, models[e["path"]][1])
        for p in paths:
            models[p] = converted[p]


def hidden_columns(ws):
    """The 0-based columns of a sheet openpyxl reads as hidden or of no width."""
    hidden = set()
    for dim in ws.column_dimensions.values():
        if dim.min and dim.max and (dim.hidden or (dim.customWidth and not dim.width)):
            hidden.update(range(dim.min - 1, min(dim.max, 16384)))
    return hidden


EMU_PER_PIXEL = 9525
EMU_PER_POINT = 12700
_digit_widths = {}


def digit_width(font):
    """The width in pixels of the digit zero of a font at 96 dots per inch, as the spreadsheet
    application measures its default font: 7 for its standard Calibri 11 and Arial 10, else measured
    in the font fontconfig gives for the name (7 when it cannot be)."""
    name, size = (font.name if font is not None and font.name else "Calibri"), float(font.sz if font is not None and font.sz else 11)
    if (name.lower(), size) in (("calibri", 11.0), ("arial", 10.0)):
        return 7
    if (name, size) not in _digit_widths:
        width = 7
        try:
            from PIL import ImageFont
            path = subprocess.run(["fc-match", "-f", "%{file}", name], capture_output=True, text=True,
                                  timeout=30).stdout
            # Measured at a large size and scaled, as this PIL takes whole pixel sizes only.
            width = round(ImageFont.truetype(path, 1000).getlength("0") * size * 96 / 72 / 1000) or 7
        except Exception:
            pass
        _digit_widths[(name, size)] = width
    return _digit_widths[(name, size)]


def first_corner_by_position(ws, marker, digit):
    """The 0-based (row, column) where a first corner lies once an offset that reaches past its own
    cell is carried into the cells after it. Gnumeric writes a picture's corner as the cell before
    it with an offset of that cell's whole extent by its own metrics; readers measure the cell
    otherwise and place it either side of the edge, so such a corner is compared by its position
    (column widths in pixels from the default font's digit width, row heights in points; a corner
    on its cell's far edge starts the next cell, where saves write it)."""
    def column(c):
        dim = next((d for d in ws.column_dimensions.values() if d.min and d.max and d.min <= c + 1 <= d.max), None)
        if dim is not None and dim.hidden:
            return 0
        width = dim.width if dim is not None and dim.width else ws.sheet_format.defaultColWidth
        if width is None:
            return ((ws.sheet_format.baseColWidth or 8) * digit + 5) * EMU_PER_PIXEL
        return int((256 * width + int(128 / digit)) / 256 * digit) * EMU_PER_PIXEL

    def row(r):
        dim = ws.row_dimensions.get(r + 1) if r + 1 in ws.row_dimensions else None
        if dim is not None and dim.hidden:
            return 0
        height = dim.ht if dim is not None and dim.ht is not None else ws.sheet_format.defaultRowHeight or 15
        return round(height * EMU_PER_POINT)

    def carried(cell, offset, extent, last):
        if not offset or offset < extent(cell):
            return cell
        while cell < last and offset >= extent(cell):
            offset -= extent(cell)
            cell += 1
        return cell

    return carried(marker.row, marker.rowOff or 0, row, 1048575), carried(marker.col, marker.colOff or 0, column, 16383)


def openpyxl_pictures(wb, by_position=False):
    """Each sheet's raster pictures as openpyxl reads them (it needs python3-pil for that): sheet ->
    sorted [(anchor kind, from cell, to cell or None)]; None without python3-pil. by_position: each
    first corner whose offset reaches past its cell as the cell its position lands in."""
    try:
        import PIL  # noqa: F401
    except ImportError:
        return None
    pictures = {}
    for ws in wb.worksheets:
        items = []
        hidden = hidden_columns(ws)
        for image in ws._images:
            anchor = image.anchor
            if isinstance(anchor, str):
                items.append(("cell", anchor, None))
                continue
            start = getattr(anchor, "_from", None)
            end = getattr(anchor, "to", None)
            # A picture that starts in a hidden column shows from the next shown one, where
            # LibreOffice's conversions place it.
            col = start.col if start else 0
            row = start.row if start else 0
            if by_position and start is not None and (start.colOff or start.rowOff):
                row, col = first_corner_by_position(ws, start, digit_width(wb._fonts[0] if wb._fonts else None))
            while col in hidden:
                col += 1
            items.append((type(anchor).__name__, range_text(row, col, row, col) if start else None,
                          range_text(end.row, end.col, end.row, end.col) if end else None))
        pictures[ws.title] = sorted(items)
    return pictures


def converted_shapes(path):
    """The shapes (xdr:sp) of LibreOffice's conversion with their names and cells; None when its
    drawing parts cannot be walked."""
    try:
        return sorted(line for line in shape_lines.xlsx_lines(path) if line.split(" ", 2)[1] == "sp")
    except Exception:
        return None


def compare_shapes(orig, save, add):
    """The shapes LibreOffice finds in two XLS files, by name and cells."""
    if orig.shapes is None or save.shapes is None or orig.shapes == save.shapes:
        return
    add("shapes", "%r != %r" % ([x for x in orig.shapes if x not in save.shapes][:SHOWN],
                                [x for x in save.shapes if x not in orig.shapes][:SHOWN]))


ODF_FORM = "{urn:oasis:names:tc:opendocument:xmlns:form:1.0}"
ODF_ANNOTATION = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}annotation"
FORM_KEYS = ("label", "linked-cell", "current-state", "current-selected", "source-cell-range", "name")


def has_objects(model):
    """Whether an XLS file has drawing objects (ActiveX controls among its pictures) or notes."""
    return bool(model.drawing_objects) or bool(model.notes)


def read_ods_forms(job):
    """The form controls and annotation count of LibreOffice's ODS conversion, job = (path of the
    conversion or None, the model)."""
    ods, model = job
    if ods is None:
        return model
    try:
        root = ElementTree.fromstring(zipfile.ZipFile(ods).read("content.xml"))
    except Exception:
        return model
    forms, annotations = [], 0
    for e in root.iter():
        if e.tag == ODF_ANNOTATION:
            annotations += 1
        if not e.tag.startswith(ODF_FORM) or e.tag[len(ODF_FORM):] in ("form", "forms", "properties", "property",
                                                                        "list-value"):
            continue
        attrs = {k.rpartition("}")[2]: v for k, v in e.attrib.items()}
        forms.append(" ".join([e.tag[len(ODF_FORM):]] + ["%s=%s" % (k, attrs[k]) for k in FORM_KEYS if k in attrs]))
    model.forms, model.annotation_count = forms, annotations
    return model


def compare_forms(orig, save, add):
    """The form controls and annotations LibreOffice finds in two XLS files converted to ODS."""
    if orig.forms is None or save.forms is None:
        return
    if orig.forms != save.forms:
        add("forms", "%r != %r" % ([x for x in orig.forms if x not in save.forms][:SHOWN],
                                   [x for x in save.forms if x not in orig.forms][:SHOWN]))
    if orig.annotation_count != save.annotation_count:
        add("forms", "annotations %d != %d" % (orig.annotation_count, save.annotation_count))


def compare_pictures(orig, save, add):
    """The raster pictures of two files by anchor kind and cells; by their from cells only when one
    side is LibreOffice's conversion of an XLS file and the other is not."""
    if orig.pictures is None or save.pictures is None:
        return
    cross = orig.pictures_by_libreoffice != save.pictures_by_libreoffice
    pictures = orig.pictures_by_position or orig.pictures
    for s in sorted(set(pictures) | set(save.pictures)):
        a, b = pictures.get(s, []), save.pictures.get(s, [])
        if cross:
            a, b = sorted(x[1] for x in a), sorted(x[1] for x in b)
        if a != b:
            add("pictures", "%s %r != %r" % (s, [x for x in a if x not in b][:SHOWN], [x for x in b if x not in a][:SHOWN]))


# ---- Comparison -----------------------------------------------------------------------------------------


def same_value(a, b):
    """Whether the original's value a and the save's value b are the same."""
    if a == b:
        return True
    if a is not None and b is not None and a[0] == "uncached":
        return True  # calculated when the save was written, or given the placeholder XLS keeps
    if a is None or b is None:
        return False
    # The cached text result of a formula, with its escapes decoded on one side only.
    if a[0] == b[0] == "s" and isinstance(a[1], str) and isinstance(b[1], str) and a[1] != b[1] and \
            (_decoded(b[1]) == a[1] or _decoded(a[1]) == b[1]):
        return True
    if {a[0], b[0]} <= {"n", "d"} and "d" in (a[0], b[0]):
        return abs(a[1] - b[1]) <= 0.5 / 86400000 + 1e-12
    # A number written just past the range of a double (-DBL_MAX as Perl prints it) reads as an
    # infinity in Python and as the largest double, the nearest, in the application and the library.
    if a[0] == b[0] == "n" and isinstance(a[1], float) and math.isinf(a[1]) and b[1] == math.copysign(sys.float_info.max, a[1]):
        return True
    return False


def show(v):
    if v is None:
        return "(none)"
    if isinstance(v, tuple) and len(v) == 2 and v[0] in ("n", "d", "s", "b", "e", "blank", "uncached"):
        return "%s %r" % (v[0], v[1]) if v[1] is not None else v[0]
    return repr(v)


def merged_blank(orig, save, key):
    """Whether the save's cell at key is the blank an XLS save writes for a cell of a merged area
    of the original that the original leaves out: a blank with the format of the area's first cell."""
    if key in orig.cells or key in orig.formats or save.cells.get(key) != ("blank", None):
        return False
    s, r, c = key
    for r1, c1, r2, c2 in orig.merged.get(s, []):
        if r1 <= r <= r2 and c1 <= c <= c2:
            return save.formats.get(key) == save.formats.get((s, r1, c1))
    return False


def inside_merged(model, key):
    s, r, c = key
    for r1, c1, r2, c2 in model.merged.get(s, []):
        if r1 <= r <= r2 and c1 <= c <= c2 and (r, c) != (r1, c1):
            return True
    return False


PAST_XLS_GRID = "cells past row 65,536 or column 256"
_OBJECT_ENTRY = re.compile(r'^(?:picture|shape|group|chart) "(.*)"$')


_GRID_AREA = re.compile(r'(merged cells|hyperlink) "([A-Z]+[0-9]+(?::[A-Z]+[0-9]+)?)"')


def _areas_within_grid(orig, left_out):
    """The original's merged areas and hyperlinks as an XLS save holds those it names in left-out
    entries: an area that starts past the grid is gone, one that crosses it is cut at its edge."""
    named = {}
    for member, sheet in left_out:
        m = _GRID_AREA.fullmatch(member)
        if m:
            named.setdefault(m.group(1), set()).add((sheet, m.group(2)))
    if not named:
        return orig

    def bounds(ref):
        c1, r1, c2, r2 = openpyxl.utils.cell.range_boundaries(ref)
        return r1 - 1, c1 - 1, r2 - 1, c2 - 1

    def cut(r1, c1, r2, c2):
        return None if r1 >= 65536 or c1 >= 256 else (r1, c1, min(r2, 65535), min(c2, 255))

    trimmed = copy.copy(orig)
    merged = {}
    for s, areas in orig.merged.items():
        kept = []
        for a in areas:
            text = range_text(*a)
            kept.append(cut(*a) if (s, text) in named.get("merged cells", ()) else a)
        merged[s] = sorted(a for a in kept if a is not None)
    trimmed.merged = merged
    links = {}
    for s, items in orig.links.items():
        kept = []
        for x in items:
            if (s, x[0]) in named.get("hyperlink", ()):
                area = cut(*bounds(x[0]))
                if area is None:
                    continue
                x = (range_text(*area),) + tuple(x[1:])
            kept.append(x)
        links[s] = sorted(kept)
    trimmed.links = links
    return trimmed


def within_xls_grid(orig, left_out):
    """The original without what lies past the XLS grid (row 65,536, column 256) on the sheets whose
    XLS save left it out with entries: cells, notes, the pictures and objects named, and the merged
    areas and hyperlinks named (those that cross the grid's edge cut at it)."""
    orig = _areas_within_grid(orig, left_out)
    sheets = {sheet for member, sheet in left_out if member == PAST_XLS_GRID or member.startswith("note of cell ")}
    if not sheets:
        return orig

    def past(s, r, c):
        return s in sheets and (r >= 65536 or c >= 256)

    trimmed = copy.copy(orig)
    for attr in ("cells", "formats", "formulas"):
        value = getattr(orig, attr, None)
        if isinstance(value, dict):
            setattr(trimmed, attr, {k: v for k, v in value.items() if not past(*k)})
    trimmed.formula_cells = {k for k in orig.formula_cells if not past(*k)}
    if getattr(orig, "comments", None) is not None:
        trimmed.comments = [x for x in orig.comments if not past(x[0], x[1], x[2])]
    if orig.pictures is not None:
        def inside(sheet, cell):
            if sheet not in sheets or not cell:
                return True
            col, row = openpyxl.utils.cell.coordinate_from_string(cell)
            return not past(sheet, row - 1, openpyxl.utils.cell.column_index_from_string(col) - 1)
        trimmed.pictures = {s: [x for x in items if inside(s, x[1])] for s, items in orig.pictures.items()}
        if orig.pictures_by_position is not None:
            trimmed.pictures_by_position = {s: [x for x in items if inside(s, x[1])]
                                            for s, items in orig.pictures_by_position.items()}
    if orig.frames is not None:
        named = {(sheet, m.group(1)) for member, sheet in left_out for m in [_OBJECT_ENTRY.match(member)] if m}
        trimmed.frames = {s: [x for x in items if (s, x[1]) not in named] for s, items in orig.frames.items()}
    return trimmed


def shown_links(model):
    """The model with each hyperlink's display name that equals the text of the first cell of its
    range (a text cell's) given as none: the link shows that text either way."""
    links = {}
    for s, items in model.links.items():
        kept = []
        for x in items:
            if x[3] is not None and x[0]:
                c1, r1, _, _ = openpyxl.utils.cell.range_boundaries(x[0])
                if model.cells.get((s, r1 - 1, c1 - 1)) == ("s", x[3]):
                    x = tuple(x[:3]) + (None,)
            kept.append(x)
        links[s] = sorted(kept)
    shown = copy.copy(model)
    shown.links = links
    return shown


def compare(orig, save, left_out=()):
    """The differences between the original's model and a save's, by kind: kind -> [text];
    left_out the save's left-out entries, (member, sheet)."""
    diffs = {}
    orig, save = route_aligned(orig, save)
    orig = within_xls_grid(orig, left_out)
    orig, save = shown_links(orig), shown_links(save)

    def add(kind, text):
        diffs.setdefault(kind, []).append(text)

    compare_properties(orig, save, add)
    custom_props_roundtrip.compare(getattr(orig, "custom_props", None), getattr(save, "custom_props", None), add)
    compare_macros(orig, save, add, left_out)
    xlsx_roundtrip.align_conversion(orig, save)

    if orig.encrypted != save.encrypted:
        add("encryption", "original %s, save %s" % ("encrypted" if orig.encrypted else "plain",
                                                    "encrypted" if save.encrypted else "plain"))
    if orig.date1904 != save.date1904:
        add("date system", "original %s, save %s" % ("1904" if orig.date1904 else "1900", "1904" if save.date1904 else "1900"))
    if orig.sheets != save.sheets:
        add("sheets", "%r != %r" % (orig.sheets, save.sheets))

    skip_merged = orig.openpyxl_cells or save.openpyxl_cells
    # One side's formulas come from LibreOffice's conversion, the other's from the file.
    cross = orig.formulas_by_libreoffice != save.formulas_by_libreoffice

    def keys(a, b):
        out = sorted(set(a) | set(b), key=lambda k: (str(k[0]), k[1], k[2]))
        if skip_merged:
            out = [k for k in out if not inside_merged(orig, k) and not inside_merged(save, k)]
        return out

    def array_member(k):
        # A cell of an array formula's range past its first that the original leaves out (openpyxl
        # writes the first cell alone) is written by the saves as an empty cell of the range.
        return orig.cells.get(k) is None and orig.formats.get(k) is None and any(
            (m.formulas or {}).get(k) == ("member",) for m in (orig, save))

    # Such a cell is a cell of the formula without a result: an XLS save writes it as BIFF8 needs,
    # a FORMULA record of the range, with the placeholder of a formula without a result, which
    # xlrd reads as #N/A (as it reads the first cell's); LibreOffice reads the formula's results
    # there, from the original as from the save.
    member_placeholders = [("blank", None)] + ([] if save.openpyxl_cells else [("e", "#N/A")])

    for k in keys(orig.cells, save.cells):
        a, b = orig.cells.get(k), save.cells.get(k)
        if not same_value(a, b) and not (b in member_placeholders and array_member(k)) and \
                not merged_blank(orig, save, k):
            add("cells", "%s %s != %s" % (cell_key(*k), show(a), show(b)))
    for k in keys(orig.formats, save.formats):
        a, b = orig.formats.get(k), save.formats.get(k)
        if a != b and not (b == "General" and array_member(k)) and not merged_blank(orig, save, k):
            add("formats", "%s %r != %r" % (cell_key(*k), a, b))
    for s in sorted(set(orig.merged) | set(save.merged)):
        if orig.merged.get(s, []) != save.merged.get(s, []):
            add("merged", "%s %r != %r" % (s, orig.merged.get(s), save.merged.get(s)))
    for s in sorted(set(orig.links) | set(save.links)):
        a, b = orig.links.get(s, []), save.links.get(s, [])
        if a != b:
            gone = [x for x in a if x not in b]
            new = [x for x in b if x not in a]
            add("hyperlinks", "%s %r != %r" % (s, gone[:SHOWN], new[:SHOWN]))
    if orig.formulas is not None and save.formulas is not None:
        for k in keys(orig.formulas, save.formulas):
            a, b = orig.formulas.get(k), save.formulas.get(k)
            if a != b and cross and not orig.formulas_by_libreoffice and a and isinstance(a[0], str):
                # An XLS save writes a structured reference as the area it stands for.
                resolved = structured_refs.resolve(a[0], getattr(orig, "ref_tables", None), k[0], k[1], k[2])
                if resolved is not None and (normalise_formula(resolved),) + a[1:] == b:
                    a = b
            if a != b and not cross and a and b and isinstance(a[0], str) and isinstance(b[0], str) and a[1:] == b[1:]:
                # A column written without brackets of its own ("[#This Row],Units") and with them
                # ("[#This Row],[Units]", as the application and the saves write it) is the same
                # reference: both stand for the same area.
                tables = getattr(orig, "ref_tables", None)
                x = structured_refs.resolve(a[0], tables, k[0], k[1], k[2])
                if x is not None and x == structured_refs.resolve(b[0], tables, k[0], k[1], k[2]):
                    a = b
            if a != b and orig.old_biff and orig.formulas_by_libreoffice and not save.old_biff:
                a = sheet_names_for_errors(a, b, orig, k[0])
            if a != b and not (cross and same_beside_libreoffice(a, b, orig.formulas_by_libreoffice)):
                add("formulas", "%s %s != %s" % (cell_key(*k), show(a), show(b)))
    if orig.names is not None and save.names is not None:
        a = {(n[0], n[1]): (n[2], n[3]) for n in orig.names}
        b = {(n[0], n[1]): (n[2], n[3]) for n in save.names}
        if cross:
            # LibreOffice, converting many files in one process, at times writes a backslash of a
            # name as "_".
            lo_names, own_names = (a, b) if orig.formulas_by_libreoffice else (b, a)
            for scope, name in list(own_names):
                spelled = (scope, name.replace("\\", "_"))
                if "\\" in name and (scope, name) not in lo_names and spelled in lo_names and spelled not in own_names:
                    lo_names[(scope, name)] = lo_names.pop(spelled)
        for key in sorted(set(a) | set(b)):
            x, y = a.get(key), b.get(key)
            if x == y or (x and y and x[1] == y[1] and cross and same_name_formula(x[0], y[0], orig.formulas_by_libreoffice)):
                continue
            # A constant given with more digits than the number needs (Gnumeric) is the same number.
            if x and y and x[1] == y[1] and same_number_text(x[0], y[0]):
                continue
            lo_side, own_side = (x, y) if orig.formulas_by_libreoffice else (y, x)
            if cross and lo_side is None and key[1] in _LIBREOFFICE_DROPS:
                continue
            # LibreOffice reads no print titles of relative rows or columns from an XLS file
            # ("Cells!1:1", as openpyxl writes them); the application writes them absolute.
            if cross and lo_side is None and key[1] == "_xlnm.Print_Titles" and own_side and own_side[0] \
                    and "$" not in own_side[0]:
                continue
            # LibreOffice writes a name of another workbook as a defined name without formula.
            if cross and own_side is None and lo_side is not None and lo_side[0] is None:
                continue
            add("names", "%s%s %r != %r" % (key[0] + "!" if key[0] else "", key[1], x, y))
    if orig.external_links is not None and save.external_links is not None and orig.external_links != save.external_links \
            and not (cross and same_links_beside_libreoffice(orig.external_links, save.external_links,
                                                             orig.formulas_by_libreoffice)):
        gone = [x for x in orig.external_links if x not in save.external_links]
        new = [x for x in save.external_links if x not in orig.external_links]
        add("external links", "%r != %r" % (gone[:SHOWN], new[:SHOWN]))
    for s in sorted(set(orig.validation_counts) | set(save.validation_counts)):
        a, b = orig.validation_counts.get(s, 0), save.validation_counts.get(s, 0)
        if a != b:
            add("validations", "%s %d != %d" % (s, a, b))
    if orig.validations is not None and save.validations is not None and "validations" not in diffs:
        for s in sorted(set(orig.validations) | set(save.validations)):
            a, b = orig.validations.get(s, []), save.validations.get(s, [])
            if a != b and cross:
                a, b = undefined_names_as_errors(orig, a), undefined_names_as_errors(save, b)
            if a != b and orig.old_biff and orig.formulas_by_libreoffice and not save.old_biff and not a and \
                    len(b) == orig.validation_counts.get(s, 0):
                continue  # LibreOffice reads none of a BIFF5/7 file: xlrd's count of its DV records holds
            if a != b:
                add("validations", "%s %r != %r" % (s, [x for x in a if x not in b][:SHOWN], [x for x in b if x not in a][:SHOWN]))
    if orig.validation_tips is not None and save.validation_tips is not None and "validations" not in diffs:
        for s in sorted(set(orig.validation_tips) | set(save.validation_tips)):
            a, b = orig.validation_tips.get(s, []), save.validation_tips.get(s, [])
            if a != b:
                add("validations", "%s settings %r != %r" % (s, [x for x in a if x not in b][:SHOWN],
                                                               [x for x in b if x not in a][:SHOWN]))
    for s in sorted(set(orig.condfmts) | set(save.condfmts)):
        a, b = orig.condfmts.get(s, 0), save.condfmts.get(s, 0)
        if a != b:
            add("condfmts", "%s %d rules != %d" % (s, a, b))
    compare_poi_condfmts(orig, save, add)
    if orig.notes is not None and save.notes is not None and orig.notes != save.notes:
        add("notes", "%r != %r" % ([x for x in orig.notes if x not in save.notes][:SHOWN],
                                   [x for x in save.notes if x not in orig.notes][:SHOWN]))
    if not old_notes_as_drawing(orig, save):
        if orig.drawings is not None and save.drawings is not None and orig.drawings != save.drawings:
            add("drawings", "%r != %r" % ([x for x in orig.drawings if x not in save.drawings][:SHOWN],
                                          [x for x in save.drawings if x not in orig.drawings][:SHOWN]))
        compare_drawing_objects(orig, save, add)
    compare_form_controls(orig, save, add)
    compare_pictures(orig, save, add)
    frames_roundtrip.compare(orig.frames, save.frames, add, SHOWN, left_out)
    compare_shapes(orig, save, add)
    compare_forms(orig, save, add)
    compare_outline_and_backgrounds(orig, save, add)
    compare_sheet_settings(orig, save, add)
    xlsx_roundtrip.compare_extras(orig, save, add, SHOWN)
    comments_roundtrip.compare(orig, save, add)
    filter_roundtrip.compare(orig, save, add, SHOWN)
    print_setup_roundtrip.compare(orig, save, add)
    header_pictures_roundtrip.compare(orig, save, add)
    table_roundtrip.compare(orig, save, add, SHOWN)
    pivot_roundtrip.compare(orig, save, add, SHOWN)
    chart_roundtrip.compare(orig, save, add, SHOWN)
    window_roundtrip.compare(orig, save, add, SHOWN)
    return diffs


def compare_outline_and_backgrounds(orig, save, add):
    """Outline levels by sheet; background pictures by sheet and pixel size (an XLS bitmap
    becomes a PNG part, and any picture a bitmap in XLS). A side that did not read them is not
    compared."""
    for kind, a, b in (("outline", orig.outline, save.outline), ("background", orig.backgrounds, save.backgrounds)):
        if a is None or b is None:
            continue
        for s in sorted(set(a) | set(b)):
            x, y = a.get(s, [] if kind == "outline" else None), b.get(s, [] if kind == "outline" else None)
            if x == y:
                continue
            if kind == "outline":
                add(kind, "%s %r != %r" % (s, [v for v in x if v not in y][:SHOWN], [v for v in y if v not in x][:SHOWN]))
            else:
                add(kind, "%s %r != %r" % (s, x, y))


def compare_sheet_settings(orig, save, add):
    """Each sheet's zoom and grid lines, its manual page breaks, and (between XLS files, by
    xlrd) the scope of every defined name. A side that did not read them is not compared."""
    # xlrd reads no macro sheet, openpyxl reads one as a worksheet.
    macro = {name for m in (orig, save) for kind, name, _ in (m.sheets or []) if kind == "macrosheet"}
    for kind, a, b in (("sheet views", orig.views, save.views), ("page breaks", orig.breaks, save.breaks)):
        if a is None or b is None:
            continue
        for s in sorted(set(a) | set(b)):
            if s in macro and (s not in a or s not in b):
                continue
            if a.get(s) != b.get(s):
                add(kind, "%s %r != %r" % (s, a.get(s), b.get(s)))
    if orig.name_scopes is not None and save.name_scopes is not None and orig.name_scopes != save.name_scopes:
        add("name scopes", "%r != %r" % ([x for x in orig.name_scopes if x not in save.name_scopes][:SHOWN],
                                         [x for x in save.name_scopes if x not in orig.name_scopes][:SHOWN]))


def summarise(diffs):
    parts = []
    for kind in ("encryption", "date system", "sheets", "cells", "formulas", "formats", "merged", "hyperlinks", "names",
                 "external links", "validations", "condfmts", "notes", "drawings",
                 "drawing objects", "form controls", "pictures", "shapes", "forms", "outline", "background",
                 "sheet views", "page breaks", "name scopes", "macros", "macro names",
                 "package") + frames_roundtrip.KINDS + xlsx_roundtrip.KINDS + \
            filter_roundtrip.KINDS + print_setup_roundtrip.KINDS + header_pictures_roundtrip.KINDS + table_roundtrip.KINDS + pivot_roundtrip.KINDS + \
            comments_roundtrip.KINDS + chart_roundtrip.KINDS + window_roundtrip.KINDS:
        items = diffs.get(kind)
        if items:
            parts.append("%s %d: %s%s" % (kind, len(items), "; ".join(items[:SHOWN]), "; ..." if len(items) > SHOWN else ""))
    return " | ".join(parts)


# ---- Apache POI ------------------------------------------------------------------------------------------

# Apache POI's HSSF reader of conditional formats (tests/tools/poi/CondFmtPoi.java); without a JDK
# or POI the comparison is left out.
def poi_condfmts(files, workdir):
    """path -> the lines POI gives for the conditional formats of each XLS file (path, plain bytes),
    or None for a file POI refuses; {} when POI cannot run."""
    # With one file CondFmtPoi prints no file line: an empty name makes two.
    return poi_reader.run("CondFmtPoi", files, workdir, [""])


_POI_PRIORITY = re.compile(r"\tpriority=[0-9]+")


def compare_poi_condfmts(orig, save, add):
    """POI's reading of the original's conditional formats against the save's, both XLS."""
    a, b = orig.poi_condfmts, save.poi_condfmts
    if a is None or b is None or a == b:
        return
    # A CF12 rule of priority 0 (Apache POI writes none) takes its place among the sheet's rules
    # in the save, which numbers them: such a rule is compared without its priority.
    unnumbered = {_POI_PRIORITY.sub("", x) for x in a if "\tpriority=0\t" in x + "\t"}
    if unnumbered:
        a = [_POI_PRIORITY.sub("", x) if _POI_PRIORITY.sub("", x) in unnumbered else x for x in a]
        b = [_POI_PRIORITY.sub("", x) if _POI_PRIORITY.sub("", x) in unnumbered else x for x in b]
        if a == b:
            return
    add("condfmts", "POI %r != %r" % ([x for x in a if x not in b][:SHOWN], [x for x in b if x not in a][:SHOWN]))


# ---- LibreOffice -----------------------------------------------------------------------------------------


def is_bare_record_stream(data):
    """Whether the bytes are a BIFF2-4 worksheet: a record stream that starts with a BOF."""
    return len(data) >= 4 and data[0] == 0x09 and data[1] in (0x00, 0x02, 0x04, 0x08)


def start_conversion(files, workdir, target="xlsx", batch=None):
    """Starts LibreOffice converting each XLS (or XLSX) file (path, bytes) to the target format, all in
    one process with a profile of its own, in folders named after the batch (the target without one):
    (the process or None, path -> where its conversion will be)."""
    workdir = os.path.abspath(workdir)
    batch = batch or target
    src = os.path.join(workdir, "lo-in-" + batch)
    dst = os.path.join(workdir, "lo-out-" + batch)
    os.makedirs(src)
    os.makedirs(dst)
    inputs, out, used = {}, {}, set()
    for i, (path, data) in enumerate(files):
        # A BIFF2-4 sheet takes the name of its file: such a file keeps its own.
        name = "f%04d" % i
        base = os.path.splitext(os.path.basename(path))[0]
        if is_bare_record_stream(data) and base not in used:
            name = base
        used.add(name)
        p = os.path.join(src, name + (".xlsx" if zipfile.is_zipfile(io.BytesIO(data)) else ".xls"))
        with open(p, "wb") as f:
            f.write(data)
        inputs[path] = p
        out[path] = os.path.join(dst, "%s.%s" % (name, target))
    if not inputs:
        return None, out
    profile = "file://" + os.path.join(workdir, "lo-profile-" + batch)
    return start_office(profile, target, dst, inputs), out


# process -> (the command before its inputs, path -> its input file), for finish_conversion's retries.
_batches = {}


def start_office(profile, target, dst, inputs):
    """Starts one LibreOffice converting the input files (path -> input file, in order) to the target."""
    prefix = ["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore", "--convert-to", target,
              "--outdir", dst]
    process = subprocess.Popen(prefix + list(inputs.values()), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _batches[process] = (prefix, inputs)
    return process


def wait_office(process):
    try:
        process.wait(timeout=LIBREOFFICE_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def finish_conversion(process, out):
    """Waits for LibreOffice: path -> its conversion, or None where there is none.

    LibreOffice converts the files one after another: when it dies on one (which it does now and then on
    a loaded machine), the files after it have no conversion. Those are tried again; when a retry brings
    nothing, the first file still missing is taken as the one it dies on and left out of the next."""
    if process is not None:
        wait_office(process)
        prefix, inputs = _batches.pop(process, (None, {}))
        missing = [p for p in inputs if not os.path.exists(out[p])]
        for _ in range(4):
            if not missing:
                break
            retry = subprocess.Popen(prefix + [inputs[p] for p in missing],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_office(retry)
            still = [p for p in missing if not os.path.exists(out[p])]
            missing = still[1:] if len(still) == len(missing) else still
    return {path: p if os.path.exists(p) else None for path, p in out.items()}


# ---- Main -----------------------------------------------------------------------------------------------


def check(e, models, reasons, charts=None, left_out=None, header_pictures=None):
    """The status of one workbook (passed, failed, refused-open, failed-open, unchecked or
    refused-save) and its details; charts counts the original's charts compared in each save and
    left out of it, left_out the left-out entries of its saves by kind, header_pictures the
    original's header and footer pictures ("originals") and their comparisons with a save
    ("compared")."""
    charts = {} if charts is None else charts
    left_out = {} if left_out is None else left_out
    header_pictures = {} if header_pictures is None else header_pictures
    for save in e.get("saves", {}).values():
        for member, _ in save.get("left_out", []):
            kind = left_out_kind(member)
            left_out[kind] = left_out.get(kind, 0) + 1
    trace = e.get("trace", {})
    opened = e.get("open")
    if opened is not None and "refused" in opened:
        reasons["open: " + opened["refused"]] = reasons.get("open: " + opened["refused"], 0) + 1
        charts["left-out"] = charts.get("left-out", 0) + 2 * e.get("chart_count", 0)
        return "refused-open", "open: %s" % opened["refused"]
    failures = ["written from scratch, these steps failed: %s" % "; ".join(e["build"])] if e.get("build") else []
    if opened is not None:
        return "failed-open", " || ".join(failures + ["open failed: %s" % opened.get("failed")])
    orig, x = models[e["path"]]
    edited = [e["edit"]] if e.get("edit") else []
    if orig is None:
        if failures:
            return "failed", " || ".join(failures + ["the original cannot be read: %s" % x] + edited)
        return "unchecked", " || ".join(["no independent reader reads the original: %s" % x] + edited)
    refusals, same = [], []
    pictures = header_pictures_roundtrip.count(orig)
    header_pictures["originals"] = header_pictures.get("originals", 0) + pictures
    chart_failures, chart_notes = check_original_charts(e, orig, models)
    failures += chart_failures
    count = chart_roundtrip.chart_count(orig)
    for fmt in ("xls", "xlsx"):
        save = e["saves"].get(fmt, {})
        # The save's recoverable-problem reports: members it left out, one report each.
        tag = "%s (trace %d)" % (fmt, trace.get(fmt, 0)) if trace.get(fmt) else fmt
        # Charts are compared in a save of their own format the readers read; the other format
        # leaves them out.
        compared = fmt == chart_roundtrip.chart_kind(orig) and "path" in save and \
            models.get(save["path"], (None,))[0] is not None and not chart_roundtrip.not_read(orig)
        key = "compared" if compared else "left-out"
        charts[key] = charts.get(key, 0) + count
        if count:
            chart_notes.append("%s %s" % (key, fmt))
        if "refused" in save:
            refusals.append("%s save refused: %s" % (fmt, save["refused"]))
            reasons[fmt + " save: " + save["refused"]] = reasons.get(fmt + " save: " + save["refused"], 0) + 1
            continue
        if "path" not in save:
            failures.append("%s save failed: %s" % (fmt, save.get("failed", "no file")))
            continue
        if save.get("sarvex"):
            failures.append("%s: the library reads its save differently: %s" % (tag, save["sarvex"]))
        missing = unreported(e, orig, fmt, save, count)
        if missing:
            failures.append("%s: left out with no entry: %s" % (tag, "; ".join(missing[:SHOWN])))
        copy, x = models[save["path"]]
        if copy is None or (copy.conversion_error and not orig.conversion_error):
            failures.append("%s: the save cannot be read: %s" % (tag, x or copy.conversion_error))
            continue
        diffs = compare(orig, copy, [tuple(x) for x in save.get("left_out", [])])
        if copy.header_pictures is not None:
            header_pictures["compared"] = header_pictures.get("compared", 0) + pictures
        if fmt == "xlsx":
            # Every part of an XLSX save is well formed and every relationship reaches its part.
            found = package_check.problems(plain_bytes(save["path"], e.get("password", ""), Model()))
            if found:
                diffs["package"] = found
        if diffs:
            failures.append("%s: %s" % (tag, summarise(diffs)))
        else:
            same.append(tag)
    details = failures + refusals + (["same: " + ", ".join(same)] if same else [])
    if e.get("route"):
        details.insert(0, "compared by " + e["route"])
    if count:
        details.append("charts %d: %s" % (count, ", ".join(chart_notes)))
    if orig.conversion_error:
        details.append("formulas, names and data validations not compared: %s" % orig.conversion_error)
    if trace.get("open"):
        details.append("open trace %d" % trace["open"])
    details += edited
    return "failed" if failures else "refused-save" if refusals else "passed", " || ".join(details)


def check_original_charts(e, orig, models=None):
    """The failures of the chart checks of an original (the library's chart lines against
    openpyxl's reading, and the edit check) and the note of the edit check."""
    diffs, notes = {}, []

    def add(kind, text):
        diffs.setdefault(kind, []).append(text)

    if chart_roundtrip.not_read(orig) and chart_roundtrip.chart_count(orig):
        # The library does not read the charts of BIFF5 and BIFF7 files: its chart listing refuses
        # them, and each is left out of both saves with an entry (unreported).
        if e.get("charts_failed") and not e["charts_failed"].endswith("not implemented kind of record: charts"):
            add("charts", "the library cannot read its charts: %s" % e["charts_failed"])
        notes.append("not read (BIFF5/7)")
        return (["original: %s" % summarise(diffs)] if diffs else []), notes
    if e.get("charts_failed"):
        add("charts", "the library cannot read its charts: %s" % e["charts_failed"])
    chart_roundtrip.compare_with_library(orig, e.get("charts"), add)
    edit = e.get("chart_edit")
    if edit is not None:
        if "failed" in edit:
            add("charts", "edit --insert-rows %d %d %d failed: %s" % (tuple(edit["args"]) + (edit["failed"],)))
        elif chart_roundtrip.chart_kind(orig) == "xlsx":
            moved = chart_roundtrip.compare_xlsx_edit(orig, edit.get("openpyxl"), tuple(edit["args"]), add)
            notes.append("edit --insert-rows %d %d %d moved %d series" % (tuple(edit["args"]) + (moved,)))
        else:
            save = (e.get("saves") or {}).get("xls", {})
            saved = (models or {}).get(save.get("path"), (None,))[0]
            moved = chart_roundtrip.compare_edit(orig, edit.get("poi"), tuple(edit["args"]), add,
                                                 saved=getattr(saved, "charts_poi", None))
            notes.append("edit --insert-rows %d %d %d moved %d series" % (tuple(edit["args"]) + (moved,)))
    return (["original: %s" % summarise(diffs)] if diffs else []), notes


def edit_charts(entries, models, workdir):
    """The edit check's saves: xls-resave --insert-rows on each original the library opened (the
    tool from MORVAINE_TOOLS_DIR), saved in the original's format; e["edit"] gets "edited" or the
    tool's message. With charts whose series openpyxl reads, the rows go where the first series'
    values lie, and e["chart_edit"] gets the arguments and the edited file or the tool's message,
    and for an XLSX original openpyxl's reading of the edited file's charts ("openpyxl", None when
    it cannot read it); other originals get 3 rows before row 2 of the first sheet. Nothing
    without the tool."""
    tool = os.path.join(os.environ.get("MORVAINE_TOOLS_DIR", ""), "xls-resave")
    if not os.path.exists(tool):
        return
    out = os.path.join(os.path.abspath(workdir), "chart-edits")
    os.makedirs(out, exist_ok=True)
    jobs = []
    for i, e in enumerate(entries):
        if e.get("open") is not None or e.get("expect") == "failed":
            continue
        orig = models.get(e["path"], (None,))[0]
        args = chart_roundtrip.edit_arguments(orig) if orig is not None and chart_roundtrip.chart_count(orig) and \
            not chart_roundtrip.not_read(orig) else None
        path = os.path.join(out, "e%04d.%s" % (i, e["format"]))
        cmd = [tool] + (["--password", e["password"]] if e.get("password") else []) + \
            ["--insert-rows"] + [str(a) for a in args or (1, 2, 3)] + [e["path"], path]
        jobs.append((e, args, path, cmd))
    with concurrent.futures.ThreadPoolExecutor(min(4, os.cpu_count() or 1)) as pool:
        runs = list(pool.map(lambda job: subprocess.run(job[3], capture_output=True, text=True), jobs))
    for (e, args, path, _), run in zip(jobs, runs):
        failed = run.stderr.strip() or "exit %d" % run.returncode
        e["edit"] = "edit --insert-rows %d %d %d: %s" % (tuple(args or (1, 2, 3)) +
                                                        ("edited" if run.returncode == 0 else failed,))
        if args is None:
            continue
        e["chart_edit"] = {"args": list(args), "path": path} if run.returncode == 0 else \
            {"args": list(args), "failed": failed}
        if e["format"] == "xlsx" and run.returncode == 0:
            try:
                with open(path, "rb") as f:
                    e["chart_edit"]["openpyxl"] = chart_roundtrip.read_openpyxl(load_openpyxl(f.read(), False), True)
            except Exception:
                e["chart_edit"]["openpyxl"] = None


def read_poi_charts(entries, models, workdir):
    """POI reads the charts of each XLS original with charts, its XLS save and its edited save,
    in one run."""
    files, owners = [], {}
    for e in entries:
        orig = models.get(e["path"], (None,))[0] if e.get("open") is None and e["format"] == "xls" else None
        if orig is None or not chart_roundtrip.chart_count(orig):
            continue
        paths = [e["path"]] + [s["path"] for f, s in e["saves"].items() if f == "xls" and "path" in s]
        edit = e.get("chart_edit") or {}
        if "path" in edit:
            paths.append(edit["path"])
        for p in paths:
            try:
                files.append((p, plain_bytes(p, e.get("password", ""), Model())))
                owners[p] = orig
            except Unreadable:
                pass
    lines = chart_roundtrip.run_poi(files, workdir)
    for path, found in lines.items():
        charts = chart_roundtrip.from_poi(found, owners[path].sheets) if found is not None else None
        model = models.get(path, (None,))[0]
        if model is not None:
            model.charts_poi = charts
        for e in entries:
            if (e.get("chart_edit") or {}).get("path") == path:
                e["chart_edit"]["poi"] = charts


def convert_xlsx_charts(entries, models, workdir):
    """LibreOffice converts each XLSX original with charts and its XLSX save; openpyxl's reading of
    each conversion's charts goes to the model (charts_lo, None when there is no conversion or
    openpyxl cannot read it), and chart_converted says whether there is one."""
    files = []
    for e in entries:
        orig = models.get(e["path"], (None,))[0] if e.get("open") is None and e["format"] == "xlsx" else None
        if orig is None or not chart_roundtrip.chart_count(orig):
            continue
        paths = [e["path"]] + [s["path"] for f, s in e["saves"].items() if f == "xlsx" and "path" in s]
        for p in paths:
            if models.get(p, (None,))[0] is None:
                continue
            try:
                files.append((p, plain_bytes(p, e.get("password", ""), Model())))
            except Unreadable:
                pass
    for path, charts in chart_roundtrip.convert_xlsx(files, workdir, LIBREOFFICE_SECONDS).items():
        model = models[path][0]
        model.charts_lo = charts
        model.chart_converted = charts is not None


def main(manifest_path, workdir):
    with open(manifest_path, encoding="utf-8") as f:
        entries = [json.loads(line) for line in f if line.strip()]

    _WRITER_ORIGINALS.update(e["path"] for e in entries if writer_of(e["name"]) is not None)
    # Every file to be read (originals and saves), once.
    jobs = {}
    for e in entries:
        if e.get("open") is not None:
            continue
        jobs[e["path"]] = (e["path"], e["format"], e.get("password", ""))
        for fmt, save in sorted(e["saves"].items()):
            if "path" in save:
                jobs[save["path"]] = (save["path"], fmt, e.get("password", ""))
    jobs = [jobs[p] for p in sorted(jobs)]
    jobs_format = {path: fmt for path, fmt, _ in jobs}
    jobs_password = {path: password for path, _, password in jobs}
    # LibreOffice converts the XLS files (decrypted) while the other readers read every file.
    plain = []
    for path, fmt, password in jobs:
        if fmt == "xls":
            try:
                plain.append((path, plain_bytes(path, password, Model())))
            except Unreadable:
                pass
    process, pending = start_conversion(plain, workdir)
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        models = dict(zip((j[0] for j in jobs), pool.map(read_file, jobs)))
        # The XLS files with objects or notes go to ODS as well, in a second process.
        with_forms = [(p, d) for p, d in plain if models[p][0] is not None and has_objects(models[p][0])]
        ods_process, ods_pending = start_conversion(with_forms, workdir, "ods")
        # The XLSX files of originals no reader of their own reads go to XLSX through LibreOffice in a
        # third (their XLS files are in the first).
        routed = routed_files(entries, models)
        route_xlsx = []
        for path in sorted({p for _, paths in routed for p in paths if jobs_format[p] == "xlsx"}):
            try:
                route_xlsx.append((path, plain_bytes(path, jobs_password[path], Model())))
            except Unreadable:
                pass
        route_process, route_pending = start_conversion(route_xlsx, workdir, "xlsx", "route")
        converted = finish_conversion(process, pending)
        converted.update(finish_conversion(route_process, route_pending))
        route_paths = sorted({p for _, paths in routed for p in paths})
        route_models = dict(zip(route_paths, pool.map(read_route, [(p, jobs_format[p], jobs_password[p], converted.get(p))
                                                                   for p in route_paths])))
        xls = [p for p, fmt, _ in jobs if fmt == "xls" and models[p][0] is not None]
        for path, result in zip(xls, pool.map(read_conversion, [(converted.get(p), models[p][0]) for p in xls])):
            models[path] = (result, None)
        ods = finish_conversion(ods_process, ods_pending)
        for path, result in zip(ods, pool.map(read_ods_forms, [(ods[p], models[p][0]) for p in ods])):
            models[path] = (result, None)
    # LibreOffice converts the workbooks with drawing objects, original and saves, to ODS.
    frame_files = []
    for e in entries:
        orig = models.get(e["path"], (None,))[0] if e.get("open") is None else None
        if orig is None:
            continue
        try:
            data = plain_bytes(e["path"], e.get("password", ""), Model())
        except Unreadable:
            continue
        if not frames_roundtrip.wanted(data, e["format"], orig.drawing_objects):
            continue
        frame_files.append((e["path"], e["format"], data))
        for fmt, save in sorted(e["saves"].items()):
            if "path" in save and models.get(save["path"], (None,))[0] is not None:
                try:
                    frame_files.append((save["path"], fmt, plain_bytes(save["path"], e.get("password", ""), Model())))
                except Unreadable:
                    pass
    process, pending = frames_roundtrip.start(frame_files, workdir, LIBREOFFICE_SECONDS)
    for path, ods in frames_roundtrip.finish(process, pending, LIBREOFFICE_SECONDS).items():
        models[path][0].frames = frames_roundtrip.read(ods)
    read_form_controls(entries, models, workdir)
    comments_roundtrip.read_annotations(jobs, models, workdir)
    edit_charts(entries, models, workdir)
    read_poi_charts(entries, models, workdir)
    convert_xlsx_charts(entries, models, workdir)
    for path, lines in poi_condfmts(plain, workdir).items():
        if models.get(path, (None,))[0] is not None:
            models[path][0].poi_condfmts = lines

    # Last, as the checks above read each file by its own readers.
    take_route(routed, models, route_models)

    counts = dict.fromkeys(("refused-open", "failed-open", "unchecked", "passed", "failed", "refused-save"), 0)
    writers = {}
    planted = {"found": 0, "missed": 0}
    reasons, charts, left_out = {}, {"compared": 0, "left-out": 0}, {}
    header_pictures = {"originals": 0, "compared": 0}
    for e in entries:
        if e.get("open") is not None and e["format"] == "xls":
            # The charts of an original the library refused are left out of both saves.
            try:
                blocks = chart_roundtrip.chart_blocks(plain_bytes(e["path"], e.get("password", ""), Model()))
                e["chart_count"] = len(blocks or [])
            except Unreadable:
                pass
        elif e.get("open") is not None and "refused" in e["open"]:
            try:
                e["chart_count"] = chart_roundtrip.xlsx_chart_parts(plain_bytes(e["path"], e.get("password", ""), Model()))
            except Unreadable:
                pass
        try:
            status, details = check(e, models, reasons if e.get("expect") != "failed" else {},
                                    charts if e.get("expect") != "failed" else {},
                                    left_out if e.get("expect") != "failed" else {},
                                    header_pictures if e.get("expect") != "failed" else {})
        except Exception:
            status, details = "failed", "the comparison failed: " + traceback.format_exc().replace("\n", " ")
        if e.get("expect") == "failed":
            # A self-check: its saves hold planted differences, which must be found.
            planted["found" if status == "failed" else "missed"] += 1
        else:
            counts[status] += 1
            writer = writer_of(e["name"])
            if writer is not None:
                count_writer(writers.setdefault(writer, new_writer_counts()), e, status)
        # Lines say refused for either refusal; the details say which.
        print("%s\t%s\t%s" % (e["name"], "refused" if status.startswith("refused") else
                               "failed" if status == "failed-open" else status, details))
    compared = counts["passed"] + counts["failed"] + counts["refused-save"]
    summary = {"files": sum(counts.values()), "opened": compared + counts["unchecked"], "compared": compared}
    summary.update(counts)
    summary.update(("planted-" + k, v) for k, v in planted.items())
    summary.update(("charts-" + k, v) for k, v in charts.items())
    summary.update(("header-pictures-" + k, v) for k, v in header_pictures.items())
    # Entries of members the saves left out: in all, then by kind.
    summary["left-out"] = sum(left_out.values())
    summary.update(("left-out-" + k.replace(" ", "-"), v) for k, v in sorted(left_out.items()))
    print("SUMMARY\t" + " ".join("%s=%d" % (k, v) for k, v in summary.items()))
    print("REFUSALS\t" + " | ".join("%d x %s" % (n, r) for r, n in sorted(reasons.items(), key=lambda x: (-x[1], x[0]))))
    for writer, w in sorted(writers.items()):
        line = {k: v for k, v in w.items() if k not in ("reasons", "left-out-kinds")}
        line.update(("left-out-" + k.replace(" ", "-"), v) for k, v in sorted(w["left-out-kinds"].items()))
        print("WRITER\t%s\t%s" % (writer, " ".join("%s=%d" % (k, v) for k, v in line.items())))
        print("WRITER-REFUSALS\t%s\t%s" % (writer, " | ".join(
            "%d x %s" % (n, r) for r, n in sorted(w["reasons"].items(), key=lambda x: (-x[1], x[0])))))
    return 0


def writer_of(name):
    """The writer of a workbook of another program: the folder under data/writers/."""
    parts = name.split("/")
    return parts[2] if len(parts) > 3 and parts[0] == "data" and parts[1] == "writers" else None


def new_writer_counts():
    counts = dict.fromkeys(("files", "opened", "passed", "failed", "unchecked", "refused-open", "failed-open",
                            "refused-save", "both-saves", "left-out"), 0)
    counts.update({"reasons": {}, "left-out-kinds": {}})
    return counts


def count_writer(w, e, status):
    """Counts one workbook of a writer: its status, its saves, their left-out entries by kind and
    the library's refusals by message."""
    w["files"] += 1
    w[status] += 1
    opened = e.get("open")
    if opened is None:
        w["opened"] += 1
    elif "refused" in opened:
        w["reasons"]["open: " + opened["refused"]] = w["reasons"].get("open: " + opened["refused"], 0) + 1
    saves = e.get("saves", {})
    if all("path" in saves.get(fmt, {}) for fmt in ("xls", "xlsx")):
        w["both-saves"] += 1
    for fmt, save in sorted(saves.items()):
        if "refused" in save:
            reason = fmt + " save: " + save["refused"]
            w["reasons"][reason] = w["reasons"].get(reason, 0) + 1
        for member, _ in save.get("left_out", []):
            kind = left_out_kind(member)
            w["left-out"] += 1
            w["left-out-kinds"][kind] = w["left-out-kinds"].get(kind, 0) + 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
