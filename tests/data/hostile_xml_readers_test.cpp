// The corpus of texts that are no well-formed XML through each reader of XML
// files of the data layer: setup files, measurement files (read by their own
// loader) and column filters. Each refuses every case, naming the file, the
// line, element and attribute, and the reason; each reads the sound file.
#include <gtest/gtest.h>

#include <string>

#include "base/regular_file.h"
#include "data/setup.h"
#include "data/xml_parser.h"
#include "tests/support/hostile_xml.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"

namespace {

const hostile_xml::Tfile setup_file = {
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- a station & its SMS -->\n"
    "{prolog}<SETUP>\n"
    "\t<STATIONS>\n"
    "\t\t<STATION id=\"7\" pin=\"4729\">\n"
    "\t\t\t<CONFIGURATION value=\"2\">{content}\n"
    "\t\t\t\t<SMS_NUMBER_1 value=\"+41791234567{attribute}\"{tag}/>\n"
    "\t\t\t\t<SMS_TEXT_1 value=\"level &amp; alarm\"/>\n"
    "\t\t\t</CONFIGURATION>\n"
    "\t\t</STATION>\n"
    "\t</STATIONS>\n"
    "</SETUP>\n"
    "{after_root}",
    "SMS_NUMBER_1", "value", "CONFIGURATION", "SETUP"};

const hostile_xml::Tfile measurement_file = {
    "<?xml version='1.0' encoding='utf-8' ?>\r\n"
    "{prolog}<FLASH_CONTENT>\r\n"
    "    <DOWNLOAD timestamp=\"1700000000\" year=\"2023\" month=\"11\" day=\"14\" hour=\"23\" minute=\"13\" "
    "seconds=\"20\" station_id=\"812\" download_address=\"0\" download_size=\"64\" next_download_address=\"64\"/>\r\n"
    "<DATA>\r\n"
    "<time v=\"1700000000\" iso=\"20231114T231320+0100\"  >\r\n"
    "    <a145 v=\"1.50{attribute}\"{tag}/>\r\n"
    "    <a106 s=\"1\" type=\"2\" text=\"probe\">{content}</a106>\r\n"
    "</time>\r\n"
    "</DATA>\r\n"
    "</FLASH_CONTENT>\r\n"
    "{after_root}",
    "a145", "v", "a106", "FLASH_CONTENT"};

const hostile_xml::Tfile filter_file = {
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "{prolog}<FILTER type=\"match\">\n"
    "  <COLUMN name=\"Level{attribute}\"{tag} element=\"a145\" attribute=\"v\"/>\n"
    "  <COLUMN name=\"T\" element=\"a144\" attribute=\"v\">{content}</COLUMN>\n"
    "</FILTER>\n"
    "{after_root}",
    "COLUMN", "name", "COLUMN", "FILTER"};

// Each case of the corpus and the two UTF-16 files: the file's text and what
// the reader says after its name.
template <typename Tread>
void each_hostile_file(const hostile_xml::Tfile& file, Tread read)
{
    for (const hostile_xml::Tcase& fault : hostile_xml::corpus()) {
        SCOPED_TRACE(fault.what);
        read(hostile_xml::filled(file, &fault), hostile_xml::refusal(file, fault));
    }
    for (const bool little_endian : {true, false}) {
        SCOPED_TRACE(little_endian ? "UTF-16 with a mark" : "UTF-16 big-endian");
        read(hostile_xml::utf16(hostile_xml::filled(file, nullptr), little_endian), hostile_xml::utf16_refusal());
    }
}

TEST(HostileXmlReaders, ASetupFileIsRefusedNamingWhereAndWhy)
{
    Ttemp_dir dir;
    const std::string path = dir.file("setup.xml");
    ASSERT_TRUE(write_file_bytes(path, hostile_xml::filled(setup_file, nullptr)));
    Tsetup sound;
    ASSERT_EQ(sound.readFile(path.c_str()), 0) << sound.uploadError();
    each_hostile_file(setup_file, [&](const std::string& text, const std::string& refusal) {
        ASSERT_TRUE(write_file_bytes(path, text));
        recorded::clear_log();
        Tsetup setup;
        EXPECT_NE(setup.readFile(path.c_str()), 0);
        EXPECT_TRUE(recorded::log_contains("ERROR : \"" + path + "\" " + refusal)) << refusal;
        EXPECT_EQ(std::string(setup.uploadError()), "the file " + refusal);
        EXPECT_EQ(setup.stations.count(), 0);
    });
}

TEST(HostileXmlReaders, AMeasurementFileIsRefusedNamingWhereAndWhy)
{
    Ttemp_dir dir;
    const std::string path = dir.file("measures.xml");
    ASSERT_TRUE(write_file_bytes(path, hostile_xml::filled(measurement_file, nullptr)));
    Txml_parser sound;
    ASSERT_EQ(sound.parseFile(path.c_str()), 0) << file_read_error_text(sound.readError());
    ASSERT_EQ(sound.stepCount(), 1);
    EXPECT_EQ(sound.stationId(), 812u);
    each_hostile_file(measurement_file, [&](const std::string& text, const std::string& refusal) {
        ASSERT_TRUE(write_file_bytes(path, text));
        Txml_parser reader;
        EXPECT_EQ(reader.parseFile(path.c_str()), 1);
        EXPECT_EQ(file_read_error_text(reader.readError()), refusal);
        EXPECT_EQ(reader.stepCount(), 0);
        EXPECT_EQ(reader.stationId(), 0u);
    });
}

TEST(HostileXmlReaders, AColumnFilterIsRefusedNamingWhereAndWhy)
{
    Ttemp_dir dir;
    const std::string path = dir.file("filter.xml");
    ASSERT_TRUE(write_file_bytes(path, hostile_xml::filled(filter_file, nullptr)));
    Txml_parser sound;
    sound.loadFilter(path.c_str());
    ASSERT_NE(sound.getFilterRoot(), nullptr) << file_read_error_text(sound.filterError());
    each_hostile_file(filter_file, [&](const std::string& text, const std::string& refusal) {
        ASSERT_TRUE(write_file_bytes(path, text));
        Txml_parser reader;
        reader.loadFilter(path.c_str());
        EXPECT_EQ(reader.getFilterRoot(), nullptr);
        EXPECT_EQ(file_read_error_text(reader.filterError()), refusal);
    });
}

// A measurement file's time element with its attribute given twice read as
// the first; the reader now refuses it as every other reader does.
TEST(HostileXmlReaders, AMeasurementAttributeGivenTwiceIsRefused)
{
    Ttemp_dir dir;
    const std::string path = dir.file("measures.xml");
    ASSERT_TRUE(write_file_bytes(path, "<FLASH_CONTENT><DATA>\r\n<time v=\"1\" v=\"2\">\r\n    <a145 v=\"1\"/>\r\n"
                                       "</time></DATA></FLASH_CONTENT>"));
    Txml_parser reader;
    EXPECT_EQ(reader.parseFile(path.c_str()), 1);
    EXPECT_EQ(file_read_error_text(reader.readError()),
              "is not XML (line 2, attribute \"v\" of <time>: an attribute given twice)");
}

}  // namespace
