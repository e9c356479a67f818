# `make run` and `make test` do everything on a fresh Debian 12 machine:
# they install the missing Debian packages first (scripts/install-deps.sh),
# as an explicit step; the other targets assume a machine that has them.
# `make check` is the inner loop: build, then the normal suite.
BUILD ?= build
JOBS ?= $(shell nproc)
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
PREFIX ?= $(HOME)/.local

.PHONY: deps configure build check run test test-sanitized fuzz-short bench clean install uninstall

deps:
	sh scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: deps
	$(MAKE) build
	$(BUILD)/bin/lumeridge $(ARGS)

# The normal suite, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of every fuzz target. The
# tests that compare with CPython fail here, rather than skip, when no
# usable python3 is found.
test: deps
	LUMERIDGE_REQUIRE_PYTHON=1 $(MAKE) check test-sanitized fuzz-short

test-sanitized:
	JOBS=$(JOBS) sh scripts/sanitize-test.sh $(ASAN_BUILD)

fuzz-short:
	sh fuzz/run.sh -b $(FUZZ_BUILD) -j $(JOBS) $(FUZZ_SECONDS)

# Into PREFIX (default ~/.local): the programs in PREFIX/lib/lumeridge,
# launchers in PREFIX/bin, desktop entry, MIME type, icons and man pages.
install: deps
	$(MAKE) configure
	cmake --build $(BUILD) -j $(JOBS) --target lumeridge lumeridge-cli lumeridge-icons
	sh scripts/desktop-install.sh install $(BUILD) "$(PREFIX)"

# Removes what the last install from $(BUILD) put into PREFIX.
uninstall:
	sh scripts/desktop-install.sh uninstall $(BUILD) "$(PREFIX)"

bench: build
	sh bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
