// Communication records: servers, keys, network settings and the radio.
#include "data/eeprom_attributes.h"
#include "data/eeprom_elements.h"
#include "data/eeprom_fields.h"
#include "data/eeprom_record.h"

namespace eeprom {

namespace {

constexpr unsigned app_eui_size = 8;
// The records keep one byte of port: a port is no signed number.
constexpr Tfield_range port_byte{0, 255};

// An absent port yields 0. Because the range is 0 to 255, the cast to one byte loses nothing.
unsigned char port_or_0(Txml_element element)
{
    return static_cast<unsigned char>(attribute_number_or(element, "port", port_byte, 0));
}

}  // namespace

// The record holds the tag, one port byte, then the host text.
int compile_http_host(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const unsigned char port = port_or_0(element);
    append_byte_and_text(image, tag, port, attribute_text_field(element, "host"));
    return 0;
}

// Block layout in order: the dotted ip, the port byte, then the server characters. endBlock fills
// in the length at length_offset once the size is known.
int compile_gprs_tcp(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const unsigned char port = port_or_0(element);
    const unsigned length_offset = image.beginBlock(tag);
    append_dotted(image, element, "ip");
    image.appendByte(port);
    append_chars(image, attribute_text_field(element, "server"));
    image.endBlock(length_offset);
    return 0;
}

int compile_server_ip(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const unsigned length_offset = image.beginBlock(tag);
    append_dotted(image, element, "value");
    image.endBlock(length_offset);
    return 0;
}

// The key starts zeroed, so an absent value_hex leaves a key of zero bytes in the record.
int compile_com_key(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    unsigned char key[eeprom_key_size] = {};
    attribute_hex_bytes(element, "value_hex", key, eeprom_key_size);
    Trecord record(2 + eeprom_key_size);
    record.open(tag);
    record.addBytes(key, eeprom_key_size);
    record.closeLength();
    record.appendWhole(image);
    return 0;
}

// The layout is a mode byte, a 32-bit address and a big-endian 16-bit register; absent attributes
// give zeros.
int compile_task_configuration(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const unsigned length_offset = image.beginBlock(tag);
    image.appendByte(attribute_byte_or(element, "mode", 0));
    image.appendU32(attribute_uint_or(element, "address", 0));
    append_be16(image, attribute_u16_or(element, "register", 0));
    image.endBlock(length_offset);
    return 0;
}

// The order of fields here is the byte order in the block: ip, mask, gateway, mscp port, dns,
// modbus port.
int compile_ethernet_ip(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const unsigned length_offset = image.beginBlock(tag);
    append_dotted(image, element, "fixed_ip");
    append_dotted(image, element, "mask");
    append_dotted(image, element, "gateway");
    append_be16(image, attribute_u16_or(element, "mscp_port", 0));
    append_dotted(image, element, "dns");
    append_be16(image, attribute_u16_or(element, "modbus_port", 0));
    image.endBlock(length_offset);
    return 0;
}

// The two mode words are cast to one byte each, so only their low 8 bits are stored.
int compile_security_config(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const unsigned length_offset = image.beginBlock(tag);
    image.appendByte(static_cast<unsigned char>(attribute_word_field(element, "authentication_mode", 0)));
    image.appendByte(static_cast<unsigned char>(attribute_word_field(element, "encryption_mode", 0)));
    image.appendByte(attribute_byte_or(element, "challenge_validity", 0));
    append_be16(image, attribute_u16_or(element, "authentication_duration", 0));
    image.endBlock(length_offset);
    return 0;
}

// Bytes are placed by position: byte 0 holds authentication and bit 0x04, bytes 1 to 4 the named
// numbers, byte 5 the packed radio options, and bytes 6 and 7 device_type and ext_config. Only
// attributes that are present set anything.
int compile_com_config(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    // Options that are bits of one byte take only what their bits hold.
    constexpr Tfield_range one_bit{0, 1};
    constexpr Tfield_range two_bits{0, 3};
    Tpositioned_bytes data;
    long long value = 0;
    if (attribute_text(element, "authentication"))
        data.set(0, attribute_word_field(element, "authentication", 0));
    // A flag of one bit: 0 or 1, never a number whose other bits are dropped.
    if (attribute_number(element, "use_apn_in_4g", one_bit, &value))
        data.setBits(0, value ? 0x04 : 0);
    // Slot 0 is null because position 0 is filled from authentication above, and the loop starts
    // at 1.
    static const char* const positioned[] = {nullptr, "gsm_interval_random", "dot", "media1", "media2"};
    for (unsigned position = 1; position < 5; ++position)
        if (attribute_number(element, positioned[position], field_8bit, &value))
            data.set(position, static_cast<int>(value));
    if (attribute_number(element, "option_freq", one_bit, &value))
        data.setBits(5, static_cast<int>(value));
    // Byte 5 packs freq into bit 0, gain into bits 1 and 2, OTAA into bit 3 and control from bit
    // 4. For example, freq=1, gain=2 and OTAA=1 give 1|4|8 = 0x0D.
    if (attribute_number(element, "option_gain", two_bits, &value))
        data.setBits(5, static_cast<int>(value) << 1);
    // Both spellings are accepted; the upper-case one is read first, and the short-circuit skips
    // the other.
    if (attribute_number(element, "option_radio_OTAA", one_bit, &value) ||
        attribute_number(element, "option_radio_otaa", one_bit, &value))
        data.setBits(5, static_cast<int>(value) << 3);
    // -1 marks the attribute as absent, so a control of 0 is still written.
    const int control = attribute_word_field(element, "option_radio_control", -1);
    if (control >= 0)
        data.setBits(5, control << 4);
    if (attribute_number(element, "device_type", field_8bit, &value))
        data.set(6, static_cast<int>(value));
    if (attribute_number(element, "ext_config", field_8bit, &value))
        data.set(7, static_cast<int>(value));
    data.appendBlock(image, tag);
    return 0;
}

int compile_radio_config(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    // Flags start from the config byte; then bits 0x10, 0x20 and 0x04 are set by the three
    // options, and ack_postpone is ORed in as it stands.
    int flags = attribute_byte_or(element, "config", 0);
    if (attribute_word_field(element, "send_confirmed", 0))
        flags |= 0x10;
    if (attribute_word_field(element, "OTAA_safe", 0))
        flags |= 0x20;
    if (attribute_word_field(element, "block_time_sync", 0))
        flags |= 0x04;
    flags |= attribute_word_field(element, "ack_postpone", 0);

    // Layout: byte 0 holds the flags, bytes 1 to 4 netID, bytes 5 to 8 devAddr, and the keys start
    // at byte 9.
    unsigned char data[9 + 2 * eeprom_key_size] = {};
    data[0] = static_cast<unsigned char>(flags);
    put_be32(data + 1, attribute_hex_number(element, "netID_hex", 4));
    put_be32(data + 5, attribute_hex_number(element, "devAddr_hex", 4));
    // Each key is given whole: a short one padded with zero bytes would be
    // another key, which the network would refuse without a word here.
    unsigned length = 10;
    if (attribute_hex_key(element, "nwkSkey_hex", data + 9, eeprom_key_size))
        length = 25;
    // The length only grows: AppEUI alone gives 17, while with nwkSkey it stays 25, and appSkey
    // takes the whole buffer.
    if (attribute_hex_key(element, "AppEUI_hex", data + 9, app_eui_size))
        length = length < 17 ? 17 : length;
    if (attribute_hex_key(element, "appSkey_hex", data + 9 + eeprom_key_size, eeprom_key_size))
        length = sizeof data;
    Trecord record(2 + sizeof data);
    record.open(tag);
    record.addBytes(data, length);
    record.closeLength();
    record.appendWhole(image);
    return 0;
}

}  // namespace eeprom
