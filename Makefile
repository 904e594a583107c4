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
# The sanitizer build, made with clang: the libraries the fuzz harnesses link are instrumented for
# libFuzzer as well (-fsanitize=fuzzer-no-link, MORVAINE_LIBFUZZER), and every harness is linked
# both as its replay program and as a libFuzzer program, so that one build serves `make asan` and
# `make fuzz`. Warnings stay warnings there: the plain build has already compiled the same sources
# with warnings as errors, and `make fuzz-check` has clang's. Line tables are all a sanitizer
# report needs, and compile in two thirds of the time of full debug information. -O1 compiles in a
# little over half the time of -O2 under the sanitizers, far more than the tests lose by it. Code
# placement only matters to the plain build's memory and start.
# Of the undefined-behaviour checks, three are left out: alignment (x86 loads at any alignment),
# null pointers (the address sanitizer reports a null dereference itself, with its stack) and
# pointer overflow (an address wrapping past the end of the address space). Checked at every
# access and every pointer step, these were two thirds of the instrumented code and nearly all the
# static data of every program, which the leak check scans at each exit: the sanitizer build
# compiles in about 40% less time without them, and each of the thousands of tool runs starts and
# ends faster.
# Its programs link the shared libraries as needed: a command-line tool then loads no Qt, which
# each of the thousands of tool runs paid for in start time (a third of a small run's CPU).
ASAN_BUILD = build-asan
ASAN_OPTIONS_CMAKE = -DCMAKE_CXX_COMPILER=clang++ -DMORVAINE_LIBFUZZER=ON \
  -DMORVAINE_BENCH=OFF -DMORVAINE_WERROR=OFF -DMORVAINE_ORDER_CODE=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DMORVAINE_TEST_OPTIMIZE=-O0 \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize=alignment,null,pointer-overflow -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -no-pie -Wl,--as-needed"
# Clang 14's leak checker can crash in its own scan at exit unless the address sanitizer leaves
# __tls_get_addr alone.
ASAN_ENV = QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=intercept_tls_get_addr=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps test-deps build run test test-build test-run asan asan-build asan-run bench fuzz fuzz-build fuzz-run fuzz-check clean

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

# The npm packages go into the build tree as well: exceljs is one of the readers the interop tests
# read our workbooks with.
test-build: test-deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	@bash scripts/install-npm-peers.sh $(BUILD)/npm

test-run:
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen $(CTEST)

# The tests again under the address and undefined-behaviour sanitizers (not part of `make test`);
# asan-build then asan-run. The suites labelled interop are left out: they prove that other
# programs (LibreOffice, the Python readers) read what we write, which a sanitizer does not change,
# and four fifths of their time is those programs, already run by `make test`. Every other suite
# runs, the corpus round trip, the tools over the corpus and the fuzz replays among them.
ASAN_CTEST = $(CTEST) --label-exclude interop
asan: asan-build
	cd $(ASAN_BUILD) && $(ASAN_ENV) $(ASAN_CTEST)

# A sanitizer build folder that GCC made (before the build moved to clang) starts anew: CMake
# does not take a change of compiler in its stride.
asan-configure = if [ -f $(ASAN_BUILD)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$$' $(ASAN_BUILD)/CMakeCache.txt; then \
    echo "$(ASAN_BUILD) was made by another compiler: starting it anew"; rm -rf $(ASAN_BUILD); fi; \
  cmake -S . -B $(ASAN_BUILD) -G Ninja $(CMAKE_OPTIONS) $(ASAN_OPTIONS_CMAKE)

asan-build: test-deps
	$(asan-configure)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

asan-run:
	cd $(ASAN_BUILD) && $(ASAN_ENV) $(ASAN_CTEST)

# Every benchmark program; bench_sarvex_pairs prints the side-by-side table of ours and the peers.
# The npm peers (SheetJS) go into the build tree first.
# The peers' own programs (bench_*_cells) are run by the benchmarks, not on their own.
bench: build
	@bash scripts/install-npm-peers.sh $(BUILD)/npm
	@for b in $(BUILD)/bench/bench_*; do case $$b in *_cells) continue;; esac; echo "== $$b"; $$b || exit 1; done

# The libFuzzer programs of the sanitizer build (only they and the libraries under them are built
# here), each run for FUZZ_SECONDS, FUZZ_JOBS at a time, by scripts/fuzz.sh: from its seeds in
# tests/fuzz/seeds, the inputs of its past findings in tests/fuzz/regressions and the large seeds
# the build generates; a run still going FUZZ_GRACE seconds past its time is interrupted and
# passes. Every harness runs, and any finding fails `make fuzz`, its input printed in base64 and
# kept in build-asan/fuzz-artifacts/NAME/. fuzz-build then fuzz-run; CI runs fuzz-run after
# `make asan`, whose build has made the programs.
FUZZ_GRACE ?= 30
FUZZ_JOBS ?= $(JOBS)
fuzz: fuzz-build
	@bash scripts/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS) $(FUZZ_GRACE) $(FUZZ_JOBS)

fuzz-build:
	@bash scripts/install-deps.sh --fuzz
	$(asan-configure)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target libfuzzer_programs

fuzz-run:
	@bash scripts/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS) $(FUZZ_GRACE) $(FUZZ_JOBS)

# What only clang rejects, with warnings as errors, in a small part of a build's time: every
# source of a build of the libraries and harnesses alone (build-fuzz, MORVAINE_FUZZ) compiled with
# its own flags but only checked, with no code made or linked. The sanitizer build compiles the
# same sources with clang, but keeps warnings as warnings.
fuzz-check:
	@bash scripts/install-deps.sh --fuzz
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMORVAINE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	python3 scripts/fuzz-syntax-check.py build-fuzz $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
