"""What the round-trip check compares of the drawing objects of workbooks that hold any: LibreOffice
converts the original and each save to ODS (one process for all of them), and each sheet's
pictures ("draw:frame" holding a "draw:image"), other frames and custom shapes ("draw:custom-shape")
are compared by kind, name and, for custom shapes, their text (whitespace runs made one blank).

roundtrip_compare.py calls wanted for each original, start and finish once for the files of the
workbooks wanted, read for each conversion and compare for every save.

What legitimately differs: the whitespace of shape texts; names an object has not of its own
(generated or empty); the pictures of OLE objects and ActiveX controls a save left out with an
entry, and the picture an ActiveX control's or OLE object's entry says stands in for it; a workbook whose
conversion is missing on either side is not compared here. Charts (a frame holding a "draw:object")
are compared by chart_roundtrip.py, and an XLSX save leaves them out: they are not compared here.
Objects without extent (under a thousandth of an inch both ways) are dropped by LibreOffice's XLS
import and kept by its XLSX import: they are not compared either.
"""
import collections
import io
import os
import re
import subprocess
import zipfile
from xml.etree import ElementTree

KINDS = ("drawing frames",)

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
}
TABLE = "{%s}table" % NS["table"]
NAME = "{%s}name" % NS["table"]
FRAME = "{%s}frame" % NS["draw"]
CUSTOM = "{%s}custom-shape" % NS["draw"]
IMAGE = "{%s}image" % NS["draw"]
OBJECT = "{%s}object" % NS["draw"]
DRAW_NAME = "{%s}name" % NS["draw"]
SVG = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
WIDTH, HEIGHT = "{%s}width" % SVG, "{%s}height" % SVG


def _no_extent(e):
    """Whether an object's width and height are both under a thousandth of an inch (or absent)."""
    def inches(text):
        m = re.match(r"^([-0-9.]+)(in|cm|mm|pt)?$", text or "")
        if not m:
            return None
        return float(m.group(1)) / {"in": 1, "cm": 2.54, "mm": 25.4, "pt": 72, None: 1}[m.group(2)]
    w, h = inches(e.get(WIDTH)), inches(e.get(HEIGHT))
    return w is not None and h is not None and abs(w) < 0.001 and abs(h) < 0.001


def wanted(data, fmt, drawing_objects):
    """Whether a workbook holds drawing objects worth converting: an XLSX file with a drawing part,
    an XLS file whose drawing objects the OfficeArt reader found."""
    if fmt == "xls":
        return bool(drawing_objects)
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return any(re.search(r"/drawings/drawing[^/]*\.xml$", n) for n in z.namelist())
    except zipfile.BadZipFile:
        return False


def start(files, workdir, seconds):
    """Starts LibreOffice converting each (path, format, bytes) to ODS: (the process or None,
    path -> where its conversion will be)."""
    src = os.path.join(os.path.abspath(workdir), "frames-in")
    dst = os.path.join(os.path.abspath(workdir), "frames-out")
    os.makedirs(src)
    os.makedirs(dst)
    inputs, out = [], {}
    for i, (path, fmt, data) in enumerate(files):
        p = os.path.join(src, "f%04d.%s" % (i, fmt))
        with open(p, "wb") as f:
            f.write(data)
        inputs.append(p)
        out[path] = os.path.join(dst, "f%04d.ods" % i)
    if not inputs:
        return None, out
    profile = "file://" + os.path.join(os.path.abspath(workdir), "frames-profile")
    cmd = ["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore", "--convert-to", "ods",
           "--outdir", dst] + inputs
    return subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), out


def finish(process, out, seconds):
    """Waits for LibreOffice: path -> its conversion, or None where there is none."""
    if process is not None:
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return {path: p if os.path.exists(p) else None for path, p in out.items()}


def read(ods_path):
    """sheet -> sorted [(kind, name, text)] of the conversion's drawing objects; None without one."""
    if ods_path is None:
        return None
    try:
        with zipfile.ZipFile(ods_path) as z:
            root = ElementTree.fromstring(z.read("content.xml"))
    except (zipfile.BadZipFile, KeyError, ElementTree.ParseError, OSError):
        return None
    frames = {}
    for table in root.iter(TABLE):
        items = []
        for e in table.iter():
            if e.tag in (FRAME, CUSTOM) and _no_extent(e):
                continue
            if e.tag == FRAME:
                if e.find(OBJECT) is not None:
                    continue
                kind = "picture" if e.find(IMAGE) is not None else "frame"
                items.append((kind, e.get(DRAW_NAME, ""), ""))
            elif e.tag == CUSTOM:
                items.append(("custom-shape", e.get(DRAW_NAME, ""), " ".join("".join(e.itertext()).split())))
        frames[table.get(NAME)] = sorted(items)
    return frames


_GENERATED = re.compile(r"^(\D+) \d+$")


def _name(name):
    """An object without a name of its own is named after its kind and a number, which each writer
    numbers its own way (LibreOffice counts an XLS file's unnamed objects, an XLSX writer gives the
    shape id), or has an empty name (a package may say name="", which XLS cannot tell from no
    name): such names compare by the object's kind alone."""
    return "#" if not name or _GENERATED.match(name) else name


def _left_out_pictures(b, a, sheet, left_out):
    """The save's pictures b without those its left-out entries explain against the original's a:
    an ActiveX control or OLE object whose picture stands in for it, named as it, and any picture of
    an OLE object or ActiveX control left out with its picture (one per entry)."""
    stand_ins = {m.split('"', 1)[1][:-1] for m, where in left_out
                 if where == sheet and m.startswith(('ActiveX control "', 'OLE object "')) and m.endswith('"')}
    b = [x for x in b if not (x[0] == "picture" and x[1] in stand_ins and x not in a)]
    gone = sum(1 for m, where in left_out if where == sheet and m.startswith(("OLE object", "ActiveX control")))
    gone -= len(stand_ins)
    missing = collections.Counter(x for x in a if x[0] == "picture")
    missing.subtract(x for x in b if x[0] == "picture")
    for x in sorted(missing.elements())[:max(gone, 0)]:
        b.append(x)
    return sorted(b)


def compare(orig, save, add, shown, left_out=()):
    """The frames of the original and of a save by sheet; left_out the save's left-out entries
    (member, sheet), whose objects may be missing or stood in for by their pictures."""
    if orig is None or save is None:
        return
    for s in sorted(set(orig) | set(save), key=str):
        a, b = orig.get(s, []), save.get(s, [])
        a = sorted((x[0], _name(x[1])) + tuple(x[2:]) for x in a)
        b = sorted((x[0], _name(x[1])) + tuple(x[2:]) for x in b)
        if left_out:
            b = _left_out_pictures(b, a, s, left_out)
        if a != b:
            add("drawing frames", "%s %r != %r" % (s, [x for x in a if x not in b][:shown], [x for x in b if x not in a][:shown]))
