# Front door of the project. `make demo` builds the program alone (Release) and runs the bundled
# example; `make test` builds the test suite too and runs it with CTest.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE ?= cmake
# Installing packages needs root; elsewhere sudo is asked for.
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all program build demo scan-demo test tools deps bench fuzz sanitize tsan clean

all: build

# The program needs no test framework: a build folder made here has the tests switched off, and
# only the program's target is built even in a folder that `make test` configured.
program: tools
	@test -f $(BUILD_DIR)/CMakeCache.txt || \
	  $(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	$(CMAKE) --build $(BUILD_DIR) --target haplotrait -j $(JOBS)

demo: program
	cd examples && ../$(BUILD_DIR)/haplotrait -s 20261216 -f example_options.txt -g example_genotype.txt -p example_phenotype.txt

# The genome scan of workflow/ on the bundled example (two chromosomes, four chunks), run locally.
SCAN_CORES ?= $(JOBS)
scan-demo: program
	@need=""; command -v snakemake >/dev/null 2>&1 || need="$$need snakemake"; \
	command -v python3 >/dev/null 2>&1 || need="$$need python3"; $(INSTALL_MISSING)
	cd workflow && snakemake --cores $(SCAN_CORES) --config haplotrait=$(abspath $(BUILD_DIR))/haplotrait -q

# What the build needs, from the system's packages when it is missing: the compiler, CMake and the
# libraries the program links (tools: htslib for VCF/BCF, Eigen for the regression), and for the
# tests (deps) GoogleTest, zlib and rsvg-convert (the pictures are rendered and their pixels read
# back), Python (the tables are read back with its csv module), Snakemake (the genome scan of
# workflow/ runs in the suite) and htslib's bgzip and tabix (the scan's test indexes a VCF).
INSTALL_MISSING = if [ -n "$$need" ]; then echo "installing:$$need"; \
	  $(SUDO) apt-get update -q && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$need; fi
tools:
	@need=""; \
	command -v cmake >/dev/null 2>&1 || need="$$need cmake"; \
	command -v g++ >/dev/null 2>&1 || need="$$need g++"; \
	command -v pkg-config >/dev/null 2>&1 || need="$$need pkg-config"; \
	{ command -v pkg-config >/dev/null 2>&1 && pkg-config --exists htslib; } || need="$$need libhts-dev"; \
	[ -f /usr/include/eigen3/Eigen/Core ] || need="$$need libeigen3-dev"; \
	$(INSTALL_MISSING)

deps: tools
	@need=""; \
	[ -f /usr/include/gtest/gtest.h ] || need="$$need libgtest-dev libgmock-dev"; \
	[ -f /usr/include/zlib.h ] || need="$$need zlib1g-dev"; \
	command -v rsvg-convert >/dev/null 2>&1 || need="$$need librsvg2-bin"; \
	command -v python3 >/dev/null 2>&1 || need="$$need python3"; \
	command -v snakemake >/dev/null 2>&1 || need="$$need snakemake"; \
	{ command -v bgzip >/dev/null 2>&1 && command -v tabix >/dev/null 2>&1; } || need="$$need tabix"; \
	$(INSTALL_MISSING)

build: deps
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	$(CMAKE) -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DHAPLOTRAIT_SANITIZE=ON
	$(CMAKE) --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest -j $(JOBS) --output-on-failure

# The program under ThreadSanitizer, on the end-to-end cases that run on two and three threads: a
# data race is reported on standard error, which fails the case.
tsan: deps
	$(CMAKE) -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHAPLOTRAIT_TSAN=ON -DBUILD_TESTING=ON
	$(CMAKE) --build build-tsan --target haplotrait -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -j $(JOBS) -R 'e2e_threads\..*\.t[023]$$' --output-on-failure

# libFuzzer harnesses of every reader (clang), each run for FUZZ_SECONDS on its seed corpus in
# fuzz/corpus/<harness>; the growing corpus and any crash input stay under build-fuzz/.
FUZZ_SECONDS ?= 60
FUZZ_HARNESSES ?= option_file genotype_original genotype_prefile phenotype_with_id phenotype_no_id \
	qtl_with_id qtl_no_id command_line target_haplotype vcf_reader plink_reader
fuzz: deps
	$(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DHAPLOTRAIT_FUZZ=ON -DBUILD_TESTING=OFF
	$(CMAKE) --build build-fuzz -j $(JOBS)
	@for h in $(FUZZ_HARNESSES); do \
	  echo "== fuzz_$$h ($(FUZZ_SECONDS) s)"; \
	  mkdir -p build-fuzz/corpus/$$h build-fuzz/artifacts; \
	  build-fuzz/fuzz/fuzz_$$h build-fuzz/corpus/$$h fuzz/corpus/$$h -max_total_time=$(FUZZ_SECONDS) \
	    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/artifacts/$$h- 2>build-fuzz/fuzz_$$h.log || \
	    { tail -n 60 build-fuzz/fuzz_$$h.log; exit 1; }; \
	  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' build-fuzz/fuzz_$$h.log; \
	done

bench: deps
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHAPLOTRAIT_BENCH=ON -DBUILD_TESTING=OFF
	$(CMAKE) --build build-bench -j $(JOBS)
	@for b in build-bench/bench/haplotrait_*_bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-tsan build-bench build-fuzz
