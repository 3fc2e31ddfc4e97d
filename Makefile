# Front door: `make demo`, `make test`, `make run`, `make build`, `make bench`, `make fuzz`, `make package`,
# `make windows`, `make test-windows`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
PORT       ?=
SECONDS    ?= 30

MAKEFLAGS += --no-print-directory

# Ninja where it is installed (quiet and quick); a build folder keeps the generator it was made with.
# ccache where it is installed: a second build of what did not change compiles nothing. It may take
# the tests' precompiled headers (pch_defines, time_macros: what ccache asks to be told for them).
# Not in CI (CI set), where every run starts from a fresh clone and an empty cache: there it would
# only add its own work to every compile (a tenth or more).
generator = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(shell command -v ninja),-G Ninja))
ccache = env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache
launcher = $(if $(CI),,$(if $(shell command -v ccache),"-DCMAKE_C_COMPILER_LAUNCHER=$(ccache)" "-DCMAKE_CXX_COMPILER_LAUNCHER=$(ccache)"))
configure = cmake -S . -B $(1) $(call generator,$(1)) $(launcher) $(2) >/dev/null

.PHONY: all deps build build-programs build-asan build-fuzz test demo run bench fuzz screenshot package clean firmware flash \
        windows test-windows

all: build

# Each front door installs what it needs and no more (scripts/install-deps names the groups);
# make deps installs what every test needs.
deps:
	@./scripts/install-deps test

build: build-programs
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks

# The programs and the tests, without the benchmarks (make test builds those later, beside its
# tests).
build-programs:
	@./scripts/install-deps build
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@cmake --build $(BUILD) -j $(JOBS)

# With clang, which also builds the fuzz targets in it (CTest label fuzz).
build-asan:
	@./scripts/install-deps build fuzz
	@$(call configure,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DDEMOPANEL_SANITIZE=ON -DDEMOPANEL_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The libFuzzer targets, built with clang: only they and the sources they test.
build-fuzz:
	@./scripts/install-deps build fuzz
	@$(call configure,$(FUZZ_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMOPANEL_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every test, then every test again under AddressSanitizer and UndefinedBehaviorSanitizer (but
# the package's, which packages the first build) with every fuzz target over its seeds and for a
# few seconds of CPU each (CTest label fuzz), which that build holds too. The sanitizer build
# compiles in the idle scheduling class behind the first build and its tests, in the time they
# leave (most of a test's time is waiting, for a window, a frame, a timer); tests run two a core,
# each with its own X server and pseudo-terminals; those whose figures need the machine to
# themselves run alone (RUN_SERIAL); the fuzz targets run at nice 19 beside the sanitizer build's
# other tests. scripts/run-tests says more.
test: deps
	@./scripts/run-tests $(BUILD) $(ASAN_BUILD) $(JOBS)

# Every fuzz target for FUZZ_SECONDS each (60 unless given), from the seeds in fuzz/corpus and
# what earlier runs found; prints the executions a second and the coverage reached.
fuzz: build-fuzz
	@./fuzz/run-all $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Try the panel without hardware: the virtual board on a pseudo-terminal, the panel on it. The
# display is checked first, and only the two programs are built, quietly (one progress line).
demo:
	@./scripts/install-deps build
	@./scripts/demo --check-display
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@./scripts/quiet-build demo $(BUILD) -j $(JOBS) --target demopanel demoboard
	@./scripts/demo $(BUILD)

# Drive a real board on serial port 1 (PORT=/dev/ttyUSB0 names the device). PORT reaches the
# panel through the environment, so no character of it is read by the shell.
export PORT
run:
	@./scripts/install-deps build
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@cmake --build $(BUILD) -j $(JOBS) --target demopanel
	@./$(BUILD)/demopanel $${PORT:+--port "$$PORT"}

# The board's firmware for an Arduino Uno or Nano (ATmega328P): build/firmware/demoboard.elf and
# .hex, with the flash and RAM it takes (at most 2 KiB of flash and 256 bytes of RAM), and the
# pictures of how to build the board, as PNGs.
firmware:
	@./scripts/install-deps build firmware
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@cmake --build $(BUILD) --target firmware port-check pictures
	@avr-size $(BUILD)/firmware/demoboard.elf
	@./scripts/firmware-budget $(BUILD)/firmware/demoboard.elf
	@echo "Pictures of the board: $(BUILD)/firmware/wiring.png, $(BUILD)/firmware/breadboard.png"

# Write it to a board through its bootloader: make flash PORT=/dev/ttyACM0
flash: firmware
	@./scripts/flash "$$PORT" $(BUILD)/firmware/demoboard.hex $(BUILD)/port-check

bench: build
	@./scripts/install-deps bench
	@./bench/run-all $(BUILD) $(SECONDS)

screenshot: build
	@./scripts/install-deps display
	@./scripts/screenshot $(BUILD)

# The Debian package, left in dist/.
package:
	@./scripts/install-deps build package
	@./scripts/package dist

# The panel for 64-bit Windows, cross-built with MinGW-w64 and the Qt that scripts/build-qt-windows
# builds for it (once: about 40 minutes, then kept in a cache folder), packed into
# dist/demopanel-VERSION-windows-x86_64.zip.
windows:
	@./scripts/install-deps build windows
	@nice ./scripts/build-qt-windows
	@$(call configure,$(WINDOWS_BUILD),-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake "-DCMAKE_PREFIX_PATH=$$(./scripts/build-qt-windows --print-prefix)")
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@./scripts/package-windows $(WINDOWS_BUILD) dist

# The zip's demopanel.exe under Wine, in a private X server, against the Linux build's virtual
# board as COM1 (tests/win32/run-panel-test). It needs the Windows Qt in its cache: without it the
# test is skipped with the reason, rather than building Qt for 40 minutes (make windows does).
test-windows:
	@if [ ! -f "$$(./scripts/build-qt-windows --print-prefix)/bin/Qt6Core.dll" ]; then \
	  echo "test-windows: skipped: no Windows Qt in $$(./scripts/build-qt-windows --print-prefix) (make windows builds it, about 40 minutes)"; \
	  exit 0; fi; \
	$(MAKE) windows && ./scripts/install-deps display && \
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo) && \
	cmake --build $(BUILD) -j $(JOBS) --target demoboard panel-geometry && \
	./scripts/with-x tests/win32/run-panel-test . $(BUILD) \
	  dist/demopanel-$$(sed -n 's/^project(demopanel VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)-windows-x86_64.zip \
	  $(BUILD)/tests/win32/panel

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)
