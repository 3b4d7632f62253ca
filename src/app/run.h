// Program driver: command line, option file, and the fixed order of the analyses.
#pragma once

#include <string>

#include "core/option.h"

// The command-line values of one run.
struct command_line {
  std::string option_file_name;   // -f
  std::string genotype_file_name; // -g
  std::string trait_file_name;    // -p and -Q share it
  std::string covariate_file_name; // -c: covariates of the haplotype regression
  std::string d_value;            // -d
  int v_seen = 0;
  int d_seen = 0;
  int help = 0;                   // -h
  std::string seed_text;          // -s as written (checked after the option file is read)
  int seed_given = 0;
  std::string table_prefix;       // -o: tables and pictures beside the report (empty: none)
  std::string thread_text;        // -t as written (checked after the option file is read)
  int threads_given = 0;
  int quiet = 0;                  // -q: no progress lines
};

// The largest thread count -t takes.
constexpr int MAX_THREADS = 1024;

// Applies the switches to the options and fills the command-line record.
int parse_command_line(int argc, char** argv, command_line& line, option_data& option);

// Checks the -s value and stores it as the seed of the run; a value that is not a whole number
// from 1 to 4294967295 is reported through error_message. Returns 0, or 1 after a report.
int check_random_seed(const command_line& line, option_data& option);

// Checks the -t value into `threads` (1 without -t; 0 means one per core); a value that is not a
// whole number from 0 to MAX_THREADS is reported through error_message. Returns 0, or 1 after a
// report.
int check_thread_count(const command_line& line, int& threads);

// The short usage text of -h on standard output. Returns 0.
int print_usage();

// Runs the analyses in their fixed order. Returns 0.
int batch_mode(const option_data& option, const std::string& genotype_file_name,
               const std::string& trait_file_name, const std::string& d_value,
               const std::string& covariate_file_name = std::string());
// A seed for a run without -s, from 1 to 4294967295: the system's entropy source mixed with the
// clock, so that runs started together draw different numbers.
unsigned int fresh_random_seed();

// The whole program; returns the exit status.
int haplotrait_main(int argc, char** argv);
