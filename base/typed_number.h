#pragma once

class Tmy_string;

// The language of the window that shows a refusal.
enum class Twindow_language { english, french };

// A number that a person typed into a field. All of the text must be the
// number, in the strict readers' grammar (base/parse.h: blanks and tabs around
// it at most, one sign before it), and lie within its field's range: a text
// with no digit, a foreign character ("12ab", "1,5", "1+2", "1 2"), a second
// sign or point, or a value outside the range is refused, never read in part,
// wrapped or clamped. A refusal names the field, the text and the range in
// why: «ACQ counter: "-5" is no whole number from 0 to 2147483647».

// A whole number from low to high.
bool read_typed_whole_number(const char* text, const char* field, long long low, long long high, long long* value,
                             Tmy_string* why, Twindow_language language = Twindow_language::english);

// A decimal number (a fraction and an exponent allowed) from low to high; a
// result beyond what a double holds is refused as well.
bool read_typed_decimal(const char* text, const char* field, double low, double high, double* value,
                        Tmy_string* why, Twindow_language language = Twindow_language::english);

// The same for a field kept as a float: what a float cannot hold is refused.
bool read_typed_float(const char* text, const char* field, float low, float high, float* value, Tmy_string* why,
                      Twindow_language language = Twindow_language::english);
