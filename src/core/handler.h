// Error reporting, warnings, checkpoints and checked allocation.
//
// A problem is printed where it is found; error_message raises a pending-error flag and the
// run stops only at checkpoints (error_check), so a reader can list every bad line of a file
// before the run ends. Memory always comes through the checked helpers below, which name the
// table they were allocating and end the run with status 1 when memory is exhausted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// The error state is per thread: a worker thread's error is handed to the thread that prints its
// part of the report (see error_check).
// 1 while an error reported by error_message is pending.
extern thread_local int error_flag;
// 1 once error_check has written the fatal banner (it is written once).
extern thread_local int error_check_flag;
// Scratch buffer for messages that carry numbers or names (terminating zero included).
constexpr std::size_t ERROR_MESSAGE_BUFFER_SIZE = 512;
extern thread_local char error_message_buffer[ERROR_MESSAGE_BUFFER_SIZE];

// Writes "\n*** text\n" on standard output and raises error_flag. Returns 0.
int error_message(const char* text);
// Writes "$$$ text\n" on standard output; the error state is left alone. Returns 0.
int warning_message(const char* text);
// Writes "haplotrait: text\n" on standard error: the file and the reason behind a report message,
// for a user whose report goes to a file and who would otherwise see only the fatal banner.
// Returns 0.
int report_error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Checkpoint: 0 when nothing is pending. Otherwise writes the fatal banner once on standard
// error; a batch run then ends with status 1, an interactive run gets 1 back. On a thread whose
// report is captured (report_capture) it only returns 1: the thread that prints the captured text
// raises the error in its place when the text has been printed.
int error_check();
// Clears error_flag and error_check_flag. Returns 0.
int reset_error();

// printf-style formatting into error_message_buffer; a text that would not fit is cut at the
// end of the buffer. Returns the buffer.
const char* format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether a checkpoint hands a pending error back instead of ending the process. The program
// never sets it (every failed run ends with status 1); drivers of the readers that must survive
// bad input (the fuzz harnesses, tests) do.
void set_interactive_run(bool interactive);
bool interactive_run();

// Prints "\n*** <name> was not allocated.\n" on standard output and ends the process, status 1.
[[noreturn]] void allocation_failure(const char* name);

// The same, with what was estimated: "\n*** <name> was not allocated: <detail>\n".
[[noreturn]] void allocation_failure(const char* name, const char* detail);

// Bytes the run may still take: the smallest of the memory the system has available (MemAvailable
// plus free swap), what the control groups of the process allow (limit minus usage, cgroup v2 or
// v1) and the budget of HAPLOTRAIT_MEMORY_LIMIT when it is set. The largest number when none is
// known.
std::uint64_t available_memory();

// The control-group part of it: what the groups named in `self_cgroup` (the layout of
// /proc/self/cgroup) allow under the cgroup mount `root` (v2 at the root, v1 under root/memory),
// the largest number when none sets a limit.
std::uint64_t cgroup_memory_budget(const std::string& self_cgroup, const std::string& root);

// True when a request of this many bytes cannot be met by available_memory().
// The platform hands out more memory than it has and ends a process that touches too much of it
// without a word; large requests are therefore checked against the memory available first, so
// that exhausted memory ends the run with its message instead.
bool exceeds_available_memory(std::size_t bytes);

template <class T>
void check_available_memory(std::size_t n, const char* name) {
  constexpr std::size_t LARGE_REQUEST = std::size_t{64} << 20;
  if (n > LARGE_REQUEST / sizeof(T) && (n > SIZE_MAX / sizeof(T) || exceeds_available_memory(n * sizeof(T)))) {
    allocation_failure(name);
  }
}

// Checked allocation of a table of n elements (value-initialised). Exhausted memory, or a size
// the platform cannot represent, ends the run with the message naming the table.
template <class T, class A>
void mem_alloc(std::vector<T, A>& table, std::size_t n, const char* name) {
  check_available_memory<T>(n, name);
  try {
    table.assign(n, T{});
  } catch (const std::bad_alloc&) {
    allocation_failure(name);
  } catch (const std::length_error&) {
    allocation_failure(name);
  }
}

// Checked copy of a whole table.
template <class T>
void copy_table(std::vector<T>& copy, const std::vector<T>& source, const char* name) {
  mem_alloc(copy, source.size(), name);
  for (std::size_t i = 0; i < source.size(); i++) copy[i] = source[i];
}

// Checked resize of a table; contents are kept up to the smaller size.
template <class T, class A>
void mem_realloc(std::vector<T, A>& table, std::size_t n, const char* name) {
  if (n > table.size()) check_available_memory<T>(n - table.size(), name);
  try {
    table.resize(n);
  } catch (const std::bad_alloc&) {
    allocation_failure(name);
  } catch (const std::length_error&) {
    allocation_failure(name);
  }
}

// Checked allocation of one record.
template <class T>
std::unique_ptr<T> mem_new(const char* name) {
  try {
    return std::make_unique<T>();
  } catch (const std::bad_alloc&) {
    allocation_failure(name);
  }
}
