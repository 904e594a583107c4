"""The reference reading of workbooks: openpyxl for XLSX, xlrd for XLS, in the line format every
reader script prints (see readings.md):
  reference.py LIST
LIST names one workbook a line. An empty text is no cell, as for most readers."""
import datetime
import warnings

import openpyxl
import openpyxl.utils.datetime
import xlrd

from readings import esc, print_readings

warnings.simplefilter("ignore")


def number(value):
    return repr(float(value)) if isinstance(value, float) else str(value)


def read_xlsx(path):
    book = openpyxl.load_workbook(path, data_only=True)
    for sheet in book.worksheets:
        yield "S\t" + esc(sheet.title)
        for row in sheet.iter_rows():
            for cell in row:
                value = cell.value
                if value is None or value == "":
                    continue
                if isinstance(value, bool):
                    kind, text = "b", "TRUE" if value else "FALSE"
                elif isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                    kind, text = "d", number(openpyxl.utils.datetime.to_excel(value, book.epoch))
                elif isinstance(value, (int, float)):
                    kind, text = "n", number(value)
                elif cell.data_type == "e":
                    kind, text = "e", value
                else:
                    kind, text = "s", esc(str(value))
                yield "C\t%s\t%s\t%s\t%s" % (esc(sheet.title), cell.coordinate, kind, text)


def read_xls(path):
    book = xlrd.open_workbook(path)
    for sheet in book.sheets():
        yield "S\t" + esc(sheet.name)
        for r in range(sheet.nrows):
            for c, cell in enumerate(sheet.row(r)):
                ref = xlrd.formula.cellname(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK) or cell.value == "":
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    kind, text = "s", esc(cell.value)
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    kind, text = "n", number(cell.value)
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    kind, text = "d", number(cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    kind, text = "b", "TRUE" if cell.value else "FALSE"
                else:
                    kind, text = "e", xlrd.error_text_from_code.get(cell.value, "#?")
                yield "C\t%s\t%s\t%s\t%s" % (esc(sheet.name), ref, kind, text)


if __name__ == "__main__":
    print_readings(lambda path: (read_xls if path.lower().endswith(".xls") else read_xlsx)(path))
