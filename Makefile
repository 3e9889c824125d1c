# Quick start: `make run` starts the program, `make test` runs every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test asan-test bench package format clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/lumivault

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The tests that convert pictures (engines, playback, resampling) under AddressSanitizer, in
# a build of their own. libVLC and Qt keep memory until exit: leaks are not reported.
# AddressSanitizer does not see writes made inside the (uninstrumented) system libswscale, so
# the conversion width tests also run under valgrind on the normal build.
ASAN_DIR ?= build-asan
ASAN_TESTS = video_engine_test thumbnail_pictures_test engine_bad_input_test engine_long_gop_test

asan-test: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DLUMIVAULT_ASAN=ON
	cmake --build $(ASAN_DIR) -j $(JOBS) --target $(ASAN_TESTS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
		ctest --output-on-failure -R '^($(subst $() ,|,$(ASAN_TESTS)))$$'
	cmake --build $(BUILD_DIR) -j $(JOBS) --target thumbnail_pictures_test
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen valgrind -q --error-exitcode=99 \
		--suppressions=$(CURDIR)/tests/valgrind.supp ./bin/thumbnail_pictures_test lanczosAnyWidth frameConversionAnyWidth

bench: build
	cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	./bench/run-all.sh $(BUILD_DIR)

# The Debian package: $(BUILD_DIR)/lumivault_VERSION_amd64.deb.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
