/*
 * Reads the named environment variable as a seed count, falling back to otherwise when it is unset
 * or empty, and throwing when parse_whole_number refuses the text.
 */
#include "tests/support/seed_count.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/parse.h"

unsigned seed_count(const char* variable, unsigned otherwise)
{
    const char* text = std::getenv(variable);
    if (!text || !*text)
        return otherwise;
    long long count = 0;
    if (parse_whole_number(text, 0, 1000000, &count, nullptr))
        throw std::invalid_argument(std::string(variable) + "=\"" + text + "\" is no whole number from 0 to 1000000");
    return static_cast<unsigned>(count);
}
