"""What the round-trip check compares of XLSX files beyond cells, formulas and names: the bold,
italic and fill of styled cells, the document properties (openpyxl's wb.properties, and the custom
properties from the package), the workbook and sheet protection (wb.security, ws.protection), and,
byte for byte with Python's zipfile, the custom XML items and the parts a reader keeps without
understanding them, and the connections, slicer and timeline caches, query tables, slicers,
timelines, embedded objects and ActiveX parts of each sheet (XML in canonical form); and the conditional-format rules of both sections in detail (xlsx_condfmts.py
says what may differ there). Strict Open XML packages, of which python3-openpyxl reads no sheet, are read
through LibreOffice's conversion to a transitional package.

roundtrip_compare.py calls read_extras for every XLSX file it reads, compare_extras for every
save, and converted_if_strict before reading an XLSX file.

What legitimately differs, and how it is compared:
- the writer stamps the save: the creation and modification dates, the last author (the creator,
  unless kept) and the application; the revision number is not written; these are left out;
- the relationship ids and the numbers in the part names of kept parts may change: kept parts are
  compared by content type and bytes, custom XML items by their bytes, item id and schemas (their
  properties part is written anew with its own declaration);
- the core properties the model does not hold (dc:identifier, dc:language) are not compared;
  openpyxl's own creator for a package without one counts as none;
- custom property ids: a property without a usable id gets one on reading; properties are
  compared by name, type and value (a vector or array by its normalised XML);
- LibreOffice's conversion of a Strict package writes a very hidden sheet as hidden;
- a cell fill's colour is compared without its alpha byte, and indexed 64 as the automatic colour.
"""
import io
import os
import re
import shutil
import subprocess
import tempfile
import zipfile
from xml.etree import ElementTree

import openpyxl.worksheet.datavalidation

import xlsx_condfmts

# The comparisons this module adds, in the order the summary names them.
KINDS = ("styles", "properties", "custom properties", "protection", "custom XML", "kept parts", "cell metadata",
         "conditional formats", "kept sheet parts")

# Core properties the writer writes afresh on every save.
_STAMPED = {"created", "modified", "lastModifiedBy", "lastPrinted", "revision"}
_CORE_FIELDS = ("title", "subject", "creator", "description", "keywords", "category", "contentStatus", "version")
# openpyxl's creator for a package that names none.
_OPENPYXL_CREATOR = "openpyxl"

_STRICT_MAIN = "http://purl.oclc.org/ooxml/spreadsheetml/main"
_REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
_CT_NS = "{http://schemas.openxmlformats.org/package/2006/content-types}"
_CUSTOM_XML_PROPS = "customXmlProps"

# Package relationships whose targets are read into the model (not kept as bytes), by the last
# segment of their type, and the workbook's own.
_PACKAGE_READ = {"officeDocument", "core-properties", "extended-properties", "custom-properties",
                 "extendedProperties", "customProperties", "thumbnail", "customXml"}
_WORKBOOK_READ = {"worksheet", "chartsheet", "dialogsheet", "xlMacrosheet", "xlIntlMacrosheet", "sharedStrings",
                  "styles", "theme", "externalLink", "connections", "customXml", "pivotCacheDefinition",
                  "vbaProject", "slicerCache", "timelineCache", "calcChain"}

LIBREOFFICE_SECONDS = 300


# ---- Strict packages ---------------------------------------------------------------------------------


def is_strict(data):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = {n.lower(): n for n in z.namelist()}
            target = _workbook_part(z, names)
            return target is not None and _STRICT_MAIN.encode() in z.read(names[target.lower()])[:4096]
    except Exception:
        return False


def converted_if_strict(data):
    """(bytes to read, whether they come from LibreOffice's conversion). A Strict package is
    converted to a transitional one; a conversion that fails leaves the bytes as they are."""
    if not is_strict(data):
        return data, False
    work = tempfile.mkdtemp(prefix="xlsx-strict-")
    try:
        src = os.path.join(work, "in.xlsx")
        with open(src, "wb") as f:
            f.write(data)
        out = os.path.join(work, "out")
        os.makedirs(out)
        cmd = ["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
               "--norestore", "--convert-to", "xlsx", "--outdir", out, src]
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIBREOFFICE_SECONDS)
        result = os.path.join(out, "in.xlsx")
        if not os.path.exists(result):
            return data, False
        with open(result, "rb") as f:
            return f.read(), True
    except Exception:
        return data, False
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---- Reading -------------------------------------------------------------------------------------------


def _color(c):
    if c is None:
        return None
    kind = getattr(c, "type", None)
    if kind == "rgb":
        return "rgb:" + str(c.rgb).upper()
    if kind == "theme":
        tint = getattr(c, "tint", 0) or 0
        return "theme:%d%s" % (c.theme, "~%g" % tint if tint else "")
    if kind == "indexed":
        return "indexed:%d" % c.indexed
    if kind == "auto":
        return "auto"
    return None


def _fill(cell):
    f = cell.fill
    pattern = getattr(f, "patternType", None) or getattr(f, "fill_type", None)
    # A gradient fill has a type (its fill_type) but no pattern colours.
    if pattern is None or not hasattr(f, "fgColor"):
        return "none" if getattr(f, "type", "pattern") == "pattern" else "gradient"
    return "%s %s %s" % (pattern, _fill_color(f.fgColor), _fill_color(f.bgColor))


def _fill_color(c):
    """A colour of a cell's fill: the application ignores the alpha byte of its ARGB value
    (openpyxl writes 00 where the application writes FF), and the system colour indexed 64 is the
    automatic colour (XlsxWriter writes the one, the library the other)."""
    text = _color(c)
    if text == "indexed:64":
        return "auto"
    if text and text.startswith("rgb:") and len(text) == 12:
        return "rgb:" + text[6:]
    return text


def _styles(wb):
    styles = {}
    for ws in wb.worksheets:
        for (r, c), cell in ws._cells.items():
            if not cell.has_style:
                continue
            font = cell.font
            styles[(ws.title, r - 1, c - 1)] = (bool(font.b), bool(font.i), _fill(cell))
    return styles


def _properties(wb):
    p = wb.properties
    out = {name: getattr(p, name, None) for name in _CORE_FIELDS if getattr(p, name, None) not in (None, "")}
    if out.get("creator") == _OPENPYXL_CREATOR:
        del out["creator"]
    return out


def _protection(wb):
    out = {}
    sec = wb.security
    if sec is not None:
        attrs = {k: v for k, v in vars(sec).items() if not k.startswith("_") and v not in (None, False, "")}
        if attrs:
            out["workbook"] = sorted((k, str(v)) for k, v in attrs.items())
    for ws in wb.worksheets:
        prot = getattr(ws, "protection", None)
        if prot is None or not prot.sheet:
            continue
        attrs = {k: v for k, v in vars(prot).items() if not k.startswith("_") and v is not None}
        out[ws.title] = sorted((k, str(v)) for k, v in attrs.items())
    return out


def _rels(z, names, part):
    folder, _, base = part.rpartition("/")
    rels_name = (folder + "/" if folder else "") + "_rels/" + base + ".rels"
    if rels_name.lower() not in names:
        return []
    root = ElementTree.fromstring(z.read(names[rels_name.lower()]))
    out = []
    for r in root.iter(_REL_NS + "Relationship"):
        external = r.get("TargetMode") == "External"
        out.append((r.get("Type", ""), r.get("Target", ""), external))
    return out


def _resolve(source, target):
    if target.startswith("/"):
        return target.lstrip("/")
    folder = source.rpartition("/")[0]
    parts = (folder.split("/") if folder else []) + target.split("/")
    out = []
    for p in parts:
        if p == "..":
            if out:
                out.pop()
        elif p not in ("", "."):
            out.append(p)
    return "/".join(out)


def _workbook_part(z, names):
    for kind, target, external in _rels(z, names, ""):
        if kind.rsplit("/", 1)[-1] == "officeDocument" and not external:
            return _resolve("", target)
    return None


def _content_types(z, names):
    types, defaults = {}, {}
    try:
        root = ElementTree.fromstring(z.read(names["[content_types].xml"]))
    except Exception:
        return lambda name: ""
    for e in root:
        if e.tag == _CT_NS + "Default":
            defaults[e.get("Extension", "").lower()] = e.get("ContentType", "")
        elif e.tag == _CT_NS + "Override":
            types[e.get("PartName", "").lstrip("/").lower()] = e.get("ContentType", "")
    return lambda name: types.get(name.lower(), defaults.get(name.rpartition(".")[2].lower(), ""))


def _kept_parts(z, names):
    """(content type, bytes) of every part reached from a relationship no reader follows, and the
    outside targets such parts link to."""
    content_type = _content_types(z, names)
    kept, seen = [], set()

    def walk(part):
        if part.lower() in seen or part.lower() not in names:
            return
        seen.add(part.lower())
        kept.append((content_type(part), z.read(names[part.lower()])))
        for kind, target, external in _rels(z, names, part):
            if external:
                kept.append(("external " + kind, target.encode()))
            else:
                walk(_resolve(part, target))

    for kind, target, external in _rels(z, names, ""):
        if kind.rsplit("/", 1)[-1] not in _PACKAGE_READ and not external:
            walk(_resolve("", target))
    workbook = _workbook_part(z, names)
    if workbook:
        for kind, target, external in _rels(z, names, workbook):
            if kind.rsplit("/", 1)[-1] not in _WORKBOOK_READ and not external:
                walk(_resolve(workbook, target))
    return sorted(kept)


def _canonical(element):
    return ElementTree.tostring(element, encoding="unicode") if element is not None else ""


def _custom_properties(z, names):
    if "docprops/custom.xml" not in names:
        return []
    root = ElementTree.fromstring(z.read(names["docprops/custom.xml"]))
    out = []
    for prop in root:
        if not prop.tag.endswith("}property") or len(prop) == 0:
            continue
        value = prop[-1]
        kind = value.tag.rpartition("}")[2]
        text = _canonical(value) if len(value) else (value.text or "")
        out.append((prop.get("name", ""), kind, text, prop.get("linkTarget") or ""))
    return sorted(out)


def _custom_xml(z, names):
    workbook = _workbook_part(z, names)
    if not workbook:
        return []
    items = []
    for kind, target, external in _rels(z, names, workbook):
        if kind.rsplit("/", 1)[-1] != "customXml" or external:
            continue
        item = _resolve(workbook, target)
        if item.lower() not in names:
            continue
        item_id, schemas = "", []
        for pkind, ptarget, pexternal in _rels(z, names, item):
            props = _resolve(item, ptarget)
            if pkind.rsplit("/", 1)[-1] != _CUSTOM_XML_PROPS or props.lower() not in names:
                continue
            root = ElementTree.fromstring(z.read(names[props.lower()]))
            item_id = next((v.upper() for k, v in root.attrib.items() if k.endswith("}itemID")), "")
            schemas = [v for e in root.iter() if e.tag.endswith("}schemaRef")
                       for k, v in e.attrib.items() if k.endswith("}uri")]
            break
        items.append((z.read(names[item.lower()]), item_id, tuple(schemas)))
    return sorted(items)


def _workbook_rels(z, names, workbook):
    """The relationships of the workbook part: [(type, resolved target, id, external)]."""
    folder, _, base = workbook.rpartition("/")
    rels_name = ((folder + "/") if folder else "") + "_rels/" + base + ".rels"
    if rels_name.lower() not in names:
        return []
    found = ElementTree.fromstring(z.read(names[rels_name.lower()])).iter(_REL_NS + "Relationship")
    return [(r.get("Type", ""), _resolve(workbook, r.get("Target", "")), r.get("Id"), r.get("TargetMode") == "External")
            for r in found]


def _sheet_parts(z, names, workbook, rels):
    """(position, part name) of each sheet the workbook part lists whose part the package holds."""
    targets = {rid: target for _, target, rid, _ in rels}
    root = ElementTree.fromstring(z.read(names[workbook.lower()]))
    sheets = [e for e in root.iter() if e.tag.rpartition("}")[2] == "sheet"]
    for position, sheet in enumerate(sheets):
        rid = next((v for k, v in sheet.attrib.items() if k.endswith("}id")), None)
        part = targets.get(rid)
        if part and part.lower() in names:
            yield position, part


_X14_NS = "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/main}"
_XM_NS = "{http://schemas.microsoft.com/office/excel/2006/main}"


def x14_validations(data):
    """The data validations of the x14 extension, which openpyxl does not read, per sheet position:
    openpyxl DataValidation objects holding what the 2006 form would."""
    out = {}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        names = {n.lower(): n for n in z.namelist()}
        workbook = _workbook_part(z, names)
        if not workbook or workbook.lower() not in names:
            return out
        for position, part in _sheet_parts(z, names, workbook, _workbook_rels(z, names, workbook)):
            found = []
            for dv in ElementTree.fromstring(z.read(names[part.lower()])).iter(_X14_NS + "dataValidation"):
                def formula(tag):
                    f = dv.find(_X14_NS + tag + "/" + _XM_NS + "f")
                    return f.text if f is not None else None
                sqref = dv.find(_XM_NS + "sqref")
                flag = lambda name: dv.get(name) in ("1", "true")
                found.append(openpyxl.worksheet.datavalidation.DataValidation(
                    type=dv.get("type"), operator=dv.get("operator"), formula1=formula("formula1"),
                    formula2=formula("formula2"), sqref=sqref.text if sqref is not None else "",
                    allow_blank=flag("allowBlank"), showDropDown=flag("showDropDown"),
                    showInputMessage=flag("showInputMessage"), showErrorMessage=flag("showErrorMessage"),
                    promptTitle=dv.get("promptTitle"), prompt=dv.get("prompt"), errorTitle=dv.get("errorTitle"),
                    error=dv.get("error"), errorStyle=dv.get("errorStyle")))
            if found:
                out[position] = found
    return out


def _cell_metadata(z, names):
    """(sheet position, cell, cm, vm) of every cell that names cell or value metadata."""
    workbook = _workbook_part(z, names)
    if not workbook or workbook.lower() not in names:
        return []
    out = []
    for position, part in _sheet_parts(z, names, workbook, _workbook_rels(z, names, workbook)):
        for c in ElementTree.fromstring(z.read(names[part.lower()])).iter():
            if c.tag.rpartition("}")[2] == "c" and (c.get("cm") or c.get("vm")):
                out.append((position, c.get("r", ""), c.get("cm") or "", c.get("vm") or ""))
    return sorted(out)


# Parts the model keeps as read and writes back under new names, by the last segment of the type of
# the relationship that reaches them: XML ones are compared in canonical form, the others by bytes.
_KEPT_WORKBOOK_XML = {"connections", "slicerCache", "timelineCache"}
_KEPT_SHEET_XML = {"queryTable", "slicer", "timeline"}
_KEPT_SHEET_BYTES = {"oleObject", "package", "control"}


def _canonical_part(data):
    try:
        return ElementTree.canonicalize(data.decode("utf-8-sig"), strip_text=False)
    except Exception:
        return data.decode("latin-1")


_SHAPE_ID = re.compile(r"<(?:\w+:)?(?:oleObject|control)\b[^>]*?\bshapeId=\"(\d+)\"")
_VML_SHAPE = re.compile(r"<v:shape\b([^>]*)>(.*?)</v:shape>", re.S)


def _object_pictures(z, names, part, vml):
    """The bytes (hex) of the picture each OLE object or ActiveX control of the sheet part shows
    through the legacy drawing: the image of the VML shape its shape id names."""
    ids = set(_SHAPE_ID.findall(z.read(names[part.lower()]).decode("utf-8-sig", "replace")))
    if not ids or vml.lower() not in names:
        return []
    text = z.read(names[vml.lower()]).decode("utf-8-sig", "replace")
    rels = {}
    folder, _, base = vml.rpartition("/")
    rels_name = (folder + "/" if folder else "") + "_rels/" + base + ".rels"
    if rels_name.lower() in names:
        for r in ElementTree.fromstring(z.read(names[rels_name.lower()])).iter(_REL_NS + "Relationship"):
            rels[r.get("Id", "")] = r.get("Target", "")
    out = []
    for attrs, body in _VML_SHAPE.findall(text):
        ident = re.search(r"\b(?:o:spid|id)=[\"']_x0000_s(\d+)[\"']", attrs)
        relid = re.search(r"<v:imagedata\b[^>]*\bo:relid=[\"']([^\"']+)[\"']", body)
        if ident and relid and ident.group(1) in ids and relid.group(1) in rels:
            target = _resolve(vml, rels[relid.group(1)])
            if target.lower() in names:
                out.append(z.read(names[target.lower()]).hex())
    return out


def _kept_sheet_parts(z, names):
    """(sheet position or -1, kind, content) of the connections, slicer and timeline caches of the
    workbook, and of each sheet's query tables (its own and its tables'), slicers, timelines,
    embedded objects and ActiveX control parts, and the pictures those objects show."""
    workbook = _workbook_part(z, names)
    if not workbook or workbook.lower() not in names:
        return []
    out = []

    def add(position, kind, part, xml):
        if part.lower() in names:
            data = z.read(names[part.lower()])
            out.append((position, kind, _canonical_part(data) if xml else data.hex()))

    rels = _workbook_rels(z, names, workbook)
    for kind, target, _, external in rels:
        kind = kind.rsplit("/", 1)[-1]
        if kind in _KEPT_WORKBOOK_XML and not external:
            add(-1, kind, target, True)
    for position, part in _sheet_parts(z, names, workbook, rels):
        for kind, target, external in _rels(z, names, part):
            kind = kind.rsplit("/", 1)[-1]
            if external:
                continue
            target = _resolve(part, target)
            if kind in _KEPT_SHEET_XML or kind in _KEPT_SHEET_BYTES:
                add(position, kind, target, kind in _KEPT_SHEET_XML)
            elif kind == "vmlDrawing":
                out.extend((position, "objectPicture", data) for data in _object_pictures(z, names, part, target))
            elif kind == "table":
                for tkind, ttarget, texternal in _rels(z, names, target):
                    if tkind.rsplit("/", 1)[-1] == "queryTable" and not texternal:
                        add(position, "queryTable", _resolve(target, ttarget), True)
    return sorted(out)


def read_extras(wb, data, model, converted=False):
    """Fills the model's extra members from an openpyxl workbook (read with data_only) and the
    package's bytes."""
    model.by_libreoffice = converted
    model.styles = _styles(wb)
    model.properties = _properties(wb)
    model.protection = _protection(wb)
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        names = {n.lower(): n for n in z.namelist()}
        model.custom_properties = _custom_properties(z, names)
        model.custom_xml = _custom_xml(z, names)
        model.kept_parts = _kept_parts(z, names)
        model.cell_metadata = _cell_metadata(z, names)
        model.kept_sheet_parts = _kept_sheet_parts(z, names)
    # The rules of both sections, in detail (xlsx_condfmts.py); not of LibreOffice's conversion.
    model.conditional_formats = None if converted else (xlsx_condfmts.rules_2006(wb), xlsx_condfmts.rules_x14(data))


def align_conversion(orig, save):
    """When one side was read through LibreOffice's conversion, which writes a very hidden sheet
    as hidden, both sides' very hidden sheets count as hidden."""
    if getattr(orig, "by_libreoffice", False) or getattr(save, "by_libreoffice", False):
        for m in (orig, save):
            m.sheets = [(k, n, "hidden" if v == "veryHidden" else v) for k, n, v in m.sheets]


def _short(v):
    text = repr(v)
    return text if len(text) <= 120 else text[:117] + "..."


def compare_extras(orig, save, add, shown=3):
    """Adds the differences of the extra members; members a side did not read are not compared."""
    a, b = getattr(orig, "styles", None), getattr(save, "styles", None)
    if a is not None and b is not None:
        default = (False, False, "none")
        for k in sorted(set(a) | set(b), key=lambda k: (str(k[0]), k[1], k[2])):
            x, y = a.get(k, default), b.get(k, default)
            if x != y:
                add("styles", "%s!%s %r != %r" % (k[0], _cell(k[1], k[2]), x, y))
    for kind, attr in (("properties", "properties"), ("custom properties", "custom_properties"),
                       ("protection", "protection"), ("custom XML", "custom_xml"), ("kept parts", "kept_parts"),
                       ("cell metadata", "cell_metadata"), ("kept sheet parts", "kept_sheet_parts")):
        x, y = getattr(orig, attr, None), getattr(save, attr, None)
        if x is None or y is None or x == y:
            continue
        if isinstance(x, dict):
            for key in sorted(set(x) | set(y)):
                if x.get(key) != y.get(key):
                    add(kind, "%s %s != %s" % (key, _short(x.get(key)), _short(y.get(key))))
        else:
            gone = [v for v in x if v not in y]
            new = [v for v in y if v not in x]
            add(kind, "%s != %s" % (_short(gone[:shown]), _short(new[:shown])))


    a, b = getattr(orig, "conditional_formats", None), getattr(save, "conditional_formats", None)
    if a is not None and b is not None:
        for line in xlsx_condfmts.differences(a, b, shown):
            add("conditional formats", line)


def _cell(row, col):
    letters = ""
    col += 1
    while col:
        col, rem = divmod(col - 1, 26)
        letters = chr(65 + rem) + letters
    return "%s%d" % (letters, row + 1)
