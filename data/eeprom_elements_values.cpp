// Value records, text records and the small block records of a configuration.
#include <cstring>

#include "data/eeprom_attributes.h"
#include "data/eeprom_compile_errors.h"
#include "data/eeprom_elements.h"
#include "data/eeprom_fields.h"
#include "data/eeprom_record.h"

namespace eeprom {

namespace {

// The PIN's characters are packed into the four bytes of one value record.
constexpr unsigned pin_length = 4;
// SMS_TEXT_FORMAT keeps its index in four bits.
constexpr Tfield_range sms_text_format_index{0, 15};

// Five bytes: the tag, then the value through appendU32.
void append_value_record(Teeprom_configurer& image, unsigned char tag, unsigned value)
{
    image.appendByte(tag);
    image.appendU32(value);
}

// Records whose bytes go in one by one, so that a page end can cut them.
void append_value_bytes(Teeprom_configurer& image, unsigned char tag, unsigned value)
{
    // Most significant byte first: 0x01020304 goes in as 01 02 03 04 after the tag.
    image.appendByte(tag);
    for (int shift = 24; shift >= 0; shift -= 8)
        image.appendByte(static_cast<unsigned char>(value >> shift));
}

// A flag is "on" or "off": any other text ("1", "yes", "true") is refused
// rather than read as off, which would silently stop what it meant to start.
unsigned char flag_if_on(Txml_element element, const char* name, unsigned char bit)
{
    // Through the on_off word table, "on" gives the bit and "off" gives 0.
    return attribute_word_field(element, name, 0) ? bit : 0;
}

}  // namespace

int compile_value(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    int value = 0;
    // A missing value, or one that is not a number, writes no record at all.
    if (attribute_int(element, "value", &value))
        append_value_record(image, tag, static_cast<unsigned>(value));
    return 0;
}

int compile_value_five_bytes(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    // Unlike compile_value, a missing value still writes a record, holding 0.
    append_value_bytes(image, tag, static_cast<unsigned>(attribute_int_or(element, "value", 0)));
    return 0;
}

int compile_station_id(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    // Without "value", the station id held by the image is written.
    const int id = attribute_int_or(element, "value", static_cast<int>(image.stationId()));
    append_value_record(image, tag, static_cast<unsigned>(id));
    return 0;
}

int compile_pin_code(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    // A cut or replaced PIN would lock the technician out of the logger.
    const char* pin = nullptr;
    // An explicit PIN goes through the text-field table, which gives PIN_CODE four bytes; when
    // that read yields null, no record is written. The station's own PIN is not in that table, so
    // its length is checked here.
    if (attribute_text(element, "value")) {
        pin = attribute_text_field(element, "value");
        if (!pin)
            return 0;
    } else {
        pin = image.pinText().c_str();
        if (std::strlen(pin) > pin_length) {
            log_compile_error("Teeprom_configurer, PIN_CODE takes at most %u bytes; the station's pin \"%s\" has %zu",
                              pin_length, pin, std::strlen(pin));
            return eeprom_result_error;
        }
    }
    unsigned value = 0;
    for (unsigned i = 0; i < pin_length; ++i)
        value = (value << 8) | static_cast<unsigned char>(i < std::strlen(pin) ? pin[i] : 0);
    append_value_record(image, tag, value);
    return 0;
}

int compile_sysctrl(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    unsigned char acq = flag_if_on(element, "acq_enabled", 0x01) | flag_if_on(element, "acq_automatic", 0x02) |
                        flag_if_on(element, "acq_dump", 0x04) | flag_if_on(element, "acq_on_ring", 0x10) |
                        flag_if_on(element, "acq_fast_interval", 0x20);
    // "on" is the plain store the setup writer names.
    acq |= static_cast<unsigned char>(attribute_word_field(element, "flash_store", 0));
    const unsigned char gsm = flag_if_on(element, "gsm_enabled", 0x01) | flag_if_on(element, "gsm_call", 0x02) |
                              flag_if_on(element, "gprs", 0x04) | flag_if_on(element, "gprs_server", 0x08) |
                              flag_if_on(element, "call_on_ring", 0x10) | flag_if_on(element, "acq_sync", 0x20);
    const unsigned address = attribute_byte_or(element, "address", 0);
    const unsigned time_zone = attribute_byte_or(element, "time_zone", 0);
    // Packed acq, gsm, address, time zone, high byte first: acq 0x03, gsm 0x01, address 5, zone 1
    // give 0x03010501.
    append_value_bytes(image, tag, (unsigned{acq} << 24) | (unsigned{gsm} << 16) | (address << 8) | time_zone);
    return 0;
}

int compile_text(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const char* text = attribute_text_field(element, "value");
    // A missing or refused text writes no record.
    if (!text)
        return 0;
    const unsigned length_offset = image.beginBlock(tag);
    append_chars(image, text);
    image.endBlock(length_offset);
    return 0;
}

int compile_string(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const unsigned char index = attribute_byte_or(element, "index", 0);
    append_byte_and_text(image, tag, index, attribute_text_field(element, "value"));
    return 0;
}

int compile_sms_text_format(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const char* text = attribute_text_field(element, "value");
    // Three head bytes come before the characters: an index of 0 to 15, the format word and a zero
    // byte.
    const unsigned length_offset = image.beginBlock(tag);
    image.appendByte(static_cast<unsigned char>(attribute_number_or(element, "index", sms_text_format_index, 0)));
    image.appendByte(static_cast<unsigned char>(attribute_word_field(element, "format", 0)));
    image.appendByte(0);
    append_chars(image, text);
    image.endBlock(length_offset);
    return 0;
}

// The tag is fixed at 6; the third argument serves only as the index used when "index" is absent.
int compile_const(Teeprom_configurer& image, Txml_element element, unsigned char default_index)
{
    constexpr unsigned char const_tag = 6;
    const unsigned length_offset = image.beginBlock(const_tag);
    image.appendByte(attribute_byte_or(element, "index", default_index));
    image.appendU32(attribute_const_value(element));
    image.endBlock(length_offset);
    return 0;
}

int compile_system_config(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    Tpositioned_bytes data;
    long long value = 0;
    // "data0" is tried first, and "filter" is read only when "data0" gives no number; either one
    // fills byte 0.
    if (attribute_number(element, "data0", field_8bit, &value) || attribute_number(element, "filter", field_8bit, &value))
        data.set(0, static_cast<int>(value));
    // Names for bytes 1 to 6; bytes 0 and 3 are null here because they are handled separately.
    static const char* const positioned[] = {nullptr, "acq_number", "gsm_number", nullptr,
                                             "pulse_polarity", "pulse_pullup", "async_events"};
    for (unsigned position = 1; position < 7; ++position)
        if (positioned[position] && attribute_number(element, positioned[position], field_8bit, &value))
            data.set(position, static_cast<int>(value));
    // Both share one byte, each given with its bits in place; a value with
    // another bit set is refused, not cut to its own bits.
    if (attribute_number(element, "gsm_credit_check", Tfield_range{0, 1}, &value))
        data.setBits(3, static_cast<int>(value));
    // Only the high nibble may be set: 48 is accepted, 50 is refused, and byte 3 is left as it
    // was.
    if (attribute_number(element, "next_monitor", field_8bit, &value)) {
        if ((static_cast<unsigned>(value) & 0x0Fu) != 0)
            refuse_attribute(element, "next_monitor", attribute_text(element, "next_monitor"),
                             "is not a number of bits 4 to 7 (0, 16, 32 ... 240)");
        else
            data.setBits(3, static_cast<int>(value) & 0xF0);
    }
    data.appendBlock(image, tag);
    return 0;
}

}  // namespace eeprom
