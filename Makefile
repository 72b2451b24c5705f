# The two commands: `make test` and `make demo`. Plain `make` builds into build/.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-release
WEB_BUILD ?= build-web
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build setup test test-release test-asan demo install deb bench fuzz web clean

all: build

setup:
	@scripts/setup.sh

build: setup
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Every test, in the normal build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: test-release test-asan

test-release: build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup web
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFOLIO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

# Leaks inside system libraries are suppressed by name (tests/lsan.supp).
# SDL's OpenGL renderer loads and later unloads Mesa, whose leaks then name no
# library and cannot be suppressed; under the sanitizers the window uses
# SDL's software renderer instead (the normal build keeps OpenGL).
ASAN_ENV = ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1

# The browser reader, with Debian's emscripten, into $(WEB_BUILD)/site.
web: build
	JOBS=$(JOBS) scripts/web.sh $(BUILD) $(WEB_BUILD)

demo: build
	scripts/demo.sh $(BUILD)

# `make install PREFIX=~/.local`; DESTDIR, when set, is put before the prefix.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The Debian package, into $(BUILD)/package/.
deb: build
	cd $(BUILD) && cpack -B package
	@echo "deb: $$(ls $(BUILD)/package/*.deb)"

bench: setup web
	@[ -f $(BENCH_BUILD)/build.ninja ] || cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DFOLIO_BENCH=ON -DFOLIO_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/bench.sh $(BENCH_BUILD)

FUZZ_SECONDS ?= 60
fuzz: setup
	scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(WEB_BUILD) build-fuzz
