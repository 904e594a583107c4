"""Prints every numCache point of the chart parts of an XLSX file that does not parse as a number,
one line each: "<part> <text>"; nothing when all do."""
import sys
import zipfile
import xml.etree.ElementTree as ET

CHART = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"


def main(path):
    with zipfile.ZipFile(path) as package:
        for name in package.namelist():
            if not name.startswith("xl/charts/") or not name.endswith(".xml"):
                continue
            root = ET.fromstring(package.read(name))
            for cache in root.iter(CHART + "numCache"):
                for v in cache.iter(CHART + "v"):
                    try:
                        float(v.text)
                    except (TypeError, ValueError):
                        print(name, v.text)


if __name__ == "__main__":
    main(sys.argv[1])
