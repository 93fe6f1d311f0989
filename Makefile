# Quick-start targets. Every target first makes sure the packages are there.
BUILD ?= build
SAN_BUILD ?= build-san
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
SAMPLE ?= samples/demo.map
CTEST_FLAGS ?=
# The X-server tests (label xserver) drive a real mouse with timed steps; on a
# loaded machine one of them can miss a step, so only they get one more run.
# They run one at a time: side by side, their servers and sanitizer builds
# slowed each other past the steps' deadlines. Every other test fails on its
# first failure. Both runs report before the target fails.
define run_ctest
	cd $(1) && { ctest --output-on-failure -j $(JOBS) -LE xserver $(CTEST_FLAGS); plain=$$?; \
	  ctest --output-on-failure -j 1 -L xserver --repeat until-pass:2 $(CTEST_FLAGS); x=$$?; \
	  [ $$plain -eq 0 ] && [ $$x -eq 0 ]; }
endef
# Empty: the window opens on the sample; "--print" shows its table headless.
RUN_FLAGS ?=
# Where "make install" puts the program; DESTDIR stages it below another root.
PREFIX ?= /usr/local

.PHONY: setup build run test test-san test-tsan gui-soak fuzz bench format-check install uninstall deb clean

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCELDRA_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/celdramap $(RUN_FLAGS) $(SAMPLE)

test: build
	$(call run_ctest,$(BUILD))

test-san: setup
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCELDRA_WERROR=ON -DCELDRA_SANITIZE=ON -DCELDRA_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SAN_BUILD) -j $(JOBS)
	$(call run_ctest,$(SAN_BUILD))

# The threaded map load under ThreadSanitizer: the parser's tests only, as
# the rest of the program runs on one thread.
test-tsan: setup
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCELDRA_WERROR=ON -DCELDRA_TSAN=ON -DCELDRA_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_mapparser
	TSAN_OPTIONS=halt_on_error=1 ./$(TSAN_BUILD)/tests/mapfile/test_mapparser

# Random mouse and keyboard input over real maps in the sanitizer build:
# no crash, no sanitizer report, memory flat (scripts/gui-random-input).
gui-soak: setup
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCELDRA_WERROR=ON -DCELDRA_SANITIZE=ON -DCELDRA_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SAN_BUILD) -j $(JOBS) --target celdramap
	bash scripts/gui-random-input $(SAN_BUILD) $${GUI_EVENTS:-2000} $${GUI_SECONDS:-300}

fuzz: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCELDRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash scripts/run-fuzzers $(FUZZ_BUILD) $${FUZZ_SECONDS:-60}

# The lines changed since the merge base with main (or the last commit) against .clang-format.
format-check: setup
	bash scripts/check-format

bench: build
	bash scripts/run-bench $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	bash scripts/uninstall $(BUILD) $(PREFIX)

# The Debian package, written to $(BUILD)/ and checked with lintian.
deb: build
	bash scripts/make-deb $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
