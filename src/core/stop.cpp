/*
 * Handlers for SIGINT, SIGTERM and SIGHUP write a notice to standard error, unlink each registered
 * temporary path and exit with 128 plus the signal number. Paths are copied into fixed static
 * slots, each with a flag marking it in use.
 */
#include "core/stop.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {
constexpr int MAX_CLEANUP = 64;
constexpr std::size_t MAX_PATH = 4096;
char cleanup_path[MAX_CLEANUP][MAX_PATH];
volatile sig_atomic_t cleanup_used[MAX_CLEANUP];

void write_text(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Only async-signal-safe calls: write, unlink, _exit.
extern "C" void stop_run(int signal_number) {
  write_text("\nhaplotrait: stopped by ");
  write_text(signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP");
  write_text("; the report ends with the last section written before the stop.\n");
  for (int i = 0; i < MAX_CLEANUP; i++) {
    if (cleanup_used[i]) unlink(cleanup_path[i]);
  }
  // SIGINT (2) ends the run with status 130.
  _exit(128 + signal_number);
}
}  // namespace

void install_stop_handlers() {
  struct sigaction action {};
  action.sa_handler = stop_run;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void add_stop_cleanup(const char* path) {
  // A path this long, or one added when all 64 slots are taken, is not registered.
  if (std::strlen(path) >= MAX_PATH) return;
  for (int i = 0; i < MAX_CLEANUP; i++) {
    if (cleanup_used[i]) continue;
    // The path is copied before its flag is set, so the handler never unlinks a half-written slot.
    std::strcpy(cleanup_path[i], path);
    cleanup_used[i] = 1;
    return;
  }
}

// Every slot holding the path is cleared, so a path added twice goes entirely.
void remove_stop_cleanup(const char* path) {
  for (int i = 0; i < MAX_CLEANUP; i++) {
    if (cleanup_used[i] && std::strcmp(cleanup_path[i], path) == 0) cleanup_used[i] = 0;
  }
}
