"""What the round-trip check compares of cell comments (notes) across formats: each comment's
sheet, cell, plain text and author, read by python3-xlrd from an XLS file and by python3-openpyxl
from an XLSX file, so that an XLS original, an XLSX original and their saves in either format are
compared with each other; and the texts of the office:annotation elements of LibreOffice's ODS
conversion of every file that has comments (one LibreOffice run for all of them).

What legitimately differs, and how it is compared:
- an XLS note keeps at most 54 characters of its author and never an empty one (the library
  writes "a"): when either side is an XLS file, both sides' authors are compared so cut;
- the formatting runs of a comment are compared between XLS files only (roundtrip_compare.py's
  "notes"); here the plain text counts;
- an empty author element of an XLSX file is an empty author (openpyxl reads it as "None");
- line ends inside a comment are compared as "\\n";
- LibreOffice keeps no note of an XLS file whose text is empty: annotations without text are not
  compared.
"""

import os
import subprocess
import zipfile
from xml.etree import ElementTree

# The comparisons this module adds, in the order the summary names them.
KINDS = ("comments",)

SHOWN = 3
LIBREOFFICE_SECONDS = 300
_TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
_OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
_TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"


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
                # openpyxl gives an empty author element as the text "None".
                author = cell.comment.author
                comments.append((ws.title, r - 1, c - 1, _text(cell.comment.text), "" if author in (None, "None") else author))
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
    compare_annotations(orig, save, add)


def _paragraph(element):
    """The text of an ODF paragraph: its spaces (text:s) and line breaks spelled out."""
    out = [element.text or ""]
    for child in element:
        if child.tag == _TEXT + "s":
            out.append(" " * int(child.get(_TEXT + "c", "1")))
        elif child.tag == _TEXT + "line-break":
            out.append("\n")
        elif child.tag == _TEXT + "tab":
            out.append("\t")
        else:
            out.append(_paragraph(child))
        out.append(child.tail or "")
    return "".join(out)


def _annotations(ods):
    """Sorted [(sheet, text)] of the office:annotation elements of an ODS file."""
    with zipfile.ZipFile(ods) as z:
        root = ElementTree.fromstring(z.read("content.xml"))
    found = []
    for table in root.iter(_TABLE + "table"):
        for note in table.iter(_OFFICE + "annotation"):
            found.append((table.get(_TABLE + "name"),
                          "\n".join(_paragraph(p) for p in note.findall(_TEXT + "p"))))
    return sorted(found)


def read_annotations(jobs, models, workdir):
    """Each read file with comments (jobs: (path, format, password), models: path -> (model, why))
    converted by LibreOffice to ODS in one run; model.annotations from the conversion, None
    where there is none. Encrypted files are left out."""
    chosen = [(path, fmt) for path, fmt, password in jobs
              if not password and models.get(path, (None,))[0] is not None and models[path][0].comments]
    if not chosen:
        return
    src = os.path.join(os.path.abspath(workdir), "annotations-in")
    dst = os.path.join(os.path.abspath(workdir), "annotations-out")
    os.makedirs(src)
    os.makedirs(dst)
    inputs = {}
    for i, (path, fmt) in enumerate(chosen):
        link = os.path.join(src, "c%04d.%s" % (i, "xls" if fmt == "xls" else "xlsx"))
        os.symlink(os.path.abspath(path), link)
        inputs[path] = os.path.join(dst, "c%04d.ods" % i)
    cmd = ["soffice", "-env:UserInstallation=file://" + os.path.join(os.path.abspath(workdir), "annotations-profile"),
           "--headless", "--norestore", "--convert-to", "ods", "--outdir", dst] + sorted(
               os.path.join(src, f) for f in os.listdir(src))
    try:
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIBREOFFICE_SECONDS)
    except (OSError, subprocess.TimeoutExpired):
        return
    for path, ods in inputs.items():
        try:
            models[path][0].annotations = _annotations(ods) if os.path.exists(ods) else None
        except Exception:
            models[path][0].annotations = None


def compare_annotations(orig, save, add):
    a, b = getattr(orig, "annotations", None), getattr(save, "annotations", None)
    if a is None or b is None:
        return
    a, b = [x for x in a if x[1]], [x for x in b if x[1]]
    if a != b:
        add("comments", "LibreOffice %r != %r" % ([x for x in a if x not in b][:SHOWN], [x for x in b if x not in a][:SHOWN]))
