#!/usr/bin/python3
"""Converts XLS files to XLSX with LibreOffice and prints the page setup that openpyxl reads.

Usage: page_setup.py OUTDIR FILE... One tab-separated line per worksheet:
SHEET file index paper orientation left right top bottom protected
"""
import os
import subprocess
import sys

import openpyxl


def main(outdir, files):
    # A profile of its own, so that other LibreOffice runs at the same time do not interfere.
    profile = "file://" + os.path.abspath(os.path.join(outdir, "profile"))
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                    "--outdir", outdir] + files,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=False)
    for path in files:
        name = os.path.basename(path)
        converted = os.path.join(outdir, name[:-4] + ".xlsx")
        try:
            book = openpyxl.load_workbook(converted)
        except Exception:
            continue
        for i, sheet in enumerate(book.worksheets):
            ps, m = sheet.page_setup, sheet.page_margins
            print("SHEET\t%s\t%d\t%s\t%s\t%.4f\t%.4f\t%.4f\t%.4f\t%d" % (
                name, i, ps.paperSize or 0, ps.orientation or "", m.left, m.right, m.top, m.bottom,
                int(bool(sheet.protection.sheet))))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
