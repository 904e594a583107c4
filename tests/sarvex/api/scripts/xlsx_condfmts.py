"""Conditional formats of an XLSX file, read by independent readers for comparison: the 2006 form
through python3-openpyxl's ws.conditional_formatting (which drops the x14 extension), the x14
extension through ElementTree.

What legitimately differs between an original and a save, and how it is compared:
- differential formats are compared by content, not by their index in the styles part;
- x14 rule ids are made anew on every save: a rule's id is left out, and a data bar counts as
  "linked" when its id names a 2006 data bar of the same sheet (its twin) and "alone" otherwise;
- the namespace prefixes and attribute order of the extension do not matter (ElementTree);
- openpyxl gives an attribute a file leaves at its default as None: None, the default and the
  default's spelling are the same;
- colour tints are compared to 12 significant digits (the writer writes 15), the system colour
  indexed="64" of a differential format as the automatic colour it stands for, an ARGB colour
  without its alpha byte (which the application ignores) and a border side without a colour as
  one of the automatic colour;
- an x14 data bar's showValue is compared in the 2006 form, which owns it; its other attributes
  at the schema's defaults are the same as left out;
- a 2006 data bar without an x14 twin (none, or an id naming no x14 rule) stands for the twin a
  writer gives it: the same lengths and thresholds, no axis, gradient fill, no border and the
  automatic negative colour (the 2006 form names none); a writer that writes data bars in both
  forms, as the spreadsheet application does, writes that twin;
- a text rule written without its text (or operator) holds them in its condition: they are
  compared as the condition gives them; a condition with the text's length as a number
  (LEFT(C1,6)="item 1") is the one with LEN("item 1");
- attributes a kind of rule does not read (text, rank, percent, bottom, aboveAverage,
  equalAverage, stdDev, timePeriod of the kinds they do not belong to) are left at their defaults,
  and so are the values of the value types min and max, which take none;
- a 2006 data bar's lengths 0 and 100 are held by its x14 twin (which is compared) and left out of
  the 2006 form, as by the saves;
- the formula of a rule whose kind has no condition of its own (time periods, ranks, averages,
  duplicates, errors, blanks) is made from its attributes and not compared.

With shift=(row, count), the original's ranges and references at or below the 1-based row move
down by count, as inserting count rows before that row moves them.

  xlsx_condfmts.py ORIGINAL SAVE [ROW COUNT]   prints the differences, one per line; exit 1 when any
"""
import io
import re
import sys
import warnings
import zipfile
from xml.etree import ElementTree

X14 = "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/main}"
XM = "{http://schemas.microsoft.com/office/excel/2006/main}"
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
OFFICE_REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
CF_EXT = "{78C0D931-6437-407d-A8EE-F0AAD7539E65}"
DATABAR_EXT = "{B025F937-C7B1-47D3-B67F-A62EFF666E3E}"
LAST_ROW = 1048576

_REF = re.compile(r'("[^"]*")|(\$?[A-Z]{1,3})(\$?)([0-9]+)(?![0-9A-Za-z_(])')


def shift_text(text, shift):
    """References at or below the row move down (text inside string constants stays)."""
    if not shift or text is None:
        return text
    row, count = shift

    def move(m):
        if m.group(1):
            return m.group(1)
        r = int(m.group(4))
        if r >= row:
            r = min(r + count, LAST_ROW)
        return "%s%s%d" % (m.group(2), m.group(3), r)
    return _REF.sub(move, text)


def shift_sqref(sqref, shift):
    parts = []
    for part in str(sqref).split():
        if shift and ":" in part:
            a, b = part.split(":")
            # A range reaching the last row stays there: its cells past the grid are gone.
            end = re.match(r"\$?[A-Z]+\$?([0-9]+)", b)
            if end and int(end.group(1)) == LAST_ROW:
                part = shift_text(a, shift) + ":" + b
            else:
                part = shift_text(a, shift) + ":" + shift_text(b, shift)
        else:
            part = shift_text(part, shift)
        parts.append(part)
    return " ".join(sorted(parts))


_TINT = re.compile(r'tint="([-0-9.Ee+]+)"')
_ALPHA = re.compile(r'rgb="[0-9A-Fa-f]{2}([0-9A-Fa-f]{6})"')
_AUTO_SIDE = re.compile(r'<(left|right|top|bottom|diagonal|vertical|horizontal|start|end)((?: [^>]*)?)>'
                        r'<color auto="1" /></\1>')


def _round(value):
    return "%.12g" % float(value)


def _canonical(element):
    if element is None:
        return None
    text = ElementTree.tostring(element, encoding="unicode")
    text = _TINT.sub(lambda m: 'tint="%s"' % _round(m.group(1)), text)
    text = text.replace('indexed="64"', 'auto="1"')
    # The application ignores the alpha byte of a colour here (openpyxl writes 00 where it writes
    # FF), and a border side without a colour has the automatic one.
    text = _ALPHA.sub(r'rgb="FF\1"', text)
    return _AUTO_SIDE.sub(r"<\1\2 />", text)


def _serial(obj):
    """An openpyxl object as sorted (name, value) pairs, nested; None for no object."""
    if obj is None:
        return None
    try:
        return _canonical(obj.to_tree())
    except Exception:  # noqa: BLE001 - an object openpyxl cannot write back is compared by repr
        return repr(obj)


_RULE_DEFAULTS = {"stopIfTrue": False, "percent": False, "bottom": False, "aboveAverage": True,
                  "equalAverage": False, "stdDev": 0, "rank": None}


# The attributes each kind of rule reads; another kind's are left at their defaults (LibreOffice
# writes text="" rank="0" aboveAverage="0" ... on every rule), as the application ignores them.
_RULE_OWN = {"text": ("containsText", "notContainsText", "beginsWith", "endsWith"),
             "rank": ("top10",), "percent": ("top10",), "bottom": ("top10",),
             "aboveAverage": ("aboveAverage",), "equalAverage": ("aboveAverage",), "stdDev": ("aboveAverage",),
             "timePeriod": ("timePeriod",)}


# The kinds of rule whose condition is their formula; the others' formula is made from their
# attributes (a time period, a rank, an average) for older readers, which the application makes
# anew: LibreOffice writes "0" or none, Excel::Writer::XLSX its own spelling of a time period.
_OWN_FORMULA = ("cellIs", "expression", "containsText", "notContainsText", "beginsWith", "endsWith")


def _attr(rule, name):
    value = getattr(rule, name, None)
    default = _RULE_DEFAULTS.get(name)
    if name in _RULE_OWN and rule.type not in _RULE_OWN[name]:
        return default
    if value is None:
        return default
    if isinstance(default, bool):
        return bool(value)
    return value


# The value types that take no value: a value written with them (XlsxWriter's val="0") means nothing.
_VALUELESS_CFVO = ("min", "max", "autoMin", "autoMax")


def _cfvos(items, shift):
    return tuple((v.type, shift_text(None if v.val is None or v.type in _VALUELESS_CFVO else str(v.val), shift),
                  v.gte in (None, True))
                 for v in items or ())


def _colors(items):
    return tuple(_serial(c) for c in items or ())


# The operator word and the condition of each text rule kind; the condition's text is group 1.
_TEXT_RULES = {
    "containsText": ("containsText", re.compile(r'NOT\(ISERROR\(SEARCH\((.+),\$?[A-Z]+\$?[0-9]+\)\)\)')),
    "notContainsText": ("notContains", re.compile(r'ISERROR\(SEARCH\((.+),\$?[A-Z]+\$?[0-9]+\)\)')),
    "beginsWith": ("beginsWith", re.compile(r'LEFT\(\$?[A-Z]+\$?[0-9]+,LEN\((.+)\)\)=\1')),
    "endsWith": ("endsWith", re.compile(r'RIGHT\(\$?[A-Z]+\$?[0-9]+,LEN\((.+)\)\)=\1')),
}


# A text rule's condition with the text's length as a number (LEFT(C1,6)="item 1"), as
# XlsxWriter and Excel::Writer::XLSX write it; the application and the saves write LEN("item 1").
_COUNTED_TEXT = re.compile(r'(LEFT|RIGHT)\((\$?[A-Z]+\$?[0-9]+),([0-9]+)\)=("(?:[^"]|"")*")')


def _counted_as_len(formula):
    def spell(m):
        text = m.group(4)[1:-1].replace('""', '"')
        if int(m.group(3)) != len(text):
            return m.group(0)
        return "%s(%s,LEN(%s))=%s" % (m.group(1), m.group(2), m.group(4), m.group(4))
    return _COUNTED_TEXT.sub(spell, formula) if isinstance(formula, str) else formula


def _text_rule(r):
    """(operator, text) of a rule, a text rule's taken from its condition where the file leaves them out."""
    operator, text = r.operator, r.text
    kind = _TEXT_RULES.get(r.type)
    if kind and r.formula and (text is None or operator is None):
        found = kind[1].fullmatch(r.formula[0])
        if found:
            operator = operator or kind[0]
            if text is None:
                value = found.group(1)
                text = value[1:-1].replace('""', '"') if len(value) >= 2 and value[0] == value[-1] == '"' else value
    return operator, text


def _bar_lengths(bar):
    """A 2006 data bar's lengths; 0 and 100 (the 2010 model's, which LibreOffice writes in both
    forms) the saves leave to the x14 twin, compared there: as none."""
    lengths = (bar.minLength, bar.maxLength)
    return (None, None) if lengths == (0, 100) else lengths


def rules_2006(wb, shift=None):
    """sheet -> sorted rule tuples, as openpyxl reads the 2006 form."""
    out = {}
    for ws in wb.worksheets:
        rules = []
        for cf in ws.conditional_formatting:
            sqref = shift_sqref(cf.sqref, shift)
            for r in cf.rules:
                operator, text = _text_rule(r)
                icon = r.iconSet
                bar = r.dataBar
                scale = r.colorScale
                rules.append((
                    sqref, r.type, operator,
                    tuple(shift_text(_counted_as_len(f) if r.type in _TEXT_RULES else f, shift)
                          for f in r.formula or ()) if r.type in _OWN_FORMULA else (),
                    r.priority, _attr(r, "stopIfTrue"), _serial(r.dxf), text if r.type in _RULE_OWN["text"] else None,
                    _attr(r, "timePeriod"),
                    _attr(r, "rank"),
                    _attr(r, "percent"), _attr(r, "bottom"), _attr(r, "aboveAverage"), _attr(r, "equalAverage"),
                    _attr(r, "stdDev"),
                    None if scale is None else (_cfvos(scale.cfvo, shift), _colors(scale.color)),
                    None if icon is None else (icon.iconSet or "3TrafficLights1", icon.showValue in (None, True),
                                               bool(icon.reverse), _cfvos(icon.cfvo, shift)),
                    None if bar is None else (*_bar_lengths(bar), bar.showValue in (None, True),
                                              _cfvos(bar.cfvo, shift), _serial(bar.color))))
        out[ws.title] = sorted(_numbered_apart(rules), key=repr)
    return out


def _numbered_apart(rules):
    """The rules of a sheet whose priorities repeat, numbered apart as the saves write them: the
    priorities of a sheet are unique, and rules of equal priority take the next numbers in document
    order, which keeps their precedence; a sheet whose priorities are unique keeps them as given."""
    given = [r[4] for r in rules if isinstance(r[4], int)]
    if len(given) == len(set(given)):
        return rules
    order = sorted((i for i, r in enumerate(rules) if isinstance(r[4], int)), key=lambda i: rules[i][4])
    out, last = list(rules), 0
    for i in order:
        priority = max(rules[i][4], last + 1)
        out[i] = rules[i][:4] + (priority,) + rules[i][5:]
        last = priority
    return out


def _sheet_parts(z):
    """(sheet name, part name) of each worksheet, in workbook order."""
    names = {n.lower(): n for n in z.namelist()}
    book = ElementTree.fromstring(z.read(names["xl/workbook.xml"]))
    rels = ElementTree.fromstring(z.read(names["xl/_rels/workbook.xml.rels"]))
    targets = {r.get("Id"): r.get("Target", "") for r in rels.iter(REL + "Relationship")}
    out = []
    for sheet in book.iter(MAIN + "sheet"):
        target = targets.get(sheet.get(OFFICE_REL + "id"), "")
        part = target.lstrip("/") if target.startswith("/") else "xl/" + target
        if part.lower() in names:
            out.append((sheet.get("name"), names[part.lower()]))
    return out


# The x14 data bar's attributes at the schema's defaults.
_X14_DATABAR_DEFAULTS = {"minLength": "10", "maxLength": "90", "border": "0", "gradient": "1", "direction": "context",
                         "negativeBarColorSameAsPositive": "0", "negativeBarBorderColorSameAsPositive": "1",
                         "axisPosition": "automatic"}
_BOOLEAN_SPELLING = {"true": "1", "false": "0"}


def _element_tuple(element, shift):
    """An element without rule ids: tag, attributes, text (shifted) and children, recursively."""
    bar = element.tag == X14 + "dataBar"
    attrs = tuple(sorted((k, _round(v) if k == "tint" else v) for k, v in element.attrib.items()
                         if k != "id" and not (bar and (k == "showValue" or
                                                        _BOOLEAN_SPELLING.get(v, v) == _X14_DATABAR_DEFAULTS.get(k)))))
    text = (element.text or "").strip()
    if element.tag == X14 + "cfvo" and element.get("type") in _VALUELESS_CFVO:
        return (element.tag, attrs, text, ())
    if element.tag in (XM + "f",):
        text = shift_text(text, shift)
    elif element.tag == XM + "sqref":
        text = shift_sqref(text, shift)
    return (element.tag, attrs, text, tuple(_element_tuple(c, shift) for c in element))


def _implied_twin(cf_rule, sqref, shift):
    """The x14 twin a 2006 data bar stands for, as a rule tuple (see the notes above)."""
    bar = cf_rule.find(MAIN + "dataBar")
    twin = ElementTree.Element(X14 + "cfRule", {"type": "dataBar"})
    attrs = {"axisPosition": "none"}
    for name, default in (("minLength", "10"), ("maxLength", "90")):
        attrs[name] = bar.get(name, default) if bar is not None else default
    x14_bar = ElementTree.SubElement(twin, X14 + "dataBar", attrs)
    for cfvo in bar.findall(MAIN + "cfvo") if bar is not None else ():
        item = ElementTree.SubElement(x14_bar, X14 + "cfvo", {k: v for k, v in cfvo.attrib.items() if k != "val"})
        if cfvo.get("val") is not None:
            ElementTree.SubElement(item, XM + "f").text = cfvo.get("val")
    ElementTree.SubElement(x14_bar, X14 + "negativeFillColor", {"auto": "1"})
    return (sqref, "linked", _element_tuple(twin, shift))


def rules_x14(data, shift=None):
    """sheet -> sorted x14 rule tuples (sqref, linked-or-alone, rule without id), from the package."""
    out = {}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for title, part in _sheet_parts(z):
            root = ElementTree.fromstring(z.read(part))
            twins = {(i.text or "").strip().upper() for ext in root.iter(MAIN + "ext") if ext.get("uri") == DATABAR_EXT
                     for i in ext.iter(X14 + "id")}
            x14_ids = {(r.get("id") or "").upper() for ext in root.iter(MAIN + "ext") if ext.get("uri") == CF_EXT
                       for r in ext.iter(X14 + "cfRule")}
            rules = []
            for cf in root.findall(MAIN + "conditionalFormatting"):
                for rule in cf.findall(MAIN + "cfRule"):
                    ids = {(i.text or "").strip().upper() for i in rule.iter(X14 + "id")}
                    if rule.get("type") == "dataBar" and not ids & x14_ids:
                        rules.append(_implied_twin(rule, shift_sqref(cf.get("sqref", ""), shift), shift))
            for ext in root.iter(MAIN + "ext"):
                if ext.get("uri") != CF_EXT:
                    continue
                for cf in ext.iter(X14 + "conditionalFormatting"):
                    sq = cf.find(XM + "sqref")
                    sqref = shift_sqref(sq.text if sq is not None else "", shift)
                    for rule in cf.findall(X14 + "cfRule"):
                        link = None
                        if rule.get("type") == "dataBar":
                            link = "linked" if (rule.get("id") or "").upper() in twins else "alone"
                        rules.append((sqref, link, _element_tuple(rule, shift)))
            out[title] = sorted(rules, key=repr)
    return out


def read(data, shift=None):
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        wb = openpyxl.load_workbook(io.BytesIO(data))
    return rules_2006(wb, shift), rules_x14(data, shift)


def differences(orig, save, shown=3):
    """Lines naming what differs between two read() results."""
    out = []
    for form, a, b in (("2006", orig[0], save[0]), ("x14", orig[1], save[1])):
        for sheet in sorted(set(a) | set(b)):
            x, y = a.get(sheet, []), b.get(sheet, [])
            if x == y:
                continue
            gone = [r for r in x if r not in y]
            new = [r for r in y if r not in x]
            out.append("%s %s: %d rules != %d; only in the original %r; only in the save %r"
                       % (form, sheet, len(x), len(y), gone[:shown], new[:shown]))
    return out


if __name__ == "__main__":
    shift = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else None
    with open(sys.argv[1], "rb") as f:
        original = read(f.read(), shift)
    with open(sys.argv[2], "rb") as f:
        saved = read(f.read())
    lines = differences(original, saved)
    for line in lines:
        print(line)
    print("rules 2006 %d, x14 %d" % (sum(map(len, original[0].values())), sum(map(len, original[1].values()))))
    sys.exit(1 if lines else 0)
