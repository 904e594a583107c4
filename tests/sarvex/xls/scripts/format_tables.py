#!/usr/bin/python3
"""Prints the fonts, number formats and named styles of an XLS file as xlrd reads them.

One tab-separated line each; texts are given as the hex of their UTF-16LE bytes.
FONT index name height weight bold italic struck outline shadow colour escapement underline family charset
FORMAT id text
STYLE name xf
"""
import sys

import xlrd


def hexname(text):
    return text.encode("utf-16-le").hex().upper()


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True, on_demand=True)
    if book.biff_version < 80:
        return
    for i, f in enumerate(book.font_list):
        if i == 4 and f.height == 0 and f.name == "Dummy Font":
            continue  # xlrd's stand-in for the font index that does not exist
        print("\t".join(str(v) for v in (
            "FONT", i, hexname(f.name), f.height, f.weight, int(f.bold), int(f.italic), int(f.struck_out),
            int(f.outline), int(f.shadow), f.colour_index, f.escapement, f.underline_type, f.family,
            f.character_set)))
    for key in sorted(book.format_map):
        if book.format_map[key].format_str is None:
            continue
        print("FORMAT\t%d\t%s" % (key, hexname(book.format_map[key].format_str)))
    for name in sorted(book.style_name_map):
        print("STYLE\t%s\t%d" % (hexname(name), book.style_name_map[name][1]))


if __name__ == "__main__":
    main(sys.argv[1])
