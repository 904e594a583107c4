"""Prints each cell of each XLSX workbook named in the list file, as liborcus (python3-orcus) reads
it, in the line format of readings.md:  orcus_cells.py LIST
orcus has no date type (a date cell is the number it holds) and gives a formula cell its cached
result as a number or a text; a result it does not keep is the text "#ERR!"."""

import orcus
from orcus import xlsx

from readings import esc, print_readings


def column(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(65 + rest) + name
    return name


def kind_and_text(cell):
    value = cell.value
    if cell.type in (orcus.CellType.EMPTY, orcus.CellType.UNKNOWN) or value is None:
        return None
    if cell.type in (orcus.CellType.STRING_WITH_ERROR, orcus.CellType.FORMULA_WITH_ERROR):
        return "e", esc(str(value))
    if isinstance(value, bool):
        return "b", "TRUE" if value else "FALSE"
    if isinstance(value, (int, float)):
        return "n", repr(float(value))
    return "s", esc(str(value))


def read_book(path):
    with open(path, "rb") as f:
        book = xlsx.read(f, recalc=False)
    for sheet in book.sheets:
        name = esc(sheet.name)
        yield "S\t" + name
        for r, row in enumerate(sheet.get_rows()):
            for c, cell in enumerate(row):
                read = kind_and_text(cell)
                if read and not (read[0] == "s" and read[1] == ""):
                    yield "C\t%s\t%s%d\t%s\t%s" % (name, column(c), r + 1, read[0], read[1])


if __name__ == "__main__":
    print_readings(read_book)
