/*
 * Holds tables, keyed by element name and attribute name, that give how many bytes a text
 * attribute may hold and which words an attribute accepts, together with the numbers those words
 * stand for. attribute_text_field looks up the room for the element's name and attribute, then
 * reads the text capped to it. attribute_word_field finds the word table the same way and hands it
 * to attribute_word. Names match exactly, case included, and the first matching row wins. An
 * attribute given on a pair absent from a table is refused, and the caller gets null or its
 * fallback. text_fields and word_fields expose both tables with their counts.
 */
#include "data/eeprom_fields.h"

#include <cstring>

#include "data/eeprom_compile_errors.h"

namespace eeprom {

namespace {

constexpr unsigned text_record_room = 255;  // what a record's length byte says
// Leaves 6 of the 255 bytes for the head these records write before their text.
constexpr unsigned indexed_text_room = 249;  // STRING and SMS_TEXT_FORMAT keep room for their heads
// Matches the four bytes a PIN_CODE value record packs.
constexpr unsigned pin_room = 4;
// The index byte of SNR_TEXT leaves this much of its 32 bytes to the parts.
constexpr unsigned snr_text_room = 31;

// Rooms are looked up by element and attribute together, so SNR_TEXT's "text" gets 31 bytes while
// a plain "value" text gets 255.
const Ttext_field texts[] = {
    {"SMS_NUMBER", "value", text_record_room},
    {"PHONE_NUMBER", "value", text_record_room},
    {"SMS_TEXT_ACQ", "value", text_record_room},
    {"SMS_TEXT_EOL", "value", text_record_room},
    {"SMS_NUMBER_1", "value", text_record_room},
    {"SMS_NUMBER_2", "value", text_record_room},
    {"SMS_NUMBER_3", "value", text_record_room},
    {"SMS_NUMBER_4", "value", text_record_room},
    {"SMS_NUMBER_5", "value", text_record_room},
    {"SMS_NUMBER_6", "value", text_record_room},
    {"SMS_NUMBER_7", "value", text_record_room},
    {"SMS_TEXT_1", "value", text_record_room},
    {"SMS_TEXT_2", "value", text_record_room},
    {"SMS_TEXT_3", "value", text_record_room},
    {"SMS_TEXT_4", "value", text_record_room},
    {"GPRS_URL", "value", text_record_room},
    {"HTTP_URL", "value", text_record_room},
    {"USERNAME", "value", text_record_room},
    {"PASSWORD", "value", text_record_room},
    {"GPRS_APN_USERNAME", "value", text_record_room},
    {"GPRS_APN_PASSWORD", "value", text_record_room},
    {"GPRS_APN_NAME", "value", text_record_room},
    {"STRING", "value", indexed_text_room},
    {"SMS_TEXT_FORMAT", "value", indexed_text_room},
    {"HTTP_HOST", "host", text_record_room},
    {"GPRS_TCP", "server", text_record_room},
    {"PIN_CODE", "value", pin_room},
    {"SNR_TEXT", "text", snr_text_room},
};

const Tword_value on_off[] = {{"on", 1}, {"off", 0}};
// "on" sets no bit; "none" and "off" both give 0x40.
const Tword_value flash_stores[] = {{"on", 0}, {"fast", 0x08}, {"none", 0x40}, {"off", 0x40}};
const Tword_value sms_text_formats[] = {{"float0_1", 0}, {"float0_1000", 1}, {"int_1", 2}};
const Tword_value security_authentications[] = {{"PIN", 0}, {"secret32", 1}, {"challenge32", 2}, {"none", 3}};
const Tword_value encryptions[] = {{"none", 0}, {"prng32", 1}};
const Tword_value com_authentications[] = {{"none", 0}, {"pap", 0x01}, {"chap", 0x02}};
// Values 10 to 12 have no word and cannot be written through this table.
const Tword_value radio_controls[] = {
    {"wmbust1", 0}, {"lrw12", 1}, {"lrw11", 2},   {"lrw10", 3},    {"lrw9", 4},    {"lrl12", 5}, {"lrl11", 6},
    {"lrl10", 7},   {"lrl9", 8},  {"kineis1", 9}, {"noradio", 13}, {"wbusl1", 14}, {"lrwadr", 15}};
// Accepts either "1" or "on", and either "0" or "off".
const Tword_value switches[] = {{"1", 1}, {"on", 1}, {"0", 0}, {"off", 0}};
const Tword_value digits[] = {{"1", 1}, {"0", 0}};
const Tword_value postpones[] = {{"none", 0}, {"day", 0x01}, {"acq", 0x02}};
// These values fill the top two bits of the alarm timeout byte.
const Tword_value timeout_units[] = {{"min", 0x40}, {"hour", 0x80}, {"day", 0xC0}};
// The numbers are what the alarm record stores to name which SMS number is used.
const Tword_value sms_numbers[] = {{"SMS_NUMBER", 1},    {"SMS_NUMBER_1", 97},  {"SMS_NUMBER_2", 98},
                                   {"SMS_NUMBER_3", 99}, {"SMS_NUMBER_4", 100}, {"SMS_NUMBER_5", 101},
                                   {"SMS_NUMBER_6", 102}, {"SMS_NUMBER_7", 103}};
const Tword_value sms_texts[] = {{"SMS_TEXT_ACQ", 3}, {"SMS_TEXT_EOL", 4}, {"SMS_TEXT_1", 113},
                                 {"SMS_TEXT_2", 114}, {"SMS_TEXT_3", 115}, {"SMS_TEXT_4", 116}};
// An OBIS item is an integer or, without the word, a value of the meter's own kind.
const Tword_value obis_types[] = {{"integer", 0x40}};
// "lt" gives 1; a threshold entry turns any nonzero result into bit 0x80 of its head.
const Tword_value comparisons[] = {{"lt", 1}, {"ge", 0}};
const Tword_value conditions[] = {{"z=0", 0x6A}, {"z=1", 0x68}};
const Tword_value wait_units[] = {{"min", 0x80}};
// "var0" and "modbus_address" both stand for 0.
const Tword_value variables[] = {{"var0", 0}, {"modbus_address", 0}, {"var1", 1}, {"var2", 2}, {"var3", 3}};

// Expands to the array and its element count, so it works only on true arrays, not on pointers.
#define WORDS(table) table, sizeof table / sizeof table[0]

// One word table may serve several pairs, as com_authentications does for both COM_CONFIG and
// GSM_CONFIG.
const Tword_field words[] = {
    {"SYSCTRL", "acq_enabled", WORDS(on_off)},
    {"SYSCTRL", "acq_automatic", WORDS(on_off)},
    {"SYSCTRL", "acq_dump", WORDS(on_off)},
    {"SYSCTRL", "acq_on_ring", WORDS(on_off)},
    {"SYSCTRL", "acq_fast_interval", WORDS(on_off)},
    {"SYSCTRL", "gsm_enabled", WORDS(on_off)},
    {"SYSCTRL", "gsm_call", WORDS(on_off)},
    {"SYSCTRL", "gprs", WORDS(on_off)},
    {"SYSCTRL", "gprs_server", WORDS(on_off)},
    {"SYSCTRL", "call_on_ring", WORDS(on_off)},
    {"SYSCTRL", "acq_sync", WORDS(on_off)},
    {"SYSCTRL", "flash_store", WORDS(flash_stores)},
    {"SMS_TEXT_FORMAT", "format", WORDS(sms_text_formats)},
    {"SECURITY_CONFIG", "authentication_mode", WORDS(security_authentications)},
    {"SECURITY_CONFIG", "encryption_mode", WORDS(encryptions)},
    {"COM_CONFIG", "authentication", WORDS(com_authentications)},
    {"GSM_CONFIG", "authentication", WORDS(com_authentications)},
    {"COM_CONFIG", "option_radio_control", WORDS(radio_controls)},
    {"GSM_CONFIG", "option_radio_control", WORDS(radio_controls)},
    {"RADIO_CONFIG", "send_confirmed", WORDS(switches)},
    {"RADIO_CONFIG", "OTAA_safe", WORDS(digits)},
    {"RADIO_CONFIG", "block_time_sync", WORDS(switches)},
    {"RADIO_CONFIG", "ack_postpone", WORDS(postpones)},
    {"ALARM_INPUT", "timeout_unit", WORDS(timeout_units)},
    {"ALARM_INPUT", "second_sms_number", WORDS(sms_numbers)},
    {"ALARM_INPUT", "sms_text", WORDS(sms_texts)},
    {"OBIS_ITEM", "type", WORDS(obis_types)},
    {"FILTER_BLOCK_VIF", "change_mode_on_change", WORDS(digits)},
    {"SNR_VALUE_THRESHOLD", "compare", WORDS(comparisons)},
    {"ACQ", "compare", WORDS(comparisons)},
    {"ACQ32", "compare", WORDS(comparisons)},
    {"ACQ_FLUO", "compare", WORDS(comparisons)},
    {"ACQ_INSTRUMENT", "compare", WORDS(comparisons)},
    {"TEST_CONDITION", "condition", WORDS(conditions)},
    {"VAR_WAIT", "unit", WORDS(wait_units)},
    {"VAR_WAIT", "duration", WORDS(variables)},
    {"VAR_BIT_TEST", "var", WORDS(variables)},
    {"VAR_BIT_CLEAR", "var", WORDS(variables)},
    {"VAR_BIT_SET", "var", WORDS(variables)},
    {"VAR_SHIFT_RIGHT", "var", WORDS(variables)},
    {"VAR_COPY", "src", WORDS(variables)},
    {"VAR_COPY", "dest", WORDS(variables)},
};

#undef WORDS

// A null name on either side never matches.
bool names(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

}  // namespace

const Ttext_field* text_fields(unsigned* count)
{
    *count = sizeof texts / sizeof texts[0];
    return texts;
}

const Tword_field* word_fields(unsigned* count)
{
    *count = sizeof words / sizeof words[0];
    return words;
}

const char* attribute_text_field(Txml_element element, const char* name)
{
    // A pair absent from the table gets room 0 in the refusal and returns null, so the caller
    // writes nothing.
    const char* element_name = xml_GetName(element);
    for (const Ttext_field& field : texts)
        if (names(field.element, element_name) && names(field.attribute, name))
            return attribute_text_up_to(element, name, field.room);
    // A compiler asks only for the fields of the table; a text of no known
    // room goes nowhere.
    const char* text = attribute_text(element, name);
    if (text)
        refuse_text(element, name, text, 0);
    return nullptr;
}

const Tword_field* find_word_field(const char* element, const char* name)
{
    // A linear scan; only the first row for a pair can ever be reached.
    for (const Tword_field& field : words)
        if (names(field.element, element) && names(field.attribute, name))
            return &field;
    return nullptr;
}

int attribute_word_field(Txml_element element, const char* name, int fallback)
{
    const Tword_field* field = find_word_field(xml_GetName(element), name);
    // With no table row, any given text is refused with an empty word list; a missing attribute
    // silently gives the fallback.
    if (!field) {
        if (const char* text = attribute_text(element, name))
            refuse_attribute(element, name, text, "is none of its words ()");
        return fallback;
    }
    return attribute_word(element, name, field->words, field->count, fallback);
}

}  // namespace eeprom
