#pragma once

#include <cstdint>
#include <string>

// Number readers, hex, bounded copies, ASCII case-insensitive matching and byte
// readers. Readers return true on failure.

// The strict readers, one per kind of number, for every number typed or read
// from a file: the text must be one number of its kind whole, blanks and tabs
// around it at most. All are true on failure.
//
// A whole number: one optional sign, then decimal digits and nothing else. True
// for a text of another form, or a number outside min..max (out_of_range then
// true); out is set only on success. parse_int64_number is it over the range
// of 64 bits signed, out 0 on failure.
bool parse_whole_number(const char* text, long long min, long long max, long long* out, bool* out_of_range);
bool parse_int64_number(const char* text, int64_t* out);
// A decimal: one optional sign, digits with at most one point and at least
// one digit, an optional exponent (e or E, an optional sign, digits), and a
// finite value that its type holds: "1e400" and "1e-400" are refused, "0e999"
// is 0. The value is the nearest double (float) to the text. out 0 on failure;
// out_of_range tells a number of the grammar that its type cannot hold from a
// text of another form.
bool parse_decimal_number(const char* text, double* out, bool* out_of_range = nullptr);
bool parse_float_number(const char* text, float* out, bool* out_of_range = nullptr);
// A hex value: hex digits only (no "0x"; a caller whose field writes one
// takes it off first), at most max; out_of_range tells a value above max from
// a text of another form. out is set only on success.
bool parse_hex_number(const char* text, unsigned long long max, unsigned long long* out, bool* out_of_range);
// Hex digits only, blanks and tabs around them at most, at least one; the
// count of digits, or -1 for a text of another form. digits gets the text's
// first digit.
int hex_digit_run(const char* text, const char** digits);
// A dotted address: four numbers of 0 to 255 of one to three digits, joined
// by single dots ("192.168.0.1"). out, most significant first, is set only on
// success.
bool parse_dotted_address(const char* text, unsigned char out[4]);

// The one lenient reader, for texts the program itself writes to its windows
// (gui_set, gui_get), which the windows read so: blanks and tabs skipped, a
// sign anywhere (the last one wins), digits up to the first other character
// (0 when none), modulo 2^32. Never for a number a person typed or a file
// holds: those go through the strict readers above.
int text_to_int(const char* text);

char hex_char(unsigned value);
int hex_value(char c, bool* error);
bool is_hex_digit(char c);
void hex_encode(char* buf, const void* data, unsigned count);
int hex_decode(char* buf, const char* text, int max);
char* bytes_to_hex_spaced(char* buf, const void* data, unsigned len);
char* bytes_to_printable(char* buf, const void* data, unsigned len);

// Copies only what fits whole: a text that does not fit leaves dst empty, result 0.
int text_copy_bounded(char* dst, const char* src, int size);
void text_replace_char(char* text, char from, char to);
bool text_starts_with_nocase(const char* text, const char* prefix);
int text_compare_nocase(const char* a, const char* b);
bool is_printable_char(unsigned char c);
bool is_char_in_set(char c, const char* set);
void text_to_lower(char* text);

unsigned bcd_le_to_uint(const void* bytes);
unsigned bcd_be_to_uint(const void* bytes);
unsigned read_be32(const void* bytes);
// Four bytes, most significant first.
void write_be32(void* bytes, unsigned value);
unsigned read_be16(const void* bytes);
int read_le32_at(const void* bytes, unsigned position);
unsigned read_le16_at(const void* bytes, unsigned position);
// The IEEE single of the first four big-endian bytes; 0 when length < 4.
float read_be_float(const void* bytes, unsigned length);
double uint_to_double(unsigned value);
unsigned char byte_value(unsigned char value);

// No-value markers: a float >= 3.4e38, a double >= 1.7e308.
bool float_is_undefined(float value);
float float_undefined();
bool double_is_undefined(double value);
double double_undefined();
double double_min_defined(double a, double b);
// A value as the user reads it: printf format (one double conversion) of the
// value, or "undefined" for a no-value marker (never the marker's digits); a
// value that shows as zero shows without a minus sign.
std::string shown_double(const char* format, double value);
std::string shown_float(const char* format, float value);
