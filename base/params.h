#pragma once

class Tmy_string;

// name=value matchers from which resources build setParameter: each returns 1
// when key equals name (ASCII case-insensitive) and the value was taken, else 0.
int param_match_bool(const char* key, const char* name, const char* value, bool* out);
// A value that does not fit keeps the old one, logs an ERROR line and returns 0.
int param_match_string(const char* key, const char* name, const char* value, char* out, int size);
int param_match_my_string(const char* key, const char* name, const char* value, Tmy_string* out);
// A whole number of 32 bits unsigned; another text keeps the old value, logs
// an ERROR line naming the parameter and what it takes, and returns 0.
int param_match_uint(const char* key, const char* name, const char* value, unsigned* out);
// The whole number of a parameter from low to high (base/parse.h's strict
// reader); for another text false, out unchanged, and an ERROR line naming
// the parameter, the value and the range.
bool param_whole_number(const char* name, const char* value, long long low, long long high, long long* out);
// The same into a field of its own type: false, and the field as it was, for
// a refused text.
template <typename Tfield>
bool param_take_number(Tfield* field, const char* name, const char* value, long long low, long long high)
{
    long long number = 0;
    if (!param_whole_number(name, value, low, high, &number))
        return false;
    *field = static_cast<Tfield>(number);
    return true;
}

enum Tvalue_type { VALUE_TEXT = 0, VALUE_INT = 1, VALUE_UINT = 2, VALUE_DOUBLE = 3, VALUE_MY_STRING = 4 };
// Converts text into out by type; true on error (a text longer than the
// size - 1 bytes its buffer holds, a number that is not one whole number of
// its kind within its type, unknown type, null argument). A refused text or
// number leaves out unchanged.
bool convert_value(const char* text, void* out, int type, int size);
