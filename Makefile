# Thin wrapper over the CMake presets; see README.md.
JOBS ?= $(shell nproc)
# Extra cache settings for the configure step, e.g. -DCMAKE_COMPILE_WARNING_AS_ERROR=ON.
CONFIGURE_FLAGS ?=

.PHONY: all configure build run test bench asan stress windows windows-test dist-windows httplib-windows clean

all: build

configure:
	cmake --preset default $(CONFIGURE_FLAGS)

build: configure
	cmake --build --preset default -j $(JOBS)

# Builds only the builder: a newcomer waits for nothing else.
run: configure
	cmake --build --preset default -j $(JOBS) --target scenario_builder
	./build/bin/scenario_builder
	@echo "File scritti in $(CURDIR)/build/bin/"

test: build
	ctest --preset default -j $(JOBS)

bench: configure
	cmake --build --preset default -j $(JOBS) --target scenario_bench preview_bench decompile_bench
	./build/bin/scenario_bench
	./build/bin/preview_bench
	./build/bin/decompile_bench

# Runs started together into one folder, round after round; not part of `make test`.
stress: configure
	cmake --build --preset default -j $(JOBS) --target scenario_tool scenario_builder scenario_tests
	tests/stress.sh build/bin/scenario_tool build/bin/scenario_builder
	./build/bin/scenario_tests --gtest_also_run_disabled_tests --gtest_filter='*.DISABLED_Stress*'

asan:
	cmake --preset asan $(CONFIGURE_FLAGS)
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The Windows programs, cross-compiled: build-windows/bin/*.exe. Without
# cpp-httplib's header (fetched from Debian) everything but `serve` is built.
windows: httplib-windows
	cmake --preset windows $(CONFIGURE_FLAGS)
	cmake --build --preset windows -j $(JOBS) --target scenario_builder scenario_tool

# The whole suite cross-compiled and run under Wine (see docs/windows.md).
windows-test: httplib-windows
	cmake --preset windows $(CONFIGURE_FLAGS)
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)

# The zip for Windows users: build-windows/scenario_builder-VERSION-windows-x64.zip.
dist-windows: httplib-windows
	cmake --preset windows $(CONFIGURE_FLAGS)
	cmake --build --preset windows -j $(JOBS) --target dist_windows

httplib-windows:
	-cmake/fetch-httplib.sh

clean:
	rm -rf build build-debug build-asan build-fuzz build-windows
