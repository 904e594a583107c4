#!/usr/bin/python3
"""Checks XLSX packages written with a theme part: openpyxl opens each and finds the theme, and
every element and attribute of theme1.xml is one the DrawingML standard defines, with the
children of each element in the standard's order. Prints one line per file, "ok" or the faults."""
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

A = '{http://schemas.openxmlformats.org/drawingml/2006/main}'

COLOURS = ['scrgbClr', 'srgbClr', 'hslClr', 'sysClr', 'schemeClr', 'prstClr']
TRANSFORMS_VAL = ['tint', 'shade', 'alpha', 'alphaOff', 'alphaMod', 'hue', 'hueOff', 'hueMod', 'sat', 'satOff',
                  'satMod', 'lum', 'lumOff', 'lumMod', 'red', 'redOff', 'redMod', 'green', 'greenOff', 'greenMod',
                  'blue', 'blueOff', 'blueMod']
TRANSFORMS_NONE = ['comp', 'inv', 'gray', 'gamma', 'invGamma']
FILLS = ['noFill', 'solidFill', 'gradFill', 'blipFill', 'pattFill', 'grpFill']
RECT = ({'l', 't', 'r', 'b'}, [])
ANY = None  # content not checked (extensions)

# element: (attributes, [positions]); a position is a list of names that may stand there, each
# position may repeat, and positions must not go backwards.
MODEL = {
    'theme': ({'name'}, [['themeElements'], ['objectDefaults'], ['extraClrSchemeLst'], ['custClrLst'], ['extLst']]),
    'themeElements': (set(), [['clrScheme'], ['fontScheme'], ['fmtScheme'], ['extLst']]),
    'clrScheme': ({'name'}, [['dk1'], ['lt1'], ['dk2'], ['lt2'], ['accent1'], ['accent2'], ['accent3'],
                             ['accent4'], ['accent5'], ['accent6'], ['hlink'], ['folHlink'], ['extLst']]),
    'fontScheme': ({'name'}, [['majorFont'], ['minorFont'], ['extLst']]),
    'majorFont': (set(), [['latin'], ['ea'], ['cs'], ['font'], ['extLst']]),
    'minorFont': (set(), [['latin'], ['ea'], ['cs'], ['font'], ['extLst']]),
    'latin': ({'typeface', 'panose', 'pitchFamily', 'charset'}, []),
    'ea': ({'typeface', 'panose', 'pitchFamily', 'charset'}, []),
    'cs': ({'typeface', 'panose', 'pitchFamily', 'charset'}, []),
    'font': ({'script', 'typeface'}, []),
    'fmtScheme': ({'name'}, [['fillStyleLst'], ['lnStyleLst'], ['effectStyleLst'], ['bgFillStyleLst']]),
    'fillStyleLst': (set(), [FILLS]),
    'bgFillStyleLst': (set(), [FILLS]),
    'noFill': (set(), []), 'grpFill': (set(), []),
    'solidFill': (set(), [COLOURS]),
    'gradFill': ({'flip', 'rotWithShape'}, [['gsLst'], ['lin', 'path'], ['tileRect']]),
    'gsLst': (set(), [['gs']]),
    'gs': ({'pos'}, [COLOURS]),
    'lin': ({'ang', 'scaled'}, []),
    'path': ({'path'}, [['fillToRect']]),
    'fillToRect': RECT, 'tileRect': RECT, 'srcRect': RECT, 'fillRect': RECT,
    'pattFill': ({'prst'}, [['fgClr'], ['bgClr']]),
    'fgClr': (set(), [COLOURS]), 'bgClr': (set(), [COLOURS]),
    'blipFill': ({'dpi', 'rotWithShape'}, [['blip'], ['srcRect'], ['tile', 'stretch']]),
    'tile': ({'tx', 'ty', 'sx', 'sy', 'flip', 'algn'}, []),
    'stretch': (set(), [['fillRect']]),
    'lnStyleLst': (set(), [['ln']]),
    'ln': ({'w', 'cap', 'cmpd', 'algn'}, [FILLS, ['prstDash', 'custDash'], ['round', 'bevel', 'miter'],
                                          ['headEnd'], ['tailEnd'], ['extLst']]),
    'prstDash': ({'val'}, []), 'round': (set(), []), 'bevel': (set(), []), 'miter': ({'lim'}, []),
    'headEnd': ({'type', 'w', 'len'}, []), 'tailEnd': ({'type', 'w', 'len'}, []),
    'effectStyleLst': (set(), [['effectStyle']]),
    'effectStyle': (set(), [['effectLst', 'effectDag'], ['scene3d'], ['sp3d']]),
    'effectLst': (set(), [['blur'], ['fillOverlay'], ['glow'], ['innerShdw'], ['outerShdw'], ['prstShdw'],
                          ['reflection'], ['softEdge']]),
    'outerShdw': ({'blurRad', 'dist', 'dir', 'sx', 'sy', 'kx', 'ky', 'algn', 'rotWithShape'}, [COLOURS]),
    'scene3d': (set(), [['camera'], ['lightRig'], ['backdrop'], ['extLst']]),
    'camera': ({'prst', 'fov', 'zoom'}, [['rot']]),
    'lightRig': ({'rig', 'dir'}, [['rot']]),
    'rot': ({'lat', 'lon', 'rev'}, []),
    'sp3d': ({'z', 'extrusionH', 'contourW', 'prstMaterial'},
             [['bevelT'], ['bevelB'], ['extrusionClr'], ['contourClr'], ['extLst']]),
    'bevelT': ({'w', 'h', 'prst'}, []),
    'extLst': (set(), [['ext']]),
    'ext': ANY, 'objectDefaults': ANY, 'extraClrSchemeLst': ANY, 'custClrLst': ANY,
    'srgbClr': ({'val'}, [TRANSFORMS_VAL + TRANSFORMS_NONE]),
    'scrgbClr': ({'r', 'g', 'b'}, [TRANSFORMS_VAL + TRANSFORMS_NONE]),
    'hslClr': ({'hue', 'sat', 'lum'}, [TRANSFORMS_VAL + TRANSFORMS_NONE]),
    'sysClr': ({'val', 'lastClr'}, [TRANSFORMS_VAL + TRANSFORMS_NONE]),
    'schemeClr': ({'val'}, [TRANSFORMS_VAL + TRANSFORMS_NONE]),
    'prstClr': ({'val'}, [TRANSFORMS_VAL + TRANSFORMS_NONE]),
}
for slot in ['dk1', 'lt1', 'dk2', 'lt2', 'accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6', 'hlink',
             'folHlink']:
    MODEL[slot] = (set(), [COLOURS])
for t in TRANSFORMS_VAL:
    MODEL[t] = ({'val'}, [])
for t in TRANSFORMS_NONE:
    MODEL[t] = (set(), [])


def check(element, faults, path):
    if not element.tag.startswith(A):
        faults.append(path + ': foreign element ' + element.tag)
        return
    name = element.tag[len(A):]
    here = path + '/' + name
    if name not in MODEL:
        faults.append(here + ': unknown element')
        return
    model = MODEL[name]
    if model is ANY:
        return
    attributes, positions = model
    for attribute in element.attrib:
        if attribute not in attributes:
            faults.append(here + ': unknown attribute ' + attribute)
    at = 0
    for child in element:
        local = child.tag[len(A):] if child.tag.startswith(A) else child.tag
        found = next((i for i in range(at, len(positions)) if local in positions[i]), None)
        if found is None:
            faults.append(here + ': child ' + local + ' not allowed here')
        else:
            at = found
        check(child, faults, here)


def main():
    for name in sys.argv[1:]:
        faults = []
        try:
            wb = openpyxl.load_workbook(name)
            if not wb.loaded_theme or b'themeElements' not in wb.loaded_theme:
                faults.append('openpyxl found no theme')
            with zipfile.ZipFile(name) as z:
                check(ET.fromstring(z.read('xl/theme/theme1.xml')), faults, '')
        except Exception as e:  # noqa: BLE001 - reported as a fault line
            faults.append('failed: %r' % e)
        print(name, 'ok' if not faults else '; '.join(faults))


main()
