#pragma once

// How many seeds a property test runs: the whole number the environment
// variable holds (0 to 1000000, read whole), or `otherwise` when it is unset or
// empty. A text that is no such number throws std::invalid_argument naming the
// variable, so that a longer run asked for by hand never runs the CI seeds alone
// without a word.
unsigned seed_count(const char* variable, unsigned otherwise);
