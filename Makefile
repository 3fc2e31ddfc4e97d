# Front door: `make demo`, `make test`, `make run`, `make build`, `make bench`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PORT       ?=
SECONDS    ?= 30

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build build-asan test test-asan demo run bench screenshot clean

all: build

deps:
	@./scripts/install-deps

build:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan:
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDEMOPANEL_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# Every test, then every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps build build-asan
	@cd $(BUILD) && ctest --output-on-failure --timeout 300
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --timeout 600

# Try the panel without hardware: the virtual board on a pseudo-terminal, the panel on it.
demo: deps build
	@./scripts/demo $(BUILD)

# Drive a real board on serial port 1 (PORT=/dev/ttyUSB0 names the device).
run: deps build
	@$(if $(PORT),DEMOPANEL_PORT1=$(PORT)) ./$(BUILD)/demopanel

bench: deps build
	@./bench/run-all $(BUILD) $(SECONDS)

screenshot: deps build
	@./scripts/screenshot $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
