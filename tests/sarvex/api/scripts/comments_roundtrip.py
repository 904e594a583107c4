"""What the round-trip check compares of cell comments (notes) across formats: each comment's
sheet, cell, plain text and author, read by python3-xlrd from an XLS file and by python3-openpyxl
from an XLSX file, so that an XLS original, an XLSX original and their saves in either format are
compared with each other.

What legitimately differs, and how it is compared:
- an XLS note keeps at most 54 characters of its author and never an empty one (the library
  writes "a"): when either side is an XLS file, both sides' authors are compared so cut;
- the formatting runs of a comment are compared between XLS files only (roundtrip_compare.py's
  "notes"); here the plain text counts;
- line ends inside a comment are compared as "\\n".
"""

# The comparisons this module adds, in the order the summary names them.
KINDS = ("comments",)

SHOWN = 3


def _text(text):
    return (text or "").replace("\r\n", "\n").replace("\r", "\n")


def read_xls(book, model):
    """The comments of every sheet of an xlrd book."""
    model.comments = sorted((sheet.name, r, c, _text(n.text), n.author or "")
                            for sheet in book.sheets() for (r, c), n in sheet.cell_note_map.items())
    model.comments_from_xls = True


def read_xlsx(wb, model):
    """The comments of every worksheet of an openpyxl workbook."""
    comments = []
    for ws in wb.worksheets:
        for (r, c), cell in ws._cells.items():
            if cell.comment is not None:
                comments.append((ws.title, r - 1, c - 1, _text(cell.comment.text), cell.comment.author or ""))
    model.comments = sorted(comments)
    model.comments_from_xls = False


def _as_xls(comments):
    return sorted((s, r, c, t, (a or "a")[:54]) for s, r, c, t, a in comments)


def compare(orig, save, add):
    a, b = getattr(orig, "comments", None), getattr(save, "comments", None)
    if a is None or b is None:
        return
    if getattr(orig, "comments_from_xls", False) or getattr(save, "comments_from_xls", False):
        a, b = _as_xls(a), _as_xls(b)
    if a != b:
        add("comments", "%r != %r" % ([x for x in a if x not in b][:SHOWN], [x for x in b if x not in a][:SHOWN]))
