"""The cells of the speed comparisons, as tests/tools/SarvexCellGrid.h writes them: ROWS x 26
cells, rows and columns 1-based, cycling through a payee text "Payee row/col", an amount
(row * 26 + col) / 100 and a date serial 45000 + row % 3000 in the format "yyyy-mm-dd"; and the
line "cells=N texts=N chars=N sum=S" in which sarvex-cells reports what it read."""

DATE_FORMAT = "yyyy-mm-dd"


def cells(rows):
    """(row, col, kind, value) in row-major order; kind is "text", "number" or "date"."""
    for r in range(1, rows + 1):
        for c in range(1, 27):
            kind = (c - 1) % 3
            if kind == 0:
                yield r, c, "text", "Payee %d/%d" % (r, c)
            elif kind == 1:
                yield r, c, "number", (r * 26 + c) / 100.0
            else:
                yield r, c, "date", 45000.0 + r % 3000


class Totals:
    """Counts values as sarvex-cells does: every stored cell, texts and their UTF-16 units, and the
    sum of numbers and dates in reading order."""

    def __init__(self):
        self.cells = self.texts = self.chars = 0
        self.sum = 0.0

    def text(self, value):
        self.texts += 1
        self.chars += len(value.encode("utf-16-le")) // 2

    def line(self):
        return "cells=%d texts=%d chars=%d sum=%.2f" % (self.cells, self.texts, self.chars, self.sum)
