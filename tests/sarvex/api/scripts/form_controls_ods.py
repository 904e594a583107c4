#!/usr/bin/python3
"""The form controls of ODS files as LibreOffice writes them when it converts a workbook: one
line per control with its sheet, kind, label, linked cell, state and source range.

  form_controls_ods.py FILE.ods                 print the lines
  form_controls_ods.py --compare A.ods B.ods    exit 1 and print the differences when they differ

Names are left out of the comparison: LibreOffice makes its own when a file has none."""
import sys
import zipfile
import xml.etree.ElementTree as ET

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
FORM = "urn:oasis:names:tc:opendocument:xmlns:form:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"

# The control elements a form holds; others (properties, event listeners) are passed over.
KINDS = ("button", "checkbox", "radio", "listbox", "combobox", "frame", "fixed-text", "value-range",
         "spin-button", "text", "formatted-text")


def _att(element, name):
    return element.get("{%s}%s" % (FORM, name), "")


def controls(path):
    """(sheet, kind, label, linked cell, state, source range) of every control, in file order."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    result = []
    for table in root.iter("{%s}table" % TABLE):
        sheet = table.get("{%s}name" % TABLE, "")
        for forms in table.iter("{%s}forms" % OFFICE):
            for element in forms.iter():
                tag = element.tag
                if not tag.startswith("{%s}" % FORM):
                    continue
                kind = tag.split("}", 1)[1]
                if kind not in KINDS:
                    continue
                state = _att(element, "current-state") or _att(element, "state")
                if kind == "radio":
                    state = _att(element, "current-selected") or _att(element, "selected")
                if kind in ("value-range", "spin-button"):
                    state = _att(element, "value") or _att(element, "min-value")
                result.append((sheet, kind, _att(element, "label"), _att(element, "linked-cell"), state,
                               _att(element, "source-cell-range")))
    return result


def main(argv):
    if len(argv) == 4 and argv[1] == "--compare":
        a, b = controls(argv[2]), controls(argv[3])
        if a == b:
            return 0
        for line in sorted(set(a) ^ set(b)):
            print(("only in first: " if line in a else "only in second: ") + "\t".join(line))
        return 1
    for path in argv[1:]:
        for line in controls(path):
            print("\t".join(line))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
