/*
 * Checks the EEPROM configuration compiler against expected page images. Golden tests read a
 * fixture's .hex expectation, compile the matching XML through Tsetup::readFile, and compare every
 * checked page of the resulting station configuration. Element tests wrap a few elements in one
 * CONFIGURATION of page 0, compile them with Teeprom_configurer::parseStation and compare the page
 * bytes, the result and the log. The recorded log is shared by all tests, so each case clears it
 * before the compile it inspects. The locale test switches the process-wide locale and restores it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/xml.h"
#include "data/eeprom_configurer.h"
#include "data/setup.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Only these pages are compared by expect_pages; a page outside this list may hold anything.
const unsigned image_pages[] = {0, 1, 2, 3, 4, 5, 6, 7, 250};

// What a fixture's .hex file says the compile must give: the result bits, the
// log lines, the written bytes of each page (pages not named stay erased) and,
// where given, a checksum. Bytes are hex pairs; "XX*N" is N copies of XX.
struct Texpected {
    // Stays -1 when the file has no result line, which the golden test treats as a broken fixture.
    int result = -1;
    // Each entry is the line after "log " and is looked up in the recorded log by substring.
    std::vector<std::string> log_lines;
    // Bytes are appended in file order, so a second "page N" line for the same N continues that
    // page rather than replacing it.
    std::map<unsigned, std::vector<unsigned char>> pages;
    // Parsed as hex and checked in addition to the computed byte sum.
    std::map<unsigned, unsigned> checksums;
};

Texpected read_expected_text(const std::string& text, const std::string& path)
{
    Texpected expected;
    std::istringstream in(text);
    std::string line;
    // Points into the pages map; std::map nodes never move on insertion, so the pointer stays
    // valid while later pages are added.
    std::vector<unsigned char>* page = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "result") {
            words >> expected.result;
        } else if (word == "log") {
            // substr(4) drops the word "log" and the one space after it.
            expected.log_lines.push_back(line.substr(4));
        } else if (word == "page") {
            unsigned number = 0;
            words >> number;
            page = &expected.pages[number];
        } else if (word == "checksum") {
            unsigned number = 0;
            std::string value;
            words >> number >> value;
            // std::stoul throws on a value that is not hex, which fails the test with an
            // exception.
            expected.checksums[number] = std::stoul(value, nullptr, 16);
        } else {
            // A byte line before any page line has nowhere to go, so it fails the test and ends
            // parsing.
            EXPECT_NE(page, nullptr) << "bytes before a page line in " << path;
            if (!page)
                break;
            std::istringstream bytes(line);
            while (bytes >> word) {
                const size_t star = word.find('*');
                const unsigned value = std::stoul(word.substr(0, star), nullptr, 16);
                // The count after '*' is decimal while the byte is hex: "FF*3" appends three 0xFF
                // bytes and "10*16" appends sixteen 0x10 bytes.
                const unsigned count = star == std::string::npos ? 1 : std::stoul(word.substr(star + 1));
                page->insert(page->end(), count, static_cast<unsigned char>(value));
            }
        }
    }
    return expected;
}

Texpected read_expected(const std::string& path)
{
    return read_expected_text(read_file_bytes(path), path);
}

std::string fixture(const std::string& name)
{
    return source_path("tests/data/fixtures/config/" + name);
}

// Each page holds the expected bytes, written, and nothing after them.
void expect_pages(const Teeprom_configurer& image, const Texpected& expected)
{
    // A page missing from the expectation is compared against an empty vector, so it must have
    // length 0 and read 0xFF throughout.
    for (unsigned page : image_pages) {
        const auto found = expected.pages.find(page);
        const std::vector<unsigned char> none;
        const std::vector<unsigned char>& bytes = found == expected.pages.end() ? none : found->second;
        // ASSERT stops this helper on a length mismatch, so the loop below never compares a
        // mismatched length byte by byte.
        ASSERT_EQ(image.getPageLength(page), bytes.size()) << "page " << page;
        unsigned sum = 0;
        for (unsigned i = 0; i < bytes.size(); ++i) {
            EXPECT_TRUE(image.isWritten(page, i)) << "page " << page << " offset " << i;
            EXPECT_EQ(image.byteAt(page, i), bytes[i]) << "page " << page << " offset " << i;
            sum += bytes[i];
        }
        // Every byte past the written length up to the page size must still read 0xFF.
        for (unsigned i = static_cast<unsigned>(bytes.size()); i < eeprom_page_size; ++i)
            EXPECT_EQ(image.byteAt(page, i), 0xFF) << "page " << page << " offset " << i;
        // The checksum is always the low byte of the byte sum, e.g. 0x9D+5+0x87+7 = 0x130, giving
        // 0x30.
        EXPECT_EQ(image.pageChecksum(page), sum & 0xFF) << "page " << page;
        const auto checksum = expected.checksums.find(page);
        if (checksum != expected.checksums.end()) {
            EXPECT_EQ(image.pageChecksum(page), checksum->second) << "page " << page;
        }
    }
}

// The parameter is a fixture base name; the test loads both "<name>.hex" and "<name>.xml".
class Golden_configuration : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden_configuration, CompilesToThePageBytes)
{
    const std::string name = GetParam();
    const Texpected expected = read_expected(fixture(name + ".hex"));
    // A missing result line would leave -1, and every later comparison would then be meaningless.
    ASSERT_GE(expected.result, 0) << "no result line in " << name << ".hex";
    // Cleared first so the expected log lines can only come from this compile.
    recorded::clear_log();
    Tsetup setup;
    // readFile's return value must equal the result bits from the .hex file.
    EXPECT_EQ(setup.readFile(fixture(name + ".xml").c_str()), expected.result);
    for (const std::string& line : expected.log_lines)
        EXPECT_TRUE(recorded::log_contains(line)) << line;
    // Only the first station's configuration is compared.
    const Tstation* station = setup.stations.getFirst();
    ASSERT_NE(station, nullptr);
    expect_pages(station->configuration, expected);
}

// Names each instance after its fixture, so a failure reports the fixture name instead of an
// index.
std::string fixture_name(const ::testing::TestParamInfo<const char*>& param)
{
    return param.param;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden_configuration,
                         ::testing::Values("values", "texts", "communication", "config_records", "radio", "filters",
                                           "alarms_sequences", "serial_numbers", "overflow", "appended_whole",
                                           "two_blocks", "errors"),
                         fixture_name);

// The example a technician starts from compiles, station by station, to the
// pages of its golden file ("station <id>" opens each station's part).
TEST(Golden_example, TheExampleSetupCompilesToItsPages)
{
    // The example's golden file holds one section per station, each opened by a "station <id>"
    // line.
    const std::string path = fixture("example_setup.hex");
    std::istringstream in(read_file_bytes(path));
    std::vector<std::pair<unsigned, std::string>> parts;
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test; lines before the first station line are not kept.
        if (line.rfind("station ", 0) == 0)
            parts.emplace_back(static_cast<unsigned>(std::stoul(line.substr(8))), "");
        else if (!parts.empty())
            parts.back().second += line + "\n";
    }
    Tsetup setup;
    ASSERT_EQ(setup.readFile(source_path("examples/setup.xml").c_str()), 0);
    // Stations are matched to sections by position, so the counts must agree before indexing.
    ASSERT_EQ(setup.stations.count(), static_cast<int>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        const Tstation* station = setup.stations.at(static_cast<int>(i));
        ASSERT_NE(station, nullptr);
        EXPECT_EQ(station->id, parts[i].first);
        // Each section uses the single-file format and must declare result 0.
        const Texpected expected = read_expected_text(parts[i].second, path);
        EXPECT_EQ(expected.result, 0) << "station " << parts[i].first;
        expect_pages(station->configuration, expected);
    }
}

// One CONFIGURATION of page 0 compiled for a station.
struct Tcompiled {
    // The result is parseStation's return value; the page holds page 0 up to its reported length.
    int result = 0;
    std::vector<unsigned char> page;
};

// Only page 0 is selected, so the bytes read back are the records of the given elements alone; doc
// is declared first so it outlives the parsed element.
Tcompiled compile(const std::string& elements, const char* pin = "", unsigned id = 0)
{
    myXMLdocument doc;
    const std::string text = "<STATION><CONFIGURATION value=\"0\">" + elements + "</CONFIGURATION></STATION>";
    Txml_element station = xml_ParseText(text.c_str(), &doc);
    Teeprom_configurer image;
    Tcompiled compiled;
    compiled.result = image.parseStation(station, id, pin, false);
    // The cases expect every page to end in one 0xFF that getPageLength counts, even when no
    // record was written.
    for (unsigned i = 0; i < image.getPageLength(0); ++i)
        compiled.page.push_back(image.byteAt(0, i));
    return compiled;
}

using Tbytes = std::vector<unsigned char>;

struct Tcase {
    const char* what;
    std::string elements;
    const char* pin;
    int result;
    Tbytes page;
};

TEST(Eeprom_compiler, ElementCases)
{
    // Each string is one character past its limit: 256 is over the 255 allowed for a text, and 250
    // is over the 249 allowed for SMS_TEXT_FORMAT.
    const std::string text_250(250, 'a');
    const std::string text_256(256, 'a');
    const Tcase cases[] = {
        {"no pin gives four zero bytes", "<PIN_CODE/>", "", 0, {0x83, 0, 0, 0, 0, 0xFF}},
        {"a station pin too long for the record is refused", "<PIN_CODE/>", "12345", 1, {0xFF}},
        {"a PIN_CODE value too long is refused", "<PIN_CODE value=\"12345\"/>", "1234", 1, {0xFF}},
        {"a value that is no number is refused", "<GSM_STEP value=\"1.5\"/><GSM_STEP value=\"\"/>", "", 1,
         {0xFF}},
        {"a text of more than 255 characters is refused", "<SMS_NUMBER value=\"" + text_256 + "\"/>", "", 1, {0xFF}},
        {"an SMS_TEXT_FORMAT text longer than 249 bytes is refused",
         "<SMS_TEXT_FORMAT index=\"1\" value=\"" + text_250 + "\"/>", "", 1, {0xFF}},
        {"HTTP_HOST port 255 fits its byte", "<HTTP_HOST port=\"255\" host=\"h\"/>", "", 0,
         {0x7C, 2, 0xFF, 'h', 0xFF}},
        {"a negative HTTP_HOST port is refused", "<HTTP_HOST port=\"-1\"/>", "", 1, {0xFF}},
        {"an HTTP_HOST port above 255 is refused", "<HTTP_HOST port=\"8080\" host=\"h\"/>", "", 1, {0xFF}},
        {"GPRS_TCP port 255 fits its byte", "<GPRS_TCP ip=\"10.1.2.3\" port=\"255\" server=\"s\"/>", "", 0,
         {0x75, 6, 10, 1, 2, 3, 0xFF, 's', 0xFF}},
        {"a GPRS_TCP port above 255 is refused", "<GPRS_TCP ip=\"10.1.2.3\" port=\"8080\" server=\"s\"/>", "", 1,
         {0xFF}},
        {"a negative GPRS_TCP port is refused", "<GPRS_TCP port=\"-1\"/>", "", 1, {0xFF}},
        {"a generic value record", "<h166 value=\"-2\"/>", "", 0, {0xA6, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}},
        {"a generic block record", "<h113   size=\"3\"  hex=\"6F 6E 0A \"/>", "", 0, {113, 3, 'o', 'n', 0x0A, 0xFF}},
        {"an empty generic block record", "<h115 size=\"0\" hex=\"\"/>", "", 0, {115, 0, 0xFF}},
        {"a generic record whose size is not its bytes", "<h1 size=\"3\" hex=\"01 02\"/>", "", 1, {0xFF}},
        {"a generic record without its size", "<h1 hex=\"01\"/>", "", 1, {0xFF}},
        {"a generic value record without a value number", "<h130 value=\"x\"/>", "", 1, {0xFF}},
        {"a value form on a block tag", "<h3 value=\"1\"/>", "", 1, {0xFF}},
        {"a block form on a value tag", "<h130 size=\"1\" hex=\"01\"/>", "", 1, {0xFF}},
        {"tags beyond the value records are no generic records",
         "<h192 value=\"1\"/><h0 size=\"0\" hex=\"\"/><h1x size=\"0\" hex=\"\"/><h/>", "", 1, {0xFF}},
        {"TASK_CONFIGURATION without attributes is zeros", "<TASK_CONFIGURATION/>", "", 0,
         {0x0E, 7, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
    };
    // Each case gets a fresh image through compile, so no case sees another's bytes.
    for (const Tcase& c : cases) {
        const Tcompiled compiled = compile(c.elements, c.pin);
        EXPECT_EQ(compiled.result, c.result) << c.what;
        EXPECT_EQ(compiled.page, c.page) << c.what;
    }
}

// A number its field cannot hold is refused, never wrapped: the element writes
// no byte (the records before it stay), the result has its error bit and the
// log names the element and the value.
TEST(Eeprom_compiler, NumbersBeyondTheirRangeRefuseTheirElement)
{
    // Forty nines overflow every integer width, including 64-bit parsing.
    const std::string forty_nines(40, '9');
    const struct {
        std::string element;
        std::string line;
    } cases[] = {
        {"<ACQ_INTERVAL0 value=\"4294967296\"/>", "ACQ_INTERVAL0 value=\"4294967296\""},
        {"<ACQ_INTERVAL0 value=\"99999999999999999999\"/>", "ACQ_INTERVAL0 value=\"99999999999999999999\""},
        {"<GSM_INTERVAL value=\"-2147483649\"/>", "GSM_INTERVAL value=\"-2147483649\""},
        {"<ACQ_INTERVAL1 value=\"2147483648\"/>", "ACQ_INTERVAL1 value=\"2147483648\""},
        {"<SECURITY_KEY_0 value=\"4294967296\"/>", "SECURITY_KEY_0 value=\"4294967296\""},
        {"<STATION_ID value=\"-99999999999\"/>", "STATION_ID value=\"-99999999999\""},
        {"<h166 value=\"2147483648\"/>", "h166 value=\"2147483648\""},
        {"<HTTP_HOST port=\"" + forty_nines + "\" host=\"h\"/>", "HTTP_HOST port=\"" + forty_nines + "\""},
        {"<CONST index=\"1\" value=\"4294967296\"/>", "CONST value=\"4294967296\""},
        {"<CONST index=\"1\" value_float=\"1e39\"/>", "CONST value_float=\"1e39\""},
        {"<SYSTEM_CONFIG acq_number=\"3\" gsm_number=\"4294967297\"/>", "SYSTEM_CONFIG gsm_number=\"4294967297\""},
        {"<TASK_CONFIGURATION mode=\"1\" address=\"4294967296\"/>", "TASK_CONFIGURATION address=\"4294967296\""},
        {"<ACQUISITION_SEQUENCE value=\"0\"><WAIT timeout=\"10\"/><LOOP counter=\"99999999999\"/>"
         "</ACQUISITION_SEQUENCE>",
         "LOOP counter=\"99999999999\""},
    };
    for (const auto& c : cases) {
        recorded::clear_log();
        // Placing the bad element between two valid records shows that the refusal drops only that
        // element.
        const Tcompiled compiled = compile("<GSM_STEP value=\"5\"/>" + c.element + "<GSM_DURATION value=\"7\"/>");
        EXPECT_EQ(compiled.result, eeprom_result_error) << c.element;
        // GSM_STEP 5 is tag 0x9D followed by 00 00 00 05, and GSM_DURATION 7 is tag 0x87 followed
        // by 00 00 00 07; nothing lies between them.
        EXPECT_EQ(compiled.page, (Tbytes{0x9D, 0, 0, 0, 5, 0x87, 0, 0, 0, 7, 0xFF})) << c.element;
        const std::string line = "ERROR : Teeprom_configurer, " + c.line + " is out of range";
        EXPECT_TRUE(recorded::log_contains(line)) << line;
    }

    // The edges of the ranges still fit.
    const Tcompiled edges = compile("<ACQ_INTERVAL0 value=\"2147483647\"/><GSM_INTERVAL value=\"-2147483648\"/>"
                                    "<CONST index=\"2\" value=\"4294967295\"/>");
    // The limits themselves are accepted: 2147483647 is written as 7F FF FF FF, -2147483648 as 80
    // 00 00 00, and CONST 4294967295 as FF FF FF FF after tag 6, length 5 and index 2.
    EXPECT_EQ(edges.result, 0);
    EXPECT_EQ(edges.page, (Tbytes{0x85, 0x7F, 0xFF, 0xFF, 0xFF, 0x86, 0x80, 0, 0, 0, 6, 5, 2, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF}));

    // A page number beyond the range selects no page.
    recorded::clear_log();
    // A CONFIGURATION value beyond range selects no page, so page 0 stays at length 0 instead of
    // gaining its end byte.
    const std::string beyond_page = "<STATION><CONFIGURATION value=\"4294967296\"><GSM_STEP value=\"5\"/>"
                                    "</CONFIGURATION></STATION>";
    // The document must live as long as the element parsed from it.
    myXMLdocument doc;
    Teeprom_configurer image;
    EXPECT_EQ(image.parseStation(xml_ParseText(beyond_page.c_str(), &doc), 0, "", false), eeprom_result_error);
    EXPECT_EQ(image.getPageLength(0), 0u);
    EXPECT_TRUE(recorded::log_contains("ERROR : Teeprom_configurer, CONFIGURATION value=\"4294967296\" is out of range"));
}

// A text that is no number is refused like a number beyond its field: the
// element is left out, the line says why and the compile fails.
TEST(Eeprom_compiler, TextsThatAreNoNumbersAreRefused)
{
    const struct {
        const char* element;
        const char* line;
    } cases[] = {
        {"<ACQ_INTERVAL0 value=\"1e3\"/>", "ACQ_INTERVAL0 value=\"1e3\" is not a whole number"},
        {"<GSM_STEP value=\"12abc\"/>", "GSM_STEP value=\"12abc\" is not a whole number"},
        {"<GSM_STEP value=\"1.5\"/>", "GSM_STEP value=\"1.5\" is not a whole number"},
        {"<ACQ_INTERVAL0 value=\"0x384\"/>", "ACQ_INTERVAL0 value=\"0x384\" is not a whole number"},
        {"<ACQ_INTERVAL0 value=\"900,5\"/>", "ACQ_INTERVAL0 value=\"900,5\" is not a whole number"},
        {"<ACQ_INTERVAL0 value=\"nan\"/>", "ACQ_INTERVAL0 value=\"nan\" is not a whole number"},
    };
    for (const auto& c : cases) {
        recorded::clear_log();
        const Tcompiled compiled = compile(c.element);
        EXPECT_EQ(compiled.result, eeprom_result_error) << c.element;
        // A refused element leaves only the end byte.
        EXPECT_EQ(compiled.page, Tbytes{0xFF}) << c.element;
        EXPECT_TRUE(recorded::log_contains(std::string("ERROR : Teeprom_configurer, ") + c.line)) << c.line;
    }
    // Reals are decimals of one sign, one point and an exponent with digits.
    const struct {
        // before and after wrap a text into one of three attributes read as reals; named is how
        // the log names that attribute.
        std::string before, after, named;
    } reals[] = {
        {"<CONST_WEIGHT value_float=\"", "\"/>", "CONST_WEIGHT value_float"},
        {"<SNR_VALUE_THRESHOLD_LIST><SNR_VALUE_THRESHOLD snr=\"1\" threshold=\"", "\"/></SNR_VALUE_THRESHOLD_LIST>",
         "SNR_VALUE_THRESHOLD threshold"},
        {"<ACQUISITION_SEQUENCE value=\"0\"><ACQ_FLUO threshold=\"", "\"/></ACQUISITION_SEQUENCE>", "ACQ_FLUO threshold"},
    };
    // Each malformed text is tried in each of the three real attributes, 13 texts times 3 giving
    // 39 compiles.
    for (const char* text : {"1.2.3", "1-2", "1 2", "e", " ", ".", "-", "1e1.5", "5e", "1..2", "12e-", "+-1", "0x1"}) {
        for (const auto& real : reals) {
            recorded::clear_log();
            const Tcompiled compiled = compile(real.before + text + real.after);
            EXPECT_EQ(compiled.result, eeprom_result_error) << real.named << " " << text;
            EXPECT_EQ(compiled.page, Tbytes{0xFF}) << real.named << " " << text;
            const std::string line =
                "ERROR : Teeprom_configurer, " + real.named + "=\"" + text + "\" is not a decimal number";
            EXPECT_TRUE(recorded::log_contains(line)) << line;
        }
    }
    // 0e999 is 0; what a single cannot hold is out of range.
    EXPECT_EQ(compile("<CONST_WEIGHT value_float=\"0e999\"/>").page, (Tbytes{6, 5, 0, 0, 0, 0, 0, 0xFF}));
    // 1.5 is written as its IEEE single in big-endian order, 3F C0 00 00.
    EXPECT_EQ(compile("<CONST_WEIGHT value_float=\"1.5\"/>").page, (Tbytes{6, 5, 0, 0x3F, 0xC0, 0, 0, 0xFF}));
    // 1e39 and -3.5e38 lie beyond the largest single; 1e-50 lies below the smallest one and is
    // refused rather than rounded to 0.
    for (const char* text : {"1e39", "-3.5e38", "1e-50", "1e400"}) {
        recorded::clear_log();
        EXPECT_EQ(compile(std::string("<CONST_WEIGHT value_float=\"") + text + "\"/>").page, Tbytes{0xFF}) << text;
        EXPECT_TRUE(recorded::log_contains(std::string("CONST_WEIGHT value_float=\"") + text + "\" is out of range"))
            << text;
    }
    // A word of an instruction is no malformed number.
    recorded::clear_log();
    // Only the log is checked; the result of this compile is not.
    compile("<ACQUISITION_SEQUENCE value=\"0\"><EXEC value=\"always\"/></ACQUISITION_SEQUENCE>");
    EXPECT_FALSE(recorded::log_contains("is not a whole number"));
}

TEST(Eeprom_compiler, ListsLongerThanAPageFillItAndOverflow)
{
    // Sixty-two 4-byte words give 248 data bytes, the most a one-byte length can state that still
    // fit this list.
    std::string words;
    for (int i = 0; i < 62; ++i)
        words += "<WORD integer=\"1\"/>";
    Tcompiled fits = compile("<SNR_LIST>" + words + "</SNR_LIST>");
    EXPECT_EQ(fits.result, 0);
    // The expected length of 251 is the tag, the length byte, 248 data bytes and the end byte.
    ASSERT_EQ(fits.page.size(), 2u + 62 * 4 + 1);
    EXPECT_EQ(fits.page[1], 248);

    recorded::clear_log();
    // Two more words do not fit, so the page is filled to its usable size and the result reports
    // an overflow.
    Tcompiled full = compile("<SNR_LIST>" + words + "<WORD/><WORD/></SNR_LIST>");
    EXPECT_EQ(full.result, eeprom_result_overflow);
    EXPECT_EQ(full.page.size(), eeprom_usable_size);
    EXPECT_TRUE(recorded::log_contains("ERROR : EEPROM configuration Overflow (configuration trop longue)"));

    std::string thresholds;
    // Twenty-six thresholds likewise exceed the page.
    for (int i = 0; i < 26; ++i)
        thresholds += "<SNR_VALUE_THRESHOLD snr=\"1\"/>";
    Tcompiled too_many = compile("<SNR_VALUE_THRESHOLD_LIST>" + thresholds + "</SNR_VALUE_THRESHOLD_LIST>");
    EXPECT_EQ(too_many.result, eeprom_result_overflow);
    EXPECT_EQ(too_many.page.size(), eeprom_usable_size);
}

TEST(Eeprom_compiler, AFilterLongerThanItsBufferIsRefusedAsAnOverflow)
{
    // Fifty-nine one-byte blocks make a length byte of 238, that is 59*4 plus 2.
    std::string blocks;
    for (int i = 0; i < 59; ++i)
        blocks += "<FILTER_BLOCK length=\"1\"/>";
    const Tcompiled fits = compile("<M_BUS_FILTER>" + blocks + "</M_BUS_FILTER>");
    EXPECT_EQ(fits.result, 0);
    // 4 + 236 + 1: the tag, length and two more header bytes, the blocks and the end byte.
    ASSERT_EQ(fits.page.size(), 4u + 59 * 4 + 1);
    EXPECT_EQ(fits.page[1], 238);

    // A sixtieth block is refused as an overflow and, unlike the list above, writes nothing at
    // all.
    const Tcompiled refused = compile("<M_BUS_FILTER>" + blocks + "<FILTER_BLOCK length=\"1\"/></M_BUS_FILTER>");
    EXPECT_EQ(refused.result, eeprom_result_overflow);
    EXPECT_EQ(refused.page, Tbytes{0xFF});
}

TEST(Eeprom_compiler, ANullStationIsAnError)
{
    Teeprom_configurer image;
    // A null station gives an error, yet the image still keeps the id it was given.
    EXPECT_EQ(image.parseStation(nullptr, 1, "1", false), eeprom_result_error);
    EXPECT_EQ(image.stationId(), 1u);
}

// A locale whose decimal separator is a comma: an installed one, or else one
// built into dir; null when neither works.
const char* select_comma_locale(const Ttemp_dir& dir)
{
    // Names are tried in order; setlocale returns non-null and switches the whole process on the
    // first one that exists.
    static const char* const installed[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"};
    for (const char* name : installed)
        if (std::setlocale(LC_ALL, name))
            return name;
    // Otherwise a de_DE locale is built into the temporary directory; any non-zero exit ends the
    // search with null.
    const std::string command = "localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    // LOCPATH makes glibc look for locales in the directory before its default place.
    setenv("LOCPATH", dir.path().c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : nullptr;
}

// Numbers never follow the user's locale: under a decimal comma the compiler
// reads the same float as in the C locale.
TEST(Eeprom_compiler, NumbersAreReadInTheCLocale)
{
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    Ttemp_dir dir;
    const char* chosen = select_comma_locale(dir);
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma is available";
    // This confirms that the chosen locale really uses a comma, so the test shows that the compile
    // ignores it.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    const Tcompiled compiled = compile("<CONST_WEIGHT value_float=\"1.5\"/><CONST value_float=\"-0.25e1\"/>");
    // Restored right after the compile, so the comparison and any later test run in the previous
    // locale.
    std::setlocale(LC_ALL, previous.c_str());
    unsetenv("LOCPATH");
    // -0.25e1 is -2.5, written as C0 20 00 00; the byte before each value is 0 for CONST_WEIGHT
    // and 0xFF for an unindexed CONST.
    EXPECT_EQ(compiled.page, (Tbytes{6, 5, 0, 0x3F, 0xC0, 0, 0, 6, 5, 0xFF, 0xC0, 0x20, 0, 0, 0xFF})) << chosen;
}

}  // namespace
