"""Runs one of the Apache POI readers of tests/tools/poi (Debian's libapache-poi-java) over XLS
files: compiled once per run, then one Java process for all the files. Each reader prints a line
"file<TAB>FILE" before the lines of each file, and "error<TAB>reason" for a file POI refuses."""
import os
import shutil
import subprocess

JARS = ["/usr/share/java/poi.jar", "/usr/share/java/commons-collections4.jar",
        "/usr/share/java/commons-math3.jar", "/usr/share/java/commons-codec.jar"]
SECONDS = 600
SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "poi")


def run(reader, files, workdir, extra_args=()):
    """path -> the lines the reader (a class name, its source in tests/tools/poi) prints for each
    XLS file (path, plain bytes), or None for a file POI refuses; {} when POI cannot run (no JDK or
    no POI)."""
    if not files or not os.path.exists(JARS[0]) or shutil.which("javac") is None:
        return {}
    classes = os.path.join(os.path.abspath(workdir), "poi-classes-" + reader)
    src = os.path.join(os.path.abspath(workdir), "poi-in-" + reader)
    os.makedirs(classes, exist_ok=True)
    os.makedirs(src, exist_ok=True)
    if subprocess.run(["javac", "-d", classes, "-cp", JARS[0], os.path.join(SOURCES, reader + ".java")],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return {}
    names = {}
    for i, (path, data) in enumerate(files):
        p = os.path.join(src, "f%04d.xls" % i)
        with open(p, "wb") as f:
            f.write(data)
        names[p] = path
    try:
        out = subprocess.run(["java", "-cp", ":".join([classes] + JARS), reader] + sorted(names) + list(extra_args),
                             capture_output=True, text=True, timeout=SECONDS).stdout
    except subprocess.TimeoutExpired:
        return {}
    result, current = {}, None
    for line in out.splitlines():
        if line.startswith("file\t"):
            current = names.get(line[5:])
            if current is not None:
                result[current] = []
        elif current is not None and line.startswith("error\t"):
            result[current] = None
        elif current is not None and result[current] is not None:
            result[current].append(line)
    return result
