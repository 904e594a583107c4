#!/usr/bin/python3
"""Column widths of a workbook as LibreOffice loads them, and LibreOffice's own optimal widths.

    lo_optimal_widths.py FILE COLUMNS PROFILE_DIR

Starts LibreOffice headless with its profile in PROFILE_DIR (a private folder, so that runs at
the same time never share one) and a UNO pipe of its own, opens FILE, and for each of the first
COLUMNS columns of the first sheet prints "col INDEX file WIDTH optimal WIDTH" (0-based index,
widths in 1/100 mm): the width the file gives, then the width after setting OptimalWidth.
LibreOffice is stopped before the script ends, and everything is bounded in time: exit status 3
when LibreOffice does not answer, 2 on bad arguments.
"""
import os
import signal
import subprocess
import sys
import time

TOTAL_SECONDS = 240
CONNECT_SECONDS = 120


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    path, columns, profile = os.path.abspath(sys.argv[1]), int(sys.argv[2]), os.path.abspath(sys.argv[3])
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException

    pipe = "morvaine_optimal_%d" % os.getpid()
    office = subprocess.Popen(
        ["soffice", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile), "--headless", "--invisible",
         "--nologo", "--norestore", "--nodefault", "--nolockcheck", "--accept=pipe,name=%s;urp;" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def stop_office():
        if office.poll() is None:
            try:
                os.killpg(office.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            office.wait()

    def give_up(signum, frame):
        stop_office()
        print("LibreOffice did not answer in time", file=sys.stderr)
        os._exit(3)

    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(TOTAL_SECONDS)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + CONNECT_SECONDS
        while True:
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except NoConnectException:
                if office.poll() is not None or time.monotonic() > deadline:
                    print("LibreOffice did not start", file=sys.stderr)
                    return 3
                time.sleep(0.5)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (hidden,))
        if document is None:
            print("LibreOffice could not open", path, file=sys.stderr)
            return 1
        sheet = document.Sheets.getByIndex(0)
        for index in range(columns):
            column = sheet.Columns.getByIndex(index)
            given = column.Width
            column.OptimalWidth = True
            print("col", index, "file", given, "optimal", column.Width)
        document.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge closes while LibreOffice quits
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            pass
        return 0
    finally:
        stop_office()
        signal.alarm(0)


if __name__ == "__main__":
    sys.exit(main())
