# Front door of the project. `make demo` builds (Release) and runs the bundled example;
# `make test` builds and runs the whole test suite with CTest.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE ?= cmake

.PHONY: all build demo test bench fuzz sanitize clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD_DIR)/CMakeCache.txt
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)

demo: build
	cd examples && ../$(BUILD_DIR)/haplotrait -s 20261216 -f example_options.txt -g example_genotype.txt -p example_phenotype.txt

test: build
	cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(CMAKE) -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DHAPLOTRAIT_SANITIZE=ON
	$(CMAKE) --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest -j $(JOBS) --output-on-failure

bench:
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHAPLOTRAIT_BENCH=ON -DBUILD_TESTING=OFF
	$(CMAKE) --build build-bench -j $(JOBS)
	@for b in build-bench/bench/haplotrait_*_bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-bench build-fuzz
