/*
 * Checks the typed-number readers for whole numbers, doubles and floats. Each one takes the whole
 * text or refuses it, and on refusal leaves the output variable untouched. The refusal reason
 * names the field, quotes the text and states the range, with a French form when a language is
 * passed. Blanks around the number and one sign right before the digits are taken. Embedded
 * blanks, trailing characters, values past the range or type, and signs in an unsigned field are
 * refused.
 */
#include "base/typed_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "base/my_string.h"

// What a person types is taken whole or refused: never read in part, wrapped
// or clamped, and the refusal names the field, the text and the range.
TEST(TypedNumber, WholeNumbersAreTakenWholeWithinTheirRange)
{
    // "4294967296" is one past the top and "99999999999999999999" exceeds even 64 bits: both are
    // refused, not wrapped. "-0" is refused because a field starting at 0 takes no sign.
    const struct {
        const char* text;
        long long low, high;
        bool taken;
        long long value;
    } cases[] = {
        {"0", 0, 4294967295LL, true, 0},
        {"4294967295", 0, 4294967295LL, true, 4294967295LL},
        {" +7 ", 0, 10, true, 7},
        {"-2147483648", -2147483648LL, 2147483647, true, -2147483648LL},
        {"\t-3\t", -5, 5, true, -3},
        // One sign right before the digits, blanks only around the number.
        {" + 7 ", 0, 10, false, 0},
        {"- 3", -5, 5, false, 0},
        {"1+2", 0, 100, false, 0},
        {"1 2 3", 0, 1000, false, 0},
        {"5+", 0, 100, false, 0},
        {"++5", 0, 100, false, 0},
        {"5-", -10, 10, false, 0},
        {"-", -10, 10, false, 0},
        {"4294967296", 0, 4294967295LL, false, 0},
        {"4294967301", 0, 4294967295LL, false, 0},
        {" -5", 0, 4294967295LL, false, 0},
        {"-0", 0, 10, false, 0},  // no sign in a field of unsigned numbers
        {"2147483648", -10, 2147483647, false, 0},
        {"11", 0, 10, false, 0},
        {"0", 1, 10, false, 0},
        {"12ab", 0, 100, false, 0},
        {"1e6", 0, 2000000, false, 0},
        {"1,5", 0, 100, false, 0},
        {"1.0", 0, 100, false, 0},
        {"", 0, 100, false, 0},
        {" + ", 0, 100, false, 0},
        {"99999999999999999999", 0, 4294967295LL, false, 0},
    };
    for (const auto& c : cases) {
        // The sentinel 99 shows a refusal wrote nothing; taken values are checked as read.
        long long value = 99;
        Tmy_string why;
        EXPECT_EQ(read_typed_whole_number(c.text, "GSM_INTERVAL", c.low, c.high, &value, &why), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(value, c.value) << c.text;
            // A taken number leaves the reason empty.
            EXPECT_EQ(why.length(), 0u) << c.text;
        } else {
            EXPECT_EQ(value, 99) << c.text;
            EXPECT_EQ(std::string(why.c_str()), "GSM_INTERVAL: \"" + std::string(c.text) + "\" is no whole number from " +
                                                     std::to_string(c.low) + " to " + std::to_string(c.high));
        }
    }
    long long value = 5;
    // A null text is refused and a null reason pointer is allowed.
    EXPECT_FALSE(read_typed_whole_number(nullptr, "x", 0, 1, &value, nullptr));
    EXPECT_EQ(value, 5);
}

TEST(TypedNumber, DecimalsAreFiniteWholeTextsWithinTheirRange)
{
    // "1e12" and "42949673" lie above the range top and "1e309" overflows a double. "0e999" is
    // zero and taken, and exponents are allowed while commas and second points are not.
    const struct {
        const char* text;
        bool taken;
        double value;
    } cases[] = {
        {"0.29", true, 0.29},  {"12", true, 12},        {"1.5e3", true, 1500},   {" 42949672.95", true, 42949672.95},
        {"12abc", false, 0},   {"1,5", false, 0},       {"-3", false, 0},        {"1e12", false, 0},
        {"1e309", false, 0},   {"", false, 0},          {".", false, 0},         {"42949673", false, 0},
        {"0e999", true, 0},    {"+.5", true, 0.5},      {"5.", true, 5},         {"1.2.3", false, 0},
        {"1+2", false, 0},     {"1e1.5", false, 0},     {"5e", false, 0},        {"e5", false, 0},
        {"1..2", false, 0},    {"12e-", false, 0},      {"-", false, 0},         {"1 2", false, 0},
    };
    for (const auto& c : cases) {
        double value = 99;
        Tmy_string why;
        EXPECT_EQ(read_typed_decimal(c.text, "index", 0, 42949672.95, &value, &why), c.taken) << c.text;
        if (c.taken) {
            // Decimals such as 0.29 have no exact binary form, so they are compared within a few
            // ULPs.
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(value, 99) << c.text;
            EXPECT_EQ(std::string(why.c_str()), "index: \"" + std::string(c.text) +
                                                     "\" is no number from 0 to 42949672.95 (decimals after a point)");
        }
    }
    // A float field refuses what a float cannot hold, though a double would.
    const struct {
        // 3.4e38 lies just under FLT_MAX and is taken. 1e39 and -1e39 lie beyond it, and 1e-50
        // lies below the smallest positive float; all three are refused though a double holds
        // them.
        const char* text;
        bool taken;
        float value;
    } float_cases[] = {
        {"3.4e38", true, 3.4e38f}, {"1e39", false, 0}, {"-1e39", false, 0}, {"1e-50", false, 0},
        {"0e99", true, 0},         {"0.5", true, 0.5f}, {"1.2.3", false, 0},
    };
    for (const auto& c : float_cases) {
        float value = 99;
        Tmy_string why;
        EXPECT_EQ(read_typed_float(c.text, "sensitivity", -FLT_MAX, FLT_MAX, &value, &why), c.taken) << c.text;
        EXPECT_EQ(value, c.taken ? c.value : 99) << c.text;
        // The reason is filled exactly when the text is refused.
        EXPECT_EQ(why.length() == 0, c.taken) << c.text;
    }
    // A field that takes every float names that bound, not its digits.
    Tmy_string float_why;
    // A null value pointer is allowed. When the range is the whole float range, the message gives
    // "at most 3.4e38" instead of the two bounds.
    EXPECT_FALSE(read_typed_float("1e39", "Turbidity Sensitivity", -FLT_MAX, FLT_MAX, nullptr, &float_why));
    EXPECT_EQ(std::string(float_why.c_str()),
              "Turbidity Sensitivity: \"1e39\" is no number (decimals after a point, at most 3.4e38)");
    // The French windows say it in French.
    Tmy_string why;
    // The language argument switches the message wording and puts a space before the colon.
    EXPECT_FALSE(read_typed_decimal("-3", "index actuel (m3)", 0, 10, nullptr, &why, Twindow_language::french));
    EXPECT_EQ(std::string(why.c_str()),
              "index actuel (m3) : \"-3\" n'est pas un nombre de 0 \xC3\xA0 10 (d\xC3\xA9"
              "cimales apr\xC3\xA8s un point)");
}
