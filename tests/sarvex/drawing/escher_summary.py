#!/usr/bin/python3
"""Prints, for an XLS file, what its drawing records hold, read with python3-olefile alone.

One JSON line per OfficeArt tree (group, header-group, and per sheet drawing and header):
records, shape containers, OfficeArt byte count and sha256; one per blip of the group trees:
type, references, size and sha256 of the picture extracted as a file; and one per sheet with the
sha256 of its OBJ, TXO (with their own CONTINUE records) and NOTE records in order. Two files
whose lines are equal hold the same drawings, pictures, objects and notes. OBJ records are
compared with the bytes the format leaves unused cleared: the 12 reserved bytes of the common
object data and the 4 reserved bytes of each object formula (written as zeros on save); a TXO's
text is compared as text, whatever width and split over CONTINUE records its bytes have, and a
NOTE record by its fields and author's text, an empty author as "a" (what the library writes for
none, as a note needs one). The round-trip check also compares client-anchor offsets past their
cell's end as that end, and NOTE records in the order of their cells.

With --objects, prints instead one line per shape container of each sheet drawing, in drawing
order: its sheet, object type (from the common data of its OBJ record), cell anchor, offsets and
placement (from its client anchor), as xls-dump's drawing lines give them.

usage: escher_summary.py [--objects] FILE
"""
import hashlib
import json
import struct
import sys
import zlib

import olefile

MSODRAWINGGROUP, MSODRAWING, HEADERIMAGE, CONTINUE = 0x00EB, 0x00EC, 0x0866, 0x003C
OBJ, TXO, NOTE, BOF, EOF = 0x005D, 0x01B6, 0x001C, 0x0809, 0x000A


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        yield rid, stream[pos + 4:pos + 4 + size]
        pos += 4 + size


def txo_pieces(body):
    """How many CONTINUE records a TXO's text and formatting runs take."""
    if len(body) < 14:
        return lambda pieces: 0
    chars, runs = struct.unpack_from("<HH", body, 10)

    def count(pieces):
        n, left_chars, left_runs = 0, chars, runs
        for piece in pieces:
            if left_chars > 0:
                width = 2 if piece and piece[0] & 1 else 1
                left_chars -= (len(piece) - 1) // width
            elif left_runs > 0:
                left_runs -= len(piece)
            else:
                break
            n += 1
        return n
    return count


def normal_note(body):
    """A NOTE record's fields and author, the author as UTF-16 text ("a" for an empty one)."""
    if len(body) < 11:
        return body
    chars, wide = struct.unpack_from("<HB", body, 8)
    raw = body[11:11 + chars * (2 if wide & 1 else 1)]
    author = raw.decode("utf-16-le" if wide & 1 else "latin-1", "replace") or "a"
    return body[:8] + author.encode("utf-16-le")


def normal_txo_pieces(body, pieces):
    """A TXO's CONTINUE records with its text as one UTF-16 piece, then its formatting runs."""
    if len(body) < 14:
        return pieces
    left = struct.unpack_from("<H", body, 10)[0]
    text, out = "", []
    for piece in pieces:
        if left > 0 and piece:
            wide = piece[0] & 1
            part = piece[1:].decode("utf-16-le" if wide else "latin-1", "replace")
            text += part
            left -= len(part)
        else:
            out.append(piece)
    return [b"\x01" + text.encode("utf-16-le")] + out if text else out


def formula_reserved(body, at, end):
    """Clears the reserved bytes of the object formula whose size word is at `at`; its end."""
    if at + 2 > end:
        return end
    size = struct.unpack_from("<H", body, at)[0]
    if size >= 6 and at + 8 <= end:
        body[at + 4:at + 8] = b"\0\0\0\0"
    return at + 2 + size


def normal_obj(body):
    """An OBJ body with the reserved bytes of its common data and its formulas cleared."""
    body = bytearray(body)
    pos, pio = 0, 0
    while pos + 4 <= len(body):
        ft, cb = struct.unpack_from("<HH", body, pos)
        end = min(len(body), pos + 4 + cb)
        if ft == 0:
            break
        if ft == 0x15:
            body[pos + 10:end] = bytes(max(0, end - pos - 10))
        elif ft == 0x08 and cb >= 2:
            pio = struct.unpack_from("<H", body, pos + 4)[0]
        elif ft in (0x04, 0x0E, 0x14):
            formula_reserved(body, pos + 2, end)
        elif ft == 0x09:
            main = pos + 4
            at = formula_reserved(body, main, end)
            if pio & 0x10:
                # A formula of one tTbl token (5 bytes) is followed by a table position.
                one_table = main + 9 <= end and body[main + 2] == 5 and body[main + 8] & 0x1F == 0x02
                table = 4 if one_table else 0
                size_at = at + table + (4 if pio & 0x20 else 0)
                key = struct.unpack_from("<I", body, size_at)[0] if size_at + 4 <= end else 0
                at = formula_reserved(body, size_at + 4 + key, end)
                formula_reserved(body, at, end)
        elif ft == 0x13:
            formula_reserved(body, pos + 4, len(body))
            break
        pos += 4 + cb
    return bytes(body)


def walk(data, pos, end, depth, stats):
    while pos + 8 <= end:
        pre, rid, size = struct.unpack_from("<HHI", data, pos)
        stats["records"] += 1
        if rid == 0xF004:
            stats["shapes"] += 1
        body = pos + 8
        if pre & 0xF == 0xF and depth < 64:
            walk(data, body, min(end, body + size), depth + 1, stats)
        elif rid == 0xF007:
            stats["bse"].append(data[body:body + size])
        pos = body + size


def mark_blip_ids(data, pos, end, depth):
    """Sets the blip-id flag (0x4000) on each pib property (0x0104) of the shape properties (OPT
    records) in data, in place: a picture reference written without it names the same stored
    picture, and the application writes it with the flag."""
    while pos + 8 <= end:
        pre, rid, size = struct.unpack_from("<HHI", data, pos)
        body, stop = pos + 8, min(end, pos + 8 + size)
        if pre & 0xF == 0xF and depth < 64:
            mark_blip_ids(data, body, stop, depth + 1)
        elif rid == 0xF00B:
            for k in range(pre >> 4):
                at = body + 6 * k
                if at + 6 > stop:
                    break
                if struct.unpack_from("<H", data, at)[0] == 0x0104:
                    struct.pack_into("<H", data, at, 0x4104)
        pos = body + size


def cap_anchor_offsets(data, pos, end, depth):
    """Caps, in place, the offsets of each client anchor (0xF010) in data at the end of their cell:
    a column offset at 1024 and a row offset at 255. Gnumeric writes 1024 and 256 for a corner on
    the cell's far edge, which the library reads as the capped value; LibreOffice places both at
    the start of the next cell."""
    while pos + 8 <= end:
        pre, rid, size = struct.unpack_from("<HHI", data, pos)
        body, stop = pos + 8, min(end, pos + 8 + size)
        if pre & 0xF == 0xF and depth < 64:
            cap_anchor_offsets(data, body, stop, depth + 1)
        elif rid == 0xF010 and size == 18 and stop - body == 18:
            for at, cap in ((4, 1024), (8, 255), (12, 1024), (16, 255)):
                if struct.unpack_from("<H", data, body + at)[0] > cap:
                    struct.pack_into("<H", data, body + at, cap)
        pos = body + size


def notes_by_cell(items):
    """A sheet's OBJ, TXO and NOTE records with the NOTE records in the order of their cells (row,
    then column) in the places the NOTE records held: readers find a note by its cell."""
    places = [k for k, item in enumerate(items) if struct.unpack_from("<H", item, 0)[0] == NOTE and len(item) >= 8]
    ordered = sorted((items[k] for k in places), key=lambda item: struct.unpack_from("<HH", item, 4))
    for k, item in zip(places, ordered):
        items[k] = item


def extract(bse):
    """The picture of a blip-store entry as a file, and its type."""
    kinds = {2: "emf", 3: "wmf", 4: "pict", 5: "jpeg", 6: "png", 7: "bmp", 0x11: "tiff"}
    kind = kinds.get(bse[0], "unknown") if bse else "unknown"
    if len(bse) < 36:
        return kind, b""
    at = 36 + bse[33]
    if at + 8 > len(bse):
        return kind, b""
    pre, rid, size = struct.unpack_from("<HHI", bse, at)
    blip = bse[at + 8:at + 8 + size]
    p = 16 + (16 if (pre >> 4) & 1 else 0)
    if kind in ("emf", "wmf"):
        head = blip[p:p + 34]
        left, top, right, bottom = struct.unpack_from("<iiii", head, 4)
        data = blip[p + 34:]
        if head[32] == 0:
            data = zlib.decompressobj(-15).decompress(data[2:])
        if kind == "wmf":
            fit = lambda v, d: v if -32768 <= v <= 32767 else d
            words = [0xCDD7, 0x9AC6, 0, fit(left, 0) & 0xFFFF, fit(top, 0) & 0xFFFF,
                     fit(right, 4095) & 0xFFFF, fit(bottom, 4095) & 0xFFFF, 96, 0, 0]
            check = 0
            for w in words:
                check ^= w
            data = struct.pack("<10H", *words) + struct.pack("<H", check) + data
        return kind, data
    if kind in ("jpeg", "png", "bmp"):
        p += 1
    data = blip[p:]
    if kind == "bmp" and len(data) >= 16:
        header = struct.unpack_from("<H", data, 0)[0]
        bits = struct.unpack_from("<H", data, 10 if header <= 12 else 14)[0]
        colours = 1 << bits if bits < 16 else 0
        if header > 12 and len(data) >= 36:
            used = struct.unpack_from("<I", data, 32)[0]
            if used and (bits >= 16 or used < colours):
                colours = used
        offset = 14 + header + colours * (3 if header <= 12 else 4)
        data = b"BM" + struct.pack("<IIII", len(data) + 14, 0, offset, 0)[:12] + data
    return kind, data


def summary(source, blip_ids=False, as_read=False):
    """The summary's lines, as dicts, of an XLS file given as a path or as its bytes; with
    blip_ids, each picture reference of a sheet drawing is compared with its blip-id flag set
    (mark_blip_ids); with as_read, client anchors with their offsets capped (cap_anchor_offsets)
    and NOTE records in cell order (notes_by_cell)."""
    ole = olefile.OleFileIO(source)
    name = "Workbook" if ole.exists("Workbook") else "Book"
    stream = ole.openstream(name).read()
    recs = list(records(stream))
    trees, sheets = {}, []
    sheet, level, last = -1, 0, None
    i = 0
    while i < len(recs):
        rid, body = recs[i]
        i += 1
        if rid == BOF:
            level += 1
            if level == 1:
                sheet += 1
                sheets.append([])
            last = None
            continue
        if rid == EOF:
            level -= 1
            last = None
            continue
        key = None
        if rid == MSODRAWINGGROUP:
            key = ("group", None)
        elif rid == HEADERIMAGE:
            key = ("header-group", None) if sheet == 0 else ("header", sheet - 1)
            body = body[14:]
        elif rid == MSODRAWING:
            key = ("drawing", sheet - 1)
        if key:
            trees.setdefault(key, bytearray()).extend(body)
            last = key
            continue
        if rid == CONTINUE and last is not None:
            trees[last].extend(body)
            continue
        if rid in (OBJ, TXO, NOTE) and sheet >= 1:
            if rid == OBJ:
                body = normal_obj(body)
            elif rid == NOTE:
                body = normal_note(body)
            own = bytearray(struct.pack("<HH", rid, len(body)) + body)
            pieces = []
            j = i
            while j < len(recs) and recs[j][0] == CONTINUE:
                pieces.append(recs[j][1])
                j += 1
            taken = txo_pieces(body)(pieces) if rid == TXO else 0
            for piece in normal_txo_pieces(body, pieces[:taken]) if taken else []:
                own += struct.pack("<HH", CONTINUE, len(piece)) + piece
            i += taken
            sheets[sheet - 1].append(bytes(own))
            # CONTINUE records left after an OBJ or a TXO carry the sheet's drawing on.
            last = ("drawing", sheet - 1) if rid != NOTE else None
            continue
        last = None
    out = []
    for (kind, index), data in sorted(trees.items(), key=lambda kv: (kv[0][0], kv[0][1] if kv[0][1] is not None else -1)):
        if blip_ids and kind == "drawing":
            mark_blip_ids(data, 0, len(data), 0)
        if as_read and kind == "drawing":
            cap_anchor_offsets(data, 0, len(data), 0)
        stats = {"records": 0, "shapes": 0, "bse": []}
        walk(bytes(data), 0, len(data), 0, stats)
        out.append({"kind": "escher", "tree": kind, "sheet": index, "records": stats["records"],
                    "shapes": stats["shapes"], "bytes": len(data), "sha256": hashlib.sha256(data).hexdigest()})
        for k, bse in enumerate(stats["bse"]):
            pic_kind, pic = extract(bse)
            refs = struct.unpack_from("<I", bse, 24)[0] if len(bse) >= 28 else 0
            out.append({"kind": "blip", "tree": kind, "index": k, "type": pic_kind, "refs": refs,
                        "bytes": len(pic), "sha256": hashlib.sha256(pic).hexdigest()})
    for index, items in enumerate(sheets):
        if as_read:
            notes_by_cell(items)
        if items:
            out.append({"kind": "objects", "sheet": index, "records": len(items),
                        "sha256": hashlib.sha256(b"".join(items)).hexdigest()})
    return out


OBJ_TYPES = {0: "group", 1: "line", 2: "rectangle", 3: "oval", 4: "arc", 5: "chart", 6: "text", 7: "button",
             8: "picture", 9: "polygon", 11: "check-box", 12: "option-button", 13: "edit-box", 14: "label",
             15: "dialog", 16: "spinner", 17: "scroll-bar", 18: "list-box", 19: "group-box", 20: "combo-box",
             25: "comment"}


def cell_text(row, col):
    letters = ""
    col += 1
    while col > 0:
        col, rest = divmod(col - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return "%s%d" % (letters, row + 1)


def shape_containers(data, pos, end, depth, out):
    """Each shape container's (anchor bytes or None, has client data), in drawing order."""
    while pos + 8 <= end:
        pre, rid, size = struct.unpack_from("<HHI", data, pos)
        body, stop = pos + 8, min(end, pos + 8 + size)
        if rid == 0xF004:
            anchor, client, p = None, False, body
            while p + 8 <= stop:
                _, child, length = struct.unpack_from("<HHI", data, p)
                if child == 0xF010 and length == 18:
                    anchor = data[p + 8:p + 26]
                client = client or child == 0xF011
                p += 8 + length
            out.append((anchor, client))
        if pre & 0xF == 0xF and depth < 64:
            shape_containers(data, body, stop, depth + 1, out)
        pos = body + size


def objects(source):
    """The drawing objects of the sheets of an XLS file, as dicts."""
    ole = olefile.OleFileIO(source)
    stream = ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()
    recs = list(records(stream))
    sheet, level, trees, objs, last, i = -1, 0, {}, {}, False, 0
    while i < len(recs):
        rid, body = recs[i]
        i += 1
        if rid == BOF:
            level += 1
            sheet += level == 1
            continue
        if rid == EOF:
            level -= 1
            continue
        if rid == MSODRAWING or (rid == CONTINUE and last):
            trees.setdefault(sheet - 1, bytearray()).extend(body)
            last = True
            continue
        last = rid in (OBJ, TXO) and sheet >= 1
        if rid == TXO:
            # The TXO's own CONTINUE records hold its text and runs.
            j = i
            while j < len(recs) and recs[j][0] == CONTINUE:
                j += 1
            i += txo_pieces(body)([r[1] for r in recs[i:j]])
        if rid == OBJ and sheet >= 1:
            ot = struct.unpack_from("<H", body, 4)[0] if len(body) >= 6 and body[0] == 0x15 else -1
            objs.setdefault(sheet - 1, []).append(ot)
    out = []
    for index in sorted(trees):
        found = []
        data = bytes(trees[index])
        shape_containers(data, 0, len(data), 0, found)
        kinds = iter(objs.get(index, []))
        for anchor, client in found:
            line = {"sheet": index, "type": OBJ_TYPES.get(next(kinds, -1), "shape") if client else "shape",
                    "anchor": None, "offsets": None, "placement": None}
            if anchor:
                flags, c1, dx1, r1, dy1, c2, dx2, r2, dy2 = struct.unpack_from("<9H", anchor)
                line["anchor"] = "%s:%s" % (cell_text(r1, c1), cell_text(r2, c2))
                line["offsets"] = [min(dx1, 1024), min(dy1, 255), min(dx2, 1024), min(dy2, 255)]
                line["placement"] = ["move-size", "move-size", "move", "fixed"][flags & 3]
            out.append(line)
    return out


def main():
    if sys.argv[1] == "--objects":
        for line in objects(sys.argv[2]):
            print(json.dumps(line, sort_keys=True))
        return
    for line in summary(sys.argv[1]):
        print(json.dumps(line, sort_keys=True))


if __name__ == "__main__":
    main()
