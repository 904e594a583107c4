"""Pictures of page headers and footers (the "&G" pictures) of each sheet for the round-trip check.

XLS: the sheet's header/footer drawing (HEADERIMAGE records, 0x0866, each after a 14-byte prefix)
names each picture's section by its shape name and its stored picture by number; the pictures
are the blip store of the workbook's header/footer drawing group (HEADERIMAGE records of the
globals). Both are walked with python3-olefile and the OfficeArt records read here.
XLSX: the VML part that the sheet's legacyDrawingHF element names, read as XML (with a plain
pattern match for VML that is not well-formed): each shape's id is its section, its imagedata's
relationship the image part.

A section is "LH", "CH", "RH", "LF", "CF" or "RF" (left, centre and right of the header, then of
the footer), followed by "FIRST" for the first page or "EVEN" for even pages. What is compared
per sheet and section: that a picture is there and, where python3-pil reads the picture, its
size in pixels. Neither its bytes nor its type are: a save may store a picture of another kind
as PNG.
"""
import io
import re
import struct
import zipfile
from xml.etree import ElementTree

import escher_summary
import filter_roundtrip
import xlsx_roundtrip

KINDS = ("header pictures",)

HEADERIMAGE, BOUNDSHEET, BOF, EOF = 0x0866, 0x0085, 0x0809, 0x000A
_SECTION = re.compile(r"^(LH|CH|RH|LF|CF|RF)(FIRST|EVEN)?$", re.IGNORECASE)


def _section(name):
    """The section a shape's name or id gives, in capitals; None for another name."""
    m = _SECTION.match((name or "").strip())
    return m.group(0).upper() if m else None


def _size(data):
    """(width, height) of a picture python3-pil reads, else ("present",)."""
    try:
        from PIL import Image
        with Image.open(io.BytesIO(data)) as image:
            if image.format in ("PNG", "JPEG", "GIF", "BMP", "DIB", "TIFF"):
                return tuple(image.size)
    except Exception:
        pass
    return ("present",)


# ---- XLS ------------------------------------------------------------------------------------------


def _escher(data, pos, end, depth, out):
    """Appends (record id, instance, body) of each OfficeArt atom in data[pos:end], depth first."""
    while pos + 8 <= end:
        pre, rid, size = struct.unpack_from("<HHI", data, pos)
        body = pos + 8
        stop = min(end, body + size)
        if pre & 0xF == 0xF and depth < 64:
            out.append((rid, pre >> 4, None))
            _escher(data, body, stop, depth + 1, out)
        else:
            out.append((rid, pre >> 4, data[body:stop]))
        pos = body + size


def _shape_pictures(tree):
    """[(shape name, blip number)] of the shapes of a header/footer drawing: the name from the
    wzName property (0x0380, a complex UTF-16 text), the 1-based blip number from pib (0x0104)."""
    items = []
    _escher(tree, 0, len(tree), 0, items)
    shapes, current = [], None
    for rid, instance, body in items:
        if rid == 0xF004:
            current = {"name": None, "pib": None}
            shapes.append(current)
        elif rid in (0xF00B, 0xF122) and current is not None and body is not None:
            complex_at = 6 * instance
            for k in range(instance):
                if 6 * k + 6 > len(body):
                    break
                pid, value = struct.unpack_from("<HI", body, 6 * k)
                number, is_complex = pid & 0x3FFF, pid & 0x8000
                if is_complex:
                    text = body[complex_at:complex_at + value]
                    complex_at += value
                    if number == 0x0380:
                        current["name"] = text.decode("utf-16-le", "replace").split("\x00")[0]
                elif number == 0x0104:
                    current["pib"] = value
    return [(s["name"], s["pib"]) for s in shapes if s["pib"]]


def read_xls(data, model):
    """Fills model.header_pictures {sheet: {section: size}} of a BIFF8 file; an older stream has
    none ({}), a stream olefile cannot walk leaves it None."""
    try:
        import olefile
        ole = olefile.OleFileIO(io.BytesIO(data))
        stream = ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()
    except Exception:
        return
    model.header_pictures = {}
    if len(stream) < 6 or struct.unpack("<H", stream[4:6])[0] < 0x0600:
        return
    group, trees, sheets = bytearray(), {}, []
    depth, pos, owner, substream = 0, 0, None, -1
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        body = stream[pos + 4:pos + 4 + size]
        if rid == BOF:
            depth += 1
            if depth == 1:
                # A substream is the sheet whose BOUNDSHEET offset it starts at; the first is the globals.
                substream += 1
                owner = next((name for offset, name in sheets if offset == pos), None)
        elif rid == EOF:
            depth -= 1
        elif rid == BOUNDSHEET and depth == 1 and substream == 0 and len(body) >= 8:
            count, flags = body[6], body[7]
            name = body[8:8 + count * 2].decode("utf-16-le", "replace") if flags & 1 else body[8:8 + count].decode("latin-1")
            sheets.append((struct.unpack_from("<I", body, 0)[0], name))
        elif rid == HEADERIMAGE and depth == 1:
            if substream == 0:
                group.extend(body[14:])
            elif owner is not None:
                trees.setdefault(owner, bytearray()).extend(body[14:])
        pos += 4 + size
    items = []
    _escher(bytes(group), 0, len(group), 0, items)
    blips = [escher_summary.extract(body)[1] for rid, _, body in items if rid == 0xF007 and body is not None]
    for sheet, tree in trees.items():
        found = {}
        for name, pib in _shape_pictures(bytes(tree)):
            section = _section(name)
            if section is None:
                continue
            pib &= 0xFFFF
            found[section] = _size(blips[pib - 1]) if 1 <= pib <= len(blips) and blips[pib - 1] else ("missing",)
        if found:
            model.header_pictures[sheet] = found


# ---- XLSX -----------------------------------------------------------------------------------------

_REL_ID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
_SHAPE = re.compile(rb"<v:shape\b([^>]*)>(.*?)</v:shape>", re.DOTALL)
_ATTR = re.compile(rb'([\w:]+)\s*=\s*"([^"]*)"')


def _rels(z, names, part):
    folder, _, base = part.rpartition("/")
    rels = ((folder + "/") if folder else "") + "_rels/" + base + ".rels"
    if rels.lower() not in names:
        return {}
    root = ElementTree.fromstring(z.read(names[rels.lower()]))
    return {r.get("Id"): xlsx_roundtrip._resolve(part, r.get("Target", "")) for r in root
            if r.tag.rpartition("}")[2] == "Relationship" and r.get("TargetMode") != "External"}


def _vml_shapes(text):
    """[(shape id, imagedata relationship id)] of a VML part: as XML, or where the part is not
    well-formed (VML writers leave tags open), by matching the shape elements."""
    out = []
    try:
        for shape in ElementTree.fromstring(text).iter():
            if shape.tag.rpartition("}")[2] != "shape":
                continue
            image = next((e for e in shape.iter() if e.tag.rpartition("}")[2] == "imagedata"), None)
            rid = None
            if image is not None:
                rid = next((v for k, v in image.attrib.items() if k.rpartition("}")[2] == "relid"), None)
            out.append((shape.get("id"), rid))
        return out
    except ElementTree.ParseError:
        pass
    for attrs, inner in _SHAPE.findall(text):
        shape = dict(_ATTR.findall(attrs))
        image = re.search(rb"<v:imagedata\b([^>]*)>", inner)
        rid = dict(_ATTR.findall(image.group(1))).get(b"o:relid") if image else None
        out.append(((shape.get(b"id") or b"").decode("utf-8", "replace"), rid.decode("utf-8", "replace") if rid else None))
    return out


def read_xlsx(data, model):
    """Fills model.header_pictures {sheet: {section: size}} of a package; a picture whose image part
    is missing counts as ("missing",)."""
    model.header_pictures = {}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        names = {n.lower(): n for n in z.namelist()}
        for sheet, part in filter_roundtrip._sheet_parts(z).items():
            try:
                root = ElementTree.fromstring(z.read(part))
            except ElementTree.ParseError:
                continue
            hf = next((e for e in root if e.tag.rpartition("}")[2] == "legacyDrawingHF"), None)
            if hf is None:
                continue
            vml = _rels(z, names, part).get(next((v for k, v in hf.attrib.items() if k.rpartition("}")[2] == "id"), None))
            if not vml or vml.lower() not in names:
                continue
            images = _rels(z, names, names[vml.lower()])
            found = {}
            for shape_id, rid in _vml_shapes(z.read(names[vml.lower()])):
                section = _section(shape_id)
                if section is None:
                    continue
                image = images.get(rid)
                found[section] = _size(z.read(names[image.lower()])) if image and image.lower() in names else ("missing",)
            if found:
                model.header_pictures[sheet] = found


# ---- Comparison -----------------------------------------------------------------------------------


def count(model):
    """The number of header and footer pictures a model holds; 0 when not read."""
    return sum(len(v) for v in (getattr(model, "header_pictures", None) or {}).values())


def _same(a, b):
    """A picture of the original a is in the save as b: both there, and of the same size where
    the original's size is read (a save's picture of unread size is a picture lost)."""
    if a is None or b is None or "missing" in (a[0], b[0]):
        return a == b
    return a == ("present",) or a == b


def compare(orig, save, add):
    a, b = getattr(orig, "header_pictures", None), getattr(save, "header_pictures", None)
    if a is None or b is None:
        return
    for sheet in sorted(set(a) | set(b)):
        x, y = a.get(sheet, {}), b.get(sheet, {})
        sections = sorted(s for s in set(x) | set(y) if not _same(x.get(s), y.get(s)))
        if sections:
            add("header pictures", "%s %r != %r" % (sheet, {s: x[s] for s in sections if s in x},
                                                    {s: y[s] for s in sections if s in y}))


def read(data, fmt, model):
    """Fills model.header_pictures of an XLS file or a package; a file whose parts cannot be walked
    leaves it None (not compared): the other readers report what is wrong with it."""
    try:
        (read_xls if fmt == "xls" else read_xlsx)(data, model)
    except Exception:
        model.header_pictures = None
