// The rule of every restart search (the inference, the association fits and their resampled
// copies): the EM is started again from random frequencies, and a restart replaces the kept
// estimate only when its likelihood (or LRC) exceeds the kept one by more than a tolerance, fixed
// once from the first fit so that a chain of tiny gains cannot move the reference. A restart within
// the tolerance of the kept value counts as the same maximum found again.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/handler.h"
#include "core/output.h"
#include "core/parallel.h"

struct restart_rule {
  double best;        // the kept value
  double tolerance;
  int best_at = 0;    // the restart that gave it, 0 = the first fit
  int equal = 0;      // restarts within the tolerance of it since it was kept

  restart_rule(double first, double tol) : best(first), tolerance(tol) {}

  // Offers the value of restart r; returns true when it becomes the kept one.
  bool offer(double value, int r) {
    const double d = value - best;
    if (std::fabs(d) < tolerance) {
      equal++;
    } else if (d > tolerance) {
      best = value;
      best_at = r;
      equal = 0;
      return true;
    }
    return false;
  }
};

// Restarts are fitted in batches of this many per thread: a batch ends when its slowest thread is
// done, and each restart of a batch holds its random start, then its estimates, until the batch is
// offered to the restart rules.
constexpr int RESTARTS_PER_THREAD = 4;

// The restarts 1..restarts of a search, a batch at a time on `threads` threads, with the report of
// one thread. For each batch, draw(item) takes a restart's random start from the run's stream, in
// restart order; fit(item, r, worker) fits restart r on a worker, its part of the report kept in
// item.text when `capture` is set (else it prints nothing); then, in restart order, the item's text
// is printed, an error it raised is handed on, and take(item, r) offers it to the rules. Item has
// the members `std::string text` and `bool failed`.
template <class Item, class Draw, class Fit, class Take>
void run_restart_batches(int restarts, int threads, bool capture, Draw draw, Fit fit, Take take) {
  const int batch = std::min(restarts, RESTARTS_PER_THREAD * threads);
  std::vector<Item> items(static_cast<std::size_t>(std::max(batch, 0)));
  for (int first = 0; first < restarts; first += batch) {
    const int size = std::min(batch, restarts - first);
    for (int i = 0; i < size; i++) draw(items[i]);
    parallel_for(size, threads, [&](int i, int worker) {
      Item& item = items[i];
      item.text.clear();
      if (capture) {
        report_capture kept(item.text);
        fit(item, first + i + 1, worker);
      } else {
        fit(item, first + i + 1, worker);
      }
      item.failed = error_flag != 0;
      reset_error();
    });
    for (int i = 0; i < size; i++) {
      Item& item = items[i];
      report_write(item.text);
      if (item.failed) error_flag = 1;
      take(item, first + i + 1);
    }
  }
}
