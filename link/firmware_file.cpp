#include "link/firmware_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/my_string.h"
#include "base/parse.h"
#include "base/xml.h"

namespace {

// Longest decimal text of a 32-bit number.
constexpr unsigned max_decimal_digits = 10;
// The first address past the logger's 32-bit memory.
constexpr unsigned long long memory_end = 0x100000000ull;

struct Tlist_rule {
    const char* path;
    bool data;  // memory lines; else CRC checks
};

const Tlist_rule list_rules[] = {
    {"/RFU/DATA", true},
    {"/RFU/CRC", false},
    {"/FIRMWARE/DATA", true},
    {"/FIRMWARE/CRC", false},
};

// One entry of a list: its position in the list (from 1) and its address.
struct Tplaced_entry {
    unsigned position;
    unsigned address;
};

// An unsigned decimal of one to ten digits, nothing else (no sign, no blank),
// of at most max. False when sound; else true and why says what is wrong.
bool read_decimal(const char* text, unsigned long long max, unsigned* out, Tmy_string* why)
{
    if (!text) {
        why->assign("is missing");
        return true;
    }
    const std::size_t digits = std::strlen(text);
    bool digits_only = digits > 0 && digits <= max_decimal_digits;
    for (const char* p = text; digits_only && *p; ++p)
        digits_only = *p >= '0' && *p <= '9';
    long long value = 0;
    if (!digits_only || parse_whole_number(text, 0, static_cast<long long>(max), &value, nullptr)) {
        why->printf("\"%s\" is no decimal number from 0 to %llu", text, max);
        return true;
    }
    *out = static_cast<unsigned>(value);
    return false;
}

bool is_line_data(const char* text)
{
    unsigned digits = 0;
    for (const char* p = text; *p; ++p) {
        if (!is_hex_digit(*p))
            return false;
        ++digits;
    }
    return digits == 2 * firmware_line_bytes;
}

// "/RFU/DATA: entry 3 <LINE>: "; the position counts from 1.
void name_entry(Tmy_string* out, const char* path, unsigned position, Txml_element entry)
{
    out->printf("%s: entry %u <%s>: ", path, position, xml_GetName(entry));
}

bool check_entry(Txml_element entry, const Tlist_rule& rule, unsigned position, unsigned* address, Tmy_string* error)
{
    name_entry(error, rule.path, position, entry);
    Tmy_string why;
    if (read_decimal(xml_FindAttributeValue(entry, "address"), memory_end - 1, address, &why)) {
        error->appendf("\"address\" %s", why.c_str());
        return true;
    }
    if (rule.data && *address + static_cast<unsigned long long>(firmware_line_bytes) > memory_end) {
        error->appendf("address %u: its %u bytes run past the end of memory", *address, firmware_line_bytes);
        return true;
    }
    if (rule.data && !is_line_data(xml_GetAttributeString(entry, "data"))) {
        error->appendf("address %u: \"data\" is not 32 hex digits", *address);
        return true;
    }
    unsigned value = 0;
    if (!rule.data && read_decimal(xml_FindAttributeValue(entry, "value"), 0xFFFF, &value, &why)) {
        error->appendf("address %u: \"value\" %s", *address, why.c_str());
        return true;
    }
    return false;
}

// Two lines of one list that write the same byte, or two checks of one list
// at one address: the update would take whichever came last. Both are named.
bool check_addresses(std::vector<Tplaced_entry> entries, const Tlist_rule& rule, Tmy_string* error)
{
    std::sort(entries.begin(), entries.end(), [](const Tplaced_entry& a, const Tplaced_entry& b) {
        return a.address != b.address ? a.address < b.address : a.position < b.position;
    });
    const unsigned long long span = rule.data ? firmware_line_bytes : 1;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const Tplaced_entry& low = entries[i - 1];
        const Tplaced_entry& high = entries[i];
        if (high.address >= low.address + span)
            continue;
        const unsigned first = std::min(low.position, high.position);
        const unsigned second = std::max(low.position, high.position);
        if (high.address == low.address)
            error->printf("%s: entries %u and %u %s the same address %u", rule.path, first, second,
                          rule.data ? "write" : "check", high.address);
        else
            error->printf("%s: entry %u (address %u) overlaps entry %u (address %u, %u bytes to %llu)", rule.path,
                          high.position, high.address, low.position, low.address, firmware_line_bytes,
                          low.address + span - 1);
        return true;
    }
    return false;
}

}  // namespace

bool firmware_file_check(myXMLdocument* doc, Tmy_string* error)
{
    Tmy_string scratch;
    Tmy_string* out = error ? error : &scratch;
    out->clear();
    for (const Tlist_rule& rule : list_rules) {
        Txml_element list = xml_FindDocumentPath(doc, rule.path);
        Txml_element entry = xml_FirstChildEntity(list);
        if (!entry) {
            out->printf("%s is missing or empty", rule.path);
            return true;
        }
        std::vector<Tplaced_entry> placed;
        for (unsigned position = 1; entry; entry = xml_NextEntity(entry), ++position) {
            unsigned address = 0;
            if (check_entry(entry, rule, position, &address, out))
                return true;
            placed.push_back({position, address});
        }
        if (check_addresses(std::move(placed), rule, out))
            return true;
    }
    out->clear();
    return false;
}

void firmware_line_data(Txml_element entry, uint8_t out[firmware_line_bytes])
{
    // A checked line holds exactly its 16 bytes; hex_decode would skip a
    // separator between them.
    char bytes[firmware_line_bytes] = {};
    hex_decode(bytes, xml_GetAttributeString(entry, "data"), static_cast<int>(firmware_line_bytes));
    std::memcpy(out, bytes, firmware_line_bytes);
}
