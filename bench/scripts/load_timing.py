"""Times a peer's load of a file: the fastest of RUNS loads and the process's peak resident memory
above what it held before, printed as "seconds<TAB>peak_bytes<TAB>cells"."""
import resource
import time


def print_load_timing(read, path, runs):
    """read(path) loads the file and gives the number of cells it read."""
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    best = None
    cells = 0
    for _ in range(runs):
        start = time.perf_counter()
        cells = read(path)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%.6f\t%d\t%d" % (best, (peak - before) * 1024, cells))
