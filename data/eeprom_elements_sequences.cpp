// Alarm inputs and acquisition sequences.
#include <string>

#include "base/parse.h"
#include "data/eeprom_attributes.h"
#include "data/eeprom_compile_errors.h"
#include "data/eeprom_elements.h"
#include "data/eeprom_fields.h"
#include "data/eeprom_record.h"

namespace eeprom {

namespace {

// Counts the seven bytes after the tag and length byte: trigger, timeout, start, end, SMS number,
// SMS text and actions.
constexpr unsigned char alarm_record_length = 7;
// Inputs 0 to 3; each input's record takes the base tag plus its number.
constexpr int alarm_inputs = 4;

struct Ttrigger {
    const char* name;
    int polarity;
    int enable;
};

// Pulse n uses bit n as its enable bit; "GOES_TO_1" also sets that bit in polarity. The power-loss
// triggers enable no bit and differ only in polarity.
const Ttrigger triggers[] = {
    {"ALARM_IF_POWER_LOSS", 0, 0},       {"ALARM_IF_POWER_NOT_LOSS", 1, 0},
    {"ALARM_IF_PULSE0_GOES_TO_1", 1, 1}, {"ALARM_IF_PULSE0_GOES_TO_0", 0, 1},
    {"ALARM_IF_PULSE1_GOES_TO_1", 2, 2}, {"ALARM_IF_PULSE1_GOES_TO_0", 0, 2},
    {"ALARM_IF_PULSE2_GOES_TO_1", 4, 4}, {"ALARM_IF_PULSE2_GOES_TO_0", 0, 4},
    {"ALARM_IF_PULSE3_GOES_TO_1", 8, 8}, {"ALARM_IF_PULSE3_GOES_TO_0", 0, 8},
};

// The tags of acquisition sequences 0 to 3.
const unsigned char sequence_tags[] = {8, 9, 10, 25};

// Fields of the record that are a nibble or six bits of one byte.
constexpr Tfield_range nibble{0, 15};
constexpr Tfield_range six_bits{0, 63};

// A missing field gives 0; a given one must lie in 0 to 15.
int nibble_or_0(Txml_element element, const char* name)
{
    return static_cast<int>(attribute_number_or(element, name, nibble, 0));
}

unsigned char nibbles(Txml_element element, const char* high, const char* low)
{
    // Packs two nibbles, high first: start_and=2, start_or=5 gives 0x25.
    return static_cast<unsigned char>((nibble_or_0(element, high) << 4) | nibble_or_0(element, low));
}

// Lists every trigger name, comma separated, for the refusal message.
std::string trigger_words_reason()
{
    std::string reason = "is none of its words (";
    for (const Ttrigger& trigger : triggers)
        reason.append(&trigger == triggers ? "" : ", ").append(trigger.name);
    return reason + ")";
}

}  // namespace

int compile_alarm_input(Teeprom_configurer& image, Txml_element element, unsigned char tag)
{
    const int input = attribute_int_or(element, "value", 0);
    if (input < 0 || input >= alarm_inputs) {
        log_compile_error("Erroneous ALARM_INPUT value=\"%d\"", input);
        return eeprom_result_error;
    }
    int polarity = nibble_or_0(element, "polarity");
    int enable = nibble_or_0(element, "enable");
    // A named trigger overrides any "polarity" and "enable" given beside it, matched without
    // regard to case. An unknown name is refused, and the separate nibbles stay in force.
    if (const char* trigger = attribute_text(element, "trigger")) {
        const Ttrigger* named = nullptr;
        for (const Ttrigger& candidate : triggers)
            if (text_compare_nocase(trigger, candidate.name) == 0)
                named = &candidate;
        if (!named)
            refuse_attribute(element, "trigger", trigger, trigger_words_reason().c_str());
        else {
            polarity = named->polarity;
            enable = named->enable;
        }
    }
    // Any nonzero number sets the action's bit; the four actions take bits 0 to 3.
    const unsigned char actions = (attribute_int_or(element, "go_fast", 0) != 0 ? 0x01 : 0) |
                                  (attribute_int_or(element, "start_acq", 0) != 0 ? 0x02 : 0) |
                                  (attribute_int_or(element, "start_acq2", 0) != 0 ? 0x04 : 0) |
                                  (attribute_int_or(element, "start_gsm", 0) != 0 ? 0x08 : 0);
    image.appendByte(static_cast<unsigned char>(tag + input));
    image.appendByte(alarm_record_length);
    // Polarity is stored inverted in the high nibble. ALARM_IF_PULSE1_GOES_TO_1 (polarity 2,
    // enable 2) gives ((2^0xFF)&0x0F)<<4 = 0xD0, then 0xD0|2 = 0xD2.
    image.appendByte(static_cast<unsigned char>((((polarity ^ 0xFF) & 0x0F) << 4) | (enable & 0x0F)));
    // A timeout of 0 to 63 takes the low six bits and the unit word the top two: 10 hours gives
    // 10|0x80 = 0x8A.
    image.appendByte(static_cast<unsigned char>(attribute_number_or(element, "timeout", six_bits, 0) |
                                                attribute_word_field(element, "timeout_unit", 0)));
    image.appendByte(nibbles(element, "start_and", "start_or"));
    image.appendByte(nibbles(element, "end_and", "end_or"));
    image.appendByte(static_cast<unsigned char>(attribute_word_field(element, "second_sms_number", 0)));
    image.appendByte(static_cast<unsigned char>(attribute_word_field(element, "sms_text", 0)));
    image.appendByte(actions);
    return 0;
}

// The tag argument is ignored; the record's tag comes from sequence_tags, indexed by "value".
int compile_acquisition_sequence(Teeprom_configurer& image, Txml_element element, unsigned char)
{
    const int sequence = attribute_int_or(element, "value", 0);
    if (sequence < 0 || sequence >= static_cast<int>(sizeof sequence_tags)) {
        log_compile_error("Erroneous acquisition sequence number %d", sequence);
        return eeprom_result_error;
    }
    // beginBlock returns where the length byte sits. The 0x00 terminator and endBlock run even
    // when compileBlock returns true, so the block is closed either way before the error is
    // returned.
    const unsigned length_offset = image.beginBlock(sequence_tags[sequence]);
    const bool failed = image.compileBlock(element);
    image.appendByte(0x00);
    image.endBlock(length_offset);
    return failed ? eeprom_result_error : 0;
}

}  // namespace eeprom
