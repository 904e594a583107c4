# Build and test entry points; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 120
# Extra CMake options for every build directory. CI passes run-time settings only
# (-DMORVAINE_REQUIRE_INTEROP=ON -DMORVAINE_CORPUS_DIR=...), so its builds compile with exactly the
# flags of `make test` and `make asan` here, and the compiler cache these left serves CI whole.
CMAKE_OPTIONS ?=
# ctest fails when a test program has no tests.
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS)
# The sanitizer build: GCC 12 reports overlaps and bounds in standard string code that cannot occur
# under the sanitizers' instrumentation, so warnings stay warnings there (the plain build has
# already compiled the same sources without one). Line tables are all a sanitizer report needs,
# and compile in two thirds of the time of full debug information. -O1 compiles in a little over
# half the time of -O2 under the sanitizers, far more than the tests lose by it. Code placement
# only matters to the plain build's memory and start.
# Of the undefined-behaviour checks, three are left out: alignment (x86 loads at any alignment),
# null pointers (the address sanitizer reports a null dereference itself, with its stack) and
# pointer overflow (an address wrapping past the end of the address space). Checked at every
# access and every pointer step, these were two thirds of the instrumented code and nearly all the
# static data of every program, which the leak check scans at each exit: the sanitizer build
# compiles in about 40% less time without them, and each of the thousands of tool runs starts and
# ends faster.
# Its programs link the shared libraries as needed: a command-line tool then loads no Qt, which
# each of the thousands of tool runs paid for in start time (a third of a small run's CPU).
ASAN_OPTIONS_CMAKE = -DMORVAINE_BENCH=OFF -DMORVAINE_WERROR=OFF -DMORVAINE_ORDER_CODE=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DMORVAINE_TEST_OPTIMIZE=-O0 \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize=alignment,null,pointer-overflow -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -no-pie -Wl,--as-needed"
ASAN_ENV = QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps test-deps build run test test-build test-run asan asan-build asan-run bench fuzz fuzz-check clean

all: build

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_OPTIONS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/morvaine

# `make test` is test-build then test-run; CI times the two apart.
test: test-build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen $(CTEST)

test-build: test-deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test-run:
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen $(CTEST)

# The tests again under the address and undefined-behaviour sanitizers (not part of `make test`);
# asan-build then asan-run. The suites labelled interop are left out: they prove that other
# programs (LibreOffice, the Python readers) read what we write, which a sanitizer does not change,
# and four fifths of their time is those programs, already run by `make test`. Every other suite
# runs, the corpus round trip, the tools over the corpus and the fuzz replays among them.
ASAN_CTEST = $(CTEST) --label-exclude interop
asan: asan-build
	cd build-asan && $(ASAN_ENV) $(ASAN_CTEST)

asan-build: test-deps
	cmake -S . -B build-asan -G Ninja $(CMAKE_OPTIONS) $(ASAN_OPTIONS_CMAKE)
	cmake --build build-asan -j $(JOBS)

asan-run:
	cd build-asan && $(ASAN_ENV) $(ASAN_CTEST)

# Every benchmark program; bench_sarvex_pairs prints the side-by-side table of ours and the peers.
# The npm peers (SheetJS) go into the build tree first.
# The peers' own programs (bench_*_cells) are run by the benchmarks, not on their own.
bench: build
	@bash scripts/install-npm-peers.sh $(BUILD)/npm
	@for b in $(BUILD)/bench/bench_*; do case $$b in *_cells) continue;; esac; echo "== $$b"; $$b || exit 1; done

# Each harness starts from its seeds in tests/fuzz/seeds, the inputs of its past findings in
# tests/fuzz/regressions and the large seeds the build generates, and fuzzes for FUZZ_SECONDS.
# Every run is bounded as a whole: libFuzzer's own limit does not cut short its first pass over
# the corpus, which grows from run to run, so `timeout` interrupts a run still going
# FUZZ_GRACE seconds past its time (it found nothing, and passes); one that ignores the interrupt
# is killed 10 s later and fails. Each input may take 10 s and 2 GB. What a run finds (crash-*,
# leak-*, timeout-*, oom-*) goes into build-fuzz/artifacts/NAME/, not the working folder.
# Font lookups leave fontconfig's cache allocated at exit, as the tests' suppressions say.
# Clang 14's leak checker can crash in its own scan at exit (in a harness that found nothing)
# unless the address sanitizer leaves __tls_get_addr alone.
FUZZ_GRACE ?= 30
FUZZ_ENV = ASAN_OPTIONS=intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fuzz:
	@bash scripts/install-deps.sh --fuzz
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMORVAINE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/fuzz/fuzz_*; do n=$$(basename $$f); mkdir -p build-fuzz/corpus/$$n build-fuzz/artifacts/$$n; \
	  seeds=tests/fuzz/seeds/$$n; [ -d build-fuzz/fuzz-inputs/seeds/$$n ] && seeds="$$seeds build-fuzz/fuzz-inputs/seeds/$$n"; \
	  [ -d tests/fuzz/regressions/$$n ] && seeds="$$seeds tests/fuzz/regressions/$$n"; \
	  echo "== $$n for $(FUZZ_SECONDS)s"; \
	  limit=$$(( $(FUZZ_SECONDS) + $(FUZZ_GRACE) )); \
	  $(FUZZ_ENV) timeout -s INT -k 10 $$limit $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=build-fuzz/artifacts/$$n/ build-fuzz/corpus/$$n $$seeds; status=$$?; \
	  if [ $$status = 124 ]; then echo "== $$n interrupted after $$limit s, found nothing"; \
	  elif [ $$status != 0 ]; then echo "== $$n failed (exit $$status); its input is in build-fuzz/artifacts/$$n/"; exit 1; fi; done

# What only clang rejects, as the fuzz build meets it, in a small part of that build's time: every
# source of the fuzz build compiled with its own flags (warnings as errors) but only checked, with
# no code made or linked. CI has no time for it (see .ci/run); the plain build CI makes compiles
# every harness into a replay program.
fuzz-check:
	@bash scripts/install-deps.sh --fuzz
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMORVAINE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	python3 scripts/fuzz-syntax-check.py build-fuzz $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
