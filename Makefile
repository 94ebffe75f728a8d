# Fletchway: `make play` plays the game, `make test` runs every test (release, then ASan + UBSan),
# `make package` builds the Debian package.
# Each installs the Debian packages it needs when missing, then builds what is out of date.

PACKAGES := build-essential cmake pkg-config python3 \
	libsdl2-dev libsdl2-mixer-dev libstb-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev \
	libgl1-mesa-dri libegl1 libgles2 libegl-dev libgles-dev xvfb xauth \
	librsvg2-bin sox python3-fonttools fonts-league-spartan fonts-bebas-neue fonts-dseg clang-format \
	dpkg-dev desktop-file-utils appstream man-db
PACKAGING_PACKAGES := lintian
FUZZ_PACKAGES := clang libclang-rt-14-dev

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SOURCES_TO_FORMAT = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: play test build package deps bench fuzz format format-check assets-preview goldens clean

play: deps build
	./build/fletchway $(ARGS)

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	ln -sfn release/fletchway build/fletchway

test: build
	ctest --preset release
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan
	$(MAKE) --no-print-directory format-check

# The Debian package, build/fletchway_<version>_<arch>.deb, checked by lintian (errors fail).
package: build
	@bash tools/install-deps.sh $(PACKAGING_PACKAGES)
	@deb=$$(bash packaging/build-deb.sh build/release build) && echo "wrote $$deb" && \
	    lintian --fail-on error "$$deb" && echo "lintian: no errors"

deps:
	@bash tools/install-deps.sh $(PACKAGES)

bench: build
	@for b in build/release/*_bench; do echo "== $$b"; $$b; done

fuzz: build
	@bash tools/install-deps.sh $(FUZZ_PACKAGES)
	bash tests/fuzz/run.sh $(FUZZ_SECONDS)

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
