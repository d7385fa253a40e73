/*
 * Tests the text and byte helpers of the base library. The strict readers for whole, decimal,
 * float, hex and 64-bit numbers and for dotted addresses return true on error; the parameter
 * matchers and param_whole_number return true or 1 on success. Each table case starts its output
 * from a known value, so the test shows whether a failed read keeps the old value or writes zero.
 * The parameter tests call recorded::clear_log before each call whose error line they look for, so
 * a line from an earlier case cannot make the check pass.
 */
#include "base/parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/my_string.h"
#include "base/params.h"
#include "tests/support/recording_program.h"

// A whole number as written: a sign, digits, blanks around at most; a text of
// another form is no number, and a number is checked against its bounds.
TEST(Parse, WholeNumbersAreReadWholeOrRefused)
{
    // min and max are inclusive bounds. out_of_range separates a well-formed number beyond the
    // bounds, such as "-129" against -128, from a text of the wrong form, such as "9-00", which
    // reports an error with out_of_range false.
    const struct {
        const char* text;
        long long min;
        long long max;
        long long value;  // kept on success
        bool error;
        bool out_of_range;
    } cases[] = {
        {"-128", -128, 255, -128, false, false},      {"255", -128, 255, 255, false, false},
        {"-129", -128, 255, 0, true, true},           {"256", -128, 255, 0, true, true},
        {" \t+12 ", -128, 255, 12, false, false},     {"0007", 0, 7, 7, false, false},
        {"9-00", -1000, 1000, 0, true, false},        {" 9 0 0 ", -1000, 1000, 0, true, false},
        {"--1", -10, 10, 0, true, false},             {"+-1", -10, 10, 0, true, false},
        {"-", -10, 10, 0, true, false},               {"", -10, 10, 0, true, false},
        {"1.5", -10, 10, 0, true, false},             {"0x10", -10, 100, 0, true, false},
        {"12abc", 0, 100, 0, true, false},            {"- 1", -10, 10, 0, true, false},
        {"99999999999999999999999", 0, 4294967295LL, 0, true, true},
        {"-99999999999999999999999", -2147483648LL, 0, 0, true, true},
        {"4294967295", 0, 4294967295LL, 4294967295LL, false, false},
        {"1+2", -100, 100, 0, true, false},           {"1 2 3", 0, 1000, 0, true, false},
        {"5+", -100, 100, 0, true, false},            {"++5", -100, 100, 0, true, false},
        {"5-", -100, 100, 0, true, false},            {"1-2", -100, 100, 0, true, false},
        {"e", -100, 100, 0, true, false},             {" ", -100, 100, 0, true, false},
        {".", -100, 100, 0, true, false},             {"1e1", -100, 100, 0, true, false},
        {"-32768", -32768, 65535, -32768, false, false}, {"65535", -32768, 65535, 65535, false, false},
        {"-32769", -32768, 65535, 0, true, true},     {"65536", -32768, 65535, 0, true, true},
        {"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN, false, false},
        {"2147483648", INT32_MIN, INT32_MAX, 0, true, true},
        {"4294967296", 0, 4294967295LL, 0, true, true},
    };
    // value starts at 99, so a refused text must leave it unchanged. beyond starts opposite to the
    // expected flag, so the function must write it on every call: for "256" it starts false and
    // must become true.
    for (const auto& c : cases) {
        long long value = 99;
        bool beyond = !c.out_of_range;
        EXPECT_EQ(parse_whole_number(c.text, c.min, c.max, &value, &beyond), c.error) << c.text;
        EXPECT_EQ(beyond, c.out_of_range) << c.text;
        EXPECT_EQ(value, c.error ? 99 : c.value) << c.text;
    }
    // A null text is an error, and the null output pointers are then never written.
    EXPECT_TRUE(parse_whole_number(nullptr, 0, 1, nullptr, nullptr));
}

// The windows' own texts (gui_set, gui_get) keep their lenient reading: a
// percentage, a word, the digits before another character.
TEST(Parse, TextsOfTheWindowsReadLeniently)
{
    // This reader stops at the first character that is neither a digit nor a blank, so "50%" reads
    // 50. Inner blanks are skipped, so " 1 7" reads 17. A word reads 0.
    EXPECT_EQ(text_to_int("50%"), 50);
    EXPECT_EQ(text_to_int(" 1 7"), 17);
    EXPECT_EQ(text_to_int("-3z"), -3);
    EXPECT_EQ(text_to_int("SHOW"), 0);
    EXPECT_EQ(text_to_int(nullptr), 0);
    // 4294967295 is 2^32 - 1, and it comes back as -1, as it would after wrapping to a 32-bit int.
    EXPECT_EQ(text_to_int("4294967295"), -1);
}

TEST(Parse, HexDigitRunsAreDigitsOnly)
{
    const char* digits = nullptr;
    // The count covers only the hex digits, and digits points at the first of them, past the
    // leading blanks. Any prefix, sign, inner blank or dot makes the result -1.
    EXPECT_EQ(hex_digit_run(" 0aF9 ", &digits), 4);
    EXPECT_EQ(std::string(digits, 4), "0aF9");
    EXPECT_EQ(hex_digit_run("123", nullptr), 3);
    for (const char* text : {"", "  ", "0x12", "1G", "12 34", "-1", "1.2"})
        EXPECT_EQ(hex_digit_run(text, nullptr), -1) << text;
    EXPECT_EQ(hex_digit_run(nullptr, nullptr), -1);
}

// The strict forms take a number of their kind whole, or nothing.
TEST(Parse, StrictDecimalNumbers)
{
    // Unlike the whole-number table, an error case expects value 0: a refused text sets the output
    // to zero rather than keeping 99.
    const struct {
        const char* text;
        bool error;
        double value;
    } cases[] = {
        {"1.5", false, 1.5},       {" -2.5e1 ", false, -25},  {"+21.5", false, 21.5}, {".5", false, 0.5},
        {"5.", false, 5},          {"1E-2", false, 0.01},     {"0", false, 0},        {"1.2.3", true, 0},
        {"1,5", true, 0},          {"1-2", true, 0},          {"- 7", true, 0},       {"", true, 0},
        {"  ", true, 0},           {"+", true, 0},            {".", true, 0},         {"e5", true, 0},
        {"1e", true, 0},           {"1e+", true, 0},          {"1e2.5", true, 0},     {"abc", true, 0},
        {"inf", true, 0},          {"nan", true, 0},          {"12 3", true, 0},      {"--1", true, 0},
        {"1+2", true, 0},          {"1 2 3", true, 0},        {"5+", true, 0},        {"++5", true, 0},
        {"5-", true, 0},           {"1e1.5", true, 0},        {"5e", true, 0},        {"1..2", true, 0},
        {"12e-", true, 0},         {"-", true, 0},            {"e", true, 0},         {" ", true, 0},
        {"1e400", true, 0},        {"-1e400", true, 0},       {"1e-400", true, 0},    {"0x10", true, 0},
        {"0e999", false, 0},       {"-0.0e-999", false, 0},   {"0.1", false, 0.1},    {"1.23", false, 1.23},
        {"1.7976931348623157e308", false, 1.7976931348623157e308},
        {"-4.9e-324", false, -4.9e-324},
    };
    // "1e400" overflows and "1e-400" falls below the smallest subnormal double, so both are
    // refused. "0e999" is exactly zero and "-4.9e-324" is the smallest subnormal, so both are
    // accepted.
    for (const auto& c : cases) {
        double value = 99;
        EXPECT_EQ(parse_decimal_number(c.text, &value), c.error) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_TRUE(parse_decimal_number(nullptr, nullptr));
}

// A float field takes a decimal of the same grammar that a float holds.
TEST(Parse, StrictFloatNumbers)
{
    // The limits are those of float. "3.5e38" is above the largest float of about 3.4028234e38.
    // "1e-50" is below the smallest float subnormal of about 1.4e-45. "1e-40" is a float subnormal
    // and is kept. On error the output becomes 0.
    const struct {
        const char* text;
        bool error;
        float value;
    } cases[] = {
        {"3.4028234e38", false, 3.4028234e38f}, {"-3.4028234e38", false, -3.4028234e38f},
        {"1e39", true, 0},                      {"-1e39", true, 0},
        {"3.5e38", true, 0},                    {"1e-50", true, 0},
        {"0e999", false, 0},                    {"1.2.3", true, 0},
        {"1.5", false, 1.5f},                   {"1e-40", false, 1e-40f},
    };
    for (const auto& c : cases) {
        float value = 99;
        EXPECT_EQ(parse_float_number(c.text, &value), c.error) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_TRUE(parse_float_number(nullptr, nullptr));
}

TEST(Parse, StrictHexNumbers)
{
    // max bounds the value, not the digit count: "00000000FF" passes a max of 0xFF. Seventeen
    // digits exceed 64 bits and are out of range. Unlike whole numbers, a "+" sign is refused, and
    // so is a "0x" prefix.
    const struct {
        const char* text;
        unsigned long long max;
        bool error;
        bool out_of_range;
        unsigned long long value;
    } cases[] = {
        {" 0aF9 ", 0xFFFF, false, false, 0x0AF9},      {"FFFFFFFF", 0xFFFFFFFF, false, false, 0xFFFFFFFF},
        {"100000000", 0xFFFFFFFF, true, true, 0},      {"00000000FF", 0xFF, false, false, 0xFF},
        {"100", 0xFF, true, true, 0},                  {"11112222333344445", ~0ULL, true, true, 0},
        {"0x12", 0xFFFF, true, false, 0},              {"1 2", 0xFFFF, true, false, 0},
        {"-1", 0xFFFF, true, false, 0},                {"+1", 0xFFFF, true, false, 0},
        {"1G", 0xFFFF, true, false, 0},                {"", 0xFFFF, true, false, 0},
        {" ", 0xFFFF, true, false, 0},                 {"1.2", 0xFFFF, true, false, 0},
    };
    // A refused hex text keeps the old value of 99, as whole numbers do.
    for (const auto& c : cases) {
        unsigned long long value = 99;
        bool beyond = !c.out_of_range;
        EXPECT_EQ(parse_hex_number(c.text, c.max, &value, &beyond), c.error) << c.text;
        EXPECT_EQ(beyond, c.out_of_range) << c.text;
        EXPECT_EQ(value, c.error ? 99 : c.value) << c.text;
    }
    EXPECT_TRUE(parse_hex_number(nullptr, 1, nullptr, nullptr));
}

TEST(Parse, StrictDottedAddresses)
{
    // A dotted address needs exactly four decimal parts, each from 0 to 255 with at most three
    // digits. Blanks are allowed only around the whole text. "010" reads as ten.
    const struct {
        const char* text;
        bool error;
        unsigned char bytes[4];
    } cases[] = {
        {"192.168.0.1", false, {192, 168, 0, 1}},   {" 255.255.255.255\t", false, {255, 255, 255, 255}},
        {"0.0.0.0", false, {0, 0, 0, 0}},           {"010.001.0.9", false, {10, 1, 0, 9}},
        {"1.2.3", true, {}},                        {"1.2.3.4.5", true, {}},
        {"256.1.1.1", true, {}},                    {"1.2.3.4.", true, {}},
        {".1.2.3.4", true, {}},                     {"1..2.3", true, {}},
        {"1.2.3.4x", true, {}},                     {"1. 2.3.4", true, {}},
        {"1.2.3.-4", true, {}},                     {"0001.2.3.4", true, {}},
        {"", true, {}},                             {"1 2 3 4", true, {}},
        {"1,2,3,4", true, {}},
    };
    // On error, all four bytes must still hold the preset 9s, so a failed parse writes no byte,
    // not even for the parts it has already read.
    static const unsigned char untouched[4] = {9, 9, 9, 9};
    for (const auto& c : cases) {
        unsigned char bytes[4] = {9, 9, 9, 9};
        EXPECT_EQ(parse_dotted_address(c.text, bytes), c.error) << c.text;
        const unsigned char* expected = c.error ? untouched : c.bytes;
        EXPECT_EQ(std::memcmp(bytes, expected, 4), 0) << c.text;
    }
    unsigned char bytes[4] = {};
    EXPECT_TRUE(parse_dotted_address(nullptr, bytes));
}

TEST(Parse, StrictInt64Numbers)
{
    // Both ends of int64_t are accepted, and one past either end is refused. An error case expects
    // the output to become 0.
    const struct {
        const char* text;
        bool error;
        int64_t value;
    } cases[] = {
        {"0", false, 0},
        {" 12 ", false, 12},
        {"-12", false, -12},
        {"+7", false, 7},
        {"9223372036854775807", false, INT64_MAX},
        {"-9223372036854775808", false, INT64_MIN},
        {"9223372036854775808", true, 0},
        {"-9223372036854775809", true, 0},
        {"99999999999999999999", true, 0},
        {"12.5", true, 0},
        {"1e3", true, 0},
        {"1-2", true, 0},
        {"- 12", true, 0},
        {"12x", true, 0},
        {"", true, 0},
        {"-", true, 0},
        {"abc", true, 0},
    };
    for (const auto& c : cases) {
        int64_t value = 99;
        EXPECT_EQ(parse_int64_number(c.text, &value), c.error) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_TRUE(parse_int64_number(nullptr, nullptr));
}

TEST(Parse, HexAndBytes)
{
    char buf[16];
    // Two hex digits make a byte, and the '-' and ' ' between the pairs are skipped. The last lone
    // "2" has no partner and is dropped, which gives 2 bytes: 0x0A and 0x1B.
    EXPECT_EQ(hex_decode(buf, "0A-1b 2", 16), 2);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x0A);
    EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0x1B);
    // The third argument caps the bytes written: 2 stops after AA BB, and 0 writes nothing.
    EXPECT_EQ(hex_decode(buf, "AABBCC", 2), 2);
    EXPECT_EQ(hex_decode(buf, "AA", 0), 0);

    const unsigned char bytes[] = {0x41, 0x42, 0x0A};
    char out[32];
    hex_encode(out, bytes, 3);
    EXPECT_STREQ(out, "41420A");
    // Each byte takes three characters, so 3 bytes give 9. The returned pointer is out + 9, at the
    // terminator.
    EXPECT_EQ(bytes_to_hex_spaced(out, bytes, 3), out + 9);
    EXPECT_STREQ(out, "41 42 0A ");
    // 0x0A is not printable and shows as '.'.
    bytes_to_printable(out, bytes, 3);
    EXPECT_STREQ(out, "AB.");

    const unsigned char bcd[] = {0x21, 0x43, 0x65, 0x87};
    // The little-endian form reads the last byte as the highest pair of digits: 87 65 43 21. The
    // big-endian form starts with the first byte: 21 43 65 87.
    EXPECT_EQ(bcd_le_to_uint(bcd), 87654321u);
    EXPECT_EQ(bcd_be_to_uint(bcd), 21436587u);
    const unsigned char bad_bcd[] = {0xFA, 0x00, 0x00, 0x00};
    // Neither nibble of 0xFA is a decimal digit. That first byte still reads as 99, so the result
    // is 99000000.
    EXPECT_EQ(bcd_be_to_uint(bad_bcd), 99000000u);
    const unsigned char be[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(read_be32(be), 0x12345678u);
    EXPECT_EQ(read_be16(be), 0x1234u);
    EXPECT_EQ(read_le32_at(be, 0), 0x78563412);
    // From offset 2 the bytes are 0x56 and 0x78, which read low first as 0x7856.
    EXPECT_EQ(read_le16_at(be, 2), 0x7856u);
    EXPECT_EQ(read_be32(nullptr), 0u);
    unsigned char written[4] = {};
    write_be32(written, 0x12345678u);
    EXPECT_EQ(0, std::memcmp(written, be, sizeof be));
}

TEST(Parse, BigEndianFloatsWithZeroBytes)
{
    const unsigned char one[] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(read_be_float(one, 4), 1.0f);
    // With only 3 of the 4 bytes available, the reader returns 0.
    EXPECT_EQ(read_be_float(one, 3), 0.0f);
    const unsigned char marker[] = {0x7F, 0x7F, 0xF0, 0x23};
    EXPECT_EQ(read_be_float(marker, 4), float_undefined());
    EXPECT_TRUE(float_is_undefined(read_be_float(marker, 4)));
    EXPECT_FALSE(float_is_undefined(3.3e38f));
    EXPECT_TRUE(double_is_undefined(double_undefined()));
    // 1.797e308 counts as undefined, so the minimum skips it and takes the other value.
    EXPECT_EQ(double_min_defined(3.0, 1.797e308), 3.0);
    EXPECT_EQ(double_min_defined(1.797e308, 4.0), 4.0);
    EXPECT_EQ(double_min_defined(2.0, 5.0), 2.0);
}

TEST(Parse, BoundedCopyAndComparison)
{
    char dst[11];
    std::strcpy(dst, "junk");
    // Ten characters and a terminator need 11 bytes. With a size of 10 the copy writes an empty
    // text and returns 0, rather than a cut text.
    EXPECT_EQ(text_copy_bounded(dst, "0123456789", 10), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(text_copy_bounded(dst, "0123456789", 11), 10);
    EXPECT_STREQ(dst, "0123456789");

    EXPECT_EQ(text_compare_nocase("Name", "nAME"), 0);
    // The shorter text, which is a prefix of the other, gives 1, as does a null text.
    EXPECT_EQ(text_compare_nocase("a", "ab"), 1);
    EXPECT_EQ(text_compare_nocase(nullptr, "a"), 1);
    EXPECT_TRUE(text_starts_with_nocase("HOST=x", "host="));
    EXPECT_FALSE(text_starts_with_nocase("ho", "host"));
    EXPECT_TRUE(text_starts_with_nocase("", ""));
    EXPECT_FALSE(text_starts_with_nocase("x", ""));
    EXPECT_TRUE(is_char_in_set(';', " ;"));
    // The terminator of the set is not a member of it.
    EXPECT_FALSE(is_char_in_set('\0', " ;"));
    char text[] = "a.b.c";
    text_replace_char(text, '.', '/');
    EXPECT_STREQ(text, "a/b/c");
    char upper[] = "MiXeD";
    text_to_lower(upper);
    EXPECT_STREQ(upper, "mixed");
}

TEST(Params, MatchersTakeTheirKeyOnly)
{
    bool flag = false;
    // The key matches regardless of case, and so does the value "TRUE". A return of 1 means the
    // key matched and the value was taken; another key gives 0 and leaves the value alone.
    EXPECT_EQ(param_match_bool("Debug", "debug", "TRUE", &flag), 1);
    EXPECT_TRUE(flag);
    EXPECT_EQ(param_match_bool("other", "debug", "true", &flag), 0);
    unsigned baud = 0;
    EXPECT_EQ(param_match_uint("BAUDRATE", "baudrate", "9600", &baud), 1);
    EXPECT_EQ(baud, 9600u);
    Tmy_string s;
    EXPECT_EQ(param_match_my_string("name", "name", "x", &s), 1);
    EXPECT_STREQ(s.c_str(), "x");
    EXPECT_EQ(param_match_uint(nullptr, "baudrate", "1", &baud), 0);
}

// A parameter's number is read whole or not at all: the old value stays and
// the line names the parameter and what it takes.
TEST(Params, NumbersThatAreNoWholeNumbersKeepTheOldValueAndSaySo)
{
    // Each text is refused by the strict whole-number reader against 0..4294967295: an inner
    // blank, a trailing letter, a double sign, a sum, one past the top, a negative, an empty text,
    // a trailing sign.
    for (const char* text : {"96 00", "9600x", "+-9600", "1+2", "4294967296", "-1", "", "5-"}) {
        // The log is cleared each time, so log_contains finds only this text's message.
        recorded::clear_log();
        unsigned baud = 1200;
        EXPECT_EQ(param_match_uint("baudrate", "baudrate", text, &baud), 0) << text;
        EXPECT_EQ(baud, 1200u) << text;
        EXPECT_TRUE(recorded::log_contains(std::string("ERROR : parameter baudrate=\"") + text +
                                           "\" is no whole number from 0 to 4294967295"))
            << text;
    }
    long long value = 7;
    // Blanks around the number are allowed, and 255 is the inclusive top. 256 returns false and
    // leaves 255 in place.
    EXPECT_TRUE(param_whole_number("retry_timer", " 255 ", 0, 255, &value));
    EXPECT_EQ(value, 255);
    EXPECT_FALSE(param_whole_number("retry_timer", "256", 0, 255, &value));
    EXPECT_EQ(value, 255);
}

TEST(Params, OverlongStringKeepsTheOldValueAndSaysSo)
{
    recorded::clear_log();
    char port[8] = "COM1";
    // "COM12" takes 6 of the 8 bytes. "0123456789" would need 11, so it returns 0, keeps "COM12"
    // and logs an error.
    EXPECT_EQ(param_match_string("port", "port", "COM12", port, sizeof port), 1);
    EXPECT_STREQ(port, "COM12");
    EXPECT_EQ(param_match_string("port", "port", "0123456789", port, sizeof port), 0);
    EXPECT_STREQ(port, "COM12");
    EXPECT_TRUE(recorded::log_contains("ERROR : parameter port"));
}

TEST(Params, ConvertValue)
{
    // A text that does not fit whole is refused and nothing of it is kept.
    char small[4] = "zz";
    // Both "abcdef" and "abcd" need more than the 4 bytes, since the terminator takes a byte of
    // its own. "abc" fits exactly.
    EXPECT_TRUE(convert_value("abcdef", small, VALUE_TEXT, sizeof small));
    EXPECT_STREQ(small, "zz");
    EXPECT_TRUE(convert_value("abcd", small, VALUE_TEXT, sizeof small));
    EXPECT_STREQ(small, "zz");
    EXPECT_FALSE(convert_value("abc", small, VALUE_TEXT, sizeof small));
    EXPECT_STREQ(small, "abc");
    // Numbers through the strict readers: a text read in part, wrapped or cut
    // leaves out as it was.
    int i = 5;
    // "2147483648" is one above INT32_MAX. The other texts are read only in part or are not
    // numbers.
    for (const char* text : {"12x", "1+2", "1 2", "- 3", "2147483648", "", "5-"}) {
        EXPECT_TRUE(convert_value(text, &i, VALUE_INT, 0)) << text;
        EXPECT_EQ(i, 5) << text;
    }
    // Blanks around the number are allowed, and INT32_MIN itself is accepted.
    EXPECT_FALSE(convert_value(" -2147483648 ", &i, VALUE_INT, 0));
    EXPECT_EQ(i, INT32_MIN);
    unsigned u = 5;
    for (const char* text : {"-1", "4294967296", "+ 7", "0x10"}) {
        EXPECT_TRUE(convert_value(text, &u, VALUE_UINT, 0)) << text;
        EXPECT_EQ(u, 5u) << text;
    }
    EXPECT_FALSE(convert_value("4294967295", &u, VALUE_UINT, 0));
    EXPECT_EQ(u, 4294967295u);
    double d = 7;
    for (const char* text : {"1.2.3", "1e1.5", "5e", "e5", "1..2", "12e-", "-", "1e400", " ", "."}) {
        EXPECT_TRUE(convert_value(text, &d, VALUE_DOUBLE, 0)) << text;
        EXPECT_EQ(d, 7) << text;
    }
    EXPECT_FALSE(convert_value("2.5", &d, VALUE_DOUBLE, 0));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(convert_value("0e999", &d, VALUE_DOUBLE, 0));
    EXPECT_EQ(d, 0);
    Tmy_string s;
    EXPECT_FALSE(convert_value("text", &s, VALUE_MY_STRING, 0));
    EXPECT_STREQ(s.c_str(), "text");
    // A kind with no reader is an error, and so is a null text.
    EXPECT_TRUE(convert_value("1", &i, 9, 0));
    EXPECT_TRUE(convert_value(nullptr, &i, VALUE_INT, 0));
}

namespace {

// A value that its format shows as zero shows without a minus sign ("c0
// -0.000000" was shown for the -0 of a product); others keep theirs, and the
// width of the format.
TEST(Parse, ShownValuesThatRoundToZeroHaveNoMinusSign)
{
    struct Tcase {
        const char* format;
        double value;
        const char* shown;
    };
    // -0.0000004 under "%f" would print "-0.000000" and so shows without a sign. -0.0000006 rounds
    // to "-0.000001" and keeps its sign. "%7.2f" keeps its width of 7, and 1.797e308 shows as
    // "undefined".
    const Tcase cases[] = {
        {"%f", -0.0, "0.000000"},          {"%f", -0.0000004, "0.000000"},   {"%f", -0.0000006, "-0.000001"},
        {"%0.2f", -0.004, "0.00"},         {"%7.2f", -0.004, "   0.00"},    {"%7.2f", -1.5, "  -1.50"},
        {"%e", -1e-300, "-1.000000e-300"}, {"%0.3f", 0.0, "0.000"},         {"%f", 1.797e308, "undefined"},
    };
    for (const Tcase& c : cases)
        EXPECT_EQ(shown_double(c.format, c.value), c.shown) << c.format << " " << c.value;
    // The float form follows the same rule: -0.001 under "%0.2f" rounds to zero and shows "0.00".
    EXPECT_EQ(shown_float("%0.2f", -0.001f), "0.00");
}

}  // namespace
