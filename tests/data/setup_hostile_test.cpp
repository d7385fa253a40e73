// Hostile setup files: every element, text, word and key of a setup file is
// taken whole where it stands or refused with a line naming the element, the
// attribute and why, and the refused element leaves no byte in the image.
// The cases are made from the compiler's own tables of elements, instructions,
// text fields and word fields, so that an element or field added there gets
// its cases here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/xml.h"
#include "data/eeprom_configurer.h"
#include "data/eeprom_elements.h"
#include "data/eeprom_fields.h"
#include "data/setup.h"
#include "tests/support/recording_program.h"

namespace {

using Tbytes = std::vector<unsigned char>;

// What one compile leaves behind for the checks: the result bits, the written bytes of page 0,
// whether every other page stayed empty, and the first error line.
struct Tcompiled {
    int result = 0;
    Tbytes page0;
    // Starts true and is ANDed with each checked page, so a single page with any length turns it
    // false.
    bool other_pages_empty = true;
    std::string first_error;
};

// Builds a fresh document and configurer on every call, so nothing carries over from one case to
// the next. It compiles the text as station 1, with an empty third argument, and copies out what
// the checks need.
Tcompiled compile_station(const std::string& station, bool layout_32 = false)
{
    myXMLdocument doc;
    Teeprom_configurer image;
    Tcompiled compiled;
    // The result is kept whole: callers mask it with eeprom_result_error, or compare it in full
    // where only the error bit may be set.
    compiled.result = image.parseStation(xml_ParseText(station.c_str(), &doc), 1, "", layout_32);
    // Copies exactly getPageLength(0) bytes, so a page with nothing written gives an empty vector
    // rather than a padded one.
    for (unsigned i = 0; i < image.getPageLength(0); ++i)
        compiled.page0.push_back(image.byteAt(0, i));
    // Page 0 is left out here because it is copied above; pages 1 to 7 and eeprom_high_page must
    // all have length 0.
    for (unsigned page : {1u, 2u, 3u, 4u, 5u, 6u, 7u, eeprom_high_page})
        compiled.other_pages_empty = compiled.other_pages_empty && image.getPageLength(page) == 0;
    compiled.first_error = image.firstError();
    return compiled;
}

// The element between two good records of page 0.
std::string between(const std::string& element)
{
    // CONFIGURATION value 0 selects page 0, as the overflow cases below show by naming the page
    // from this value. Any byte a refused element leaked would land between the two known records
    // and break the comparison with around_only.
    return "<STATION><CONFIGURATION value=\"0\"><GSM_STEP value=\"5\"/>" + element +
           "<GSM_DURATION value=\"7\"/></CONFIGURATION></STATION>";
}

// The page-0 image of between() when the middle element writes nothing; its first five bytes equal
// the image of GSM_STEP alone checked further down.
const Tbytes around_only{0x9D, 0, 0, 0, 5, 0x87, 0, 0, 0, 7, 0xFF};

// A refused element: the compile fails with the line (after "ERROR : "),
// which is the first error, and only the records around it are written. A
// sequence that meets an unknown instruction keeps what came before it,
// closed, in a compile that fails (unknown_instruction).
void expect_refused(const std::string& what, const std::string& element, const std::string& line,
                    bool layout_32 = false, bool unknown_instruction = false)
{
    // The log is cleared so that log_contains can only match lines from this one compile.
    recorded::clear_log();
    const Tcompiled compiled = compile_station(between(element), layout_32);
    // Only the error bit is demanded, so an overflow or other bit set alongside it does not
    // matter.
    EXPECT_EQ(compiled.result & eeprom_result_error, eeprom_result_error) << what << ": " << element;
    // A sequence cut short at an unknown instruction may still write its closed first part, so the
    // page is not compared in that case.
    if (!unknown_instruction) {
        EXPECT_EQ(compiled.page0, around_only) << what << ": " << element;
    }
    EXPECT_TRUE(compiled.other_pages_empty) << what;
    EXPECT_TRUE(recorded::log_contains("ERROR : " + line)) << what << ": expected \"" << line << "\"";
    // Requiring the line to also be the first error means no earlier, unrelated error may come
    // before it; the log line carries the "ERROR : " prefix, firstError does not.
    EXPECT_EQ(compiled.first_error, line) << what;
}

// An accepted element: no error bit, and no error line unless its page overflowed.
Tcompiled expect_taken(const std::string& what, const std::string& element, bool layout_32 = false)
{
    recorded::clear_log();
    const Tcompiled compiled = compile_station(between(element), layout_32);
    // The first error is printed on failure, so a wrongly refused element shows why it was
    // refused.
    EXPECT_EQ(compiled.result & eeprom_result_error, 0) << what << ": " << element << ": " << compiled.first_error;
    // A nonzero result without the error bit (an overflow) may carry an error line; only a clean
    // result must leave firstError empty.
    if (compiled.result == 0) {
        EXPECT_EQ(compiled.first_error, "") << what << ": " << element;
    }
    // Returned so the caller can look for the element's bytes in page 0.
    return compiled;
}

// Copies the configurer's own element table, whose length comes back through count, so the loops
// below follow the table as it grows.
std::vector<eeprom::Telement> elements()
{
    unsigned count = 0;
    const eeprom::Telement* table = eeprom::configuration_elements(&count);
    return std::vector<eeprom::Telement>(table, table + count);
}

struct Tinstruction {
    std::string name;
    bool classic;
    bool layout_32;
};

// Walks the instruction table by index until instruction_name returns null. The two flags are
// written through the pointers on each call and copied into that entry before the next call.
std::vector<Tinstruction> instructions()
{
    std::vector<Tinstruction> list;
    bool classic = false;
    bool layout_32 = false;
    for (unsigned i = 0; const char* name = eeprom::instruction_name(i, &classic, &layout_32); ++i)
        list.push_back({name, classic, layout_32});
    return list;
}

// Where an element of a field table stands: a configuration element as it
// is, an entry inside its list, an instruction inside a sequence of a dialect
// that takes it.
struct Tplaced {
    std::string xml;
    bool layout_32 = false;
};

// Finds where a field's element may stand. It is tried first as a configuration element itself,
// then as the entry of a list (wrapped in that list), then as an instruction (wrapped in a
// sequence). A name found in the element table wins over an instruction of the same name. An
// unknown name records a test failure but still returns the bare element so the loop can go on.
Tplaced place(const std::string& name, const std::string& attributes)
{
    const std::string element = "<" + name + " " + attributes + "/>";
    for (const eeprom::Telement& form : elements()) {
        if (name == form.name)
            return {element, false};
        if (form.entry && name == form.entry)
            return {"<" + std::string(form.name) + ">" + element + "</" + form.name + ">", false};
    }
    for (const Tinstruction& instruction : instructions())
        if (instruction.name == name)
            return {"<ACQUISITION_SEQUENCE value=\"0\">" + element + "</ACQUISITION_SEQUENCE>", !instruction.classic};
    ADD_FAILURE() << name << " stands nowhere the tables say";
    return {element, false};
}

std::string upper(std::string text)
{
    // Only ASCII a to z are changed; the bytes of a two-byte character such as é pass through as
    // they are.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A text of n bytes: two-byte characters (é) as far as they go, so that a
// room counted in characters would take it.
std::string text_of_bytes(unsigned n)
{
    // Example: n = 5 gives "ééa", which is 5 bytes but 3 characters; n = 4 gives "éé"; n = 0 gives
    // an empty string.
    std::string text;
    while (text.size() + 2 <= n)
        text += "\xC3\xA9";
    if (text.size() < n)
        text += 'a';
    return text;
}

std::string shown(const std::string& text)
{
    // Mirrors how error lines quote a long text. Because text_of_bytes puts each é at an even
    // offset, cutting at byte 80 never splits a character.
    return text.size() <= 80 ? text : text.substr(0, 80) + "...";
}

// --- structure ---------------------------------------------------------------

TEST(Setup_hostile, AConfigurationElementOutsideEveryConfigurationIsRefused)
{
    // Each table element set directly in a STATION, outside any CONFIGURATION, must fail the
    // station and leave every page empty.
    for (const eeprom::Telement& form : elements()) {
        recorded::clear_log();
        const std::string name = form.name;
        const Tcompiled compiled = compile_station("<STATION id=\"1\"><" + name + " value=\"60\"/></STATION>");
        const std::string line =
            "Teeprom_configurer, STATION holds <" + name + ">, which it does not take (its elements stand in a CONFIGURATION)";
        EXPECT_EQ(compiled.result & eeprom_result_error, eeprom_result_error) << name;
        EXPECT_TRUE(compiled.page0.empty()) << name;
        EXPECT_TRUE(compiled.other_pages_empty) << name;
        EXPECT_TRUE(recorded::log_contains("ERROR : " + line)) << line;
    }
    // A CONFIGURATION holds elements, not a text.
    recorded::clear_log();
    const Tcompiled text = compile_station("<STATION><CONFIGURATION value=\"0\">ACQ_INTERVAL0=60</CONFIGURATION></STATION>");
    // Compared whole: a text inside CONFIGURATION sets the error bit and nothing else.
    EXPECT_EQ(text.result, eeprom_result_error);
    EXPECT_TRUE(text.page0.empty());
    EXPECT_TRUE(recorded::log_contains("ERROR : Teeprom_configurer, CONFIGURATION holds the text \"ACQ_INTERVAL0=60\", "
                                       "which it does not take (its values are attributes)"));
    // Beside a CONFIGURATION, the block still compiles and the stray element still fails the station.
    recorded::clear_log();
    // The stray element comes before the block; page 0 still holds the GSM_STEP record, yet the
    // station result is an error.
    const Tcompiled beside = compile_station(
        "<STATION><ACQ_INTERVAL0 value=\"60\"/><CONFIGURATION value=\"0\"><GSM_STEP value=\"5\"/></CONFIGURATION></STATION>");
    EXPECT_EQ(beside.result, eeprom_result_error);
    EXPECT_EQ(beside.page0, (Tbytes{0x9D, 0, 0, 0, 5, 0xFF}));
}

TEST(Setup_hostile, AChildAnElementDoesNotTakeIsRefusedNamingIt)
{
    // For every element: a value given as text is refused. Then an entry's text (for lists), an
    // unknown instruction (for the sequence) or any child at all (for elements without entries) is
    // refused. Lists also refuse a misspelled entry, an element inside an entry, and a stray
    // element after a good entry.
    for (const eeprom::Telement& form : elements()) {
        const std::string name = form.name;
        // A value written as the element's text would be passed over.
        expect_refused(name, "<" + name + " value=\"1\">60</" + name + ">",
                       "Teeprom_configurer, " + name +
                           " holds the text \"60\", which it does not take (its values are attributes)");
        if (form.entry)
            expect_refused(name, "<" + name + "><" + form.entry + ">7</" + form.entry + "></" + name + ">",
                           "Teeprom_configurer, " + std::string(form.entry) +
                               " holds the text \"7\", which it does not take (its values are attributes)");
        if (name == "ACQUISITION_SEQUENCE") {
            // Inside a sequence BOGUS is looked up as an instruction, so the error is "unknown
            // element" and the page check is skipped.
            expect_refused(name, "<ACQUISITION_SEQUENCE value=\"0\"><BOGUS/></ACQUISITION_SEQUENCE>",
                           "Teeprom_configurer, unknown element \"BOGUS\"", false, true);
            // The sequence has no entry, so the list checks below do not apply to it.
            continue;
        }
        if (!form.entry) {
            expect_refused(name, "<" + name + "><BOGUS/></" + name + ">",
                           "Teeprom_configurer, " + name + " holds <BOGUS>, which it does not take (it holds no elements)");
            continue;
        }
        // The misspelled entry is the entry name with "S" appended, e.g. an entry E becomes ES.
        const std::string entry = form.entry;
        // A misspelled entry, an entry holding an element, and a stray element after good entries.
        expect_refused(name, "<" + name + "><" + entry + "S/></" + name + ">",
                       "Teeprom_configurer, " + name + " holds <" + entry + "S>, which it does not take (its entries are " +
                           entry + ")");
        expect_refused(name, "<" + name + "><" + entry + "><BOGUS/></" + entry + "></" + name + ">",
                       "Teeprom_configurer, " + entry + " holds <BOGUS>, which it does not take (it holds no elements)");
        expect_refused(name, "<" + name + "><" + entry + "/><NOTE/></" + name + ">",
                       "Teeprom_configurer, " + name + " holds <NOTE>, which it does not take (its entries are " + entry +
                           ")");
    }
    // The setup writer's generic records hold nothing either.
    expect_refused("h157", "<h157 value=\"1\"><X/></h157>",
                   "Teeprom_configurer, h157 holds <X>, which it does not take (it holds no elements)");
}

TEST(Setup_hostile, AnInstructionHoldsOnlyWhatItTakes)
{
    for (const Tinstruction& instruction : instructions()) {
        // Each instruction is tried in the dialect that takes it: non-classic ones under
        // layout_32.
        const bool layout_32 = !instruction.classic;
        const std::string& name = instruction.name;
        // LOOP and TEST_CONDITION hold instructions, so a BOGUS child fails as an unknown
        // instruction and the closed sequence may stay. Every other instruction refuses the child
        // as content it does not take.
        const bool holds_instructions = name == "LOOP" || name == "TEST_CONDITION";
        // TEST_CONDITION gets a condition so that its own attributes give no earlier error and the
        // expected line stays the first error.
        const std::string attributes = name == "TEST_CONDITION" ? " condition=\"z=0\"" : "";
        const std::string sequence = "<ACQUISITION_SEQUENCE value=\"0\"><" + name + attributes + "><BOGUS/></" + name +
                                     "></ACQUISITION_SEQUENCE>";
        expect_refused(name,
                       "<ACQUISITION_SEQUENCE value=\"0\"><" + name + attributes + ">5</" + name +
                           "></ACQUISITION_SEQUENCE>",
                       "Teeprom_configurer, " + name + " holds the text \"5\", which it does not take (its values are attributes)",
                       layout_32);
        expect_refused(name, sequence,
                       holds_instructions ? "Teeprom_configurer, unknown element \"BOGUS\""
                                          : "Teeprom_configurer, " + name +
                                                " holds <BOGUS>, which it does not take (it holds no elements)",
                       layout_32, holds_instructions);
    }
}

// --- texts ---------------------------------------------------------------------

TEST(Setup_hostile, EveryTextFieldTakesItsRoomInBytesAndRefusesOneByteMore)
{
    // The field table is walked as given, and an empty table fails at once rather than passing
    // with no cases.
    unsigned count = 0;
    const eeprom::Ttext_field* fields = eeprom::text_fields(&count);
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i) {
        const eeprom::Ttext_field& field = fields[i];
        const std::string what = std::string(field.element) + " " + field.attribute;
        // Example: a room of 4 gives "ééa", 5 bytes, which a room counted in characters (3) would
        // have taken; it must be refused with "has 5".
        const std::string longer = text_of_bytes(field.room + 1);
        const Tplaced refused = place(field.element, std::string(field.attribute) + "=\"" + longer + "\"");
        expect_refused(what, refused.xml,
                       "Teeprom_configurer, " + what + " takes at most " + std::to_string(field.room) + " bytes; \"" +
                           shown(longer) + "\" has " + std::to_string(field.room + 1),
                       refused.layout_32);

        // A text filling its room goes in whole, or the page overflows naming the element.
        const std::string filling = text_of_bytes(field.room);
        // A text of exactly the room, made of two-byte characters as far as they go, is the
        // largest that must be taken.
        const Tplaced taken = place(field.element, std::string(field.attribute) + "=\"" + filling + "\"");
        const Tcompiled compiled = expect_taken(what, taken.xml, taken.layout_32);
        const std::string page(compiled.page0.begin(), compiled.page0.end());
        if (compiled.result == 0) {
            // The bytes must appear unchanged in page 0, so a text cut short or re-encoded would
            // fail here.
            EXPECT_NE(page.find(filling), std::string::npos) << what;
        } else {
            // When the filled text is taken but the page overflows, the overflow line must name
            // either this element or the end mark.
            EXPECT_TRUE(recorded::log_contains("<" + std::string(field.element) + "> does not fit") ||
                        recorded::log_contains("the end mark does not fit"))
                << what;
        }
    }
}

// The parts of a serial-number text share its 32 bytes: a part that does not
// fit what the ones before it leave is refused, never cut.
TEST(Setup_hostile, SerialNumberTextPartsAreRefusedWhenTheyDoNotFitWhatIsLeft)
{
    // The record's 32 bytes start with a one-byte index. An integer then takes 4, leaving 27, so
    // 28 characters are refused. Thirty characters after the index leave 1 byte for a 2-byte hexa.
    // 52 hex digits are 26 bytes, leaving 5 for a 6-byte snr. snr 6 plus integer 4 leave 21 for 44
    // kemlo digits, which make 22 bytes.
    const std::string text_28(28, 'A');
    expect_refused("text after integer", "<SNR_TEXT integer=\"1\" text=\"" + text_28 + "\"/>",
                   "Teeprom_configurer, SNR_TEXT text=\"" + text_28 +
                       "\" needs 28 bytes; the record has 27 of its 32 bytes left");
    expect_refused("hexa after text", "<SNR_TEXT text=\"" + std::string(30, 'B') + "\" hexa=\"0102\"/>",
                   "Teeprom_configurer, SNR_TEXT hexa=\"0102\" needs 2 bytes; the record has 1 of its 32 bytes left");
    expect_refused("snr after hexa", "<SNR_TEXT hexa=\"" + std::string(52, 'C') + "\" snr=\"1\"/>",
                   "Teeprom_configurer, SNR_TEXT snr=\"1\" needs 6 bytes; the record has 5 of its 32 bytes left");
    expect_refused("kemlo after snr", "<SNR_TEXT snr=\"1\" integer=\"1\" kemlo=\"" + std::string(44, '1') + "\"/>",
                   "Teeprom_configurer, SNR_TEXT kemlo=\"" + std::string(44, '1') +
                       "\" needs 22 bytes; the record has 21 of its 32 bytes left");
    // Exactly full: index, integer, 27 characters.
    const Tcompiled full = expect_taken("full", "<SNR_TEXT integer=\"1\" text=\"" + std::string(27, 'A') + "\"/>");
    // The page grows by 34 bytes over around_only, with nothing cut from the text.
    EXPECT_EQ(full.page0.size(), around_only.size() + 34);
}

// --- words, keys and masks ------------------------------------------------------

TEST(Setup_hostile, EveryWordFieldTakesItsWordsInAnyCaseAndRefusesAnyOther)
{
    // Each word of each word field is given in upper case and must be taken, so matching ignores
    // case.
    unsigned count = 0;
    const eeprom::Tword_field* fields = eeprom::word_fields(&count);
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i) {
        const eeprom::Tword_field& field = fields[i];
        const std::string what = std::string(field.element) + " " + field.attribute;
        std::string words;
        for (unsigned w = 0; w < field.count; ++w) {
            // The expected error list is built in table order, joined with ", ", and is complete
            // before the refusal loop uses it.
            words += (w ? ", " : "") + std::string(field.words[w].word);
            const Tplaced taken = place(field.element, std::string(field.attribute) + "=\"" +
                                                           upper(field.words[w].word) + "\"");
            expect_taken(what + " " + field.words[w].word, taken.xml, taken.layout_32);
        }
        // Covers a common yes-word, a digit, an empty value and two words in one attribute. A
        // sample that is in fact one of the field's words, compared without case, is skipped.
        for (const char* other : {"yes", "true", "2", "", "on off"}) {
            bool is_word = false;
            for (unsigned w = 0; w < field.count; ++w)
                is_word = is_word || upper(field.words[w].word) == upper(other);
            if (is_word)
                continue;
            const Tplaced refused = place(field.element, std::string(field.attribute) + "=\"" + other + "\"");
            expect_refused(what, refused.xml,
                           "Teeprom_configurer, " + std::string(field.element) + " " + field.attribute + "=\"" + other +
                               "\" is none of its words (" + words + ")",
                           refused.layout_32);
        }
    }
}

TEST(Setup_hostile, KeysTakeTheirLengthAndFieldsTheirValuesOnly)
{
    // key16 is 32 hex digits, i.e. 16 bytes; key15 is its first 30 digits, i.e. 15 bytes.
    const std::string key16 = "000102030405060708090A0B0C0D0E0F";
    const std::string key15 = key16.substr(0, 30);
    const struct {
        std::string element;
        std::string line;  // empty: taken
        bool layout_32;
    } cases[] = {
        {"<RADIO_CONFIG nwkSkey_hex=\"" + key15 + "\"/>",
         "RADIO_CONFIG nwkSkey_hex=\"" + key15 + "\" is not a key of 16 bytes in pairs of hex digits", false},
        {"<RADIO_CONFIG nwkSkey_hex=\"" + key16 + "10\"/>",
         "RADIO_CONFIG nwkSkey_hex=\"" + key16 + "10\" is not a key of 16 bytes in pairs of hex digits", false},
        {"<RADIO_CONFIG appSkey_hex=\"" + key15 + "\"/>",
         "RADIO_CONFIG appSkey_hex=\"" + key15 + "\" is not a key of 16 bytes in pairs of hex digits", false},
        {"<RADIO_CONFIG AppEUI_hex=\"01020304050607\"/>",
         "RADIO_CONFIG AppEUI_hex=\"01020304050607\" is not a key of 8 bytes in pairs of hex digits", false},
        {"<RADIO_CONFIG AppEUI_hex=\"\"/>", "RADIO_CONFIG AppEUI_hex=\"\" is not a key of 8 bytes in pairs of hex digits",
         false},
        {"<RADIO_CONFIG nwkSkey_hex=\"" + key16 + "\" AppEUI_hex=\"0102030405060708\" appSkey_hex=\"" + key16 + "\"/>", "",
         false},
        // A communication key keeps its shorter form, the missing bytes 0.
        {"<COM_KEY value_hex=\"" + key15 + "\"/>", "", false},
        {"<COM_KEY value_hex=\"" + key16 + "00\"/>",
         "COM_KEY value_hex=\"" + key16 + "00\" is not a key of up to 16 bytes in pairs of hex digits", false},
        // Four bits of module: 16 and above would address another module.
        {"<ACQUISITION_SEQUENCE value=\"0\"><CONDITIONAL_ACTION32 module=\"18\"/></ACQUISITION_SEQUENCE>",
         "CONDITIONAL_ACTION32 module=\"18\" is out of range", true},
        {"<ACQUISITION_SEQUENCE value=\"0\"><CONDITIONAL_ACTION32 module=\"63\"/></ACQUISITION_SEQUENCE>",
         "CONDITIONAL_ACTION32 module=\"63\" is out of range", true},
        {"<ACQUISITION_SEQUENCE value=\"0\"><CONDITIONAL_ACTION32 module=\"15\"/></ACQUISITION_SEQUENCE>", "", true},
        // A flag of one bit is 0 or 1.
        {"<COM_CONFIG use_apn_in_4g=\"2\"/>", "COM_CONFIG use_apn_in_4g=\"2\" is out of range", false},
        {"<COM_CONFIG use_apn_in_4g=\"3\"/>", "COM_CONFIG use_apn_in_4g=\"3\" is out of range", false},
        {"<PIN_CODE value=\"12345\"/>", "PIN_CODE value takes at most 4 bytes; \"12345\" has 5", false},
    };
    // An empty expected line marks a case that must be taken.
    for (const auto& c : cases) {
        if (c.line.empty())
            expect_taken(c.element, c.element, c.layout_32);
        else
            expect_refused(c.element, c.element, "Teeprom_configurer, " + c.line, c.layout_32);
    }
    // The module is no longer compiled with its low bits under a warning.
    recorded::clear_log();
    // Module 18 cut to four bits would give 2; the module must be refused outright, with no
    // warning about low bits.
    compile_station(between("<ACQUISITION_SEQUENCE value=\"0\"><CONDITIONAL_ACTION32 module=\"18\"/></ACQUISITION_SEQUENCE>"),
                    true);
    EXPECT_FALSE(recorded::log_contains("WARNING"));
}

// --- the page that overflows -------------------------------------------------------

TEST(Setup_hostile, AnOverflowNamesThePageAndTheElementThatDidNotFit)
{
    // SMS_TEXT_2 of 40 bytes fails on page 7, which has 236 usable bytes. On page 0, with 253, a
    // 49-byte text fits but the end mark does not. On page 1 the third COM_KEY is the element that
    // no longer fits.
    const std::string text_200(200, 't');
    const struct {
        unsigned page;
        std::string elements;
        std::string line;
    } cases[] = {
        {7, "<SMS_TEXT_1 value=\"" + text_200 + "\"/><SMS_TEXT_2 value=\"" + std::string(40, 'u') + "\"/>",
         "page 7 has 236 usable bytes; <SMS_TEXT_2> does not fit"},
        {0, "<SMS_TEXT_1 value=\"" + text_200 + "\"/><SMS_TEXT_2 value=\"" + std::string(49, 'u') + "\"/>",
         "page 0 has 253 usable bytes; the end mark does not fit"},
        {1, "<SMS_TEXT_1 value=\"" + text_200 + "\"/><COM_KEY value_hex=\"01\"/><COM_KEY value_hex=\"01\"/>"
            "<COM_KEY value_hex=\"01\"/>",
         "page 1 has 253 usable bytes; <COM_KEY> does not fit"},
    };
    for (const auto& c : cases) {
        recorded::clear_log();
        myXMLdocument doc;
        Teeprom_configurer image;
        // The CONFIGURATION value selects the page that the overflow line names.
        const std::string station =
            "<STATION><CONFIGURATION value=\"" + std::to_string(c.page) + "\">" + c.elements + "</CONFIGURATION></STATION>";
        // An overflow returns eeprom_result_overflow exactly, not the error bit.
        EXPECT_EQ(image.parseStation(xml_ParseText(station.c_str(), &doc), 1, "", false), eeprom_result_overflow);
        EXPECT_TRUE(recorded::log_contains(
            "ERROR : EEPROM configuration Overflow (configuration trop longue): " + c.line))
            << c.line;
    }
}

// --- the setup file around the stations ----------------------------------------------

std::string setup_with(const std::string& inside)
{
    // Puts the given elements ahead of STATIONS, which always holds station 7 with a good GSM_STEP
    // record on page 0.
    return "<SETUP>" + inside + "<STATIONS><STATION id=\"7\"><CONFIGURATION value=\"0\"><GSM_STEP value=\"5\"/>"
                                "</CONFIGURATION></STATION></STATIONS></SETUP>";
}

TEST(Setup_hostile_file, StationFieldsTakeTheirRoomInBytesOrRefuseTheStation)
{
    // Each field's room is its Tstation array size less one byte.
    const Tstation sizes;
    const struct {
        const char* attribute;
        unsigned room;
    } fields[] = {
        {"phone_nbr", sizeof sizes.phone_nbr - 1},
        {"pin", sizeof sizes.pin - 1},
        {"description", sizeof sizes.description - 1},
        {"display_type", sizeof sizes.display_type - 1},
    };
    for (const auto& field : fields) {
        const std::string longer = text_of_bytes(field.room + 1);
        recorded::clear_log();
        Tsetup setup;
        const std::string station = "<SETUP><STATIONS><STATION id=\"7\" " + std::string(field.attribute) + "=\"" + longer +
                                    "\"><CONFIGURATION value=\"0\"><GSM_STEP value=\"5\"/></CONFIGURATION></STATION>"
                                    "</STATIONS></SETUP>";
        EXPECT_EQ(setup.readText(station.c_str()) & eeprom_result_error, eeprom_result_error) << field.attribute;
        const std::string line = "STATION " + std::string(field.attribute) + " takes at most " +
                                 std::to_string(field.room) + " bytes; \"" + shown(longer) + "\" has " +
                                 std::to_string(field.room + 1);
        EXPECT_TRUE(recorded::log_contains("ERROR : " + line)) << line;
        EXPECT_EQ(setup.uploadError(), line);
        ASSERT_NE(setup.stations.getFirst(), nullptr);
        // The refused station stays in the list, but its configuration is not compiled: page 0 has
        // length 0 although it holds GSM_STEP.
        EXPECT_EQ(setup.stations.getFirst()->configuration.getPageLength(0), 0u) << field.attribute;

        // One byte less goes in whole.
        Tsetup fitting;
        const std::string whole = text_of_bytes(field.room);
        const std::string good = "<SETUP><STATIONS><STATION id=\"7\" " + std::string(field.attribute) + "=\"" + whole +
                                 "\"/></STATIONS></SETUP>";
        // A station with no CONFIGURATION and a text of exactly its room reads with result 0.
        EXPECT_EQ(fitting.readText(good.c_str()), 0) << field.attribute;
    }
    // 128 two-byte characters are 256 bytes.
    recorded::clear_log();
    Tsetup setup;
    // The station here has no id; the description line must still name the 256 bytes.
    const std::string e_128 = text_of_bytes(256);
    setup.readText(("<SETUP><STATIONS><STATION description=\"" + e_128 + "\"/></STATIONS></SETUP>").c_str());
    EXPECT_TRUE(recorded::log_contains("STATION description takes at most 255 bytes; \"" + shown(e_128) + "\" has 256"));
}

TEST(Setup_hostile_file, ComportsTakeTheirWordsRoomsAndRatesOrAreLeftOut)
{
    const std::string port_64 = text_of_bytes(64);
    const struct {
        std::string comport;
        std::string line;
    } cases[] = {
        {"<COMPORT type=\"usb\" port=\"/dev/ttyUSB0\"/>", "COMPORT type=\"usb\" is none of its words (direct, modem, lan, tcp)"},
        {"<COMPORT type=\"\" port=\"/dev/ttyUSB0\"/>", "COMPORT type=\"\" is none of its words (direct, modem, lan, tcp)"},
        {"<COMPORT port=\"" + port_64 + "\"/>",
         "COMPORT port takes at most 63 bytes; \"" + port_64 + "\" has 64"},
        {"<COMPORT description=\"" + port_64 + "\"/>",
         "COMPORT description takes at most 63 bytes; \"" + port_64 + "\" has 64"},
        {"<COMPORT rate=\"-9600\"/>", "COMPORT rate=\"-9600\" is out of range (1 to 2147483647)"},
        {"<COMPORT rate=\"0\"/>", "COMPORT rate=\"0\" is out of range (1 to 2147483647)"},
        {"<COMPORT rate=\"96OO\"/>", "COMPORT rate=\"96OO\" is not a whole number"},
        {"<COMPORT><PORT/></COMPORT>", "COMPORT holds <PORT>, which it does not take (it holds no elements)"},
        {"<COMPORTT/>", "COMPORTS holds <COMPORTT>, which it does not take (its entries are COMPORT)"},
    };
    for (const auto& c : cases) {
        recorded::clear_log();
        Tsetup setup;
        // The faulty port comes first and a good TCP port follows, with TCP in upper case, so each
        // case checks that the file fails but the port after the faulty one is still read.
        const std::string text = setup_with("<COMPORTS>" + c.comport + "<COMPORT type=\"TCP\" port=\"h:1\"/></COMPORTS>");
        EXPECT_EQ(setup.readText(text.c_str()), eeprom_result_error) << c.comport;
        EXPECT_TRUE(recorded::log_contains("ERROR : " + c.line)) << c.line;
        EXPECT_EQ(setup.uploadError(), c.line);
        // The faulty port is not offered; the good one after it is.
        ASSERT_EQ(setup.comports.count(), 1) << c.comport;
        EXPECT_STREQ(setup.comports.at(0)->port, "h:1");
        EXPECT_EQ(setup.comports.at(0)->type, Tcomport::TYPE_TCP);
    }
    // 63 bytes and every type word in any case go in.
    Tsetup setup;
    const std::string port_63 = text_of_bytes(63);
    // Mixed-case type words and a 63-byte port are all taken; the three ports keep their file
    // order.
    EXPECT_EQ(setup.readText(setup_with("<COMPORTS><COMPORT type=\"Modem\" port=\"" + port_63 + "\" rate=\"9600\"/>"
                                        "<COMPORT type=\"LAN\"/><COMPORT type=\"direct\"/></COMPORTS>")
                                 .c_str()),
              0);
    ASSERT_EQ(setup.comports.count(), 3);
    EXPECT_EQ(setup.comports.at(0)->port, port_63);
    EXPECT_EQ(setup.comports.at(0)->type, Tcomport::TYPE_MODEM);
    EXPECT_EQ(setup.comports.at(1)->type, Tcomport::TYPE_LAN);
}

TEST(Setup_hostile_file, PathsGoInWholeOrAreRefused)
{
    // absolute_512 is 512 bytes with its slash and must be refused; absolute_511 fills the room of
    // 511.
    const std::string absolute_512 = "/" + std::string(511, 'p');
    const std::string absolute_511 = "/" + std::string(510, 'p');
    // Relative to a base folder: 511 bytes with the base joined in front are too long.
    const std::string relative_500(500, 'r');
    recorded::clear_log();
    Tsetup setup;
    EXPECT_EQ(setup.readText(setup_with("<PATH_DATA_XML path=\"" + absolute_512 + "\"/>").c_str()), eeprom_result_error);
    EXPECT_TRUE(recorded::log_contains("ERROR : PATH_DATA_XML path takes at most 511 bytes; \"" + shown(absolute_512) +
                                       "\" has 512"));
    // A refused path leaves the path empty, not cut to its room.
    EXPECT_STREQ(setup.getPath("PATH_DATA_XML"), "");

    recorded::clear_log();
    // The same Tsetup reads again; PATH_DATA_XML, refused before, is now set whole.
    EXPECT_EQ(setup.readText(setup_with("<PATH_DATA_XML path=\"" + absolute_511 + "\"/>").c_str()), 0);
    EXPECT_EQ(setup.getPath("PATH_DATA_XML"), absolute_511);

    recorded::clear_log();
    // The relative path is 500 bytes on its own, within the room, but with the base folder joined
    // in front it passes 511. The base itself is not checked, only the start and end of the line.
    EXPECT_EQ(setup.readText(setup_with("<PATH_DATA_BIN path=\"" + absolute_511 + "\"/><PATH_STATUS_LOG path=\"" +
                                        relative_500 + "\"/>")
                                 .c_str()),
              eeprom_result_error);
    EXPECT_TRUE(recorded::log_contains("ERROR : PATH_STATUS_LOG path=\"" + relative_500 + "\" resolved against \""));
    EXPECT_TRUE(recorded::log_contains("takes more than 511 bytes"));
    EXPECT_STREQ(setup.getPath("PATH_STATUS_LOG"), "");
    // Neither the resolved nor the raw form of the refused path is kept, while the good
    // PATH_DATA_BIN read in the same file is.
    EXPECT_STREQ(setup.getRawPath("PATH_STATUS_LOG"), "");
    EXPECT_EQ(setup.getPath("PATH_DATA_BIN"), absolute_511);
}

TEST(Setup_hostile_file, AnElementTheSetupDoesNotTakeIsRefusedNamingIt)
{
    // Covers a misspelled path, a STATION outside STATIONS, a child and a text inside a path
    // element, and a text inside a COMPORT. The line lists every element SETUP takes.
    const struct {
        std::string inside;
        std::string line;
    } cases[] = {
        {"<PATH_DATA_XLM path=\"x\"/>",
         "SETUP holds <PATH_DATA_XLM>, which it does not take (it holds PATH_DATA_BIN, PATH_DATA_XML, "
         "PATH_STATUS_LOG, PATH_SETUP_LOG, COMPORTS and STATIONS)"},
        {"<STATION id=\"8\"/>",
         "SETUP holds <STATION>, which it does not take (it holds PATH_DATA_BIN, PATH_DATA_XML, PATH_STATUS_LOG, "
         "PATH_SETUP_LOG, COMPORTS and STATIONS)"},
        {"<PATH_DATA_XML path=\"x\"><SUB/></PATH_DATA_XML>",
         "PATH_DATA_XML holds <SUB>, which it does not take (it holds no elements)"},
        {"<PATH_DATA_XML>/data</PATH_DATA_XML>",
         "PATH_DATA_XML holds the text \"/data\", which it does not take (its values are attributes)"},
        {"<COMPORTS><COMPORT>/dev/ttyUSB0</COMPORT></COMPORTS>",
         "COMPORT holds the text \"/dev/ttyUSB0\", which it does not take (its values are attributes)"},
    };
    for (const auto& c : cases) {
        recorded::clear_log();
        Tsetup setup;
        EXPECT_EQ(setup.readText(setup_with(c.inside).c_str()), eeprom_result_error) << c.inside;
        EXPECT_TRUE(recorded::log_contains("ERROR : " + c.line)) << c.line;
        EXPECT_EQ(setup.uploadError(), c.line);
    }
    recorded::clear_log();
    Tsetup setup;
    // The misspelled STATOIN is refused while the STATION after it is still read, leaving one
    // station.
    EXPECT_EQ(setup.readText("<SETUP><STATIONS><STATOIN id=\"1\"/><STATION id=\"2\"/></STATIONS></SETUP>"),
              eeprom_result_error);
    EXPECT_TRUE(recorded::log_contains(
        "ERROR : STATIONS holds <STATOIN>, which it does not take (its entries are STATION)"));
    EXPECT_EQ(setup.stations.count(), 1);
}

}  // namespace
