#!/usr/bin/python3
"""Writes the template container of encrypted XLSX saves: a compound file holding the data-space
storage that marks "EncryptedPackage" as enciphered by the strong encryption transform, and empty
"EncryptionInfo" and "EncryptedPackage" streams, which every save replaces.

  make_encrypted_template.py OUTPUT
"""
import struct
import sys

SECTOR = 512
MINI = 64
FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF


def lp_p4(text):
    """A UTF-16LE string after its byte length, padded to a multiple of 4 bytes."""
    data = text.encode("utf-16-le")
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


VERSIONS = struct.pack("<HHHHHH", 1, 0, 1, 0, 1, 0)  # reader, updater, writer: 1.0
TRANSFORM_ID = "{FF9A3F03-56EF-4613-BDD5-5A41C1D07246}"

version = lp_p4("Microsoft.Container.DataSpaces") + VERSIONS
map_entry = struct.pack("<I", 1) + struct.pack("<I", 0) + lp_p4("EncryptedPackage") + lp_p4("StrongEncryptionDataSpace")
data_space_map = struct.pack("<II", 8, 1) + struct.pack("<I", 4 + len(map_entry)) + map_entry
data_space = struct.pack("<II", 8, 1) + lp_p4("StrongEncryptionTransform")
transform_id = lp_p4(TRANSFORM_ID)
primary = (struct.pack("<II", 8 + len(transform_id), 1) + transform_id +
           lp_p4("Microsoft.Container.EncryptionTransform") + VERSIONS +
           struct.pack("<IIII", 0, 0, 0, 4))  # no encryption name, block size 0, cipher mode 0, reserved 4

# (name, parent index, data or None for a storage); index 0 is the root.
entries = [
    ("Root Entry", None, None),
    ("\x06DataSpaces", 0, None),
    ("Version", 1, version),
    ("DataSpaceMap", 1, data_space_map),
    ("DataSpaceInfo", 1, None),
    ("StrongEncryptionDataSpace", 4, data_space),
    ("TransformInfo", 1, None),
    ("StrongEncryptionTransform", 6, None),
    ("\x06Primary", 7, primary),
    ("EncryptionInfo", 0, b""),
    ("EncryptedPackage", 0, b""),
]


def build_tree(children, left, right):
    """Balanced sibling tree over the sorted children; returns the middle entry."""
    if not children:
        return NOSTREAM
    mid = len(children) // 2
    node = children[mid]
    left[node] = build_tree(children[:mid], left, right)
    right[node] = build_tree(children[mid + 1:], left, right)
    return node


def compound_file(entries):
    """The bytes of a compound file holding the entries; every stream must be under 4096 bytes."""
    n = len(entries)
    left, right, child = [NOSTREAM] * n, [NOSTREAM] * n, [NOSTREAM] * n
    for parent in range(n):
        if entries[parent][2] is None:
            kids = sorted((i for i in range(n) if entries[i][1] == parent),
                          key=lambda i: (len(entries[i][0]), entries[i][0].upper()))
            child[parent] = build_tree(kids, left, right)

    # Every stream is short: all of them live in the mini stream.
    mini_stream, mini_fat, starts = b"", [], [END] * n
    for i, (_, _, data) in enumerate(entries):
        if data:
            count = -(-len(data) // MINI)
            first = len(mini_fat)
            starts[i] = first
            mini_fat += [first + k + 1 for k in range(count - 1)] + [END]
            mini_stream += data + b"\0" * (count * MINI - len(data))

    dir_sectors = -(-n * 128 // SECTOR)
    minifat_sectors = -(-len(mini_fat) * 4 // SECTOR)
    ministream_sectors = -(-len(mini_stream) // SECTOR)
    # One FAT sector covers 128 sectors, far more than this file has.
    fat = [FATSECT]
    dir_start = len(fat)
    fat += [dir_start + k + 1 for k in range(dir_sectors - 1)] + [END]
    minifat_start = len(fat)
    fat += [minifat_start + k + 1 for k in range(minifat_sectors - 1)] + [END]
    ministream_start = len(fat)
    fat += [ministream_start + k + 1 for k in range(ministream_sectors - 1)] + [END]
    assert len(fat) <= SECTOR // 4
    fat += [FREE] * (SECTOR // 4 - len(fat))

    directory = b""
    for i, (name, _, data) in enumerate(entries):
        raw = name.encode("utf-16-le") + b"\0\0"
        kind = 5 if i == 0 else 1 if data is None else 2
        start = ministream_start if i == 0 else starts[i]
        size = len(mini_stream) if i == 0 else len(data or b"")
        if i != 0 and data is None:
            start = 0
        directory += (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1) +
                      struct.pack("<III", left[i], right[i], child[i]) + b"\0" * 16 + struct.pack("<I", 0) +
                      b"\0" * 16 + struct.pack("<IQ", start, size))
    directory = directory.ljust(dir_sectors * SECTOR, b"\0")
    # Unused directory slots are empty entries with no siblings.
    empty = b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM) + b"\0" * 48
    directory = directory[:n * 128] + empty * (dir_sectors * 4 - n)

    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) +
              b"\0" * 6 + struct.pack("<IIIIIIIII", 0, 1, dir_start, 0, 4096, minifat_start, minifat_sectors, END, 0))
    difat = [0] + [FREE] * 108
    header += struct.pack("<109I", *difat)
    assert len(header) == SECTOR

    body = (struct.pack("<128I", *fat) + directory +
            struct.pack("<%dI" % len(mini_fat), *mini_fat).ljust(minifat_sectors * SECTOR, b"\xff") +
            mini_stream.ljust(ministream_sectors * SECTOR, b"\0"))
    return header + body


def main():
    with open(sys.argv[1], "wb") as f:
        f.write(compound_file(entries))


if __name__ == "__main__":
    main()
