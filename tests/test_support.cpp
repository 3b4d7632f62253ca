/*
 * Redirects standard output into a temporary file and reads it back, writes temporary files, runs
 * the built binary through the shell, and counts open descriptors. begin_capture and end_capture
 * share one saved descriptor, so they must be paired and never nested.
 */
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
// A second begin_capture before end_capture would overwrite this and lose the real standard
// output.
int saved_stdout = -1;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string temp_path(const std::string& suffix) {
  static int counter = 0;
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir ? dir : "/tmp";
  // Process id plus counter keeps names distinct, for example /tmp/haplotrait_test_4242_3.out.
  return base + "/haplotrait_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + suffix;
}
}  // namespace

std::string begin_capture() {
  // Flushing first keeps earlier buffered text out of the capture file.
  std::fflush(stdout);
  std::string path = temp_path(".out");
  saved_stdout = dup(fileno(stdout));
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, fileno(stdout));
  close(fd);
  return path;
}

std::string end_capture(const std::string& path) {
  // Flushing first makes sure everything printed reaches the file before it is read.
  std::fflush(stdout);
  dup2(saved_stdout, fileno(stdout));
  close(saved_stdout);
  std::string text = slurp(path);
  std::remove(path.c_str());
  return text;
}

std::string write_temp_file(const std::string& text, const std::string& suffix) {
  std::string path = temp_path(suffix);
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

run_result run_haplotrait(const std::string& arguments, const std::string& dir) {
  std::string out = temp_path(".stdout");
  std::string err = temp_path(".stderr");
  std::string command = "cd '" + dir + "' && '" HAPLOTRAIT_BINARY "' " + arguments + " >'" + out + "' 2>'" + err +
                        "' </dev/null";
  int raw = std::system(command.c_str());
  // A command ended by a signal gives status -1.
  run_result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

int open_descriptor_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) count++;
    closedir(dir);
  }
  return count;
}
