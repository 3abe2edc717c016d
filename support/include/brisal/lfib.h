// Knuth's lagged Fibonacci generator.
#pragma once

#include <cstddef>
#include <cstdint>

// (Defined with the generator: see brisal_knuth_lfib_init.)
struct brisal_lfib_state;

void brisal_knuth_lfib_init(brisal_lfib_state *state, uint32_t seed);
void brisal_knuth_lfib_random(brisal_lfib_state *state, size_t n, uint8_t *dst);
