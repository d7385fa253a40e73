#include "data/xml_parser.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/params.h"
#include "base/parse.h"
#include "data/flash_parser_data.h"
#include "data/flash_records.h"
#include "data/measurement_document.h"

using Telement = pugi::xml_node;

namespace {

// Fixed slots of the record families.
constexpr unsigned slot_switch_first = 0;      // a17-a20 off/on, a21 base and base plus signal
constexpr unsigned slot_conductivity_k = 11;   // a22
constexpr unsigned slot_conductivity_t = 12;
constexpr unsigned slot_counter_first = 13;    // a32-a35 v, sn
constexpr unsigned slot_volume_first = 21;     // a48-a51 v1_pre, v1_post, v2_pre, v2_post
constexpr unsigned slot_flow_first = 37;       // a58 qb, qm, z, t, p
constexpr unsigned slot_latitude = 42;         // a195 in GPS mode
constexpr unsigned slot_longitude = 43;
constexpr unsigned slot_heading = 44;
constexpr unsigned slot_speed = 45;

constexpr unsigned type_switch_first = 17;
constexpr unsigned type_switch_last = 20;
constexpr unsigned type_fluorometer = 21;
constexpr unsigned type_conductivity = 22;
constexpr unsigned type_counter_first = 32;
constexpr unsigned type_counter_last = 35;
constexpr unsigned type_volume_first = 48;
constexpr unsigned type_volume_last = 51;
constexpr unsigned type_flow = 58;
constexpr unsigned type_levels = 59;
constexpr unsigned type_channel = 195;
constexpr unsigned type_framed = 198;
constexpr unsigned type_temperature = 144;  // a21 T
constexpr unsigned type_lamp_first = 145;   // a21 LA_mV ... LT_mV

constexpr int channel_mode_gps = 10;
constexpr int channel_mode_sensor_dump = 11;

constexpr int framed_bytes_max = 512;
constexpr long long filter_log_elements_max = 200;
constexpr int framed_value_length = 7;  // type, four value bytes, CRC low byte first
constexpr unsigned framed_type_bits = 0x3F;

// A value text as the strict readers read it: the double, and the integer
// when the text is a whole number of 64 bits.
struct Tnumber {
    double value = 0;
    int64_t integer = 0;
    bool integral = false;
};

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
                                          1e14, 1e15};
// Digits whose number a double holds exactly (below 2^53).
constexpr int exact_digits_max = 15;

// False when text is no finite decimal (parse_decimal_number). The forms the
// writer makes, an optional minus, digits and at most a point followed by
// digits, of at most 15 digits, are read here in one pass: the digits make
// an integer a double holds exactly, and one division by an exact power of
// ten rounds as the strict reader does, so the result is the same double;
// every other text goes to the strict readers. Reading millions of values,
// the second parse and its checks were a large part of a load.
bool read_number(const char* text, Tnumber* out)
{
    const char* p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    uint64_t digits = 0;
    const char* q = p;
    while (*q >= '0' && *q <= '9')
        digits = digits * 10 + static_cast<uint64_t>(*q++ - '0');
    const long whole_digits = q - p;
    long fraction_digits = 0;
    const bool point = *q == '.';
    if (point) {
        const char* fraction = ++q;
        while (*q >= '0' && *q <= '9')
            digits = digits * 10 + static_cast<uint64_t>(*q++ - '0');
        fraction_digits = q - fraction;
    }
    if (*q == '\0' && whole_digits > 0 && (!point || fraction_digits > 0) &&
        whole_digits + fraction_digits <= exact_digits_max) {
        const double magnitude = static_cast<double>(digits) / exact_powers_of_ten[fraction_digits];
        out->value = negative ? -magnitude : magnitude;
        out->integral = !point;
        out->integer = point ? 0 : negative ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits);
        return true;
    }
    if (parse_decimal_number(text, &out->value))
        return false;
    out->integral = !parse_int64_number(text, &out->integer);
    return true;
}

// Attribute names are short: compared here rather than by a call each.
inline bool same_name(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The slots of the time step being read, and the element being read.
class Tstep_slots {
public:
    explicit Tstep_slots(Tflash_parser_value* slots_) : slots(slots_) {}

    void readFrom(Telement element_) { element = element_; }

    // The attribute's value, null when the element has none.
    const char* attribute(const char* name)
    {
        const pugi::xml_attribute found = element.attribute(name);
        return found ? found.value() : nullptr;
    }

    // The values of the named attributes (null for those missing) in one
    // walk over the element's attributes, for elements of many: a lookup
    // by name walks them again each time.
    template <std::size_t count>
    void gather(const char* const (&names)[count], const char* (&texts)[count])
    {
        for (const char*& text : texts)
            text = nullptr;
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            for (std::size_t i = 0; i < count; ++i)
                if (!texts[i] && same_name(name, names[i])) {
                    texts[i] = a.value();
                    break;
                }
        }
    }

    // integral: the integer is the value's own, not 0 for a value that is none.
    void store(unsigned slot, double value, int64_t integer, bool integral)
    {
        // A sum of two values (a lamp's base plus signal) may leave the
        // doubles; no slot shows a value that is none.
        if (!integral && !std::isfinite(value))
            return;
        Tflash_parser_value& target = slots[slot];
        target.value = value;
        target.integer = integer;
        target.integral = integral;
        target.valid = true;
    }

    // Each store happens only when the attribute exists and is a number of
    // its kind whole: a text edited by hand («1.2.3», «abc», twenty digits,
    // «1e400») shows as no value, never as part of one. The ...Text forms
    // take the attribute's value text, null when it is missing.
    void storeDouble(const char* name, unsigned slot) { storeDoubleText(attribute(name), slot); }
    void storeInteger(const char* name, unsigned slot) { storeIntegerText(attribute(name), slot); }
    // A value of type 128-191: the double, and the integer when the text is one.
    void storeTyped(const char* name, unsigned type) { storeTypedText(attribute(name), type); }
    bool readInteger(const char* name, int64_t* out) { return readIntegerText(attribute(name), out); }

    void storeDoubleText(const char* text, unsigned slot)
    {
        double value = 0;
        if (readDoubleText(text, &value))
            store(slot, value, 0, false);
    }

    void storeIntegerText(const char* text, unsigned slot)
    {
        int64_t integer = 0;
        if (readIntegerText(text, &integer))
            store(slot, 0, integer, true);
    }

    void storeTypedText(const char* text, unsigned type)
    {
        Tnumber number;
        if (text && read_number(text, &number))
            store(flash_parser_type_slot(type), number.value, number.integer, number.integral);
    }

    static bool readDoubleText(const char* text, double* out)
    {
        Tnumber number;
        if (!text || !read_number(text, &number))
            return false;
        *out = number.value;
        return true;
    }

    static bool readIntegerText(const char* text, int64_t* out)
    {
        Tnumber number;
        if (!text || !read_number(text, &number) || !number.integral)
            return false;
        *out = number.integer;
        return true;
    }

private:
    Tflash_parser_value* slots;
    Telement element;
};

// A record's type is one byte.
constexpr unsigned record_type_max = 255;
constexpr unsigned no_record_type = UINT_MAX;
// How many names of elements passed over are told, each in a line of its own.
constexpr std::size_t passed_over_names_told_max = 20;

// The record type of a value element: its name is "a" and the type's decimal
// digits, read whole. Any other name (<b146>, <a147xyz>, <a401>) is no record
// of the file: no_record_type, so that it never fills another type's slot.
unsigned element_type(const char* name)
{
    if (name[0] != 'a' || name[1] == '\0')
        return no_record_type;
    unsigned type = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9')
            return no_record_type;
        type = type * 10 + static_cast<unsigned>(*p - '0');
        if (type > record_type_max)
            return no_record_type;
    }
    return type;
}

void read_switch(Tstep_slots& slots, unsigned type)
{
    const unsigned slot = slot_switch_first + 2 * (type - type_switch_first);
    slots.storeDouble("off", slot);
    slots.storeDouble("on", slot + 1);
}

// A lamp fills the switch slots (base, base plus signal) only when both of its
// values are there.
void read_fluorometer(Tstep_slots& slots)
{
    static const char* const names[] = {"LA_mV",      "LB_mV",      "LC_mV",      "LT_mV",     "T",
                                        "LA_base_mV", "LB_base_mV", "LC_base_mV", "LT_base_mV"};
    constexpr unsigned base_first = 5;
    const char* texts[9];
    slots.gather(names, texts);
    for (unsigned lamp = 0; lamp < 4; ++lamp) {
        double signal = 0;
        if (!Tstep_slots::readDoubleText(texts[lamp], &signal))
            continue;
        slots.store(flash_parser_type_slot(type_lamp_first + lamp), signal, 0, false);
        double base = 0;
        if (Tstep_slots::readDoubleText(texts[base_first + lamp], &base)) {
            slots.store(slot_switch_first + 2 * lamp, base, 0, false);
            slots.store(slot_switch_first + 2 * lamp + 1, base + signal, 0, false);
        }
    }
    slots.storeDoubleText(texts[4], flash_parser_type_slot(type_temperature));
}

void read_counter(Tstep_slots& slots, unsigned type)
{
    const unsigned slot = slot_counter_first + 2 * (type - type_counter_first);
    slots.storeInteger("v", slot);
    slots.storeInteger("sn", slot + 1);
}

void read_volume(Tstep_slots& slots, unsigned type)
{
    static const char* const names[] = {"v1_pre", "v1_post", "v2_pre", "v2_post"};
    const char* texts[4];
    slots.gather(names, texts);
    const unsigned slot = slot_volume_first + 4 * (type - type_volume_first);
    for (unsigned i = 0; i < 4; ++i)
        slots.storeIntegerText(texts[i], slot + i);
}

void read_flow(Tstep_slots& slots)
{
    static const char* const names[] = {"qb", "qm", "z", "t", "p"};
    const char* texts[5];
    slots.gather(names, texts);
    for (unsigned i = 0; i < 5; ++i)
        slots.storeDoubleText(texts[i], slot_flow_first + i);
}

void read_levels(Tstep_slots& slots)
{
    static const char* const names[] = {"v0", "v2", "v3", "v7"};
    static const unsigned types[] = {169, 178, 161, 162};
    const char* texts[4];
    slots.gather(names, texts);
    for (unsigned i = 0; i < 4; ++i)
        slots.storeTypedText(texts[i], types[i]);
}

// The mode is a whole number; missing or no number, the channel is of no mode.
void read_channel(Tstep_slots& slots, Tflash_parser_data* step)
{
    int64_t mode = 0;
    slots.readInteger("mode_id", &mode);
    if (mode == channel_mode_gps) {
        slots.storeDouble("latitude", slot_latitude);
        slots.storeDouble("longitude", slot_longitude);
        slots.storeDouble("heading", slot_heading);
        slots.storeDouble("speed", slot_speed);
    } else if (mode == channel_mode_sensor_dump) {
        step->appendRaw(slots.attribute("v"));
    }
}

// A value record kept in its CRC frame as hex: stored only when the CRC holds.
// The hex is the writer's own and the CRC checks every byte of it.
void read_framed(Tstep_slots& slots)
{
    char bytes[framed_bytes_max];
    const char* hexa = slots.attribute("hexa");
    const int count = hex_decode(bytes, hexa ? hexa : "", framed_bytes_max);
    if (count != framed_value_length)
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    if (!flash_crc_follows(b, 1 + flash_value_size))
        return;
    const unsigned type = flash_parser_type_first + (b[0] & framed_type_bits);
    slots.store(flash_parser_type_slot(type), read_be_float(b + 1, 4), read_be32(b + 1), true);
}

// False for an element that is no record (see element_type), and for a node
// that is no element (a text has no name).
bool read_element(Tstep_slots& slots, Tflash_parser_data* step, Telement element)
{
    const unsigned type = element_type(element.name());
    if (type == no_record_type)
        return false;
    slots.readFrom(element);
    if (type == type_framed)
        read_framed(slots);
    else if (type >= flash_parser_type_first && type <= flash_parser_type_last)
        slots.storeTyped("v", type);
    else if (type >= type_switch_first && type <= type_switch_last)
        read_switch(slots, type);
    else if (type == type_fluorometer)
        read_fluorometer(slots);
    else if (type == type_conductivity) {
        slots.storeDouble("k", slot_conductivity_k);
        slots.storeDouble("T", slot_conductivity_t);
    } else if (type >= type_counter_first && type <= type_counter_last)
        read_counter(slots, type);
    else if (type >= type_volume_first && type <= type_volume_last)
        read_volume(slots, type);
    else if (type == type_flow)
        read_flow(slots);
    else if (type == type_levels)
        read_levels(slots);
    else if (type == type_channel)
        read_channel(slots, step);
    return true;
}

// One WARNING per name of the elements passed over, with how often it stood.
void warn_passed_over(const char* path, const std::map<std::string, long long>& passed_over)
{
    std::size_t told = 0;
    for (const auto& [name, count] : passed_over) {
        if (told == passed_over_names_told_max) {
            log_printf("WARNING : measurement file %s: %zu more names of elements that are no record passed over",
                       path, passed_over.size() - told);
            return;
        }
        log_printf("WARNING : measurement file %s: element <%s> is no record (%lld times): passed over", path,
                   name.c_str(), count);
        ++told;
    }
}

}  // namespace

Txml_parser::~Txml_parser()
{
    clearSteps();
}

void Txml_parser::clearSteps()
{
    for (const Tlist::Tnode* node = steps.nodeAt(0); node; node = node->next)
        delete static_cast<Tflash_parser_data*>(node->item);
    steps.clear(false);
    index.clear();
    index.shrink_to_fit();
}

int Txml_parser::parseFile(const char* path)
{
    clear();
    // The document goes as soon as the steps are built: the steps hold all
    // the windows show, and the custom filter reads the file again.
    Tmeasurement_document document;
    const bool loaded = document.load(path);
    read_error = document.readError();
    if (!loaded)
        return 1;
    time_index.begin(path, document.stamp());
    long long id = 0;
    parse_whole_number(document.root().child("DOWNLOAD").attribute("station_id").value(), 0, UINT32_MAX, &id, nullptr);
    station_id = static_cast<unsigned>(id);
    std::map<std::string, long long> passed_over;
    readSteps(document, &passed_over);
    warn_passed_over(path, passed_over);
    if (document.cut())
        log_printf("WARNING : measurement file %s is cut at byte %llu: the %d complete time steps before it are read",
                   path, static_cast<unsigned long long>(document.cutOffset()), stepCount());
    return 0;
}

void Txml_parser::readSteps(Tmeasurement_document& document, std::map<std::string, long long>* passed_over)
{
    // One full set of slots is filled per time element and then packed into
    // its step, so a step holds only what it has.
    Tflash_parser_value scratch[flash_parser_slot_count];
    Tstep_slots slots(scratch);
    int count = 0;
    for (Telement time = document.nextTime(Telement()); time;) {
        Tflash_parser_data* step = new (std::nothrow) Tflash_parser_data;
        if (step) {
            // A time element without v is a step at 0; one whose v is no
            // number is a step without a time.
            int64_t seconds = 0;
            slots.readFrom(time);
            const char* v = slots.attribute("v");
            if (!v || Tstep_slots::readIntegerText(v, &seconds))
                slots.store(flash_parser_type_slot(flash_parser_type_first), 0, seconds, true);
            for (Telement element = time.first_child(); element; element = element.next_sibling())
                if (!read_element(slots, step, element) && element.type() == pugi::node_element)
                    ++(*passed_over)[element.name()];
            if (step->take(scratch) && reserveIndex() && time_index.add(document.tagOffset(time))) {
                steps.append(step);
                index.push_back(step);
                ++count;
                const Telement next = document.nextTime(time);
                document.releaseTime(time);
                time = next;
                continue;
            }
            delete step;
        }
        log_printf("ERROR : measurement file: out of memory, %d time steps read", count);
        return;
    }
}
void Txml_parser::exchangeSteps(Txml_parser& other)
{
    steps.swap(other.steps);
    index.swap(other.index);
    std::swap(station_id, other.station_id);
    time_index.swap(other.time_index);
}

void Txml_parser::clear()
{
    clearSteps();
    station_id = 0;
    time_index.clear();
}

bool Txml_parser::reserveIndex()
{
    if (index.size() < index.capacity())
        return true;
    try {
        index.reserve(index.empty() ? 1024 : index.size() * 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int Txml_parser::loadFilter(const char* path)
{
    xml_LoadFile(path, &filter, &filter_error);
    // The log is for the eye: a filter of many thousand columns would hold
    // the window for seconds to show lines nobody reads.
    xml_LogEntityBounded(filter.root, filter_log_elements_max);
    return 0;
}
