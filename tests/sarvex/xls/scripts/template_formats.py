#!/usr/bin/python3
# What an independent reader (python3-xlrd, formatting_info=True) finds in a workbook's format
# tables: one line per item, "font<TAB>name<TAB>height", "xf<TAB>font<TAB>format<TAB>style",
# "format<TAB>id<TAB>code" for the currency and user formats, "style<TAB>name<TAB>xf", then the sheets with their
# default column width and row height.
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    out = []
    for f in book.font_list:
        out.append("font\t%s\t%d" % (f.name, f.height))
    for x in book.xf_list:
        out.append("xf\t%d\t%d\t%d" % (x.font_index, x.format_key, x.is_style))
    for key in sorted(book.format_map):
        if key in (5, 6, 7, 8, 41, 42, 43, 44) or key >= 164:
            out.append("format\t%d\t%s" % (key, book.format_map[key].format_str))
    for name in sorted(book.style_name_map):
        out.append("style\t%s\t%d" % (name, book.style_name_map[name][1]))
    for s in book.sheets():
        out.append("sheet\t%s\t%s\t%s" % (s.name, s.defcolwidth, s.default_row_height))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1])
