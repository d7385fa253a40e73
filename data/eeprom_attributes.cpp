/*
 * Reads attributes of XML elements into the values an EEPROM configuration takes: whole numbers
 * within ranges, single-precision reals, bounded texts, words from a table, hex keys and numbers,
 * dotted addresses and codes, and 32-bit constants, with big-endian writers for the records. Every
 * refusal is logged through log_compile_error with the element, the attribute, a shortened value
 * and the reason, and adds one to a per-thread count that refused_attributes returns. A missing
 * attribute is no refusal: the readers then give false, 0, nullptr or the caller's fallback, the
 * same as for a refused value.
 */
#include "data/eeprom_attributes.h"

#include <cstring>
#include <string>

#include "base/parse.h"
#include "data/eeprom_compile_errors.h"

namespace {

// Refusals are counted per thread. Each refuse_ function adds one, and refused_attributes returns
// the count of the calling thread.
thread_local unsigned refused_count = 0;

// A value is named in its line, but a value of megabytes is not logged whole.
constexpr unsigned shown_value_max = 80;

// A value of 100 characters is shown as its first 80 followed by "..."; shorter values are shown
// whole.
std::string shown_value(const char* text)
{
    const size_t length = std::strlen(text);
    if (length <= shown_value_max)
        return text;
    return std::string(text, shown_value_max) + "...";
}

// All bits set: no count of at most 256 bytes can equal it, so it marks a refused text.
constexpr unsigned hex_pairs_refused = ~0u;

// Pairs of hex digits, blanks between the pairs (as the setup writer spaces
// the bytes of a record) and around them at most, at most max bytes; the
// count, or hex_pairs_refused for a text of another form or more bytes.
unsigned hex_pairs(const char* text, unsigned char* bytes, unsigned max)
{
    unsigned count = 0;
    for (const char* p = text; *p;) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        // "0a 1B" gives 0x0A and 0x1B, while "0 a" and "abc" are refused because a pair may be
        // neither split nor left with one digit. p[1] is only read after p[0] proved a hex digit,
        // so the terminator is never passed. Blank or empty text gives 0.
        if (!is_hex_digit(p[0]) || !is_hex_digit(p[1]) || count >= max)
            return hex_pairs_refused;
        // The first digit of a pair is the high four bits.
        bytes[count++] = static_cast<unsigned char>((hex_value(p[0], nullptr) << 4) | hex_value(p[1], nullptr));
        p += 2;
    }
    return count;
}

}  // namespace

namespace eeprom {

unsigned refused_attributes()
{
    return refused_count;
}

void refuse_attribute(Txml_element element, const char* name, const char* text, const char* reason)
{
    ++refused_count;
    // A null text is shown as empty, and a long one is cut by shown_value.
    log_compile_error("Teeprom_configurer, %s %s=\"%s\" %s", xml_GetName(element), name,
                      shown_value(text ? text : "").c_str(), reason);
}

std::string child_refusal(Txml_element parent, Txml_element child, const char* takes)
{
    return std::string(xml_GetName(parent)) + " holds <" + xml_GetName(child) + ">, which it does not take (" +
           takes + ")";
}

void refuse_child(Txml_element parent, Txml_element child, const char* takes)
{
    ++refused_count;
    log_compile_error("Teeprom_configurer, %s", child_refusal(parent, child, takes).c_str());
}

std::string text_content_refusal(Txml_element element)
{
    const char* text = xml_GetText(element, true);
    const char* p = text;
    // Text made only of blanks, tabs and line ends is no refusal and gives an empty string, which
    // refuse_text_content takes as nothing to report.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (!*p)
        return "";
    return std::string(xml_GetName(element)) + " holds the text \"" + shown_value(text) +
           "\", which it does not take (its values are attributes)";
}

bool refuse_text_content(Txml_element element)
{
    const std::string line = text_content_refusal(element);
    if (line.empty())
        return false;
    // True only when the element held text and a refusal was logged.
    ++refused_count;
    log_compile_error("Teeprom_configurer, %s", line.c_str());
    return true;
}

bool attribute_number(Txml_element element, const char* name, Tfield_range range, long long* out)
{
    const char* text = xml_FindAttributeValue(element, name);
    if (!text)
        return false;
    // A missing attribute returns false without a refusal. A given one outside range.min to
    // range.max is refused, with beyond telling out of range apart from not a number. out is
    // written only on success.
    bool beyond = false;
    long long value = 0;
    if (parse_whole_number(text, range.min, range.max, &value, &beyond)) {
        refuse_attribute(element, name, text, beyond ? "is out of range" : "is not a whole number");
        return false;
    }
    if (out)
        *out = value;
    return true;
}

long long attribute_number_or(Txml_element element, const char* name, Tfield_range range, long long fallback)
{
    long long value = 0;
    return attribute_number(element, name, range, &value) ? value : fallback;
}

unsigned char attribute_byte_or(Txml_element element, const char* name, int fallback)
{
    // The fallback bypasses the range, so a fallback of -1 becomes 255 after the cast.
    return static_cast<unsigned char>(attribute_number_or(element, name, field_8bit, fallback));
}

unsigned attribute_u16_or(Txml_element element, const char* name, int fallback)
{
    // A fallback of -1 becomes 0xFFFFFFFF after the cast and 0xFFFF after the mask.
    return static_cast<unsigned>(attribute_number_or(element, name, field_16bit, fallback)) & 0xFFFFu;
}

bool attribute_int(Txml_element element, const char* name, int* out)
{
    long long value = 0;
    if (!attribute_number(element, name, field_int32, &value))
        return false;
    // out is left unchanged when the attribute is missing or refused.
    if (out)
        *out = static_cast<int>(value);
    return true;
}

bool attribute_uint(Txml_element element, const char* name, unsigned* out)
{
    long long value = 0;
    if (!attribute_number(element, name, field_uint32, &value))
        return false;
    if (out)
        *out = static_cast<unsigned>(value);
    return true;
}

bool attribute_double(Txml_element element, const char* name, double* out)
{
    const char* text = xml_FindAttributeValue(element, name);
    // A null out returns false before the text is checked, so nothing is refused then.
    if (!text || !out)
        return false;
    // Every real number of a configuration is stored as an IEEE single.
    float single = 0;
    bool beyond = false;
    // Acceptance is decided by the single-precision parse: 1e39 is refused as out of range even
    // though a double would hold it.
    if (parse_float_number(text, &single, &beyond)) {
        refuse_attribute(element, name, text, beyond ? "is out of range" : "is not a decimal number");
        return false;
    }
    // The double nearest the text, which the records round to their single.
    parse_decimal_number(text, out);
    return true;
}

int attribute_int_or(Txml_element element, const char* name, int fallback)
{
    int value = 0;
    return attribute_int(element, name, &value) ? value : fallback;
}

unsigned attribute_uint_or(Txml_element element, const char* name, unsigned fallback)
{
    unsigned value = 0;
    return attribute_uint(element, name, &value) ? value : fallback;
}

const char* attribute_text(Txml_element element, const char* name)
{
    return xml_FindAttributeValue(element, name);
}

unsigned bounded_length(const char* text, unsigned max)
{
    unsigned n = 0;
    // At most max characters are counted, so a long text is not scanned to its end; a null text
    // gives 0.
    while (text && n < max && text[n])
        ++n;
    return n;
}

std::string room_refusal(const char* element, const char* name, const char* text, unsigned room)
{
    text = text ? text : "";
    return std::string(element ? element : "") + " " + name + " takes at most " + std::to_string(room) +
           " bytes; \"" + shown_value(text) + "\" has " + std::to_string(std::strlen(text));
}

void refuse_text(Txml_element element, const char* name, const char* text, unsigned room)
{
    ++refused_count;
    log_compile_error("Teeprom_configurer, %s", room_refusal(xml_GetName(element), name, text, room).c_str());
}

const char* attribute_text_up_to(Txml_element element, const char* name, unsigned room)
{
    const char* text = attribute_text(element, name);
    // Measuring up to room + 1 is enough to tell whether the text exceeds room. With room 4,
    // "abcde" measures 5 and is refused, giving nullptr; a missing attribute also gives nullptr,
    // without a refusal.
    if (!text || bounded_length(text, room + 1) <= room)
        return text;
    refuse_text(element, name, text, room);
    return nullptr;
}

bool word_value(const char* text, const Tword_value* table, unsigned count, int* out)
{
    for (unsigned i = 0; text && i < count; ++i) {
        // Words match without case, the first matching entry wins, and a null text matches
        // nothing.
        if (text_compare_nocase(text, table[i].word) == 0) {
            if (out)
                *out = table[i].value;
            return true;
        }
    }
    return false;
}

int attribute_word(Txml_element element, const char* name, const Tword_value* table, unsigned count,
                   int fallback)
{
    const char* text = attribute_text(element, name);
    if (!text)
        return fallback;
    int value = fallback;
    // An unknown word keeps fallback and is refused with the full list of the table's words; a
    // missing attribute gives fallback silently.
    if (!word_value(text, table, count, &value))
        refuse_attribute(element, name, text, words_reason(table, count).c_str());
    return value;
}

std::string words_reason(const Tword_value* table, unsigned count)
{
    std::string reason = "is none of its words (";
    // A table of "on" and "off" gives "is none of its words (on, off)".
    for (unsigned i = 0; i < count; ++i)
        reason.append(i ? ", " : "").append(table[i].word);
    return reason + ")";
}

unsigned attribute_hex_key(Txml_element element, const char* name, unsigned char* out, unsigned size)
{
    const char* text = attribute_text(element, name);
    if (!text)
        return 0;
    unsigned char bytes[256];
    // A size above 256 returns 0 without any refusal.
    if (size > sizeof bytes)
        return 0;
    const unsigned count = hex_pairs(text, bytes, size);
    // Exactly size bytes are required. Too few, too many or a malformed text are all refused,
    // since hex_pairs_refused never equals a size of at most 256, and out is then left untouched.
    if (count != size) {
        const std::string reason = "is not a key of " + std::to_string(size) + " bytes in pairs of hex digits";
        refuse_attribute(element, name, text, reason.c_str());
        return 0;
    }
    std::memcpy(out, bytes, count);
    return count;
}

unsigned attribute_hex_bytes(Txml_element element, const char* name, unsigned char* out, unsigned max)
{
    const char* text = attribute_text(element, name);
    if (!text || max == 0)
        return 0;
    unsigned char bytes[256];
    // Anywhere from 0 to max bytes is taken, parsed into at most 256; blank text gives 0 bytes and
    // no refusal.
    const unsigned count = hex_pairs(text, bytes, max < sizeof bytes ? max : sizeof bytes);
    if (count == hex_pairs_refused) {
        const std::string reason = "is not a key of up to " + std::to_string(max) + " bytes in pairs of hex digits";
        refuse_attribute(element, name, text, reason.c_str());
        return 0;
    }
    std::memcpy(out, bytes, count);
    return count;
}

unsigned attribute_hex_number(Txml_element element, const char* name, unsigned max_bytes)
{
    const char* text = attribute_text(element, name);
    if (!text)
        return 0;
    // Digits are capped at 8, so the value fits 32 bits. With max_bytes 2, four digits are
    // allowed, so "FFFF" is taken and "10000" refused; a negative count from hex_digit_run is
    // refused as well.
    const unsigned max_digits = 2 * (max_bytes < 4 ? max_bytes : 4);
    const char* digits = nullptr;
    const int count = hex_digit_run(text, &digits);
    if (count < 0 || static_cast<unsigned>(count) > max_digits) {
        const std::string reason = "is not a hex number of up to " + std::to_string(max_digits) + " digits";
        refuse_attribute(element, name, text, reason.c_str());
        return 0;
    }
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 4) | static_cast<unsigned>(hex_value(digits[i], nullptr));
    return value;
}

namespace {

// Numbers of 0 to 255 separated by anything else (the separators of codes
// vary: 1.8.0, 1-0:1.8.0); false for a number beyond a byte, more than four
// numbers, or none.
bool split_numbers(const char* text, unsigned char out[4], unsigned* count)
{
    std::memset(out, 0, 4);
    *count = 0;
    unsigned value = 0;
    bool in_number = false;
    // The loop also visits the terminator, so a number that runs to the end is stored before the
    // break. "1.8.0" gives 1, 8 and 0 with count 3 and a fourth byte of 0. A fifth number returns
    // false, and so does a value above 255, which is checked at each digit so that long runs
    // cannot overflow.
    for (const char* p = text;; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (!in_number) {
                if (*count == 4)
                    return false;
                in_number = true;
                value = 0;
            }
            value = value * 10u + static_cast<unsigned>(*p - '0');
            if (value > 255)
                return false;
            continue;
        }
        if (in_number) {
            out[(*count)++] = static_cast<unsigned char>(value);
            in_number = false;
        }
        if (!*p)
            break;
    }
    return *count > 0;
}

}  // namespace

void attribute_dotted(Txml_element element, const char* name, unsigned char out[4])
{
    std::memset(out, 0, 4);
    const char* text = attribute_text(element, name);
    // out was zeroed first, so a missing or refused address leaves all four bytes 0.
    // parse_dotted_address returns true on refusal.
    if (text && parse_dotted_address(text, out))
        refuse_attribute(element, name, text, "is not an address of four numbers of 0 to 255");
}

unsigned attribute_code_bytes(Txml_element element, const char* name, unsigned char out[4])
{
    std::memset(out, 0, 4);
    const char* text = attribute_text(element, name);
    if (!text)
        return 0;
    unsigned count = 0;
    if (!split_numbers(text, out, &count)) {
        // Zeroed again because split_numbers may have filled some bytes before it failed.
        std::memset(out, 0, 4);
        refuse_attribute(element, name, text, "is not a code of up to four numbers of 0 to 255");
        return 0;
    }
    return count;
}

unsigned float_bits(double value)
{
    // The double is rounded to the nearest single, and its bit pattern is returned: 1.0 gives
    // 0x3F800000.
    const float single = static_cast<float>(value);
    unsigned bits = 0;
    static_assert(sizeof bits == sizeof single, "IEEE single expected");
    std::memcpy(&bits, &single, sizeof bits);
    return bits;
}

unsigned attribute_const_value(Txml_element element)
{
    unsigned value = 0;
    double real = 0;
    // Each later attribute overrides what came before: value_float, then value, then value_int,
    // then byte3 to byte0 each replacing one byte, then value_hex replacing all. value="256" with
    // byte0="7" turns 0x100 into 0x107. With none given the result is 0.
    if (attribute_double(element, "value_float", &real))
        value = float_bits(real);
    attribute_uint(element, "value", &value);
    attribute_uint(element, "value_int", &value);
    static const char* const byte_names[4] = {"byte3", "byte2", "byte1", "byte0"};
    for (unsigned i = 0; i < 4; ++i) {
        long long byte = 0;
        if (attribute_number(element, byte_names[i], field_8bit, &byte)) {
            // byte3 is the most significant byte: i of 0 shifts by 24, and i of 3 shifts by 0.
            const unsigned shift = 24 - 8 * i;
            value = (value & ~(0xFFu << shift)) | ((static_cast<unsigned>(byte) & 0xFFu) << shift);
        }
    }
    if (attribute_text(element, "value_hex"))
        value = attribute_hex_number(element, "value_hex", 4);
    return value;
}

void put_be32(unsigned char* out, unsigned value)
{
    // The most significant byte goes first, so 0x01020304 is written as 01 02 03 04.
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

void put_be16(unsigned char* out, unsigned value)
{
    // The high byte goes first, so 0x1234 is written as 12 34.
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
}

}  // namespace eeprom
