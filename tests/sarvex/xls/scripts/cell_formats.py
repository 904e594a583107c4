#!/usr/bin/python3
"""Prints the XF table of a BIFF8 file as xlrd reads it, one tab-separated line per XF:
XF position font format locked hidden style halign valign rotation wrap indent shrink readorder
   left right top bottom diagonal(styles) left right top bottom diagonal(colours) diagdown diagup
   pattern patterncolour backgroundcolour
Colours that show nowhere are printed as -1: those of sides without a line, both of a fill
without a pattern and the background of a solid fill.
"""
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True, on_demand=True)
    if book.biff_version < 80:
        return
    for i, xf in enumerate(book.xf_list):
        a, b, f, p = xf.alignment, xf.border, xf.background, xf.protection
        side = lambda style, colour: colour if style else -1
        fg = f.pattern_colour_index if f.fill_pattern else -1
        bg = f.background_colour_index if f.fill_pattern > 1 else -1
        print("\t".join(str(v) for v in (
            "XF", i, xf.font_index, xf.format_key, p.cell_locked, p.formula_hidden, xf.is_style,
            a.hor_align, a.vert_align, a.rotation, a.text_wrapped, a.indent_level, a.shrink_to_fit,
            a.text_direction,
            b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style, b.diag_line_style,
            side(b.left_line_style, b.left_colour_index), side(b.right_line_style, b.right_colour_index),
            side(b.top_line_style, b.top_colour_index), side(b.bottom_line_style, b.bottom_colour_index),
            side(b.diag_line_style, b.diag_colour_index), b.diag_down, b.diag_up,
            f.fill_pattern, fg, bg)))


if __name__ == "__main__":
    main(sys.argv[1])
