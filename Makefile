# The two commands a developer needs: `make run` and `make test`. Both install what is missing.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps ui-deps build run test test-native test-ui test-e2e test-package install deb bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

ui-deps:
	@bash scripts/ui-deps.sh

build: deps ui-deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/purlwick

test: build
	bash scripts/test.sh

test-native: build
	bash scripts/test.sh native

test-ui: ui-deps
	bash scripts/test.sh ui

test-e2e: build
	bash scripts/test.sh e2e

test-package: build
	bash scripts/test.sh package

# The executable, our libpdfium.so (in $(PREFIX)/lib/purlwick), the launcher entry, icons and
# metainfo; DESTDIR stages the files under another root.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

# $(BUILD_DIR)/purlwick_<version>_<arch>.deb
deb: build
	cd $(BUILD_DIR) && cpack -G DEB

bench: build
	bash scripts/bench.sh

fuzz: deps
	bash scripts/fuzz.sh long

clean:
	rm -rf $(BUILD_DIR)
