/*
 * Turns the bytes of a flash record into XML attribute text. An RMC GPS sentence becomes latitude,
 * longitude, speed and heading attributes. A sensor dump is read by its first byte and walked as a
 * run of tag–length–value items, and their values become named attributes. Every sensor attribute
 * goes through append_attribute, which asks the element's Tattribute_names for a name not yet used
 * on it, so repeated items get numbered names rather than duplicate attributes. Multi-byte numbers
 * are read big-endian at fixed offsets within each item's value.
 */
#include "data/flash_sensor_texts.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/my_string.h"
#include "base/parse.h"
#include "data/flash_records.h"

namespace {

// Each item starts with these three header bytes, and its value begins at index + 3.
constexpr unsigned item_head = 3;  // tag byte and BE16 length

// The values of a dump's first byte that are decoded; a dump with any other value gets only its
// line break.
enum : unsigned { SENSOR_PRESSURE_LOGGER = 1, SENSOR_ULTRASONIC = 2 };

// Empty fields are kept: an RMC sentence without a fix still has its commas.
std::vector<std::string> split_fields(const std::string& text)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    // For example, "a,,b" gives the three fields "a", "" and "b", and a text without a comma gives
    // one field.
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// Whole degrees in the first degree_digits characters, decimal minutes after
// them; false for a field of another form.
bool nmea_angle(const std::string& field, std::string::size_type degree_digits, double* angle)
{
    long long degrees = 0;
    double minutes = 0;
    // A sign is refused both at the start and where the minutes begin, as is a field no longer
    // than its degree digits. A nonzero result from either parse also counts as failure, and
    // degrees must lie in 0 to 180.
    if (field.size() <= degree_digits || field[0] == '+' || field[0] == '-' || field[degree_digits] == '-' ||
        parse_whole_number(field.substr(0, degree_digits).c_str(), 0, 180, &degrees, nullptr) ||
        parse_decimal_number(field.substr(degree_digits).c_str(), &minutes))
        return false;
    *angle = minutes / 60 + static_cast<double>(degrees);
    return true;
}

// A speed or heading; the sentence leaves it empty when it is not known (0).
bool nmea_number(const std::string& field, double* value)
{
    *value = 0;
    // An empty field is accepted as 0; any other field must parse as a number as a whole.
    return field.empty() || !parse_decimal_number(field.c_str(), value);
}

float be_float_at(const uint8_t* data, unsigned position)
{
    // Reads the four bytes at position as a big-endian float.
    return read_be_float(data + position, 4);
}

// Appends space, then the element's unique variant of name with its formatted value.
void append_attribute(Tmy_string* text, Tattribute_names* names, const char* space, const char* name,
                      const char* format, ...)
{
    text->append(space);
    // unique also records the name it returns, so a second attribute of the same name on this
    // element gets a numbered variant.
    text->append(names->unique(name).c_str());
    text->append("=\"");
    va_list args;
    va_start(args, format);
    text->vappendf(format, args);
    va_end(args);
    text->append("\"");
}

void append_statistics(Tmy_string* text, Tattribute_names* names, unsigned tag, const uint8_t* v)
{
    // Tags 2, 8, 14 and 20 give tag / 6 of 0 to 3, so the stems are statistics1 to statistics4.
    const std::string stem = "statistics" + std::to_string(tag / 6 + 1);
    static const char* const parts[] = {"_avg", "_dev", "_min", "_max"};
    // The 20-byte value holds avg, dev, min and max as floats at offsets 0, 4, 8 and 12, then the
    // sample count as a BE32 at 16.
    for (unsigned i = 0; i < 4; ++i)
        append_attribute(text, names, "\r\n\t\t ", (stem + parts[i]).c_str(), "%f",
                         static_cast<double>(be_float_at(v, 4 * i)));
    append_attribute(text, names, "\r\n\t\t ", (stem + "_n").c_str(), "%d", static_cast<int>(read_be32(v + 16)));
}

void append_histogram(Tmy_string* text, Tattribute_names* names, unsigned tag, const uint8_t* v, unsigned length)
{
    append_attribute(text, names, " ", "content", tag == 3 ? "p0_histo" : "p1_histo");
    // Without the 10-byte head (the BE16 class count, then the low and high floats), only the
    // content name is written.
    if (length < 10)
        return;
    const unsigned classes = read_be16(v);
    const float low = be_float_at(v, 2);
    const float high = be_float_at(v, 6);
    append_attribute(text, names, " ", "n", "%u", classes);
    append_attribute(text, names, " ", "p_low", "%.2f", static_cast<double>(low));
    append_attribute(text, names, " ", "p_high", "%.2f", static_cast<double>(high));
    // Each count takes 4 bytes after the head. Only classes that are both declared and present are
    // written, so a short value gives fewer attributes.
    const unsigned stored = (length - 10) / 4;
    for (unsigned j = 0; j < classes && j < stored; ++j) {
        if (j % 4 == 0)
            text->append("\r\n\t\t");
        // A class starts at low plus j class widths: with low 0, high 10 and 5 classes, the starts
        // are 0, 2, 4, 6 and 8. With 0 classes the loop never runs, so nothing is divided.
        const double start = static_cast<double>(low) + j * (static_cast<double>(high) - low) / classes;
        char number[12];
        // The three-digit index gives names such as p_007 and nbr_007.
        std::snprintf(number, sizeof number, "%03u", j);
        append_attribute(text, names, " ", (std::string("p_") + number).c_str(), "%.2f", start);
        append_attribute(text, names, " ", (std::string("nbr_") + number).c_str(), "%d",
                         static_cast<int>(read_be32(v + 10 + 4 * j)));
    }
}

void append_curve(Tmy_string* text, Tattribute_names* names, unsigned tag, const uint8_t* v, unsigned length,
                  int zone_offset)
{
    append_attribute(text, names, " ", "content", tag == 7 ? "p0_curve" : "p1_curve");
    // The 7-byte head holds the acquisition frequency byte, a BE16 count at 1 and a BE32 timestamp
    // at 3; the float values start at 7.
    if (length <= 7)
        return;
    const unsigned count = read_be16(v + 1);
    const uint32_t timestamp = read_be32(v + 3);
    append_attribute(text, names, " ", "count", "%u", count);
    append_attribute(text, names, " ", "acq_freq", "%d", v[0]);
    append_attribute(text, names, " ", "timestamp", "%u", timestamp);
    Tmy_string iso;
    flash_append_iso(&iso, timestamp, zone_offset);
    append_attribute(text, names, " ", "timestamp_iso", "%s", iso.c_str());
    text->append(" ");
    // For example, a 19-byte value holds (19 - 7) / 4 = 3 floats, so at most 3 v_ attributes are
    // written whatever count says.
    const unsigned stored = (length - 7) / 4;
    for (unsigned i = 0; i < count && i < stored; ++i) {
        if (i % 4 == 0)
            text->append("\r\n\t\t");
        append_attribute(text, names, " ", ("v_" + std::to_string(i)).c_str(), "%.2f",
                         static_cast<double>(be_float_at(v, 7 + 4 * i)));
    }
}

void append_pressure_item(Tmy_string* text, Tattribute_names* names, unsigned tag, const uint8_t* v, unsigned length,
                          int zone_offset)
{
    // A fixed-size tag is written only when its length matches exactly; a mismatched length or an
    // unknown tag adds nothing.
    switch (tag) {
    case 1:
        if (length == 4)
            append_attribute(text, names, " ", "snr", "%u", read_be32(v));
        return;
    case 2: case 8: case 14: case 20:
        if (length == 20)
            append_statistics(text, names, tag, v);
        return;
    case 3: case 9: append_histogram(text, names, tag, v, length); return;
    case 4:
        if (length == 16) {
            // The bytes hold current, min, avg and max at 0, 4, 8 and 12, and they are written in
            // the order current, avg, min, max.
            append_attribute(text, names, "\r\n\t\t ", "temperature", "%f", static_cast<double>(be_float_at(v, 0)));
            append_attribute(text, names, "\r\n\t\t ", "temperature_avg", "%f",
                             static_cast<double>(be_float_at(v, 8)));
            append_attribute(text, names, "\r\n\t\t ", "temperature_min", "%f",
                             static_cast<double>(be_float_at(v, 4)));
            append_attribute(text, names, "\r\n\t\t ", "temperature_max", "%f",
                             static_cast<double>(be_float_at(v, 12)));
        }
        return;
    case 5:
        if (length == 4)
            append_attribute(text, names, " ", "counter", "%u", read_be32(v));
        return;
    case 6:
        if (length == 4)
            append_attribute(text, names, " ", "pulse_max", "%u", read_be32(v));
        return;
    case 7: case 10: append_curve(text, names, tag, v, length, zone_offset); return;
    default: return;
    }
}

void append_pressure_logger(Tmy_string* text, Tattribute_names* names, const uint8_t* d, unsigned count,
                            int zone_offset)
{
    append_attribute(text, names, " ", "type", "vornhal.pressure_logger");
    // Byte 0 is the sensor kind, so items start at 1. The caller has checked that count is at
    // least 8, so count - 1 and count - 4 do not wrap.
    unsigned index = 1;
    while (index + item_head <= count && index < count - 1) {
        const unsigned tag = d[index];
        const unsigned length = read_be16(d + index + 1);
        const unsigned value = index + item_head;
        // Items tagged 'F' are passed over, and a value is decoded only when its whole length lies
        // within count.
        if (tag != 'F' && index <= count - 4 && length <= count - value)
            append_pressure_item(text, names, tag, d + value, length, zone_offset);
        // The index moves past the value whether or not it was decoded, so a skipped item leaves
        // the next header where the length says.
        index = value + length;
    }
}

void append_ultrasonic_sensor(Tmy_string* text, Tattribute_names* names, const uint8_t* d, unsigned count)
{
    append_attribute(text, names, " ", "type", "vornhal.ultrasonic_sensor");
    unsigned index = 1;
    while (index + item_head <= count && index < count - 1) {
        const unsigned tag = d[index];
        const unsigned length = read_be16(d + index + 1);
        // Here the index moves past only the bytes read below, not past the item's declared
        // length.
        index += item_head;
        // 'F' items are passed over, as is a header that reaches the data's last byte.
        if (tag == 'F' || index > count - 1)
            continue;
        if (tag == 1) {
            if (index + 4 <= count)
                append_attribute(text, names, " ", "snr", "%u", read_be32(d + index));
            // The snr takes 4 bytes even when they were not all there, which ends the loop.
            index += 4;
        } else if (tag == 2) {
            append_attribute(text, names, " ", "content", "curve");
            if (length > 7) {
                // Values are BE16, two bytes each, so a 20-byte value gives 10 of them; reading
                // stops early at the data's end.
                const unsigned values = length / 2;
                append_attribute(text, names, " ", "nbr_of_values", "%u", values);
                for (unsigned i = 0; i < values && index + 2 <= count; ++i, index += 2) {
                    if (i % 16 == 0)
                        text->append("\r\n\t\t");
                    append_attribute(text, names, " ", ("v_" + std::to_string(i)).c_str(), "%u",
                                     read_be16(d + index));
                }
            }
        }
    }
}

}  // namespace

void Tattribute_names::use(const char* name)
{
    // Marks name as taken, so unique will not hand it out unchanged.
    names.emplace(name);
}

std::string Tattribute_names::unique(const char* name)
{
    std::string candidate = name;
    if (names.count(candidate) != 0) {
        // Each name has its own counter, which starts at 2 and is kept between calls. With "snr"
        // taken, calls give "snr_2" and then "snr_3", skipping any variant already used.
        unsigned& number = next_number.try_emplace(candidate, 2u).first->second;
        do
            candidate = std::string(name) + "_" + std::to_string(number++);
        while (names.count(candidate) != 0);
    }
    names.insert(candidate);
    return candidate;
}

void flash_append_gps(Tmy_string* text, const uint8_t* bytes, unsigned count)
{
    if (count == 0)
        return;
    // The sentence ends where its last byte is, or at an earlier NUL.
    std::string sentence(reinterpret_cast<const char*>(bytes), count - 1);
    sentence = sentence.substr(0, sentence.find('\0'));
    const std::vector<std::string> fields = split_fields(sentence);
    // The sentence needs at least 12 fields here. Status is at 2, latitude and hemisphere at 3–4,
    // longitude and side at 5–6, speed at 7 and heading at 8.
    if (fields.size() <= 11)
        return;
    // Any status other than "A", including an empty one, is written as invalid, with no position.
    if (fields[2] != "A") {
        text->append(" status=\"invalid\"");
        return;
    }
    double latitude = 0;
    double longitude = 0;
    double knots = 0;
    double heading = 0;
    // A fix whose numbers are not numbers as a whole is no fix.
    if (!nmea_angle(fields[3], 2, &latitude) || !nmea_angle(fields[5], 3, &longitude) ||
        !nmea_number(fields[7], &knots) || !nmea_number(fields[8], &heading)) {
        text->append(" status=\"invalid\"");
        return;
    }
    // Anything other than "N" or "E", an empty field included, makes the angle negative.
    if (fields[4] != "N")
        latitude = -latitude;
    if (fields[6] != "E")
        longitude = -longitude;
    text->appendf(" latitude=\"%f\" longitude=\"%f\"", latitude, longitude);
    // Knots become km/h here: 10 knots gives 18.52.
    text->appendf(" speed=\"%f\"", knots * 1.852);
    text->appendf(" heading=\"%f\" status=\"valid\"", heading);
}

void flash_append_sensor_dump(Tmy_string* text, const uint8_t* data, unsigned count, Tattribute_names* names,
                              int zone_offset)
{
    // The whole dump is logged before any check, even when it is too short to decode.
    log_printf("size=%u", count);
    log_hex_dump_labelled("dump_vornhal", data, count, dump_bytes_per_line);
    text->append("\r\n\t");
    // A dump shorter than 8 bytes gets only the line break and tab.
    if (count < 8)
        return;
    if (data[0] == SENSOR_PRESSURE_LOGGER)
        append_pressure_logger(text, names, data, count, zone_offset);
    else if (data[0] == SENSOR_ULTRASONIC)
        append_ultrasonic_sensor(text, names, data, count);
}
