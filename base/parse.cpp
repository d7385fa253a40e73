/*
 * Reads numbers and addresses from text, works on hex and byte order in raw buffers, and shows
 * doubles with an undefined sentinel. The strict parsers return true on error and allow blanks and
 * tabs only before and after the number. parse_whole_number, parse_hex_number and
 * parse_dotted_address write their output only once the whole text is accepted.
 * parse_decimal_number, parse_float_number and parse_int64_number write 0 on refusal instead. The
 * optional out_of_range flag tells a well-formed number outside the allowed range from text that
 * is no number at all.
 */
#include "base/parse.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/my_string.h"

namespace {

bool is_blank_or_tab(char c)
{
    return c == ' ' || c == '\t';
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text past blanks and tabs at p.
const char* skip_blanks(const char* p)
{
    while (is_blank_or_tab(*p))
        ++p;
    return p;
}

const char* skip_digits(const char* p, int* count)
{
    *count = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++*count;
    }
    return p;
}

}  // namespace

bool parse_whole_number(const char* text, long long min, long long max, long long* out, bool* out_of_range)
{
    if (out_of_range)
        *out_of_range = false;
    if (!text)
        return true;
    const char* p = skip_blanks(text);
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // A sign needs a digit right after it: "-", "+x" and "- 5" are no numbers, and out_of_range
    // stays false for them.
    if (*p < '0' || *p > '9')
        return true;
    // The digits are read whole whatever their count; beyond 64 bits the
    // number lies outside every range, and nothing wraps.
    const unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
    unsigned long long magnitude = 0;
    bool beyond = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // A digit that would push magnitude past limit marks beyond and is dropped, but the loop
        // goes on, so trailing junk is still caught as a format error. With limit 2^63 for a
        // negative sign, "-9223372036854775808" is read exactly and becomes INT64_MIN through the
        // unsigned negation below.
        if (magnitude > (limit - digit) / 10)
            beyond = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // Anything but blanks after the digits refuses the whole text, for example "12abc" or "1.5".
    if (*skip_blanks(p))
        return true;
    const long long value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    if (beyond || value < min || value > max) {
        if (out_of_range)
            *out_of_range = true;
        return true;
    }
    if (out)
        *out = value;
    return false;
}

int text_to_int(const char* text)
{
    // Lenient reader. Blanks and tabs are skipped anywhere, and each sign character sets the sign,
    // the last one seen winning. Digits accumulate in unsigned arithmetic, and the first other
    // character ends the scan. Null or no digits give 0, and "12x" gives 12.
    unsigned value = 0;
    bool negative = false;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '+' || *p == '-')
            negative = *p == '-';
        else if (*p >= '0' && *p <= '9')
            value = value * 10u + static_cast<unsigned>(*p - '0');
        else if (!is_blank_or_tab(*p))
            break;
    }
    return static_cast<int>(negative ? 0u - value : value);
}

int hex_digit_run(const char* text, const char** digits)
{
    if (!text)
        return -1;
    const char* first = skip_blanks(text);
    const char* p = first;
    while (is_hex_digit(*p))
        ++p;
    const int count = static_cast<int>(p - first);
    // Blanks around the run are allowed, anything else is not. " 1aF " gives 3 with digits at the
    // '1'; "1g" and "   " give -1.
    if (*skip_blanks(p) || count == 0)
        return -1;
    if (digits)
        *digits = first;
    return count;
}

char hex_char(unsigned value)
{
    // Only the low four bits count, so hex_char(0x1F) is 'F'.
    return "0123456789ABCDEF"[value & 0xFu];
}

int hex_value(char c, bool* error)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    if (error)
        *error = value < 0;
    return value < 0 ? 0 : value;
}

bool is_hex_digit(char c)
{
    bool error = false;
    hex_value(c, &error);
    return !error;
}

// Writes two uppercase digits per byte and then a NUL, so buf needs 2 * count + 1 bytes; a null
// data writes just the NUL.
void hex_encode(char* buf, const void* data, unsigned count)
{
    if (!buf)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned k = 0;
    for (unsigned i = 0; bytes && i < count; ++i) {
        buf[k++] = hex_char(bytes[i] >> 4);
        buf[k++] = hex_char(bytes[i]);
    }
    buf[k] = '\0';
}

int hex_decode(char* buf, const char* text, int max)
{
    if (!buf || !text || max <= 0)
        return 0;
    int written = 0;
    int high = -1;
    // Non-hex characters are skipped rather than refused, digits pair up in order, and a final
    // unpaired digit is dropped. "a1 B2 c" gives the bytes 0xA1 0xB2 and returns 2. No NUL is
    // written.
    for (const char* p = text; *p && written < max; ++p) {
        bool error = false;
        const int nibble = hex_value(*p, &error);
        if (error)
            continue;
        if (high < 0) {
            high = nibble;
        } else {
            buf[written++] = static_cast<char>((high << 4) | nibble);
            high = -1;
        }
    }
    return written;
}

// Three characters per byte, two digits and a space, plus the NUL, so buf needs 3 * len + 1 bytes.
// The return points at that NUL.
char* bytes_to_hex_spaced(char* buf, const void* data, unsigned len)
{
    if (!buf)
        return nullptr;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    char* p = buf;
    for (unsigned i = 0; bytes && i < len; ++i) {
        *p++ = hex_char(bytes[i] >> 4);
        *p++ = hex_char(bytes[i]);
        *p++ = ' ';
    }
    *p = '\0';
    return p;
}

// One character per byte, with '.' for anything outside 32 to 126, then a NUL; buf needs len + 1
// bytes, and the return points at the NUL.
char* bytes_to_printable(char* buf, const void* data, unsigned len)
{
    if (!buf)
        return nullptr;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    char* p = buf;
    for (unsigned i = 0; bytes && i < len; ++i)
        *p++ = bytes[i] >= 32 && bytes[i] <= 126 ? static_cast<char>(bytes[i]) : '.';
    *p = '\0';
    return p;
}

int text_copy_bounded(char* dst, const char* src, int size)
{
    if (!dst || size <= 0)
        return 0;
    dst[0] = '\0';
    if (!src)
        return 0;
    const size_t length = std::strlen(src);
    // All or nothing: a src of size or more characters leaves dst empty and returns 0, the same as
    // an empty src, so a 0 result does not tell the two apart.
    if (length >= static_cast<size_t>(size))
        return 0;
    std::memcpy(dst, src, length + 1);
    return static_cast<int>(length);
}

void text_replace_char(char* text, char from, char to)
{
    if (!text || from == '\0')
        return;
    for (char* p = text; *p; ++p)
        if (*p == from)
            *p = to;
}

bool text_starts_with_nocase(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return false;
    const size_t n = std::strlen(prefix);
    // An empty prefix matches only an empty text.
    if (n == 0)
        return text[0] == '\0';
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\0' || ascii_lower(text[i]) != ascii_lower(prefix[i]))
            return false;
    }
    return true;
}

// Tests equality only, never order. It returns 0 when both texts are equal ignoring ASCII case,
// and 1 for any difference, including a null on either side.
int text_compare_nocase(const char* a, const char* b)
{
    if (!a || !b)
        return 1;
    for (; *a && *b; ++a, ++b)
        if (ascii_lower(*a) != ascii_lower(*b))
            return 1;
    return *a == *b ? 0 : 1;
}

bool is_printable_char(unsigned char c)
{
    return c >= 32 && c <= 127;
}

bool is_char_in_set(char c, const char* set)
{
    // The NUL is never taken as a member, even though strchr would find the set's terminator.
    return set && c != '\0' && std::strchr(set, c) != nullptr;
}

void text_to_lower(char* text)
{
    if (!text)
        return;
    for (char* p = text; *p; ++p)
        *p = ascii_lower(*p);
}

namespace {

// A nibble above 9 is read as 9, so the byte 0x3C reads as 39.
unsigned bcd_digit(unsigned nibble)
{
    return nibble > 9 ? 9 : nibble;
}

unsigned bcd_byte(unsigned char byte)
{
    return bcd_digit(byte >> 4) * 10 + bcd_digit(byte & 0xFu);
}

}  // namespace

// Four packed BCD bytes with byte 3 most significant: bytes 0x78 0x56 0x34 0x12 give 12345678.
// bcd_be_to_uint reads the same digits starting from byte 0.
unsigned bcd_le_to_uint(const void* bytes)
{
    if (!bytes)
        return 0;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    unsigned value = 0;
    for (int i = 3; i >= 0; --i)
        value = value * 100 + bcd_byte(b[i]);
    return value;
}

unsigned bcd_be_to_uint(const void* bytes)
{
    if (!bytes)
        return 0;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    unsigned value = 0;
    for (int i = 0; i < 4; ++i)
        value = value * 100 + bcd_byte(b[i]);
    return value;
}

unsigned read_be32(const void* bytes)
{
    if (!bytes)
        return 0;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    return (static_cast<unsigned>(b[0]) << 24) | (static_cast<unsigned>(b[1]) << 16) | (static_cast<unsigned>(b[2]) << 8) | b[3];
}

void write_be32(void* bytes, unsigned value)
{
    unsigned char* b = static_cast<unsigned char*>(bytes);
    b[0] = static_cast<unsigned char>(value >> 24);
    b[1] = static_cast<unsigned char>(value >> 16);
    b[2] = static_cast<unsigned char>(value >> 8);
    b[3] = static_cast<unsigned char>(value);
}

unsigned read_be16(const void* bytes)
{
    if (!bytes)
        return 0;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    return (static_cast<unsigned>(b[0]) << 8) | b[1];
}

// position is a byte offset from bytes, not a count of 32-bit words, and the four bytes from there
// must lie inside the buffer.
int read_le32_at(const void* bytes, unsigned position)
{
    if (!bytes)
        return 0;
    const unsigned char* b = static_cast<const unsigned char*>(bytes) + position;
    return static_cast<int>((static_cast<unsigned>(b[3]) << 24) | (static_cast<unsigned>(b[2]) << 16) | (static_cast<unsigned>(b[1]) << 8) | b[0]);
}

unsigned read_le16_at(const void* bytes, unsigned position)
{
    if (!bytes)
        return 0;
    const unsigned char* b = static_cast<const unsigned char*>(bytes) + position;
    return (static_cast<unsigned>(b[1]) << 8) | b[0];
}

float read_be_float(const void* bytes, unsigned length)
{
    if (!bytes || length < 4)
        return 0;
    const unsigned bits = read_be32(bytes);
    float value;
    static_assert(sizeof value == sizeof bits, "IEEE single expected");
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double uint_to_double(unsigned value)
{
    return static_cast<double>(value);
}

unsigned char byte_value(unsigned char value)
{
    return value;
}

// float_undefined and double_undefined return values at or above these thresholds, so each passes
// its own test; infinity and any larger finite value count as undefined too.
bool float_is_undefined(float value)
{
    return value >= 3.4e38f;
}

float float_undefined()
{
    return 3.402e38f;
}

bool double_is_undefined(double value)
{
    return value >= 1.7e308;
}

double double_undefined()
{
    return 1.797e308;
}

namespace {
const char* const undefined_text = "undefined";

std::string formatted_double(const char* format, double value)
{
    Tmy_string text;
    // A value that the format shows as zero is shown as 0, never "-0.000000".
    Tmy_string zero;
    // With "%.2f" and -0.001, the absolute value prints "0.00", equal to the zero text, so no sign
    // is shown. With -1.5, the absolute value prints "1.50", which differs, so it is printed again
    // with its sign as "-1.50".
    zero.printf(format, 0.0);
    text.printf(format, std::fabs(value));
    if (value < 0 && std::strcmp(text.c_str(), zero.c_str()) != 0)
        text.printf(format, value);
    return std::string(text.c_str(), text.length());
}
}  // namespace

std::string shown_double(const char* format, double value)
{
    return double_is_undefined(value) ? undefined_text : formatted_double(format, value);
}

std::string shown_float(const char* format, float value)
{
    return float_is_undefined(value) ? undefined_text : formatted_double(format, static_cast<double>(value));
}

// An undefined argument is ignored; when both are undefined, b is returned and is still undefined.
double double_min_defined(double a, double b)
{
    if (double_is_undefined(a))
        return b;
    if (double_is_undefined(b))
        return a;
    return a < b ? a : b;
}


bool parse_decimal_number(const char* text, double* out, bool* out_of_range)
{
    double value = 0;
    bool good = false;
    bool beyond = false;
    if (text) {
        const char* start = skip_blanks(text);
        const char* p = start;
        if (*p == '+' || *p == '-')
            ++p;
        int integer_digits = 0;
        int fraction_digits = 0;
        p = skip_digits(p, &integer_digits);
        // At least one digit is needed before or after the point: "5." and ".5" pass this check,
        // "." does not.
        if (*p == '.')
            p = skip_digits(p + 1, &fraction_digits);
        bool whole = integer_digits + fraction_digits > 0;
        // An exponent needs a digit: "1e" and "1e+" are refused as text, with out_of_range left
        // false.
        if (whole && (*p == 'e' || *p == 'E')) {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            int exponent_digits = 0;
            p = skip_digits(p, &exponent_digits);
            whole = exponent_digits > 0;
        }
        if (whole && *skip_blanks(p) == '\0') {
            // from_chars reads in the C locale whatever the program's, rounds
            // correctly and tells a number beyond a double (either way) from
            // one it holds; it takes no plus sign.
            const char* first = *start == '+' ? start + 1 : start;
            const std::from_chars_result result = std::from_chars(first, p, value);
            // Only well-formed text reaches from_chars, so out_of_range is set just for a number a
            // double cannot hold, such as "1e400".
            good = result.ec == std::errc() && result.ptr == p && std::isfinite(value);
            beyond = !good;
        }
    }
    if (out)
        *out = good ? value : 0;
    if (out_of_range)
        *out_of_range = beyond;
    return !good;
}

bool parse_float_number(const char* text, float* out, bool* out_of_range)
{
    double value = 0;
    bool beyond = false;
    const bool read = !parse_decimal_number(text, &value, &beyond);
    const float single = static_cast<float>(value);
    // Beyond a float, or a number other than 0 that a float holds only as 0.
    const bool held = std::isfinite(single) && (single != 0 || value == 0);
    const bool good = read && held;
    if (out)
        *out = good ? single : 0;
    if (out_of_range)
        *out_of_range = beyond || (read && !held);
    return !good;
}

bool parse_hex_number(const char* text, unsigned long long max, unsigned long long* out, bool* out_of_range)
{
    if (out_of_range)
        *out_of_range = false;
    const char* digits = nullptr;
    const int count = hex_digit_run(text, &digits);
    if (count < 0)
        return true;
    unsigned long long value = 0;
    bool beyond = false;
    for (int i = 0; i < count; ++i) {
        // A non-zero top nibble means the next shift would lose bits, so more than 16 significant
        // digits mark the value beyond; leading zeros do not count.
        if (value >> 60)
            beyond = true;
        // No error pointer is needed, since hex_digit_run has already checked every digit.
        value = (value << 4) | static_cast<unsigned>(hex_value(digits[i], nullptr));
    }
    if (beyond || value > max) {
        if (out_of_range)
            *out_of_range = true;
        return true;
    }
    if (out)
        *out = value;
    return false;
}

bool parse_dotted_address(const char* text, unsigned char out[4])
{
    if (!text)
        return true;
    unsigned char bytes[4] = {0, 0, 0, 0};
    const char* p = skip_blanks(text);
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.')
            return true;
        int count = 0;
        const char* first = p;
        p = skip_digits(p, &count);
        if (count == 0 || count > 3)
            return true;
        unsigned value = 0;
        for (; first < p; ++first)
            value = value * 10u + static_cast<unsigned>(*first - '0');
        if (value > 255)
            return true;
        bytes[i] = static_cast<unsigned char>(value);
    }
    if (*skip_blanks(p) != '\0')
        return true;
    std::memcpy(out, bytes, 4);
    return false;
}

bool parse_int64_number(const char* text, int64_t* out)
{
    long long value = 0;
    // Failure covers bad text and digits beyond 64 bits alike; out gets 0 then.
    const bool failed = parse_whole_number(text, INT64_MIN, INT64_MAX, &value, nullptr);
    if (out)
        *out = failed ? 0 : value;
    return failed;
}
