// A run stopped by SIGINT, SIGTERM or SIGHUP says so on standard error, removes the temporary
// files of tables it had not finished, and ends with status 128 + the signal's number; the report
// keeps every section written before the stop.
#pragma once

void install_stop_handlers();
// Temporary files to remove when the run is stopped (paths are copied; at most 64 at a time).
void add_stop_cleanup(const char* path);
void remove_stop_cleanup(const char* path);
