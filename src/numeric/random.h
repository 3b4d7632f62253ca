// The process-wide random stream.
#pragma once

// Seeds the generator; 0 means the current calendar time in seconds.
void set_random_seed(unsigned long seed);
// Uniform in the open interval (0, 1): (k + 0.5) / 2^32 for the next 32-bit output k.
double random_number();
