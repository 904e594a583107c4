"""Page headers, footers and margins of each worksheet for the round-trip check.

XLS: the HEADER, FOOTER, HEADERFOOTER (the sheet's own, without a view), margin and SETUP records
of each sheet substream, walked with python3-olefile (records of charts embedded in a sheet are
passed over). XLSX: the headerFooter and pageMargins elements of each sheet part, read as XML.

What is compared per sheet:
- the odd-page header and footer texts as stored; the even-page texts only where different odd
  and even pages are set, the first-page texts only where a different first page is set (texts
  of a switch that is off have no effect, and an XLSX writer leaves them out);
- each margin the original stores, within a millionth of an inch (an XLSX writer may keep 15
  significant digits only); a margin the original leaves to its default may be stored by a save
  (an XLSX file stores the six together). The header and footer margins count only beside all
  four page margins, since an XLS file stores the last two always.
Texts of BIFF5 and older files are in a code page of their own: only their margins are compared.
"""
import io
import struct
import zipfile
from xml.etree import ElementTree

import filter_roundtrip

KINDS = ("headers and footers", "print margins")


def _chars(body, pos, count):
    """count characters of a string without its length: option byte then the characters."""
    if count == 0 or pos >= len(body):
        return "", pos
    wide = body[pos] & 1
    pos += 1
    size = count * (2 if wide else 1)
    raw = body[pos:pos + size]
    return (raw.decode("utf-16-le", "replace") if wide else raw.decode("latin-1")), pos + size


def _unicode_string(body):
    if len(body) < 3:
        return ""
    (count,) = struct.unpack_from("<H", body, 0)
    return _chars(body, 2, count)[0]


def _header_footer_ext(body):
    """(different odd/even, different first, even header, even footer, first header, first footer)
    of the sheet's own HEADERFOOTER, None for another view's."""
    if len(body) < 38 or any(body[12:28]):
        return None
    flags, he, fe, hf, ff = struct.unpack_from("<HHHHH", body, 28)
    pos, texts = 38, []
    for count in (he, fe, hf, ff):
        # Each present text is a whole string: its own count, then option byte and characters.
        text, pos = _chars(body, pos + 2, count) if count else ("", pos)
        texts.append(text)
    return (bool(flags & 1), bool(flags & 2)) + tuple(texts)


def _model(odd_header, odd_footer, ext, page, hf):
    diff_even, diff_first, even_header, even_footer, first_header, first_footer = ext
    texts = (odd_header, odd_footer, diff_even, diff_first,
             (even_header, even_footer) if diff_even else None,
             (first_header, first_footer) if diff_first else None)
    margins = tuple(page) + (tuple(hf) if None not in page and hf is not None else (None, None))
    return texts, margins


def read_xls(data, book, model):
    """Fills model.print_setup {sheet: (texts, margins)} of an XLS file."""
    records = filter_roundtrip._records(data, own_only=True)
    if records is None:
        return
    sheets = [name for _, name, _ in getattr(book, "rt_sheets", [])]
    biff8 = getattr(book, "biff_version", 80) >= 80
    found = {}
    for sheet, rid, body in records:
        s = found.setdefault(sheet, {"header": "", "footer": "", "ext": (False, False, "", "", "", ""),
                                     "page": [None] * 4, "hf": None})
        if rid == 0x0014 and biff8:
            s["header"] = _unicode_string(body)
        elif rid == 0x0015 and biff8:
            s["footer"] = _unicode_string(body)
        elif rid == 0x089C and biff8:
            ext = _header_footer_ext(body)
            if ext is not None:
                s["ext"] = ext
        elif 0x0026 <= rid <= 0x0029 and len(body) >= 8:
            # left, right, top, bottom
            s["page"][rid - 0x0026] = struct.unpack_from("<d", body, 0)[0]
        elif rid == 0x00A1 and len(body) >= 32:
            s["hf"] = struct.unpack_from("<dd", body, 16)
    model.print_setup = {}
    for sheet, s in found.items():
        if sheet < len(sheets):
            p = s["page"]
            texts, margins = _model(s["header"], s["footer"], s["ext"], (p[0], p[1], p[2], p[3]), s["hf"])
            model.print_setup[sheets[sheet]] = (texts if biff8 else None, margins)


def read_xlsx(data, model):
    """Fills model.print_setup {sheet: (texts, margins)} of an XLSX file from its worksheet parts."""
    model.print_setup = {}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for sheet, part in filter_roundtrip._sheet_parts(z).items():
            try:
                root = ElementTree.fromstring(z.read(part))
            except ElementTree.ParseError:
                continue
            if root.tag.rpartition("}")[2] != "worksheet":
                continue
            texts = {"oddHeader": "", "oddFooter": "", "evenHeader": "", "evenFooter": "", "firstHeader": "",
                     "firstFooter": ""}
            flags = (False, False)
            page, hf = (None, None, None, None), None
            for child in root:
                tag = child.tag.rpartition("}")[2]
                if tag == "headerFooter":
                    flags = tuple(child.get(a, "0") in ("1", "true") for a in ("differentOddEven", "differentFirst"))
                    for item in child:
                        name = item.tag.rpartition("}")[2]
                        if name in texts:
                            texts[name] = item.text or ""
                elif tag == "pageMargins":
                    def value(a):
                        v = child.get(a)
                        return float(v) if v is not None else None
                    page = (value("left"), value("right"), value("top"), value("bottom"))
                    hf = (value("header"), value("footer"))
            ext = flags + (texts["evenHeader"], texts["evenFooter"], texts["firstHeader"], texts["firstFooter"])
            model.print_setup[sheet] = _model(texts["oddHeader"], texts["oddFooter"], ext, page, hf)


def _same_margins(orig, save):
    return all(x is None or (y is not None and abs(x - y) <= 1e-6) for x, y in zip(orig, save))


def compare(orig, save, add):
    a, b = getattr(orig, "print_setup", None), getattr(save, "print_setup", None)
    if a is None or b is None:
        return
    # Sheets missing on one side are the sheet comparison's business.
    for sheet in sorted(set(a) & set(b)):
        x, y = a[sheet], b[sheet]
        if x[0] is not None and y[0] is not None and x[0] != y[0]:
            add("headers and footers", "%s %r != %r" % (sheet, x[0], y[0]))
        if not _same_margins(x[1], y[1]):
            add("print margins", "%s %r != %r" % (sheet, x[1], y[1]))
