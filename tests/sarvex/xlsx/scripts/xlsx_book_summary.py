#!/usr/bin/python3
"""Prints the workbook-level facts of each file named, one a line, as python3-openpyxl reads an
XLSX file and python3-xlrd an XLS file: sheets with their state in order, defined names with
their scope, the custom number formats, the fonts (name, bold, italic) and the cell style names.
Of an XLSX file's cell styles only those a save keeps count (user-defined ones, Normal, built-in
ones the user changed and those a cell format stands on), with the number formats of those and of
the cell formats: a built-in style nothing uses is not saved.
Each file's lines follow a line "=== FILE"; a file that cannot be read gives "=== FILE failed".
xlsx_book_summary.py FILE..."""
import sys


def raw_print_names(path):
    """(name, sheet title) of each print area and print titles name of the workbook part."""
    import zipfile
    from xml.etree import ElementTree
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    try:
        with zipfile.ZipFile(path) as z:
            root = ElementTree.fromstring(z.read("xl/workbook.xml"))
    except Exception:
        return []
    sheets = [sheet.get("name") for sheet in root.iter(main + "sheet")]
    out = []
    for defined in root.iter(main + "definedName"):
        local = defined.get("localSheetId")
        if defined.get("name") in ("_xlnm.Print_Area", "_xlnm.Print_Titles") and local and local.isdigit():
            if int(local) < len(sheets):
                out.append((defined.get("name"), sheets[int(local)]))
    return out


def raw_styles_in_use(path):
    """The names of the cell styles of the styles part that a save keeps: user-defined styles, the
    Normal style and its format, built-in styles the user changed and those a cell format stands
    on. None when the part does not read."""
    import zipfile
    from xml.etree import ElementTree
    try:
        with zipfile.ZipFile(path) as z:
            root = ElementTree.fromstring(z.read("xl/styles.xml"))
        local = lambda element: element.tag.rsplit("}", 1)[-1]
        parents = set()
        for element in root:
            if local(element) == "cellXfs":
                parents.update(int(xf.get("xfId", "0")) for xf in element)
        kept = set()
        for element in root.iter():
            if local(element) != "cellStyle":
                continue
            builtin = element.get("builtinId")
            custom = element.get("customBuiltin") in ("1", "true")
            xf = int(element.get("xfId", "0"))
            if builtin is None or builtin == "0" or custom or xf == 0 or xf in parents:
                kept.add(element.get("name"))
        return kept
    except Exception:
        return None


def openpyxl_facts(path):
    import openpyxl
    from openpyxl.styles.numbers import BUILTIN_FORMATS_MAX_SIZE, BUILTIN_FORMATS_REVERSE
    book = openpyxl.load_workbook(path)
    out = []
    for sheet in book.worksheets:
        out.append("sheet %r %s" % (sheet.title, sheet.sheet_state))
    names = []
    for name in book.defined_names.definedName:
        scope = -1 if name.localSheetId is None else int(name.localSheetId)
        names.append((name.name, scope))
    # openpyxl moves the print areas and titles of the sheets out of the names.
    for index, sheet in enumerate(book.worksheets):
        if sheet.print_area:
            names.append(("_xlnm.Print_Area", index))
        if sheet.print_title_rows or sheet.print_title_cols:
            names.append(("_xlnm.Print_Titles", index))
    # openpyxl drops a print area or titles it cannot parse (such as "#REF!"): those of the file.
    titles = [sheet.title for sheet in book.worksheets]
    for name, sheet in raw_print_names(path):
        key = (name, titles.index(sheet) if sheet in titles else -1)
        if key[1] >= 0 and key not in names:
            names.append(key)
    out.extend("name %r %d" % n for n in sorted(names))
    kept = raw_styles_in_use(path)
    named = [style for style in book._named_styles if kept is None or style.name in kept]
    formats = set(str(book._number_formats[style.numFmtId - BUILTIN_FORMATS_MAX_SIZE])
                  for style in book._cell_styles if style.numFmtId >= BUILTIN_FORMATS_MAX_SIZE)
    formats.update(str(style.number_format) for style in named
                   if style.number_format not in BUILTIN_FORMATS_REVERSE)
    formats = sorted(formats)
    out.extend("format %r" % f for f in formats)
    fonts = sorted(set((f.name or "", bool(f.b), bool(f.i)) for f in book._fonts))
    out.extend("font %r %s %s" % f for f in fonts)
    out.extend("style %r" % s for s in sorted(set(style.name for style in named)))
    return out


def xlrd_facts(path):
    import struct
    import xlrd
    import xlrd.book
    # xlrd lists worksheets only; openpyxl lists a macro sheet too, so the sheet entries of
    # worksheets and macro sheets are taken from the BOUNDSHEET records, in order.
    entries = []
    handle = xlrd.book.Book.handle_boundsheet

    def noting(self, data):
        handle(self, data)
        visibility, kind = struct.unpack("<BB", data[4:6])
        if self.biff_version >= 80:
            name = xlrd.book.unpack_unicode(data, 6, lenlen=1)
        else:
            name = xlrd.book.unpack_string(data, 6, self.encoding, lenlen=1)
        if kind in (0, 1):
            entries.append((name, visibility))

    xlrd.book.Book.handle_boundsheet = noting
    try:
        book = xlrd.open_workbook(path, formatting_info=True)
    finally:
        xlrd.book.Book.handle_boundsheet = handle
    out = []
    states = {0: "visible", 1: "hidden", 2: "veryHidden"}
    # A BIFF2-4 file has one sheet and no BOUNDSHEET.
    for name, visibility in entries or [(sheet.name, sheet.visibility) for sheet in book.sheets()]:
        out.append("sheet %r %s" % (name, states.get(visibility & 3, visibility)))
    names = []
    for name in book.name_obj_list:
        label = name.name
        # An XLS file names each function newer than the format ("_xlfn."); XLSX needs no name.
        if label.startswith("_xlfn."):
            continue
        if name.builtin:
            label = "_xlnm." + {"\x06": "Print_Area", "\x07": "Print_Titles", "\x0d": "_FilterDatabase"}.get(
                label, label)
        names.append((label, name.scope if name.scope >= 0 else -1))
    out.extend("name %r %d" % n for n in sorted(names))
    # A file's own formats: from 164 on, and any FORMAT record past openpyxl's built-in ids
    # (xlrd lists the ids it knows without a record as None); and the currency formats 5 to 8,
    # whose text a file gives in its own FORMAT records, as an XLSX file may give it.
    formats = sorted(set(f.format_str for k, f in book.format_map.items()
                         if (k >= 50 or 5 <= k <= 8) and f.format_str))
    out.extend("format %r" % f for f in formats)
    # BIFF8 says bold by the weight; the old bold bit is to be ignored.
    fonts = sorted(set((f.name, f.weight >= 700, bool(f.italic)) for f in book.font_list))
    out.extend("font %r %s %s" % f for f in fonts)
    out.extend("style %r" % s for s in sorted(set(book.style_name_map)))
    return out


def main(paths):
    for path in paths:
        try:
            facts = xlrd_facts(path) if path.lower().endswith(".xls") else openpyxl_facts(path)
        except Exception:  # any failure of the reader counts as unreadable
            print("=== %s failed" % path)
            continue
        print("=== %s" % path)
        for line in facts:
            print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
