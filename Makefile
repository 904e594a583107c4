# Build and test entry points; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 120
# Extra CMake options for every build directory (CI: -DMORVAINE_WERROR=ON -DMORVAINE_REQUIRE_INTEROP=ON).
CMAKE_OPTIONS ?=
# ctest fails when a test program has no tests.
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS)

.PHONY: all deps test-deps build run test asan bench fuzz clean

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

test: test-deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen $(CTEST)

# Every test again under the address and undefined-behaviour sanitizers (not part of `make test`).
asan: test-deps
	cmake -S . -B build-asan -G Ninja -DMORVAINE_BENCH=OFF $(CMAKE_OPTIONS) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(CTEST)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Each harness starts from its seeds in tests/fuzz/seeds and the large seeds the build generates.
fuzz:
	@bash scripts/install-deps.sh --fuzz
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMORVAINE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)
	@mkdir -p build-fuzz/corpus
	@for f in build-fuzz/fuzz/fuzz_*; do n=$$(basename $$f); mkdir -p build-fuzz/corpus/$$n; \
	  seeds=tests/fuzz/seeds/$$n; [ -d build-fuzz/fuzz-inputs/seeds/$$n ] && seeds="$$seeds build-fuzz/fuzz-inputs/seeds/$$n"; \
	  echo "== $$n for $(FUZZ_SECONDS)s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 build-fuzz/corpus/$$n $$seeds || exit 1; done

clean:
	rm -rf $(BUILD) build-asan build-fuzz
