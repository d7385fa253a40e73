// The firmware file's check before anything is programmed: addresses read
// whole, lines of one list that write the same bytes and checks of one list
// at one address refused with both entries named.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/my_string.h"
#include "base/xml.h"
#include "link/firmware_file.h"

namespace {

// Thirty-two hex digits, so one line carries the sixteen bytes that the end-of-memory message
// counts; the short-data case drops two digits from it.
const std::string some_data = "00112233445566778899AABBCCDDEEFF";

// The address goes in as raw text, so the cases can hand the check signs, blanks, hex prefixes, an
// empty value or more digits than fit.
std::string line(const std::string& address, const std::string& data = some_data)
{
    return "<LINE address=\"" + address + "\" data=\"" + data + "\"/>";
}

// The value defaults to 1, inside the 0 to 65535 range that a check's value must keep.
std::string check(const std::string& address, const std::string& value = "1")
{
    return "<CHECK address=\"" + address + "\" value=\"" + value + "\"/>";
}

// A file whose /RFU lists are given; the /FIRMWARE lists are sound.
std::string file(const std::string& rfu_data, const std::string& rfu_crc)
{
    // The /FIRMWARE lines at 4096 and 4112 touch without overlapping, and its one check sits at
    // 4096, so every refusal expected below comes from the /RFU lists.
    return "<F><RFU><DATA>" + rfu_data + "</DATA><CRC>" + rfu_crc + "</CRC></RFU><FIRMWARE><DATA>" + line("4096") +
           line("4112") + "</DATA><CRC>" + check("4096") + "</CRC></FIRMWARE></F>";
}

// What the check says of a file: "" when it is sound.
std::string refusal(const std::string& text)
{
    // A text that fails to parse yields "not XML", so a broken fixture is not mistaken for a
    // refusal.
    myXMLdocument document;
    if (!xml_ParseText(text.c_str(), &document))
        return "not XML";
    Tmy_string error;
    // firmware_file_check returns true when it refuses the file and puts its reason in error.
    const bool refused = firmware_file_check(&document, &error);
    // The four outcomes stay apart, so a sound file that still writes a text, or a refusal with no
    // text, fails the comparison instead of passing as "" or as some message.
    if (!refused)
        return error.length() == 0 ? "" : "sound, but with a text: " + std::string(error.c_str());
    return error.length() == 0 ? "refused without a word" : std::string(error.c_str());
}

struct Tcase {
    const char* name;
    std::string text;
    std::string expected;  // the refusal; "" for a sound file
};

TEST(FirmwareFile, AddressesAreReadWholeAndEachRefusalNamesTheEntryAndTheText)
{
    // Two sound lines first put the bad one in third place, showing that entries are counted from
    // 1 within their list.
    const std::string two_lines = line("0") + line("16");
    // 4294967280 is the highest start whose 16 bytes end at 4294967295, while 4294967281 would end
    // at 4294967296; ten digits pass even with leading zeros, and eleven are refused even when
    // their value is small.
    const Tcase cases[] = {
        {"sound", file(two_lines + line("4294967280"), check("0")), ""},
        {"ten digits", file(line("0000000016"), check("0")), ""},
        {"eleven digits", file(two_lines + line("00000000032"), check("0")),
         "/RFU/DATA: entry 3 <LINE>: \"address\" \"00000000032\" is no decimal number from 0 to 4294967295"},
        {"a sign", file(two_lines + line("+32"), check("0")),
         "/RFU/DATA: entry 3 <LINE>: \"address\" \"+32\" is no decimal number from 0 to 4294967295"},
        {"hex", file(line("0x10"), check("0")),
         "/RFU/DATA: entry 1 <LINE>: \"address\" \"0x10\" is no decimal number from 0 to 4294967295"},
        {"empty", file(two_lines + line(""), check("0")),
         "/RFU/DATA: entry 3 <LINE>: \"address\" \"\" is no decimal number from 0 to 4294967295"},
        {"beyond 32 bits", file(line("4294967296"), check("0")),
         "/RFU/DATA: entry 1 <LINE>: \"address\" \"4294967296\" is no decimal number from 0 to 4294967295"},
        {"a blank", file(line(" 16"), check("0")),
         "/RFU/DATA: entry 1 <LINE>: \"address\" \" 16\" is no decimal number from 0 to 4294967295"},
        {"missing", file("<LINE data=\"" + some_data + "\"/>", check("0")),
         "/RFU/DATA: entry 1 <LINE>: \"address\" is missing"},
        {"past the end of memory", file(line("4294967281"), check("0")),
         "/RFU/DATA: entry 1 <LINE>: address 4294967281: its 16 bytes run past the end of memory"},
        {"a check's address", file(two_lines, check("0") + check("-1")),
         "/RFU/CRC: entry 2 <CHECK>: \"address\" \"-1\" is no decimal number from 0 to 4294967295"},
        {"a check's value", file(two_lines, check("0", "65536")),
         "/RFU/CRC: entry 1 <CHECK>: address 0: \"value\" \"65536\" is no decimal number from 0 to 65535"},
        {"short data", file(line("0", some_data.substr(2)), check("0")),
         "/RFU/DATA: entry 1 <LINE>: address 0: \"data\" is not 32 hex digits"},
    };
    // The case name goes with each failure so the failing row can be found.
    for (const Tcase& one : cases)
        EXPECT_EQ(refusal(one.text), one.expected) << one.name;
}

TEST(FirmwareFile, LinesThatWriteOneByteTwiceAndTwoChecksAtOneAddressAreRefusedNamingBoth)
{
    // A line covers its address and the 15 bytes after it: 0 and 16 only touch, 0 and 15 share
    // byte 15, and 90 reaches 105, covering 100. An overlap names the higher-addressed entry
    // first, whatever its place in the list. An exact repeat of an address is reported as the same
    // address whatever its data, checks collide only on equal addresses whatever their values, and
    // equal addresses in /RFU and /FIRMWARE do not collide.
    const Tcase cases[] = {
        {"runs with gaps", file(line("0") + line("16") + line("48") + line("65536"), check("0") + check("48")), ""},
        {"out of order, not touching", file(line("32") + line("0") + line("16"), check("0")), ""},
        {"one line in each stage at one address", file(line("4096"), check("4096")), ""},
        {"a line repeated with its data", file(line("0") + line("16") + line("0"), check("0")),
         "/RFU/DATA: entries 1 and 3 write the same address 0"},
        {"a line repeated with other data", file(line("16") + line("16", std::string(32, 'A')), check("0")),
         "/RFU/DATA: entries 1 and 2 write the same address 16"},
        {"overlapping by one byte", file(line("0") + line("15"), check("0")),
         "/RFU/DATA: entry 2 (address 15) overlaps entry 1 (address 0, 16 bytes to 15)"},
        {"overlapping, the later line lower", file(line("100") + line("32") + line("90"), check("0")),
         "/RFU/DATA: entry 1 (address 100) overlaps entry 3 (address 90, 16 bytes to 105)"},
        {"at the top of memory", file(line("4294967280") + line("4294967270"), check("0")),
         "/RFU/DATA: entry 1 (address 4294967280) overlaps entry 2 (address 4294967270, 16 bytes to 4294967285)"},
        {"two checks at one address", file(line("0"), check("0", "5") + check("16") + check("0", "5")),
         "/RFU/CRC: entries 1 and 3 check the same address 0"},
        {"two checks at one address, other values", file(line("0"), check("7", "1") + check("7", "2")),
         "/RFU/CRC: entries 1 and 2 check the same address 7"},
    };
    for (const Tcase& one : cases)
        EXPECT_EQ(refusal(one.text), one.expected) << one.name;
}

TEST(FirmwareFile, ALineGivesItsSixteenBytes)
{
    myXMLdocument document;
    ASSERT_TRUE(xml_ParseText(file(line("0", "0123456789abcdefFEDCBA9876543210"), check("0")).c_str(), &document));
    // A null error pointer is passed here; the file is sound, so the check has nothing to write.
    ASSERT_FALSE(firmware_file_check(&document, nullptr));
    uint8_t bytes[firmware_line_bytes];
    // firmware_line_data decodes the first /RFU/DATA line; the expected bytes show each pair of
    // hex digits, upper or lower case, becoming one byte in order.
    firmware_line_data(xml_FirstChildEntity(xml_FindDocumentPath(&document, "/RFU/DATA")), bytes);
    const std::vector<uint8_t> expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                           0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + firmware_line_bytes), expected);
}

}  // namespace
