# The two commands of the README, and the builds behind them.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DOS_BUILD  ?= build-dos
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FUZZ_SECONDS ?= 20
ASAN_CC    := $(shell command -v clang++ >/dev/null 2>&1 && echo "CC=clang CXX=clang++")

.PHONY: all help deps build dos dos-dist demo test test-normal test-dos test-freestanding test-format test-asan test-fuzz clean install uninstall bench

all: build

help:
	@echo "make demo         build, then tour the utilities on the files in examples/"
	@echo "make test         build, then run every test; the last line sums up the run"
	@echo "make build        build the POSIX programs into $(BUILD)/bin"
	@echo "make dos          build the DOS programs into $(DOS_BUILD)/bin (their"
	@echo "                  test programs into $(DOS_BUILD)/tests/bin)"
	@echo "make dos-dist     the DOS package: $(DOS_BUILD)/dist/HALYARD and a ZIP of it"
	@echo "make install      install them (PREFIX=/usr/local, DESTDIR honoured)"
	@echo "make uninstall    remove what make install put there (same PREFIX)"
	@echo "make bench        run the benchmarks"
	@echo "make deps         install the Debian packages the project needs"
	@echo "make test-normal  the tests of the normal build only (also test-dos,"
	@echo "                  test-asan, test-fuzz, test-format, test-freestanding)"
	@echo "make clean        remove the build trees"
	@echo "JOBS=N            builds and tests run N at a time (default: every CPU,"
	@echo "                  here $(JOBS)), as in make test JOBS=4"

# Every target asks scripts/install-deps.sh for the parts it uses alone;
# make deps (and make test, and CI) for all of them.
DEPS := scripts/install-deps.sh

deps:
	@$(DEPS)

# The normal build knows where the DOS programs are, for the DOSBox tests.
build:
	@$(DEPS) build
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DHALYARD_DOS_BIN_DIR=$(CURDIR)/$(DOS_BUILD)/bin
	cmake --build $(BUILD) -j $(JOBS)

# The DOS programs, with the project's 16-bit toolchain; the build prints
# each .EXE's size and the memory it keeps.
dos:
	@$(DEPS) dos
	cmake -S . -B $(DOS_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/dos/toolchain.cmake
	cmake --build $(DOS_BUILD) -j $(JOBS)

# What a DOS user downloads, made from the DOS build.
dos-dist: dos
	@$(DEPS) dist
	scripts/dos-dist.sh $(DOS_BUILD)

# The tour ends with the DOS programs under DOSBox; without DOSBox, where it
# cannot be installed, it says so and skips that part.
demo: build dos
	@$(DEPS) --optional dosbox
	BIN=$(CURDIR)/$(BUILD)/bin DOS_BIN=$(CURDIR)/$(DOS_BUILD)/bin scripts/demo.sh

TEST_STEPS := test-format test-normal test-dos test-freestanding test-asan test-fuzz
# REPORT=FILE: where a step that runs tests writes its JUnit report (as
# scripts/run-tests.sh asks, to count them).
CTEST_REPORT = $(if $(REPORT),--output-junit $(abspath $(REPORT)))

# Every step runs, even after one fails; the last line sums up the run.
test: deps
	scripts/run-tests.sh $(TEST_STEPS)

test-normal: build
	@$(DEPS) man --optional mandoc
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE 'dosbox|freedos' $(CTEST_REPORT)

# The DOS programs under DOSBox, one session at a time, and the package;
# then on FreeDOS under QEMU.
test-dos: build dos-dist
	@$(DEPS) dosbox freedos
	ctest --test-dir $(BUILD) --output-on-failure -L 'dosbox|freedos' $(CTEST_REPORT)

# Code shared with the DOS build compiles as 16-bit freestanding code.
test-freestanding: build
	@$(DEPS) asan
	cmake --build $(BUILD) --target freestanding_check

# Every C++ file as clang-format writes it.
test-format:
	@$(DEPS) format
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The sanitizer build uses clang, so both compilers see the code warning-free.
test-asan:
	@$(DEPS) build asan man
	$(ASAN_CC) cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DHALYARD_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) $(CTEST_REPORT)

# Each fuzz target runs for a short while from its seed corpus.
test-fuzz:
	@$(DEPS) fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DHALYARD_FUZZ=ON -DHALYARD_TESTS=OFF -DHALYARD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_REPORT=$(if $(REPORT),$(abspath $(REPORT))) \
	  scripts/fuzz-smoke.sh

bench: build
	@$(DEPS) bench
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)
	scripts/bench.sh $(BUILD)

# make install PREFIX=DIR: the six programs and the two viewers into DIR/bin,
# their manual pages into DIR/share/man/man1 and the user service into
# DIR/lib/systemd/user (PREFIX defaults to /usr/local; a relative one is
# taken from here; DESTDIR is honoured).
install: build
	cmake --install $(BUILD) --prefix $(abspath $(or $(PREFIX),/usr/local))

# make uninstall PREFIX=DIR: removes what make install PREFIX=DIR put there
# (the same default, DESTDIR honoured); directories stay.
uninstall:
	cmake -DPREFIX=$(abspath $(or $(PREFIX),/usr/local)) -P cmake/uninstall.cmake

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DOS_BUILD)
