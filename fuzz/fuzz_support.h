// Shared set-up of the libFuzzer harnesses.
//
// The readers end a batch run with exit(1) at their checkpoints; a harness runs them as an
// interactive run instead, where error_check hands the failure back to the reader, so an
// orderly refusal of bad input returns and only a signal, a sanitizer report or a hang stops
// the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "input/genotype.h"
#include "core/option.h"

// Once per process: standard output goes to /dev/null (the reports are not checked here) and
// the checkpoints hand errors back (an interactive run).
void fuzz_init();
// Before every input: a clean error state; notes the open file descriptors.
void fuzz_reset();
// After every input: every reader must have closed the files it opened (as many descriptors
// open as at fuzz_reset); aborts otherwise, so that a leaked handle counts as a finding.
void fuzz_check_files_closed();
// Writes the input to this process's scratch file and returns its path.
const std::string& fuzz_write_input(const std::uint8_t* data, std::size_t size);
// The genotype record after a successful read and summary must be consistent: codes 0..2 with
// the smaller in the low half, code 0 the major allele, and every total equal to a recount of
// the genotype bytes. Aborts otherwise (a silent wrong number is a finding too).
void fuzz_check_genotype(const genotype_data& data);
// A small genotype file read once (10 subjects, 3 loci), the data the trait readers match.
genotype_data& fuzz_fixed_genotype();
