/*
 * Compiles the instruction elements of acquisition sequences into bytecode, and reads such
 * bytecode back as element text. compile_instruction looks an element up by name in the
 * instructions table, checks its dialect against the image's layout, and refuses children and
 * inner text where the element holds no instructions. It then calls the element's compiler, which
 * appends bytes to the Teeprom_configurer image. LOOP and TEST_CONDITION recurse through
 * compile_children and compile_instruction, and Toutcome carries refusals and failures back up, so
 * that only the walker of a block logs an unknown element. In the other direction,
 * instructionLength sizes each opcode, findAcq32 and getSequenceTimeout walk sequence records on a
 * page, and writeSequenceText turns a whole sequence into lines through write_instruction.
 */
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/parse.h"
#include "data/eeprom_attributes.h"
#include "data/eeprom_compile_errors.h"
#include "data/eeprom_configurer.h"
#include "data/eeprom_elements.h"
#include "data/eeprom_fields.h"

using namespace eeprom;

namespace {

// Opcodes the walkers and the text writer need by name.
constexpr unsigned char op_end = 0x00;
// op_loop opens a LOOP and op_loop_end closes it; op_else starts the else-part of a TEST_CONDITION
// and is followed by its own skip byte.
constexpr unsigned char op_loop = 0x05;
constexpr unsigned char op_loop_end = 0x06;
constexpr unsigned char op_else = 0x6E;

// Record tags of acquisition sequences 0 to 3.
constexpr unsigned char sequence_tags[] = {8, 9, 10, 25};
// The count of entries in sequence_tags, indexed by acquisition type; findSequence and
// getSequenceTimeout treat a type outside 0 to sequence_types - 1 differently (tag 8 against no
// record at all).
constexpr int sequence_types = 4;

// True for any of the four record tags that hold a sequence; findAcq32 uses it to reject a start
// offset that lies in some other kind of record.
bool is_sequence_tag(unsigned char tag)
{
    for (const unsigned char sequence_tag : sequence_tags)
        if (tag == sequence_tag)
            return true;
    return false;
}

// Threshold flags of the acquisition instructions (second byte).
constexpr unsigned char flag_threshold = 0x80;
// flag_threshold marks an acquisition that carries four threshold bytes after its fixed bytes;
// both flags share their byte with the 6-bit header.
constexpr unsigned char flag_compare_lt = 0x40;

// Bits of Tinstruction::dialects; compile_instruction refuses an element whose bits miss the
// image's layout.
constexpr unsigned dialect_classic = 1;
constexpr unsigned dialect_32bit = 2;
constexpr unsigned dialect_both = dialect_classic | dialect_32bit;

// How an instruction went: a refused element wrote nothing and is named by
// whoever walks the block; a failure of its body or of one of its words was
// named where it happened.
enum class Toutcome { done, refused, body_failed };

// Declared ahead so that a compiler can take the table entry it was called for.
struct Tinstruction;
using Tinstruction_compiler = Toutcome (*)(Teeprom_configurer& image, Txml_element element,
                                           const Tinstruction& instruction);

// code, mask and attribute parameterise the compilers that several elements share.
struct Tinstruction {
    const char* name;
    // Any combination of dialect_classic and dialect_32bit.
    unsigned dialects;
    Tinstruction_compiler compile;
    // The base opcode; compilers that put an operand into the low bits add it to this value, so
    // the operand must stay within the free bits.
    unsigned char code;
    // The largest operand of the low bits (WAIT's 0x1F gives 0 to 31), or 0xFF for a whole operand
    // byte that takes the signed spelling too; 0 where the compiler picks its own fields.
    unsigned char mask;
    // The attribute the shared compilers read; null where the compiler names its own attributes.
    const char* attribute;
};

// Declared ahead because LOOP and TEST_CONDITION compile their children through it.
Toutcome compile_instruction(Teeprom_configurer& image, Txml_element element);

// Named by the walker of a block for an element that compiled to nothing: no table entry, the
// wrong dialect, or a TEST_CONDITION without a condition.
void log_unknown(Txml_element element)
{
    log_compile_error("Teeprom_configurer, unknown element \"%s\"", xml_GetName(element));
}

// Compiling stops once the write position reaches the usable size or an append has overflowed the
// image.
bool room_for_more(const Teeprom_configurer& image)
{
    return image.writePosition() < image.usableSize() && !image.overflowed();
}

// The children as instructions, stopping at the first that fails; true then.
bool compile_children(Teeprom_configurer& image, Txml_element parent)
{
    // The loop also ends, returning false, when room_for_more turns false; a refused child is
    // named here, while a failed one was already named where it failed.
    for (Txml_element child = xml_FirstChildEntity(parent); child && room_for_more(image);
         child = xml_NextEntity(child)) {
        const Toutcome outcome = compile_instruction(image, child);
        if (outcome == Toutcome::refused)
            log_unknown(child);
        if (outcome != Toutcome::done)
            return true;
    }
    return false;
}

// An operand goes into its bits as written or not at all: a value beyond its
// field is refused (attribute_number logs it, and the compiler then leaves the
// whole sequence out and fails the compile), never wrapped or masked.
constexpr Tfield_range bits_field(unsigned mask)
{
    // Mask 0x1F gives 0 to 31, so a value that fits never carries into the opcode bits above it.
    return Tfield_range{0, mask};
}

// A field of a whole byte takes its signed spelling too (-1 is 0xFF); a
// narrower field its bits only.
constexpr Tfield_range operand_field(unsigned mask)
{
    // ACQ_TEXT's 0x0F gives 0 to 15; SIMPLE_SENSOR's 0xFF gives -128 to 255.
    return mask == 0xFF ? field_8bit : bits_field(mask);
}

// The modules 0 to 63, and -1 for all bits set.
constexpr Tfield_range module_field{-1, 63};

// A negative value of a signed range wraps in the cast (-1 becomes 0xFFFFFFFF), and callers keep
// only the low bits they need, so -1 in an 8-bit field ends as 0xFF.
unsigned operand(Txml_element element, const char* name, Tfield_range range, int fallback)
{
    return static_cast<unsigned>(attribute_number_or(element, name, range, fallback));
}

void append_low_byte(Teeprom_configurer& image, unsigned value)
{
    image.appendByte(static_cast<unsigned char>(value & 0xFFu));
}

// A module of -1 masked by 0x0F gives 15, and by 0x3F gives 63: all the bits of the field.
unsigned masked(int value, unsigned mask)
{
    return static_cast<unsigned>(value) & mask;
}

// A skip byte counts the bytes after it up to the write position.
void set_skip(Teeprom_configurer& image, unsigned offset)
{
    // Nothing is patched once the image has overflowed. Example: a skip byte at 10 and a then-part
    // at 11 to 14 leave the write position at 15, so the byte becomes 15 - 10 - 1 = 4.
    if (!image.overflowed())
        image.putByteAt(offset, static_cast<unsigned char>(image.writePosition() - offset - 1));
}

// The variable's number through attribute_word_field, 0 when absent; callers keep only its low
// four bits.
int variable_number(Txml_element element, const char* name)
{
    return attribute_word_field(element, name, 0);
}

// The module an instruction addresses: interface wins over module; -1 sets all bits.
int module_number(Txml_element element)
{
    // An interface that is missing or refused lets module be tried; when both are missing or
    // refused the result is -1.
    long long module = 0;
    if (attribute_number(element, "interface", module_field, &module) ||
        attribute_number(element, "module", module_field, &module))
        return static_cast<int>(module);
    return -1;
}

// One of the words of the table, or else a number of the field; 0 when
// absent. The words come first: a word is no malformed number.
unsigned number_or_word(Txml_element element, const char* name, Tfield_range range, const Tword_value* words,
                        unsigned count)
{
    // EXEC value="cntfirst" gives 17 and opcode 0x20 + 17 = 0x31; value="5" gives 0x25; a text
    // that is neither a word nor a number in range is refused by operand.
    int word = 0;
    return word_value(attribute_text(element, name), words, count, &word) ? static_cast<unsigned>(word)
                                                                          : operand(element, name, range, 0);
}

// The operand name, or fallback_name when name is absent; 0 when both are.
unsigned first_operand(Txml_element element, const char* name, const char* fallback_name, Tfield_range range)
{
    // WAIT with timeout="3" and value="7" uses 3; a name that is present but refused gives 0
    // rather than falling back to fallback_name.
    return operand(element, attribute_text(element, name) ? name : fallback_name, range, 0);
}

// Acquisition thresholds: an IEEE single, or for counting headers the 32 bits
// of an unsigned integer.
struct Tthreshold {
    // given is false for a missing or refused threshold; bits then stays 0 and no threshold bytes
    // are written.
    bool given = false;
    unsigned bits = 0;
};

bool is_integer_header(int header)
{
    // Only the low six bits are the header, so the text writer may pass the whole byte with its
    // flag bits.
    switch (header & 0x3F) {
    case 35: case 38: case 39: case 40: case 43: case 44: case 45: case 46: case 47:
        return true;
    default:
        return false;
    }
}

// The header decides how the text is read: an integer header takes a 32-bit unsigned text, any
// other a decimal turned into single bits. This is why each compiler reads the header before its
// threshold.
Tthreshold read_threshold(Txml_element element, bool integer)
{
    Tthreshold threshold;
    if (integer) {
        unsigned value = 0;
        threshold.given = attribute_uint(element, "threshold", &value);
        threshold.bits = threshold.given ? value : 0;
    } else {
        double value = 0;
        threshold.given = attribute_double(element, "threshold", &value);
        threshold.bits = threshold.given ? float_bits(value) : 0;
    }
    return threshold;
}

unsigned threshold_flags(Txml_element element, const Tthreshold& threshold)
{
    // The compare flag does not depend on the threshold: a compare word whose value is not 0 sets
    // 0x40 even when no threshold is given.
    return (threshold.given ? flag_threshold : 0u) | (attribute_word_field(element, "compare", 0) ? flag_compare_lt : 0u);
}

void append_threshold(Teeprom_configurer& image, const Tthreshold& threshold)
{
    // The threshold follows the instruction's fixed bytes, which is why instructionLength counts 7
    // rather than 3 for an ACQ32 carrying flag_threshold.
    if (threshold.given)
        image.appendU32(threshold.bits);
}

// --- instruction compilers ---------------------------------------------------

Toutcome compile_opcode(Teeprom_configurer& image, Txml_element, const Tinstruction& instruction)
{
    // CONDITIONAL_SMS and NOP: the opcode alone, with no attributes read.
    image.appendByte(instruction.code);
    return Toutcome::done;
}

// Opcode with the attribute in its low bits.
Toutcome compile_opcode_operand(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // PROBES_POWER state 0 to 15 gives 0x90 to 0x9F.
    const unsigned value = operand(element, instruction.attribute, bits_field(instruction.mask), 0);
    image.appendByte(static_cast<unsigned char>(instruction.code + value));
    return Toutcome::done;
}

// WAIT and TIMEOUT: the count is timeout, or value when timeout is absent.
Toutcome compile_wait(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // WAIT's mask 0x1F gives 0xA0 to 0xBF; TIMEOUT's 0x0F gives 0x10 to 0x1F, the range that the
    // text writer and getSequenceTimeout read as TIMEOUT.
    const unsigned n = first_operand(element, "timeout", "value", bits_field(instruction.mask));
    image.appendByte(static_cast<unsigned char>(instruction.code + n));
    return Toutcome::done;
}

// Opcode followed by the attribute as one operand byte.
Toutcome compile_byte_operand(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    image.appendByte(instruction.code);
    // SIMPLE_SENSOR channel_map="-1" and "255" both give the operand byte 0xFF; ACQ_TEXT index
    // takes only 0 to 15, which the text writer requires to read the pair back.
    append_low_byte(image, operand(element, instruction.attribute, operand_field(instruction.mask), 0));
    return Toutcome::done;
}

// Opcode with the value attribute, a number or a word, in its low bits.
Toutcome append_value_opcode(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction,
                             const Tword_value* words, unsigned count)
{
    const unsigned v = number_or_word(element, "value", bits_field(instruction.mask), words, count);
    image.appendByte(static_cast<unsigned char>(instruction.code + v));
    return Toutcome::done;
}

Toutcome compile_exec(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // Each word's value becomes the low five bits of the EXEC opcode.
    static const Tword_value conditions[] = {
        {"always", 1},    {"threshold_passed", 2}, {"threshold_not_passed", 3},
        {"cntlast", 16},  {"cntfirst", 17},        {"cntsecond", 18},
        {"var0=0", 20},   {"var0=1", 21},          {"var0=2", 22},
    };
    return append_value_opcode(image, element, instruction, conditions, sizeof conditions / sizeof conditions[0]);
}

Toutcome compile_acq_store(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // all and fast_mode give 0x89 and 0x8A; a number takes 0 to 3.
    static const Tword_value modes[] = {{"all", 1}, {"fast_mode", 2}};
    return append_value_opcode(image, element, instruction, modes, sizeof modes / sizeof modes[0]);
}

// VAR_BIT_TEST, VAR_BIT_CLEAR, VAR_BIT_SET, VAR_SHIFT_RIGHT: bit 4 of the count
// selects the odd opcode, its low nibble goes beside the variable.
Toutcome compile_var_bits(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // bit="20" (0x14) selects opcode code + 1, and its low nibble 4 goes into the high nibble of
    // the second byte, above the variable's low four bits; 31 is the largest count.
    const unsigned n = operand(element, instruction.attribute, bits_field(0x1F), 0);
    image.appendByte(static_cast<unsigned char>(instruction.code + (n >> 4)));
    image.appendByte(static_cast<unsigned char>(((n & 0x0F) << 4) + masked(variable_number(element, "var"), 0x0F)));
    return Toutcome::done;
}

Toutcome compile_var_wait(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    image.appendByte(instruction.code);
    // The unit word's value and the duration variable's low four bits are summed into the one
    // operand byte.
    const unsigned minutes = static_cast<unsigned>(attribute_word_field(element, "unit", 0));
    image.appendByte(static_cast<unsigned char>(minutes + masked(variable_number(element, "duration"), 0x0F)));
    return Toutcome::done;
}

Toutcome compile_var_copy(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    image.appendByte(instruction.code);
    const unsigned dest = masked(variable_number(element, "dest"), 0x0F);
    const unsigned src = masked(variable_number(element, "src"), 0x0F);
    // dest="3" src="5" gives the byte 0x35.
    image.appendByte(static_cast<unsigned char>((dest << 4) + src));
    return Toutcome::done;
}

void append_and_or(Teeprom_configurer& image, Txml_element element)
{
    // and and or each take -128 to 255 and go in as one byte each, with -1 written as 0xFF.
    append_low_byte(image, operand(element, "and", field_8bit, 0));
    append_low_byte(image, operand(element, "or", field_8bit, 0));
}

Toutcome compile_action(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    const unsigned port = operand(element, "port", bits_field(0x0F), 0);
    // ACTION ports 0 to 15 give opcodes 0x10 to 0x1F.
    image.appendByte(static_cast<unsigned char>(instruction.code + port));
    append_and_or(image, element);
    return Toutcome::done;
}

Toutcome compile_conditional_action(Teeprom_configurer& image, Txml_element element, const Tinstruction&)
{
    const unsigned port = operand(element, "port", bits_field(0x0F), 0);
    // Ports 0 to 7 give 0x08 to 0x0F and ports 8 to 15 give 0x48 to 0x4F, so port 10 becomes 0x4A.
    image.appendByte(static_cast<unsigned char>((port < 8 ? 0x08 : 0x48) + (port & 7)));
    append_and_or(image, element);
    return Toutcome::done;
}

Toutcome compile_conditional_action32(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // The instruction has four bits of module: a module of 16 or more would
    // address another one by its low bits, so it is refused.
    const unsigned module = operand(element, "module", bits_field(0x0F), 0);
    image.appendByte(static_cast<unsigned char>(instruction.code + module));
    append_and_or(image, element);
    return Toutcome::done;
}

Toutcome compile_action32(Teeprom_configurer& image, Txml_element element, const Tinstruction&)
{
    // A missing module gives -1, which takes the short form with module bits 15.
    const int module = module_number(element);
    // From module 16 on the and operand shares its byte with the module's high bits.
    const unsigned and_value =
        first_operand(element, "and", "parameter_number", module <= 15 ? field_8bit : bits_field(0x3F)) & 0xFFu;
    const unsigned or_value = first_operand(element, "or", "value", field_8bit) & 0xFFu;
    // Both forms are three bytes: the opcode, the and byte and the or byte.
    if (module <= 15) {
        image.appendByte(static_cast<unsigned char>(0x60 + masked(module, 0x0F)));
        image.appendByte(static_cast<unsigned char>(and_value));
    } else {
        // Module 37: the opcode is 0x90 + 5 = 0x95 and the second byte is (0x20 << 2) + and, so
        // its top two bits hold 2; write_instruction rebuilds 2 * 16 + 5 = 37.
        image.appendByte(static_cast<unsigned char>(0x90 + masked(module, 0x0F)));
        image.appendByte(static_cast<unsigned char>((masked(module, 0x30) << 2) + (and_value & 0x3F)));
    }
    image.appendByte(static_cast<unsigned char>(or_value));
    return Toutcome::done;
}

Toutcome compile_config32(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // CONFIG32 is six bytes: 0xC0 plus six module bits, the parameter byte and the four value
    // bytes; a missing module (-1) gives the opcode 0xFF.
    image.appendByte(static_cast<unsigned char>(instruction.code + masked(module_number(element), 0x3F)));
    append_low_byte(image, operand(element, "parameter_number", field_8bit, 0));
    image.appendU32(attribute_const_value(element));
    return Toutcome::done;
}

Toutcome compile_config32_var(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // CONFIG32_VAR is five bytes: opcode 0x04, a zero byte, the module, the parameter and the
    // variable; the text writer recognises it only with that zero byte and a module of at most 63.
    image.appendByte(instruction.code);
    image.appendByte(0);
    image.appendByte(static_cast<unsigned char>(operand(element, "module", bits_field(0x3F), 0)));
    append_low_byte(image, operand(element, "parameter_number", field_8bit, 0));
    append_low_byte(image, operand(element, "variable_number", field_8bit, 0));
    return Toutcome::done;
}

Toutcome compile_acq(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    const unsigned header = operand(element, "header", bits_field(0x3F), 0);
    const Tthreshold threshold = read_threshold(element, is_integer_header(static_cast<int>(header)));
    const unsigned timeout = operand(element, "timeout", bits_field(0x0F), 0);
    const unsigned channel = operand(element, "channel", bits_field(0x0F), 0);
    // The port goes into the opcode (0xD0 to 0xDF), the header and flags into the second byte,
    // timeout and channel as two nibbles into the third byte, and then the threshold if one is
    // given.
    image.appendByte(static_cast<unsigned char>(instruction.code + operand(element, "port", bits_field(0x0F), 0)));
    image.appendByte(static_cast<unsigned char>(header | threshold_flags(element, threshold)));
    image.appendByte(static_cast<unsigned char>((timeout << 4) + channel));
    append_threshold(image, threshold);
    return Toutcome::done;
}

Toutcome compile_acq32(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    const int module = module_number(element);
    const unsigned header = operand(element, "header", bits_field(0x3F), 0);
    const Tthreshold threshold = read_threshold(element, is_integer_header(static_cast<int>(header)));
    const unsigned channel = operand(element, "channel", bits_field(0x7F), 0);
    // The module's six bits are split: the low five go into the opcode (0x40 to 0x5F) and bit 5
    // into bit 7 of the channel byte. Module 37 gives 0x45 and a channel byte with 0x80 set; a
    // missing module (-1) gives 0x5F plus that bit, read back as 63.
    image.appendByte(static_cast<unsigned char>(instruction.code + masked(module, 0x1F)));
    image.appendByte(static_cast<unsigned char>(header | threshold_flags(element, threshold)));
    image.appendByte(static_cast<unsigned char>(channel + (masked(module, 0x20) ? 0x80 : 0)));
    append_threshold(image, threshold);
    return Toutcome::done;
}

// ACQ_FLUO and ACQ_INSTRUMENT: port in the opcode, the type and channel fields
// beside the threshold flags, an IEEE single threshold.
void append_probe_acquisition(Teeprom_configurer& image, Txml_element element, unsigned char opcode,
                              unsigned fields)
{
    const Tthreshold threshold = read_threshold(element, false);
    // Only ports 0 to 7; the threshold here is always read as a single, whatever the type.
    image.appendByte(static_cast<unsigned char>(opcode + operand(element, "port", bits_field(7), 0)));
    image.appendByte(static_cast<unsigned char>(fields | threshold_flags(element, threshold)));
    append_threshold(image, threshold);
}

Toutcome compile_acq_fluo(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    const unsigned type = operand(element, "type", bits_field(3), 0);
    const unsigned channel = operand(element, "channel", bits_field(0x0F), 0);
    // The channel goes in the low nibble and the type, 0 to 3, in bits 4 and 5.
    append_probe_acquisition(image, element, instruction.code, channel + (type << 4));
    return Toutcome::done;
}

Toutcome compile_acq_instrument(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    const unsigned type = operand(element, "type", bits_field(0x0F), 0);
    const unsigned channel = operand(element, "channel", bits_field(3), 0);
    // The channel, 0 to 3, goes in the low two bits and the type, 0 to 15, above them.
    append_probe_acquisition(image, element, instruction.code, channel + (type << 2));
    return Toutcome::done;
}

Toutcome compile_acq_vbat(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    double volts = 0;
    // A missing or refused threshold leaves 0 volts, which becomes a zero operand.
    attribute_double(element, "threshold", &volts);
    // Tenths of a volt, truncated; the small bias keeps 2.3 from becoming 22
    // through its binary representation. The tenths must fit the operand byte.
    const double tenths = std::trunc(volts * 10 + (volts < 0 ? -1e-6 : 1e-6));
    // 2.3 V gives 22.99999... + 1e-6, truncated to 23; 25.5 gives 255 and -12.8 gives -128, stored
    // as 0x80; 30 V gives 300, which is refused and written as a zero operand byte.
    const bool fits = tenths >= static_cast<double>(field_8bit.min) && tenths <= static_cast<double>(field_8bit.max);
    if (!fits)
        refuse_attribute(element, "threshold", attribute_text(element, "threshold"),
                         "is out of range: its tenths of a volt must fit one byte (-12.8 to 25.5)");
    // Channel 0 or 1, added to the opcode 0x82.
    image.appendByte(static_cast<unsigned char>(instruction.code + operand(element, "channel", bits_field(1), 0)));
    append_low_byte(image, fits ? static_cast<unsigned>(static_cast<int>(tenths)) : 0u);
    return Toutcome::done;
}

Toutcome compile_loop(Teeprom_configurer& image, Txml_element element, const Tinstruction& instruction)
{
    // A missing counter gives 1; -1 and 65535 both give 0xFFFF, written high byte first.
    const unsigned counter = operand(element, "counter", field_16bit, 1) & 0xFFFFu;
    image.appendByte(instruction.code);
    image.appendByte(static_cast<unsigned char>(counter >> 8));
    image.appendByte(static_cast<unsigned char>(counter));
    const bool failed = compile_children(image, element);
    // The end byte follows the body whether or not the body failed.
    image.appendByte(op_loop_end);
    return failed ? Toutcome::body_failed : Toutcome::done;
}

// [opcode][skip] then-part, and with an ELSE_BLOCK [0x6E][skip] else-part; a
// skip counts the bytes a branch jumps over.
Toutcome compile_test_condition(Teeprom_configurer& image, Txml_element element, const Tinstruction&)
{
    // The words of the condition are its opcodes; without one the element is no instruction.
    if (!attribute_text(element, "condition"))
        return Toutcome::refused;
    const unsigned char opcode = static_cast<unsigned char>(attribute_word_field(element, "condition", 0));
    // 0 is no opcode, so the element fails before writing anything.
    if (!opcode)
        return Toutcome::body_failed;
    image.appendByte(opcode);
    // The skip byte is written as 0 and patched by set_skip once the length of what it jumps over
    // is known.
    const unsigned then_skip = image.writePosition();
    image.appendByte(0);
    bool has_else = false;
    bool failed = false;
    for (Txml_element child = xml_FirstChildEntity(element); child && !failed && room_for_more(image);
         child = xml_NextEntity(child)) {
        // Only the first ELSE_BLOCK starts the else-part; a second one goes to
        // compile_instruction, finds no entry and is named unknown. Instructions after the
        // ELSE_BLOCK are written after both branches.
        if (!has_else && xml_IsEntity(child, "ELSE_BLOCK")) {
            has_else = true;
            image.appendByte(op_else);
            const unsigned else_skip = image.writePosition();
            image.appendByte(0);
            // Patched after the else opcode and its skip byte: with the test at 9, its skip at 10,
            // a then-part at 11 to 14, 0x6E at 15 and the else skip at 16, the then-skip becomes
            // 17 - 10 - 1 = 6, reaching the else-part at 17.
            set_skip(image, then_skip);
            failed = compile_children(image, child);
            set_skip(image, else_skip);
            continue;
        }
        const Toutcome outcome = compile_instruction(image, child);
        if (outcome == Toutcome::refused)
            log_unknown(child);
        failed = outcome != Toutcome::done;
    }
    if (!has_else)
        set_skip(image, then_skip);
    return failed ? Toutcome::body_failed : Toutcome::done;
}

// Searched by exact name in compile_instruction, where the first match wins. The position of each
// entry is also the index that instruction_name takes.
const Tinstruction instructions[] = {
    {"ACQ", dialect_classic, compile_acq, 0xD0, 0, nullptr},
    {"ACQ32", dialect_32bit, compile_acq32, 0x40, 0, nullptr},
    {"LOOP", dialect_both, compile_loop, op_loop, 0, nullptr},
    {"TEST_CONDITION", dialect_classic, compile_test_condition, 0, 0, nullptr},
    {"SIMPLE_SENSOR_1", dialect_classic, compile_byte_operand, 0x01, 0xFF, "channel_map"},
    {"SIMPLE_SENSOR_2", dialect_classic, compile_byte_operand, 0x02, 0xFF, "channel_map"},
    {"CONDITIONAL_SMS", dialect_both, compile_opcode, 0x81, 0, nullptr},
    {"CONDITIONAL_ACTION", dialect_classic, compile_conditional_action, 0, 0, nullptr},
    {"ACTION", dialect_classic, compile_action, 0x10, 0, nullptr},
    {"ACQ_VBAT", dialect_classic, compile_acq_vbat, 0x82, 0, nullptr},
    {"ACTION32", dialect_32bit, compile_action32, 0, 0, nullptr},
    {"CONDITIONAL_ACTION32", dialect_32bit, compile_conditional_action32, 0x70, 0, nullptr},
    {"ACQ_TEXT", dialect_32bit, compile_byte_operand, 0x01, 0x0F, "index"},
    {"CONFIG32", dialect_32bit, compile_config32, 0xC0, 0, nullptr},
    {"CONFIG32_VAR", dialect_32bit, compile_config32_var, 0x04, 0, nullptr},
    {"NOP", dialect_classic, compile_opcode, 0x84, 0, nullptr},
    {"PROBES_POWER", dialect_classic, compile_opcode_operand, 0x90, 0x0F, "state"},
    {"WAIT", dialect_both, compile_wait, 0xA0, 0x1F, nullptr},
    {"TIMEOUT", dialect_32bit, compile_wait, 0x10, 0x0F, nullptr},
    {"EXEC", dialect_both, compile_exec, 0x20, 0x1F, nullptr},
    {"ACQ_STORE", dialect_both, compile_acq_store, 0x88, 0x03, nullptr},
    {"ACQ_FLUO", dialect_classic, compile_acq_fluo, 0xC0, 0, nullptr},
    {"ACQ_INSTRUMENT", dialect_classic, compile_acq_instrument, 0xD8, 0, nullptr},
    {"VAR_WAIT", dialect_classic, compile_var_wait, 0x60, 0, nullptr},
    {"VAR_BIT_TEST", dialect_classic, compile_var_bits, 0x76, 0, "bit"},
    {"VAR_BIT_CLEAR", dialect_classic, compile_var_bits, 0x78, 0, "bit"},
    {"VAR_BIT_SET", dialect_classic, compile_var_bits, 0x7A, 0, "bit"},
    {"VAR_SHIFT_RIGHT", dialect_classic, compile_var_bits, 0x7C, 0, "nbr"},
    {"VAR_COPY", dialect_classic, compile_var_copy, 0x7E, 0, nullptr},
};

Toutcome compile_instruction(Teeprom_configurer& image, Txml_element element)
{
    const char* name = xml_GetName(element);
    if (!name)
        return Toutcome::refused;
    // The image's layout selects one dialect bit.
    const unsigned dialect = image.is32bitLayout() ? dialect_32bit : dialect_classic;
    for (const Tinstruction& instruction : instructions) {
        if (std::strcmp(instruction.name, name) != 0)
            continue;
        if (!(instruction.dialects & dialect))
            return Toutcome::refused;
        // Only a LOOP and a TEST_CONDITION hold instructions; a child of any
        // other would be passed over without a word.
        const bool holds_instructions = instruction.compile == compile_loop || instruction.compile == compile_test_condition;
        if (!holds_instructions && xml_FirstChildEntity(element)) {
            refuse_child(element, xml_FirstChildEntity(element), "it holds no elements");
            return Toutcome::body_failed;
        }
        // Text inside any element, a LOOP too, fails it before any byte is written.
        if (refuse_text_content(element))
            return Toutcome::body_failed;
        return instruction.compile(image, element, instruction);
    }
    return Toutcome::refused;
}

// --- text form -------------------------------------------------------------

unsigned be32(const unsigned char* p)
{
    // Reads four bytes high byte first, the order in which the threshold after an ACQ32 is read.
    return (static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
           (static_cast<unsigned>(p[2]) << 8) | p[3];
}

// The threshold as a decimal the compiler reads back to the same single: the
// plain six-decimal form where that is exact, else nine significant digits.
// False for a value no decimal gives back (infinities, NaN).
bool append_float_exact(Tmy_string* text, unsigned bits)
{
    float single = 0;
    // memcpy reinterprets the 32 bits as a float.
    std::memcpy(&single, &bits, sizeof single);
    static const char* const formats[] = {"%f", "%.9g"};
    for (const char* format : formats) {
        Tmy_string candidate;
        candidate.printf(format, static_cast<double>(single));
        double back = 0;
        // A candidate is written only when reading it back gives these same bits; a single such as
        // 1e-7 prints as 0.000000 in the first form, which reads back as 0, so the nine-digit form
        // is used.
        if (!parse_decimal_number(candidate.c_str(), &back) && float_bits(back) == bits) {
            text->appendf(" threshold=\"%s\" ", candidate.c_str());
            return true;
        }
    }
    return false;
}

// Writes the instruction at p (whose bytes are all present) as an element line;
// false when it has no element that compiles back to these bytes.
bool write_instruction(Tmy_string* text, const unsigned char* p, unsigned* depth)
{
    const unsigned char op = p[0];
    // A loop end lowers the depth before the indent, so </LOOP> lines up with its <LOOP>; a loop
    // end with no open loop gives false.
    if (op == op_loop_end) {
        if (*depth == 0)
            return false;
        --*depth;
    }
    text->append("\t\t\t\t\t");
    for (unsigned i = 0; i < *depth; ++i)
        text->append("\t");
    // 0x01 reads back only with an operand of at most 15, and 0x04 only with a zero second byte
    // and a module of at most 63; other bytes with these opcodes have no element and give false.
    if (op == 0x01 && p[1] <= 0x0F) {
        text->appendf(" <ACQ_TEXT index=\"%d\" /> \n", p[1]);
    } else if (op == 0x04 && p[1] == 0 && p[2] <= 0x3F) {
        text->appendf(" <CONFIG32_VAR module=\"%d\"  parameter_number=\"%d\"  variable_number=\"%d\"  /> \n",
                      p[2], p[3], p[4]);
    } else if (op == op_loop) {
        text->appendf(" <LOOP counter=\"%d\" > \n", (p[1] << 8) + p[2]);
        ++*depth;
    } else if (op == op_loop_end) {
        text->append(" </LOOP> \n");
    } else if (op >= 0x10 && op <= 0x1F) {
        text->appendf(" <TIMEOUT  value=\"%d\" /> \n", op & 0x0F);
    } else if (op >= 0x20 && op <= 0x3F) {
        text->appendf(" <EXEC     value=\"%d\" /> \n", op & 0x1F);
    } else if (op >= 0x40 && op <= 0x5F) {
        // Bit 7 of the channel byte adds 32 to the module, undoing the split that compile_acq32
        // makes.
        const unsigned module = (op & 0x1Fu) + ((p[2] & 0x80) ? 0x20u : 0u);
        text->appendf(" <ACQ32    module=\"%u\"  header=\"%d\"  channel=\"%d\" ", module, p[1] & 0x3F,
                      p[2] & 0x7F);
        // lt is written whenever the compare flag is set; ge only for a threshold without it;
        // neither when both flags are clear.
        if (p[1] & flag_compare_lt)
            text->append(" compare=\"lt\" ");
        else if (p[1] & flag_threshold)
            text->append(" compare=\"ge\" ");
        if (p[1] & flag_threshold) {
            const unsigned bits = be32(p + 3);
            // is_integer_header masks off the flag bits of p[1] itself.
            if (is_integer_header(p[1]))
                text->appendf(" threshold=\"%u\" ", bits);
            else if (!append_float_exact(text, bits))
                return false;
        }
        text->append(" /> \n");
    } else if (op >= 0x60 && op <= 0x6F) {
        text->appendf(" <ACTION32 module=\"%d\"  and=\"%d\"  or=\"%d\" /> \n", op & 0x0F, p[1], p[2]);
    } else if (op >= 0x70 && op <= 0x7F) {
        text->appendf(" <CONDITIONAL_ACTION32 module=\"%d\"  and=\"%d\"  or=\"%d\" /> \n", op & 0x0F, p[1], p[2]);
    } else if (op == 0x81) {
        text->append(" <CONDITIONAL_SMS /> \n");
    } else if (op >= 0x88 && op <= 0x8B) {
        text->appendf(" <ACQ_STORE value=\"%d\" /> \n", op & 0x03);
    } else if (op >= 0x90 && op <= 0x9F && (p[1] >> 6) != 0) {
        // Modules below 16 are compiled into the 0x60 form, so the high bits
        // of the second byte are never 0 here.
        text->appendf(" <ACTION32 module=\"%d\"  and=\"%d\"  or=\"%d\" /> \n", ((p[1] >> 6) << 4) + (op & 0x0F),
                      p[1] & 0x3F, p[2]);
    } else if (op >= 0xA0 && op <= 0xBF) {
        text->appendf(" <WAIT     timeout=\"%d\" /> \n", op & 0x1F);
    } else if (op >= 0xC0) {
        // Every opcode from 0xC0 up reads as CONFIG32, with its value given as four separate bytes
        // in the order they stand.
        text->appendf(" <CONFIG32 module=\"%d\"  parameter_number=\"%d\"  byte3=\"%d\"  byte2=\"%d\"  byte1=\"%d\"  "
                      "byte0=\"%d\" /> \n",
                      op & 0x3F, p[1], p[2], p[3], p[4], p[5]);
    } else {
        return false;
    }
    return true;
}

}  // namespace

const char* eeprom::instruction_name(unsigned index, bool* classic, bool* layout_32)
{
    // An index past the table gives null and leaves classic and layout_32 untouched; otherwise
    // both report the entry's dialect bits.
    if (index >= sizeof instructions / sizeof instructions[0])
        return nullptr;
    *classic = (instructions[index].dialects & dialect_classic) != 0;
    *layout_32 = (instructions[index].dialects & dialect_32bit) != 0;
    return instructions[index].name;
}

bool Teeprom_configurer::compileInstruction(Txml_element element)
{
    // Only done counts as success; refused and body_failed both give false, and a refusal is not
    // logged here.
    return compile_instruction(*this, element) == Toutcome::done;
}

bool Teeprom_configurer::compileBlock(Txml_element element)
{
    // True means failure, as in compile_children.
    return compile_children(*this, element);
}

unsigned Teeprom_configurer::instructionLength(unsigned char opcode, unsigned char next)
{
    // Sizes follow the forms write_instruction reads: 2 for 0x01, 5 for 0x04, 3 for a LOOP, 3 or 7
    // for ACQ32 by the threshold flag in next, 3 for both ACTION32 forms and CONDITIONAL_ACTION32,
    // 6 from 0xC0 up, and 1 for the rest; next matters only for ACQ32.
    if (opcode == 0x01)
        return 2;
    if (opcode == 0x04)
        return 5;
    if (opcode == op_loop)
        return 3;
    if (opcode >= 0x40 && opcode <= 0x5F)
        return (next & flag_threshold) ? 7 : 3;
    if ((opcode >= 0x60 && opcode <= 0x7F) || (opcode >= 0x90 && opcode <= 0x9F))
        return 3;
    if (opcode >= 0xC0)
        return 6;
    return 1;
}

unsigned char Teeprom_configurer::findSequence(unsigned page, int type) const
{
    // Types 1 to 3 map to their own tag; 0 and any other value map to the tag of sequence 0.
    return findRecord(page, type >= 1 && type < sequence_types ? sequence_tags[type] : sequence_tags[0]);
}

unsigned char Teeprom_configurer::findAcq32(unsigned page, unsigned char start, int header, int module,
                                            int channel) const
{
    if (start == eeprom_absent)
        return eeprom_absent;
    // The sequence record that holds start bounds the walk, so that the bytes
    // of the next record are never taken for instructions.
    unsigned offset = 0;
    unsigned end = 0;
    unsigned from = start;
    for (;;) {
        // Records are walked from the page start; a tag of 0xC0 or more, or a header that would
        // pass the page end, ends the walk with nothing found.
        const unsigned char tag = byteAt(page, offset);
        if (tag >= 0xC0 || offset + 2 > eeprom_page_size)
            return eeprom_absent;
        // A tag up to 0x7F spans its two header bytes plus recordDataLength; any other tag spans
        // five bytes.
        end = tag <= 0x7F ? offset + 2 + recordDataLength(page, offset) : offset + 5;
        // The first record whose end lies past start is the one that holds it.
        if (start < end)
            break;
        offset = end;
    }
    const unsigned char tag = byteAt(page, offset);
    if (!is_sequence_tag(tag))
        return eeprom_absent;
    // A start at the record's tag means its first instruction; a start on the length byte lies
    // inside no instruction.
    if (from == offset)
        from = offset + 2;
    else if (from < offset + 2)
        return eeprom_absent;
    // The wanted values are masked as the compiler stores them, so module -1 looks for 63.
    const unsigned wanted_module = masked(module, 0x3F);
    const unsigned wanted_header = masked(header, 0x3F);
    const unsigned wanted_channel = masked(channel, 0x7F);
    for (unsigned at = from; at < end;) {
        const unsigned char op = byteAt(page, at);
        const unsigned char next = byteAt(page, at + 1);
        const unsigned length = instructionLength(op, next);
        // An end instruction, or one that would cross the record's end, stops the search with
        // nothing found.
        if (op == op_end || at + length > end)
            return eeprom_absent;
        if (op >= 0x40 && op <= 0x5F) {
            const unsigned char third = byteAt(page, at + 2);
            // The module is rebuilt as in write_instruction: the opcode's low five bits, plus 32
            // when bit 7 of the third byte is set.
            const unsigned found_module = (op & 0x1Fu) + ((third & 0x80) ? 0x20u : 0u);
            if (found_module == wanted_module && (next & 0x3Fu) == wanted_header &&
                (third & 0x7Fu) == wanted_channel)
                return static_cast<unsigned char>(at);
        }
        at += length;
    }
    return eeprom_absent;
}

bool Teeprom_configurer::getSequenceTimeout(unsigned page, int type, int* out) const
{
    // 254 is never a record tag: another type finds nothing.
    const unsigned char record = findRecord(page, type >= 0 && type < sequence_types ? sequence_tags[type] : 254);
    // A null out finds nothing even when the record exists.
    if (record == eeprom_absent || !out)
        return false;
    const unsigned end = record + 2u + recordDataLength(page, record);
    for (unsigned at = record + 2u; at < end;) {
        const unsigned char op = byteAt(page, at);
        if (op == op_end)
            return false;
        // The first TIMEOUT wins; its low nibble is the count that compile_wait put there.
        if (op >= 0x10 && op <= 0x1F) {
            *out = op & 0x0F;
            return true;
        }
        // The step passes the byte after op to instructionLength, which ACQ32 needs to tell 3
        // bytes from 7.
        at += instructionLength(op, byteAt(page, at + 1));
    }
    return false;
}

bool Teeprom_configurer::writeSequenceText(Tmy_string* text, unsigned length, const unsigned char* bytes)
{
    // Returns true for failure: null arguments, a byte form with no element, an instruction cut
    // short, or an end instruction that is missing or misplaced.
    if (!text || !bytes)
        return true;
    // Lines gather apart from text, so text gains nothing unless the whole sequence reads back.
    Tmy_string lines;
    unsigned depth = 0;
    for (unsigned at = 0; at < length;) {
        const unsigned char op = bytes[at];
        if (op == op_end) {
            // The compiler closes a sequence with one end instruction, after every loop.
            if (at + 1 != length || depth != 0)
                return true;
            text->appendString(&lines);
            return false;
        }
        // The last byte has no byte after it; 0 stands in for it, which gives an ACQ32 its
        // three-byte size.
        const unsigned size = instructionLength(op, at + 1 < length ? bytes[at + 1] : 0);
        // size > length - at catches an instruction cut off by the end of bytes, so
        // write_instruction always sees all of its bytes.
        if (size > length - at || !write_instruction(&lines, bytes + at, &depth))
            return true;
        at += size;
    }
    return true;
}
