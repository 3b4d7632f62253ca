// The 32-bit Mersenne Twister MT19937 (reference algorithms).
#pragma once

#include <cstdint>

void init_genrand(std::uint32_t seed);
void init_by_array(const std::uint32_t* key, int length);
std::uint32_t genrand_int32();
double genrand_real3();
