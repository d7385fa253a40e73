/*
 * Matches name=value pairs against parameter names and stores the value in a field of the caller's
 * type; convert_value does the same kind of conversion, chosen by a type tag. Every matcher first
 * asks matches. A refused number or an over-long text logs one ERROR line and leaves the field as
 * it was.
 */
#include "base/params.h"

#include <cstdint>
#include <cstring>

#include "base/log.h"
#include "base/my_string.h"
#include "base/parse.h"

namespace {

bool matches(const char* key, const char* name, const char* value)
{
    // A null value fails the match just like a wrong name, so a key given without a value sets
    // nothing and returns 0.
    return key && name && value && text_compare_nocase(key, name) == 0;
}

}  // namespace

int param_match_bool(const char* key, const char* name, const char* value, bool* out)
{
    // Any text other than true, in any letter case, stores false and still counts as taken: "yes"
    // or "1" give false and return 1.
    if (!out || !matches(key, name, value))
        return 0;
    *out = text_compare_nocase(value, "true") == 0;
    return 1;
}

int param_match_string(const char* key, const char* name, const char* value, char* out, int size)
{
    if (!out || size <= 0 || !matches(key, name, value))
        return 0;
    // The buffer holds size - 1 characters plus the NUL. With size 8, a seven-character value
    // fits, and an eight-character one is refused here before any byte is copied.
    if (std::strlen(value) >= static_cast<size_t>(size)) {
        // Dropping the value silently would leave the resource unconfigured.
        log_printf("ERROR : parameter %s : value too long (at most %d characters)", name, size - 1);
        return 0;
    }
    text_copy_bounded(out, value, size);
    return 1;
}

int param_match_my_string(const char* key, const char* name, const char* value, Tmy_string* out)
{
    if (!out || !matches(key, name, value))
        return 0;
    out->assign(value);
    return 1;
}

int param_match_uint(const char* key, const char* name, const char* value, unsigned* out)
{
    if (!out || !matches(key, name, value))
        return 0;
    long long number = 0;
    // The range stops at UINT32_MAX, so the cast below never wraps; "-1" and "4294967296" are
    // refused with the field unchanged.
    if (!param_whole_number(name, value, 0, UINT32_MAX, &number))
        return 0;
    *out = static_cast<unsigned>(number);
    return 1;
}

bool param_whole_number(const char* name, const char* value, long long low, long long high, long long* out)
{
    // parse_whole_number returns true on error, so the sense flips here: true means out was
    // written.
    if (!parse_whole_number(value, low, high, out, nullptr))
        return true;
    log_printf("ERROR : parameter %s=\"%s\" is no whole number from %lld to %lld; the value before it is kept",
               name ? name : "", value ? value : "", low, high);
    return false;
}

bool convert_value(const char* text, void* out, int type, int size)
{
    if (!text || !out)
        return true;
    switch (type) {
    case VALUE_TEXT: {
        char* buffer = static_cast<char*>(out);
        if (size <= 0)
            return true;
        // A text goes into its room whole or not at all: one that does not
        // fit leaves out as it was.
        const size_t length = std::strlen(text);
        if (length >= static_cast<size_t>(size))
            return true;
        std::memcpy(buffer, text, length + 1);
        return false;
    }
    case VALUE_INT:
    case VALUE_UINT: {
        long long number = 0;
        const bool is_int = type == VALUE_INT;
        // Each kind reads within its own 32-bit range, so "-5" is refused for VALUE_UINT and
        // "3000000000" for VALUE_INT.
        if (parse_whole_number(text, is_int ? INT32_MIN : 0, is_int ? INT32_MAX : UINT32_MAX, &number, nullptr))
            return true;
        if (is_int)
            *static_cast<int*>(out) = static_cast<int>(number);
        else
            *static_cast<unsigned*>(out) = static_cast<unsigned>(number);
        return false;
    }
    case VALUE_DOUBLE: {
        double number = 0;
        if (parse_decimal_number(text, &number))
            return true;
        *static_cast<double*>(out) = number;
        return false;
    }
    case VALUE_MY_STRING:
        static_cast<Tmy_string*>(out)->assign(text);
        return false;
    default:
        return true;
    }
}
