/*
 * Reads a value typed into a field as a whole number, a double or a float, and accepts it only
 * within inclusive bounds. A null text is read as empty. On refusal, each reader leaves *value
 * untouched, returns false and, when why is given, writes the reason in English or French with the
 * field's name and the text as typed.
 */
#include "base/typed_number.h"

#include <cfloat>
#include <cstring>

#include "base/my_string.h"
#include "base/parse.h"

bool read_typed_whole_number(const char* text, const char* field, long long low, long long high, long long* value,
                             Tmy_string* why, Twindow_language language)
{
    const char* typed = text ? text : "";
    long long number = 0;
    // A field of unsigned numbers takes no minus sign, not even on a zero.
    const bool minus = std::strchr(typed, '-') != nullptr;
    // parse_whole_number checks the bounds itself, and a nonzero return means refusal. With field
    // "Port", text "abc" and bounds 1..255, the reason reads: Port: "abc" is no whole number from
    // 1 to 255.
    if ((low >= 0 && minus) || parse_whole_number(typed, low, high, &number, nullptr)) {
        if (why)
            why->printf(language == Twindow_language::french ? "%s : \"%s\" n'est pas un nombre entier de %lld \xC3\xA0 %lld"
                                                             : "%s: \"%s\" is no whole number from %lld to %lld",
                        field, typed, low, high);
        return false;
    }
    if (value)
        *value = number;
    return true;
}

namespace {

// Picks one of three messages by how wide the accepted range is.
void explain_decimal_refusal(const char* field, const char* typed, double low, double high, Tmy_string* why,
                             Twindow_language language)
{
    if (!why)
        return;
    // A field that takes every number a double holds names no bound; one that
    // takes every number a float holds names that bound, not its digits.
    if (low <= -DBL_MAX && high >= DBL_MAX) {
        why->printf(language == Twindow_language::french
                        ? "%s : \"%s\" n'est pas un nombre (d\xC3\xA9" "cimales apr\xC3\xA8s un point)"
                        : "%s: \"%s\" is no number (decimals after a point)",
                    field, typed);
        return;
    }
    if (low <= -FLT_MAX && high >= FLT_MAX) {
        why->printf(language == Twindow_language::french
                        ? "%s : \"%s\" n'est pas un nombre (d\xC3\xA9" "cimales apr\xC3\xA8s un point, au plus 3.4e38)"
                        : "%s: \"%s\" is no number (decimals after a point, at most 3.4e38)",
                    field, typed);
        return;
    }
    // %.15g prints the bounds without trailing zeros: bounds 0 and 1.5 appear as "from 0 to 1.5".
    why->printf(language == Twindow_language::french
                        ? "%s : \"%s\" n'est pas un nombre de %.15g \xC3\xA0 %.15g (d\xC3\xA9" "cimales apr\xC3\xA8s un point)"
                        : "%s: \"%s\" is no number from %.15g to %.15g (decimals after a point)",
                    field, typed, low, high);
}

}  // namespace

bool read_typed_decimal(const char* text, const char* field, double low, double high, double* value,
                        Tmy_string* why, Twindow_language language)
{
    const char* typed = text ? text : "";
    double number = 0;
    // The text is parsed first and then compared with the bounds. With bounds 0..10, "10.5" parses
    // but is refused as greater than 10.
    if (parse_decimal_number(typed, &number) || number < low || number > high) {
        explain_decimal_refusal(field, typed, low, high, why, language);
        return false;
    }
    if (value)
        *value = number;
    return true;
}

bool read_typed_float(const char* text, const char* field, float low, float high, float* value, Tmy_string* why,
                      Twindow_language language)
{
    const char* typed = text ? text : "";
    float number = 0;
    if (parse_float_number(typed, &number) || number < low || number > high) {
        // The float bounds widen to double, so a field bounded by -FLT_MAX..FLT_MAX gets the "at
        // most 3.4e38" message.
        explain_decimal_refusal(field, typed, low, high, why, language);
        return false;
    }
    if (value)
        *value = number;
    return true;
}
