// Helpers shared by the unit tests: capture of standard output, temporary files, running the binary.
#pragma once

#include <string>

// Runs fn with standard output redirected to a temporary file and returns what it printed.
template <class F>
std::string capture_stdout(F fn);

std::string begin_capture();            // returns the path of the capture file
std::string end_capture(const std::string& path);

template <class F>
std::string capture_stdout(F fn) {
  std::string path = begin_capture();
  fn();
  return end_capture(path);
}

// Writes text to a new temporary file and returns its path.
std::string write_temp_file(const std::string& text, const std::string& suffix = ".txt");

struct run_result {
  int status;
  std::string out;
  std::string err;
};
// Runs the haplotrait binary with the given arguments (shell words) in directory dir.
run_result run_haplotrait(const std::string& arguments, const std::string& dir = ".");

// The file descriptors the process holds open now: a reader that returns with one more than it
// started with has left its input file open.
int open_descriptor_count();
