#!/usr/bin/python3
"""Prints the format of every cell of the first sheet of a BIFF8 workbook as xlrd reads it,
one tab-separated line per cell:
row font-name(UTF-8 hex) height bold italic format-string(UTF-8 hex) halign valign rotation wrap
indent shrink locked hidden left right top bottom(styles) left-colour pattern pattern-colour
parent-style-name(UTF-8 hex)
"""
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True, on_demand=True)
    sheet = book.get_sheet(0)
    styles = {xf: name for name, (builtin, xf) in book.style_name_map.items()}
    for r in range(sheet.nrows):
        xf = book.xf_list[sheet.cell_xf_index(r, 0)]
        font = book.font_list[xf.font_index]
        fmt = book.format_map[xf.format_key].format_str
        a, b, f, p = xf.alignment, xf.border, xf.background, xf.protection
        print("\t".join(str(v) for v in (
            r, font.name.encode("utf-8").hex(), font.height, int(font.weight >= 700), int(font.italic),
            fmt.encode("utf-8").hex(), a.hor_align, a.vert_align, a.rotation, a.text_wrapped, a.indent_level,
            a.shrink_to_fit, p.cell_locked, p.formula_hidden, b.left_line_style, b.right_line_style,
            b.top_line_style, b.bottom_line_style, b.left_colour_index if b.left_line_style else -1,
            f.fill_pattern, f.pattern_colour_index if f.fill_pattern else -1,
            styles.get(xf.parent_style_index, "").encode("utf-8").hex())))


if __name__ == "__main__":
    main(sys.argv[1])
