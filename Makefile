# All set-up on a fresh Debian 12 machine: `make demo` runs the demo, `make test` the tests.

# The presets fix the build folders.
BUILD := build
SAN_BUILD := build-sanitize
PACKAGES := cmake g++ make pkg-config tzdata \
	qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql postgresql libgl-dev \
	libsqlite3-dev libgtest-dev libbenchmark-dev qt6-base-private-dev \
	fonts-dejavu-core xvfb xauth xdotool imagemagick python3 python3-xlib \
	dbus-daemon at-spi2-core python3-pyatspi
PACKAGES += libxlsxwriter-dev  # the XLSX export
PACKAGES += python3-openpyxl poppler-utils  # the tests read the XLSX and PDF exports back with independent tools
PACKAGES += dpkg-dev lintian file  # make package: CPack's dependencies of the libraries, and its test's check
PACKAGES += doxygen  # make docs, the API reference
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build check test test-sanitize demo bench snapshot clean package docs

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update && $(SUDO) DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

# The builds are CMakePresets.json's: `default` in build/, `sanitize` in build-sanitize/.
# Our own build insists on the tests (a library-only build leaves them out
# where GoogleTest is missing).
configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake --preset default -DQUADRIX_BUILD_TESTS=ON

build: configure
	cmake --build --preset default -j$$(nproc)

# The quick loop between edits: the unit tests of the plain build.
check: build
	ctest --preset check

# The whole promise: every test (unit, end-to-end, PostgreSQL, soak, consumer), then the sanitizer build's.
test: build
	ctest --preset default
	$(MAKE) test-sanitize

# The same tests built with AddressSanitizer (leak detection on) and
# UndefinedBehaviorSanitizer; the first report fails the test that made it.
# Only third-party leaks are suppressed, in tests/sanitizer/lsan.supp.
# The sanitizer options are the `sanitize` test preset's.
test-sanitize: deps
	@[ -f $(SAN_BUILD)/CMakeCache.txt ] || cmake --preset sanitize
	cmake --build --preset sanitize -j$$(nproc)
	ctest --preset sanitize

demo: build
	@if [ ! -x $(BUILD)/demo/quadrix-demo ]; then echo "The demo is not built yet."; exit 1; fi
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the demo window cannot open."; \
		echo "For a picture instead:  make snapshot   (writes $(BUILD)/quadrix-demo.png)"; \
		echo "Or run it in a virtual display:  xvfb-run -a $(BUILD)/demo/quadrix-demo"; \
		exit 1; \
	fi
	$(BUILD)/demo/quadrix-demo

# A picture of the demo window with the sample data, no display needed.
# `make snapshot SNAPSHOT=docs/demo.png` renews the README's picture;
# `make snapshot SCALE=2 SNAPSHOT=docs/demo@2x.png` draws it at twice the
# resolution (Qt's QT_SCALE_FACTOR).
SNAPSHOT ?= $(BUILD)/quadrix-demo.png
snapshot: configure
	cmake --build $(BUILD) --target quadrix-snapshot sampledb -j$$(nproc)
	QT_QPA_PLATFORM=offscreen $(if $(SCALE),QT_SCALE_FACTOR=$(SCALE)) $(BUILD)/demo/quadrix-snapshot $(SNAPSHOT)

# Only what the benchmarks need; extra arguments through BENCH_ARGS, e.g.
# make bench BENCH_ARGS=--benchmark_filter=Repaint
# Both sizes run; either one missing a budget fails the target. Last, the
# on-demand bench over its own PostgreSQL server (bench/ondemand_bench.sh).
bench: configure
	cmake --build $(BUILD) --target quadrix-bench quadrix-ondemand-bench -j$$(nproc)
	status=0; \
	$(BUILD)/bench/quadrix-bench $(BENCH_ARGS) || status=1; \
	$(BUILD)/bench/quadrix-bench --items=4m $(BENCH_ARGS) || status=1; \
	bench/ondemand_bench.sh $(BUILD) || status=1; \
	exit $$status

clean:
	rm -rf $(BUILD) $(SAN_BUILD)

# Debian packages of the libraries from the plain build, in build/packages:
# libquadrix<version> (shared libraries) and libquadrix-dev.
package: build
	cd $(BUILD) && cpack -G DEB -B packages

# The API reference in build/docs/html (Doxygen).
docs: configure
	cmake --build $(BUILD) --target docs

# The long soak: `make soak SEEDS=500` or `make soak SOAK_SECONDS=600` (200 seeds
# when neither is given); STEPS per seed, FIRST_SEED to start elsewhere. A failing
# seed prints its shortest failing step list.
STEPS ?= 400
FIRST_SEED ?= 1
.PHONY: soak
soak: configure
	cmake --build $(BUILD) --target soak_test -j$$(nproc)
	QT_QPA_PLATFORM=offscreen $(if $(SEEDS)$(SOAK_SECONDS),SOAK_SEEDS=$(SEEDS) SOAK_SECONDS=$(SOAK_SECONDS),SOAK_SEEDS=200) \
		SOAK_STEPS=$(STEPS) SOAK_FIRST_SEED=$(FIRST_SEED) $(BUILD)/tests/soak_test --gtest_filter=Soak.LongRun
