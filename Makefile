# The two commands a newcomer needs: `make run` and `make test`.
.PHONY: deps configure build run run-desktop test test-stress test-debug test-sanitize test-tsan fuzz bench build-profile clean

ARGS ?=

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default

run: build
	./build/bin/marblewick $(ARGS)

# The desktop application, registered as the handler of marblewick:// links.
run-desktop: build
	@scripts/register-desktop-file
	./build/bin/marblewick-desktop $(ARGS)

test: build
	ctest --preset default

# Tests repeated on a loaded machine, to find those that need a quick one:
# TESTS is a ctest regular expression (every test), REPEAT how many times.
TESTS ?=
REPEAT ?= 20
test-stress: build
	@scripts/stress-tests '$(TESTS)' $(REPEAT)

# Unoptimised, with full debug information for a debugger, in build-debug/.
test-debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug
	ctest --preset debug

# The suite under AddressSanitizer, LeakSanitizer and UBSan, in
# build-sanitize/; TESTS (a ctest regular expression) runs only the suites a
# change touched. CI does not run it.
test-sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize
	ctest --preset sanitize $(if $(TESTS),-R '$(TESTS)')

# The suite under ThreadSanitizer, in build-tsan/.
test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan
	ctest --preset tsan

# Every fuzz target for FUZZ_SECONDS (60) seconds each; see fuzz/README.md.
fuzz: deps
	@fuzz/run

bench: configure
	@cmake --build --preset default --target core_bench mcp_bench server_bench cloud_bench daemon_idle_bench \
		upload_scan_bench ffi_bench ffi_bulk_sync_bench ffi_realtime_bench services_tree_bench
	@cmake --build --preset default --target tui_bench markdown_engine_bench tree_bench
	./build/core_bench
	./build/mcp_bench
	./build/server_bench
	./build/cloud_bench
	./build/daemon_idle_bench
	./build/upload_scan_bench
	./build/ffi_bench
	./build/ffi_bulk_sync_bench
	./build/ffi_realtime_bench
	./build/services_tree_bench
	./build/tui_bench
	./build/markdown_engine_bench
	./build/tree_bench

# A clean build of everything with each job timed: where the build's time
# and memory go (see bench/README.md).
build-profile:
	@scripts/build-profile

clean:
	rm -rf build build-debug build-sanitize build-tsan build-fuzz build-profile
