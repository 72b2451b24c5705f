# The two commands: `make test` and `make demo`. Plain `make` builds into build/.
# Each target first installs the Debian packages it needs (scripts/setup.sh
# lists them, one list per target) and says which.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-release
WEB_BUILD ?= build-web
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

SETUPS = setup-build setup-demo setup-deb setup-test setup-web setup-bench setup-fuzz
.PHONY: all build setup $(SETUPS) test test-release test-asan demo install deb bench fuzz soak web clean

all: build

# Everything every target needs.
setup:
	@scripts/setup.sh build demo deb test web bench fuzz
$(SETUPS):
	@scripts/setup.sh $(@:setup-%=%)

# The program, the tools and the sample magazine; the tests only once a test
# target has asked for them.
build: setup-build
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) -DFOLIO_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# Every test, in the normal build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: test-release test-asan

# The tests build with warnings as errors.
TEST_FLAGS = -DFOLIO_TESTS=ON -DFOLIO_WERROR=ON

test-release: setup-test
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) $(TEST_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	$(MAKE) --no-print-directory web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup-test web
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFOLIO_SANITIZE=ON $(TEST_FLAGS) >/dev/null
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
web: build setup-web
	JOBS=$(JOBS) scripts/web.sh $(BUILD) $(WEB_BUILD)

demo: build setup-demo
	scripts/demo.sh $(BUILD)

# `make install PREFIX=~/.local`; DESTDIR, when set, is put before the prefix.
PREFIX ?= /usr/local
install: web
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The Debian package, into $(BUILD)/package/.
deb: web setup-deb
	cd $(BUILD) && cpack -B package
	@echo "deb: $$(ls $(BUILD)/package/*.deb)"

bench: setup-bench web
	@[ -f $(BENCH_BUILD)/build.ninja ] || cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DFOLIO_BENCH=ON -DFOLIO_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@# The short headless run's baseline: the same program built without the window.
	@[ -f $(BENCH_BUILD)-nowindow/build.ninja ] || cmake -S . -B $(BENCH_BUILD)-nowindow -G Ninja -DCMAKE_BUILD_TYPE=Release -DFOLIO_WINDOW=OFF -DFOLIO_TESTS=OFF
	cmake --build $(BENCH_BUILD)-nowindow -j $(JOBS) --target folio
	BENCH_NOWINDOW_FOLIO=$(CURDIR)/$(BENCH_BUILD)-nowindow/folio scripts/bench.sh $(BENCH_BUILD)

# The soak test with new random seeds, in the sanitizer build (the suite runs
# one fixed seed).
SOAK_RUNS ?= 5
soak: setup-test
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFOLIO_SANITIZE=ON $(TEST_FLAGS) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target folio folio_tests_soak sample_magazine
	for run in $$(seq $(SOAK_RUNS)); do \
	  $(ASAN_ENV) FOLIO_SOAK_SEED=random $(ASAN_BUILD)/tests/folio_tests_soak || exit 1; \
	done

FUZZ_SECONDS ?= 60
fuzz: setup-fuzz
	scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(BENCH_BUILD)-nowindow $(WEB_BUILD) build-fuzz
