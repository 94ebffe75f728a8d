# Fletchway: `make play` plays the game, `make test` runs every test (release, the browser build in
# Chromium, then ASan + UBSan), `make package` builds the Debian package, `make web` the browser
# build and `make serve` serves it on this machine.
# Each installs the Debian packages it needs when missing, then builds what is out of date.

PACKAGES := build-essential cmake pkg-config python3 \
	libsdl2-dev libsdl2-mixer-dev libstb-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev \
	libgl1-mesa-dri libegl1 libgles2 libegl-dev libgles-dev xvfb xauth \
	librsvg2-bin optipng sox python3-fonttools fonts-league-spartan fonts-bebas-neue fonts-dseg clang-format clang-tidy \
	dpkg-dev desktop-file-utils appstream man-db
PACKAGING_PACKAGES := lintian
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The browser build: Debian's emscripten (its optimiser needs node-acorn), and Chromium for its tests.
WEB_PACKAGES := emscripten node-acorn binaryen chromium brotli
WEB_SITE := build/web
WEB_TEST_DIR := build/web-test
# Debian's emscripten needs node-acorn from here (the web preset sets the same).
WEB_ENV := NODE_PATH=/usr/share/nodejs
PORT ?= 8080

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SOURCES_TO_FORMAT = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: play test build package deps web web-deps web-test web-soak web-bench web-fps web-memory serve bench fuzz tidy format format-check assets-preview \
	goldens clean

play: deps build
	./build/fletchway $(ARGS)

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	ln -sfn release/fletchway build/fletchway

# The test sequence is the presets' workflows (CMakePresets.json): release, web (then a 20 s
# sample of the browser soak), asan.
test: deps web-deps $(WEB_TEST_DIR)/node_modules/playwright-core/package.json
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --workflow --preset release
	ln -sfn release/fletchway build/fletchway
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --workflow --preset web
	$(MAKE) --no-print-directory web-soak SOAK_WEB_MINUTES=0.34
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --workflow --preset asan
	$(MAKE) --no-print-directory format-check
	$(MAKE) --no-print-directory tidy

# The Debian package, build/fletchway_<version>_<arch>.deb, checked by lintian (errors fail).
package: build
	@bash tools/install-deps.sh $(PACKAGING_PACKAGES)
	@deb=$$(bash packaging/build-deb.sh build/release build) && echo "wrote $$deb" && \
	    lintian --fail-on error "$$deb" && echo "lintian: no errors"

deps:
	@bash tools/install-deps.sh $(PACKAGES)

# The browser build in build/web/ (a site to serve as it is); the assets come from the desktop build.
web: build web-deps
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)

# npm comes with Node; Debian's package only when no npm is there at all.
web-deps:
	@bash tools/install-deps.sh $(WEB_PACKAGES)
	@command -v npm >/dev/null 2>&1 || bash tools/install-deps.sh npm

# Serves build/web/ on 127.0.0.1 (PORT=N to choose the port) and prints the URL.
serve: web
	python3 web/serve.py $(WEB_SITE) $(PORT)

# The browser tests: Playwright (playwright-core at the version pinned in tests/web) in Chromium,
# the web preset's one test.
web-test: web $(WEB_TEST_DIR)/node_modules/playwright-core/package.json
	ctest --preset web

# The browser monkey of the soak (tests/web/soak_web.js) for SOAK_WEB_MINUTES, half as a phone by
# touch, half as a desktop by mouse; `make test` runs 20 s of it. With SOAK_WEB_SUMMARY=FILE its
# figures are appended there too.
SOAK_WEB_MINUTES ?= 10
web-soak: web $(WEB_TEST_DIR)/node_modules/playwright-core/package.json
	NODE_PATH=$(CURDIR)/$(WEB_TEST_DIR)/node_modules node tests/web/soak_web.js $(WEB_SITE) \
	    --minutes $(SOAK_WEB_MINUTES) $(if $(SOAK_WEB_SUMMARY),--summary $(SOAK_WEB_SUMMARY))

# Download size, start-up time, Lighthouse and frame rates of the browser build, side by side with
# the smallest emscripten WebGL page (bench/web_measure.js). Not part of `make test`.
WEB_FLOOR := build/web-floor
WEB_BENCH_DIR := build/web-bench
web-bench: web $(WEB_TEST_DIR)/node_modules/playwright-core/package.json $(WEB_BENCH_DIR)/node_modules/lighthouse/package.json \
	$(WEB_FLOOR)/floor.js
	NODE_PATH=$(CURDIR)/$(WEB_TEST_DIR)/node_modules node bench/web_measure.js $(WEB_SITE) $(WEB_FLOOR) \
	    $(WEB_BENCH_DIR)/node_modules/.bin/lighthouse

$(WEB_FLOOR)/floor.js: bench/web_floor/floor.c bench/web_floor/index.html
	@mkdir -p $(WEB_FLOOR)
	$(WEB_ENV) emcc -Os bench/web_floor/floor.c -o $@ -sENVIRONMENT=web
	cp bench/web_floor/index.html $(WEB_FLOOR)/

$(WEB_BENCH_DIR)/node_modules/lighthouse/package.json: bench/lighthouse/package.json bench/lighthouse/package-lock.json
	@mkdir -p $(WEB_BENCH_DIR)
	cp bench/lighthouse/package.json bench/lighthouse/package-lock.json $(WEB_BENCH_DIR)/
	cd $(WEB_BENCH_DIR) && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

# The browser's frame rate on every screen over the floor page's, taking turns (bench/web_fps.js).
web-fps: web $(WEB_TEST_DIR)/node_modules/playwright-core/package.json $(WEB_FLOOR)/floor.js
	NODE_PATH=$(CURDIR)/$(WEB_TEST_DIR)/node_modules node bench/web_fps.js $(WEB_SITE) $(WEB_FLOOR)

# The page's memory after the recorded championship (bench/web_memory.js); SITES="A B" compares builds.
web-memory: web $(WEB_TEST_DIR)/node_modules/playwright-core/package.json
	NODE_PATH=$(CURDIR)/$(WEB_TEST_DIR)/node_modules node bench/web_memory.js $(or $(SITES),$(WEB_SITE))

$(WEB_TEST_DIR)/node_modules/playwright-core/package.json: tests/web/package.json tests/web/package-lock.json
	@mkdir -p $(WEB_TEST_DIR)
	cp tests/web/package.json tests/web/package-lock.json $(WEB_TEST_DIR)/
	cd $(WEB_TEST_DIR) && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

bench: build
	@for b in build/release/*_bench; do echo "== $$b"; $$b; done

fuzz: build
	@bash tools/install-deps.sh $(FUZZ_PACKAGES)
	bash tests/fuzz/run.sh $(FUZZ_SECONDS)

# The long soak (not part of `make test`, which runs a small fixed sample of it): every kind of bad
# save through to the title, kill -9 while saving, the monkey under ASan + UBSan (every third run
# replays the championship to the results screen or the final ceremony first), then every fuzz
# target, and the browser monkey (web-soak). About 50 minutes with the defaults below on two cores
# (bad saves 11 s, kills 1.5 min, monkey 6 min, browser 10 min, fuzz 30 min); each figure can be changed. The figures of every step are printed and
# collected in build/soak/summary.txt.
SOAK_MINUTES ?= 600
SOAK_SEEDS ?= 1,2,3,4,5,6,7,8,9,10
SOAK_CHAMPIONSHIP_EVERY ?= 3
SOAK_KILLS ?= 2000
SOAK_FUZZ_SECONDS ?= 600
SOAK_FUZZ_PARALLEL ?= 2
SOAK_SUMMARY := build/soak/summary.txt
# The sanitizer settings of the asan test preset: stop at the first report, leaks included.
SOAK_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0
.PHONY: soak
soak: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	@mkdir -p $(dir $(SOAK_SUMMARY))
	@{ echo "soak of $$(git rev-parse --short HEAD) started $$(date -u '+%F %T UTC')"; \
	   echo "settings: SOAK_MINUTES=$(SOAK_MINUTES) SOAK_SEEDS=$(SOAK_SEEDS) SOAK_WEB_MINUTES=$(SOAK_WEB_MINUTES)" \
	        "SOAK_CHAMPIONSHIP_EVERY=$(SOAK_CHAMPIONSHIP_EVERY) SOAK_KILLS=$(SOAK_KILLS)" \
	        "SOAK_FUZZ_SECONDS=$(SOAK_FUZZ_SECONDS) SOAK_FUZZ_PARALLEL=$(SOAK_FUZZ_PARALLEL)"; } >$(SOAK_SUMMARY)
	$(SOAK_ENV) python3 tests/soak/soak.py corrupt build/asan/fletchway --summary $(SOAK_SUMMARY)
	$(SOAK_ENV) python3 tests/soak/soak.py kill build/asan/tests/soak/store_writer --trials $(SOAK_KILLS) \
	    --summary $(SOAK_SUMMARY)
	$(SOAK_ENV) python3 tests/soak/soak.py kill build/asan/tests/soak/store_writer --trials $$(( $(SOAK_KILLS) / 5 )) \
	    --writers 2 --summary $(SOAK_SUMMARY)
	$(SOAK_ENV) python3 tests/soak/soak.py monkey build/asan/fletchway --minutes $(SOAK_MINUTES) --seeds $(SOAK_SEEDS) \
	    --championship-every $(SOAK_CHAMPIONSHIP_EVERY) --summary $(SOAK_SUMMARY)
	$(MAKE) --no-print-directory web-soak SOAK_WEB_SUMMARY=$(SOAK_SUMMARY)
	@bash tools/install-deps.sh $(FUZZ_PACKAGES)
	FUZZ_PARALLEL=$(SOAK_FUZZ_PARALLEL) FUZZ_SUMMARY=$(SOAK_SUMMARY) bash tests/fuzz/run.sh $(SOAK_FUZZ_SECONDS)
	@echo "soak: every step held; finished $$(date -u '+%F %T UTC')" >>$(SOAK_SUMMARY)
	@echo "soak: the figures are in $(SOAK_SUMMARY)"

# clang-tidy (.clang-tidy) on the release build's sources of the game, the engine and the asset
# tools, one file per job: about 1.5 minutes on two cores.
TIDY_SOURCES := ^$(CURDIR)/(engine|app|ui|events|scores|screens|assets/tools)/
tidy: deps
	@test -f build/release/compile_commands.json || cmake --preset release >/dev/null
	run-clang-tidy -p build/release -j $(JOBS) -quiet '$(TIDY_SOURCES)' >build/tidy.log 2>&1 || \
	    { sed 's/\x1b\[[0-9;]*m//g' build/tidy.log | grep -E -A3 '(warning|error):'; exit 1; }
	@echo "clang-tidy: clean"

format:
	clang-format -i $(SOURCES_TO_FORMAT)

format-check:
	@clang-format --dry-run --Werror $(SOURCES_TO_FORMAT) && echo "clang-format: clean"

assets-preview: build
	python3 assets/tools/contact_sheet.py build/release/assets build/assets-preview.png
	@echo "wrote build/assets-preview.png"

goldens: build
	bash tests/golden/update.sh build/release
	@for c in tests/screenshots/cases/*.case; do \
	    bash tests/screenshots/run_case.sh build/release/tests/screenshots/screen_tool \
	        build/release/tests/golden/compare_png $$c build/release/tests/screenshots/out build/release/assets --update; \
	done

clean:
	rm -rf build
