#!/usr/bin/python3
"""Texts with emoji in a workbook, written by python3-openpyxl and checked by python3-xlrd:

  emoji_texts.py make OUT.xlsx   sheet "Payees": for each number of emoji from 0 to 15 a column
                                 of 600 payees such as "Café 12 😀🍕", and on A1 a comment of
                                 5,000 emoji (longer than one record of an XLS file)
  emoji_texts.py check IN.xls    xlrd reads every payee and the comment as written; prints the
                                 number of texts read

xlrd decodes each record's characters on their own, so it refuses a file whose records cut an
emoji between the two halves of its surrogate pair.
"""
import sys

ROWS = 600
EMOJI = range(16)
NOTE = "\U0001F600" * 5000


def payee(row, emoji):
    tail = "".join("\U0001F355" if k % 2 else "\U0001F600" for k in range(emoji))
    return "Caf\u00e9 %d %s" % (row, tail) if emoji else "Caf\u00e9 %d" % row


def make(path):
    from openpyxl import Workbook
    from openpyxl.comments import Comment
    wb = Workbook()
    wb.properties.creator = None
    ws = wb.active
    ws.title = "Payees"
    for row in range(ROWS):
        for emoji in EMOJI:
            ws.cell(row=row + 1, column=emoji + 1, value=payee(row, emoji))
    ws["A1"].comment = Comment(NOTE, "Morvaine")
    wb.save(path)


def check(path):
    import xlrd
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_name("Payees")
    read = 0
    for row in range(ROWS):
        for emoji in EMOJI:
            want = payee(row, emoji)
            got = sheet.cell_value(row, emoji)
            assert got == want, (row, emoji, got, want)
            read += 1
    note = sheet.cell_note_map.get((0, 0))
    assert note is not None and note.text == NOTE, note and len(note.text)
    print(read + 1)


if __name__ == "__main__":
    {"make": make, "check": check}[sys.argv[1]](sys.argv[2])
