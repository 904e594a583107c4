#!/usr/bin/env bash
# Writes cmake/hot-code.txt, the list of functions that the linker places together, in its order, in
# every program (see MORVAINE_ORDER_CODE in CMakeLists.txt): the functions that reading and writing
# workbooks and reading statements run, as the tools run them on the benchmark's grid of cells and
# on the sample statements. Compiled one section per function, a program then maps the few pages
# holding what it runs instead of a page here and there across all of its code (the kernel maps
# code 64 KB at a time around each first call), which keeps a process's memory and start small.
#
# Run it when the hot paths gained or renamed many functions (a function missing from the list
# still works; it only lies among the others): bash scripts/order-code.sh [BUILD-FOLDER]
# Needs valgrind (callgrind) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corpus=${MORVAINE_CORPUS_DIR:-$(cd .. && pwd)/shared/corpus}
tools="$build/tools"
command -v valgrind >/dev/null || { echo "order-code: needs valgrind (apt-get install valgrind)" >&2; exit 1; }
for tool in sarvex-cells xls-dump statement-dump; do
  [ -x "$tools/$tool" ] || { echo "order-code: no $tools/$tool; build first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tools/sarvex-cells" write-xls "$work/grid.xls"
"$tools/sarvex-cells" write-xlsx "$work/grid.xlsx"
ofx=$(find "$corpus/ofx" -name '*.ofx' | sort | head -n 1)
[ -n "$ofx" ] || { echo "order-code: no OFX sample in $corpus/ofx" >&2; exit 1; }

# The workloads in the order their functions are listed (within one, the costliest first); a
# function already listed keeps its place.
n=0
profile() {
  n=$((n + 1))
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/$n.out" "$@" >/dev/null 2>&1
}
profile "$tools/sarvex-cells" write-xlsx "$work/out.xlsx"
profile "$tools/sarvex-cells" write-xls "$work/out.xls"
profile "$tools/sarvex-cells" read "$work/grid.xls"
profile "$tools/sarvex-cells" read "$work/grid.xlsx"
profile "$tools/xls-dump" "$work/grid.xls"
profile "$tools/statement-dump" "$ofx"

/usr/bin/python3 - "$work" "$n" > cmake/hot-code.txt <<'EOF'
import re, sys
work, count = sys.argv[1], int(sys.argv[2])
print("# Written by scripts/order-code.sh: the functions the linker places together, in this order.")
seen = set()
for i in range(1, count + 1):
    objects, functions, cost = {}, {}, {}
    ours, current, after_call = False, None, False
    for line in open(f"{work}/{i}.out"):
        m = re.match(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            kind, key, name = m.groups()
            table = objects if kind.endswith("ob") else functions
            if name:
                table[key] = name
            if kind == "ob":  # the tool program itself, the libraries' code included
                ours = "/tools/" in objects[key]
            elif kind == "fn":
                current = functions[key] if ours else None
            continue
        if line.startswith("calls="):
            after_call = True  # the next line is the call's cost, not the function's own
            continue
        if current and (line[:1].isdigit() or line[:1] in "+-*"):
            parts = line.split()
            if not after_call and len(parts) >= 2:
                cost[current] = cost.get(current, 0) + int(parts[1])
        after_call = False
    for name in sorted(cost, key=lambda f: -cost[f]):
        # A function met again inside a cycle of calls is named with a "'N" suffix.
        name = re.sub(r"'\d+$", "", name)
        # Cold parts the compiler split off stay with the cold code.
        if name in seen or name.endswith(".cold") or not name[:1].isalpha() and name[:1] != "_":
            continue
        seen.add(name)
        print(f".text.{name}")
        # A complete-object constructor or destructor (C1, D1) is an alias of the base-object one
        # (C2, D2), whose section holds the code.
        for whole, base in (("C1E", "C2E"), ("D1E", "D2E")):
            if whole in name:
                print(f".text.{name.replace(whole, base)}")
EOF
echo "order-code: $(($(wc -l < cmake/hot-code.txt) - 1)) sections listed in cmake/hot-code.txt"
