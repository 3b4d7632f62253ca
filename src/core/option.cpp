/*
 * Resets options to their defaults and derives the EM settings from them; with_start copies the
 * settings so that a restart changes only its start method.
 */
#include "core/option.h"

#include <cmath>

int init_option(option_data& option) {
  option = option_data{};
  return 0;
}

em_settings EM_settings(const option_data& option) {
  em_settings settings;
  settings.eps = std::log10(option.EM_iteration_criteria);
  // The default criterion 1.00001 gives an eps of about 4.3e-6. The negated test also keeps steps
  // when log10 yields NaN.
  settings.takes_steps = !(settings.eps >= 100.0);
  settings.initialize = option.initialize;
  settings.trace = option.extra_message != 0;
  for (int k = 0; k < 3; k++) settings.initial_penetrance[k] = option.initial_penetrance[k];
  return settings;
}

double em_settings::restart_tolerance(double reference) const { return 2.0 * eps * std::fabs(reference); }

em_settings em_settings::with_start(int method) const {
  em_settings copy = *this;
  copy.initialize = method;
  return copy;
}
