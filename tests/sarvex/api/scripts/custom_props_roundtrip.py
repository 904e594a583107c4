"""Custom document properties of a workbook, read independently of the library: the user-defined
section of an XLS file's document-summary property set (the stream through python3-olefile, the
property set parsed here after the published layout), and docProps/custom.xml and the
HyperlinkBase of docProps/app.xml of a package (the Debian openpyxl has no reader for them).

Both give name -> value, with the values as Python values (text, int, float, bool, or a date as
"YYYY-MM-DDTHH:MM:SSZ"), and the hyperlink base under the key HYPERLINK_BASE when there is one.
Entries that are no plain values (blobs such as the hyperlink list, vectors) are not compared:
a save reports them as left out.

  custom_props_roundtrip.py FILE   prints the properties of FILE as JSON (for a look by hand)
"""
import datetime
import io
import json
import re
import struct
import sys
import zipfile
from xml.etree import ElementTree

HYPERLINK_BASE = "(hyperlink base)"
USER_DEFINED = bytes.fromhex("05d5cdd59c2e1b10939708002b2cf9ae")
CUSTOM_NS = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"
VT_NS = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"
APP_NS = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"
STRICT_CUSTOM_NS = "http://purl.oclc.org/ooxml/officeDocument/customProperties"
STRICT_VT_NS = "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes"
STRICT_APP_NS = "http://purl.oclc.org/ooxml/officeDocument/extendedProperties"


def _codec(codepage):
    name = {1200: "utf-16-le", 10000: "mac_roman", 65001: "utf-8"}.get(codepage, "cp%d" % codepage)
    try:
        "".encode(name)
        return name
    except LookupError:
        return "latin-1"


def _filetime(ticks):
    when = datetime.datetime(1601, 1, 1) + datetime.timedelta(microseconds=ticks // 10)
    return when.strftime("%Y-%m-%dT%H:%M:%SZ")


def _iso(text):
    """An ISO date-time as "YYYY-MM-DDTHH:MM:SSZ" in UTC (fractions of seconds dropped)."""
    text = text.strip()
    try:
        when = datetime.datetime.fromisoformat(re.sub(r"\.\d+", "", text).replace("Z", "+00:00"))
    except ValueError:
        return text
    if when.tzinfo is not None:
        when = when.astimezone(datetime.timezone.utc).replace(tzinfo=None)
    return when.strftime("%Y-%m-%dT%H:%M:%SZ")


def _section_values(data, start, size):
    """id -> (type, offset of the value) of the section at start."""
    count = struct.unpack_from("<I", data, start + 4)[0]
    if 8 + 8 * count > size:
        raise ValueError("section table beyond the section")
    out = {}
    for k in range(count):
        pid, offset = struct.unpack_from("<II", data, start + 8 + 8 * k)
        out[pid] = start + offset
    return out


def _value(data, at, codepage):
    """The plain value at offset at, or None for anything else."""
    vt = struct.unpack_from("<I", data, at)[0]
    at += 4
    if vt in (0x1E, 0x08):  # VT_LPSTR, VT_BSTR
        n = struct.unpack_from("<I", data, at)[0]
        if codepage == 1200:
            return data[at + 4:at + 4 + 2 * n].decode("utf-16-le").split("\0")[0]
        return data[at + 4:at + 4 + n].decode(_codec(codepage), "replace").split("\0")[0]
    if vt == 0x1F:  # VT_LPWSTR
        n = struct.unpack_from("<I", data, at)[0]
        return data[at + 4:at + 4 + 2 * n].decode("utf-16-le").split("\0")[0]
    ints = {0x02: "<h", 0x12: "<H", 0x03: "<i", 0x13: "<I", 0x16: "<i", 0x17: "<I", 0x14: "<q", 0x15: "<Q",
            0x10: "<b", 0x11: "<B"}
    if vt in ints:
        return struct.unpack_from(ints[vt], data, at)[0]
    if vt == 0x04:
        return struct.unpack_from("<f", data, at)[0]
    if vt == 0x05:
        return struct.unpack_from("<d", data, at)[0]
    if vt == 0x06:
        return struct.unpack_from("<q", data, at)[0] / 10000.0
    if vt == 0x0B:
        return struct.unpack_from("<H", data, at)[0] != 0
    if vt == 0x40:
        return _filetime(struct.unpack_from("<Q", data, at)[0])
    if vt == 0x07:  # VT_DATE: the date part, as the library keeps it
        days = int(struct.unpack_from("<d", data, at)[0])
        return (datetime.datetime(1899, 12, 30) + datetime.timedelta(days=days)).strftime("%Y-%m-%dT%H:%M:%SZ")
    return None


def _dictionary(data, at, codepage):
    count = struct.unpack_from("<I", data, at)[0]
    at += 4
    names = {}
    for _ in range(count):
        pid, n = struct.unpack_from("<II", data, at)
        at += 8
        if codepage == 1200:
            names[pid] = data[at:at + 2 * n].decode("utf-16-le").split("\0")[0]
            at += 2 * n
            at += (4 - at % 4) % 4
        else:
            names[pid] = data[at:at + n].decode(_codec(codepage), "replace").split("\0")[0]
            at += n
    return names


def xls_custom_properties(data):
    """The custom properties of an XLS file (its bytes); {} without them, None when they cannot
    be read."""
    try:
        import olefile
        ole = olefile.OleFileIO(io.BytesIO(data))
        if not ole.exists("\x05DocumentSummaryInformation"):
            return {}
        stream = ole.openstream("\x05DocumentSummaryInformation").read()
        sections = struct.unpack_from("<I", stream, 24)[0]
        out = {}
        for s in range(min(sections, 16)):
            fmtid = stream[28 + 20 * s:28 + 20 * s + 16]
            start = struct.unpack_from("<I", stream, 28 + 20 * s + 16)[0]
            if fmtid != USER_DEFINED:
                continue
            size = struct.unpack_from("<I", stream, start)[0]
            values = _section_values(stream, start, size)
            codepage = struct.unpack_from("<H", stream, values[1] + 4)[0] if 1 in values else 1252
            names = _dictionary(stream, values[0], codepage) if 0 in values else {}
            for pid, at in values.items():
                if pid <= 1 or pid & 0x80000000 or pid & 0x01000000 or pid not in names:
                    continue
                vt = struct.unpack_from("<I", stream, at)[0]
                if names[pid] == "_PID_LINKBASE" and vt == 0x41:
                    n = struct.unpack_from("<I", stream, at + 4)[0]
                    base = stream[at + 8:at + 8 + n].decode("utf-16-le", "replace").split("\0")[0]
                    if base:
                        out[HYPERLINK_BASE] = base
                    continue
                value = _value(stream, at, codepage)
                if value is not None:
                    out[names[pid]] = value
            break
        return out
    except Exception:
        return None


def _vt_value(element):
    tag = element.tag.split("}")[-1]
    text = element.text or ""
    if tag in ("lpwstr", "lpstr", "bstr"):
        return text
    if tag in ("i1", "i2", "i4", "i8", "int", "ui1", "ui2", "ui4", "ui8", "uint"):
        return int(text)
    if tag in ("r4", "r8", "decimal", "cy"):
        return float(text)
    if tag == "bool":
        return text.strip().lower() in ("true", "1")
    if tag in ("filetime", "date"):
        return _iso(text)
    return None


def xlsx_custom_properties(data):
    """The custom properties of a package (its bytes); {} without them, None when they cannot be
    read."""
    try:
        package = zipfile.ZipFile(io.BytesIO(data))
        names = set(package.namelist())
        out = {}
        if "docProps/custom.xml" in names:
            root = ElementTree.fromstring(package.read("docProps/custom.xml"))
            for prop in root:
                if prop.tag.split("}")[-1] != "property" or len(prop) == 0 or prop.get("name") is None:
                    continue
                value = _vt_value(prop[len(prop) - 1])
                if value is not None:
                    out[prop.get("name")] = value
        if "docProps/app.xml" in names:
            root = ElementTree.fromstring(package.read("docProps/app.xml"))
            for ns in (APP_NS, STRICT_APP_NS):
                base = root.find("{%s}HyperlinkBase" % ns)
                if base is not None and base.text:
                    out[HYPERLINK_BASE] = base.text
        return out
    except Exception:
        return None


def custom_properties(data, fmt):
    return xls_custom_properties(data) if fmt == "xls" else xlsx_custom_properties(data)


def compare(orig, save, add):
    """The custom properties of a save against its original's (each a dict, or None when unread)."""
    if orig is None or save is None or orig == save:
        return
    for name in sorted(set(orig) | set(save)):
        a, b = orig.get(name), save.get(name)
        if a != b:
            add("custom properties", "%s %r != %r" % (name, a, b))


if __name__ == "__main__":
    path = sys.argv[1]
    with open(path, "rb") as f:
        content = f.read()
    print(json.dumps(custom_properties(content, "xls" if content[:4] == b"\xd0\xcf\x11\xe0" else "xlsx"),
                     ensure_ascii=False, sort_keys=True))
