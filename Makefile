# Thin wrapper over the CMake presets; see README.md.
JOBS ?= $(shell nproc)

.PHONY: all build run test bench asan clean

all: build

build:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	./build/bin/scenario_builder

test: build
	ctest --preset default -j $(JOBS)

bench: build
	./build/bin/scenario_bench

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

clean:
	rm -rf build build-debug build-asan build-fuzz
