"""Prints the fonts of a workbook's styles part and its shared strings with their runs, in the
format of the xlsx-styles-dump tool, as openpyxl's own element readers see them. Text goes
through openpyxl's _xHHHH_ decoder, which its string-table reader leaves out; zip entries named
with backslashes are found under their slash names."""
import posixpath
import sys
import zipfile

from openpyxl.cell.text import Text
from openpyxl.styles.borders import Border
from openpyxl.styles.colors import Color
from openpyxl.styles.fills import Fill
from openpyxl.styles.fonts import Font
from openpyxl.utils.escape import unescape
from openpyxl.xml.functions import fromstring

OFFICE_DOCUMENT = ("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                   "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument")
REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def escaped(text):
    data = (text or "").encode("utf-16-le")
    out = []
    for i in range(0, len(data), 2):
        c = data[i] | (data[i + 1] << 8)
        out.append(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else "\\u%04X" % c)
    return "".join(out)


class Package:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path)
        self.names = {n.replace("\\", "/"): n for n in self.zip.namelist()}

    def has(self, name):
        return name in self.names

    def read(self, name):
        return self.zip.read(self.names[name])


def rels(z, part):
    folder, name = posixpath.split(part)
    path = posixpath.join(folder, "_rels", name + ".rels")
    if not z.has(path):
        return []
    return [(r.get("Type"), r.get("Target")) for r in fromstring(z.read(path)).iter(REL_NS + "Relationship")]


def resolve(source, target):
    if target.startswith("/"):
        return target[1:]
    return posixpath.normpath(posixpath.join(posixpath.dirname(source), target))


def color_text(c):
    if c is None:
        return "auto"
    tint = "" if not c.tint else "~%.6g" % c.tint
    if c.type == "theme" and 0 <= c.theme <= 11:
        return "theme:%d" % c.theme + tint
    if c.type == "rgb" and c.rgb is not None and isinstance(c.rgb, str):
        return "rgb:%08X" % int(c.rgb, 16) + tint
    if c.type == "indexed" and 8 <= c.indexed <= 63:
        return "indexed:%d" % c.indexed + tint
    return "auto"


def font_text(f, name_attr="name"):
    flags = ""
    for attr, letter in (("b", "b"), ("i", "i"), ("strike", "s"), ("outline", "o"), ("shadow", "h"),
                         ("condense", "c"), ("extend", "e")):
        if getattr(f, attr):
            flags += letter
    if f.vertAlign == "superscript":
        flags += "p"
    if f.vertAlign == "subscript":
        flags += "u"
    name = getattr(f, name_attr)
    size = 200 if f.sz is None else int(round(float(f.sz) * 20))
    underline = f.u if f.u in ("single", "double", "singleAccounting", "doubleAccounting", "none") else (
        "none" if f.u is None else "single")
    scheme = f.scheme if f.scheme in ("minor", "major") else "none"
    return "%s|%d|%s|%s|%d|%d|%s|%s" % (escaped("Arial" if name is None else name), size, flags or "-",
                                         underline, int(f.family or 0), int(f.charset or 0), scheme,
                                         color_text(f.color))


def local(tag):
    return tag.rsplit("}", 1)[-1]


def number(v):
    return "%.6g" % float(v or 0)


PATTERNS = ("none", "solid", "mediumGray", "darkGray", "lightGray", "darkHorizontal", "darkVertical", "darkDown",
            "darkUp", "darkGrid", "darkTrellis", "lightHorizontal", "lightVertical", "lightDown", "lightUp",
            "lightGrid", "lightTrellis", "gray125", "gray0625")
BORDERS = ("none", "thin", "medium", "dashed", "dotted", "thick", "double", "hair", "mediumDashed", "dashDot",
           "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot")


def child_color(el, name):
    # Colours present in the element, read by openpyxl; absent ones are automatic.
    for c in el:
        if local(c.tag) == name:
            return color_text(Color.from_tree(c))
    return "auto"


def fill_text(el):
    f = Fill.from_tree(el)
    for child in el:
        kind = local(child.tag)
        if kind == "patternFill":
            pattern = f.patternType if f.patternType in PATTERNS else "none"
            return "%s|%s|%s" % (pattern, child_color(child, "fgColor"), child_color(child, "bgColor"))
        if kind == "gradientFill":
            g = f
            if g.type == "path":
                s = "gradient path %s %s %s %s|" % (number(g.top), number(g.left), number(g.bottom), number(g.right))
            else:
                s = "gradient linear %s|" % number(g.degree)
            for stop_el in child:
                if local(stop_el.tag) == "stop":
                    s += "%s:%s " % (number(stop_el.get("position")), child_color(stop_el, "color"))
            return s
    return "none|auto|auto"


def border_text(el):
    b = Border.from_tree(el)
    diagonal = ("both" if b.diagonalDown else "up") if b.diagonalUp else ("down" if b.diagonalDown else "none")
    s = diagonal
    for name in ("left", "right", "top", "bottom", "diagonal"):
        side_el = [c for c in el if local(c.tag) == name]
        side = getattr(b, name)
        style = side.style if side is not None and side.style in BORDERS else "none"
        color = child_color(side_el[0], "color") if side_el else "auto"
        s += "|%s %s %s" % (name, style, color)
    return s


def main(path):
    z = Package(path)
    root = [t for k, t in rels(z, "") if k in OFFICE_DOCUMENT]
    workbook = resolve("", root[0])
    styles = [resolve(workbook, t) for k, t in rels(z, workbook) if k.endswith("/styles")]
    strings = [resolve(workbook, t) for k, t in rels(z, workbook) if k.endswith("/sharedStrings")]
    if styles and z.has(styles[0]):
        fonts = [e for e in fromstring(z.read(styles[0])) if local(e.tag) == "fonts"]
        n = 0
        for fonts_el in fonts[:1]:
            for el in fonts_el:
                if local(el.tag) == "font":
                    print("font %d: %s" % (n, font_text(Font.from_tree(el))))
                    n += 1
    if styles and z.has(styles[0]):
        for list_name, item, text in (("fills", "fill", fill_text), ("borders", "border", border_text)):
            lists = [e for e in fromstring(z.read(styles[0])) if local(e.tag) == list_name]
            n = 0
            for list_el in lists[:1]:
                for el in list_el:
                    if local(el.tag) == item:
                        print("%s %d: %s" % (item, n, text(el)))
                        n += 1
    if strings and z.has(strings[0]):
        n = 0
        for el in fromstring(z.read(strings[0])):
            if local(el.tag) != "si":
                continue
            text = Text.from_tree(el)
            plain = text.t or ""
            runs = []
            for r in text.r:
                if r.rPr is not None:
                    runs.append((len(plain.encode("utf-16-le")) // 2, r.rPr))
                plain += r.t or ""
            print("si %d: %s" % (n, escaped(unescape(plain))))
            for pos, font in runs:
                print("run %d %d: %s" % (n, pos, font_text(font, "rFont")))
            n += 1


if __name__ == "__main__":
    # One file: its lines. Several: each file's lines after "=== FILE", or "=== FILE failed".
    if len(sys.argv) == 2:
        main(sys.argv[1])
    else:
        for path in sys.argv[1:]:
            try:
                import contextlib
                import io
                buf = io.StringIO()
                with contextlib.redirect_stdout(buf):
                    main(path)
                print("=== " + path)
                sys.stdout.write(buf.getvalue())
            except Exception:
                print("=== " + path + " failed")
