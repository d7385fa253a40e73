/*
 * These tests cover Tsetup, which reads a SETUP XML text or file into three things: resolved data
 * paths, a list of comports, and a list of stations whose configurations it compiles. Each test
 * builds a fresh setup and feeds it through readText, readFile or parse. It then checks the
 * getters, both lists, uploadError and the lines the recording program logged. Results are either
 * 0, bit flags such as eeprom_result_error, or 1 from a failed file read. The fixture moves the
 * process into a temporary folder around every test, so relative paths resolve against a known
 * base, and it gives a home folder under which drive paths land.
 */
#include "data/setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>
#include <sys/stat.h>

#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the test from a fresh directory, which a setup built then takes as its
// base directory for relative paths.
class Setup_test : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so the temporary folder already exists when the
    // process changes into it.
    void SetUp() override
    {
        // getcwd with a null buffer and size 0 hands back a malloc'd string, hence the free; if it
        // returns null, old_dir stays empty and TearDown's chdir fails its assertion.
        char* previous = getcwd(nullptr, 0);
        old_dir = previous ? previous : "";
        std::free(previous);
        // A failing ASSERT in SetUp ends it, and gtest then skips the test body.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // The base is read back from getcwd after the change, so expected paths match what the
        // process itself reports as its folder, not the text dir.path() returns.
        char* now = getcwd(nullptr, 0);
        base = now ? now : "";
        std::free(now);
        // Cleared here so that log_contains and log_lines see only this test's lines.
        recorded::clear_log();
    }
    // TearDown runs before the members are destroyed, so the process has left the temporary folder
    // before Ttemp_dir removes it.
    void TearDown() override { ASSERT_EQ(chdir(old_dir.c_str()), 0); }

    Ttemp_home home;
    Ttemp_dir dir;
    // The folder to return to, saved before the chdir.
    std::string old_dir;
    // The absolute working folder that relative setup paths are expected to be joined to.
    std::string base;
};

TEST_F(Setup_test, ConstructionGivesTheDefaultDataPaths)
{
    // With no parse, the setup holds its built-in paths.
    Tsetup setup;
    // The Windows default folders, in their place under $HOME.
    EXPECT_STREQ(setup.getRawPath("PATH_DATA_BIN"), "c:\\vornhal\\data_bin");
    EXPECT_STREQ(setup.getRawPath("PATH_DATA_XML"), "c:\\vornhal\\data_xml");
    // The raw drive path becomes the home folder plus the rest of the path, with its backslashes
    // turned into slashes.
    EXPECT_EQ(std::string(setup.getPath("PATH_DATA_BIN")), home.path() + "/vornhal/data_bin");
    EXPECT_EQ(std::string(setup.getPath("PATH_DATA_XML")), home.path() + "/vornhal/data_xml");
    // The two log paths have no default; they give an empty string, not null.
    EXPECT_STREQ(setup.getPath("PATH_STATUS_LOG"), "");
    EXPECT_STREQ(setup.getPath("PATH_SETUP_LOG"), "");
}

TEST_F(Setup_test, PathsAreResolvedAgainstTheBaseDirectory)
{
    Tsetup setup;
    ASSERT_EQ(setup.readText("<SETUP>"
                             "<PATH_DATA_BIN path=\"\"/>"
                             "<path_data_xml path=\"results\"/>"
                             "<PATH_STATUS_LOG path=\"\"/>"
                             "<PATH_SETUP_LOG path=\"e:\\x\"/>"
                             "</SETUP>"),
              0);
    // An empty data path resolves to the base folder itself, followed by a separator.
    EXPECT_STREQ(setup.getPath("PATH_DATA_BIN"), (base + "/").c_str());
    EXPECT_STREQ(setup.getPath("path_data_xml"), (base + "/results").c_str());
    EXPECT_STREQ(setup.getRawPath("PATH_DATA_XML"), "results");
    // Unlike a data path, an empty log path stays empty and is not joined to the base.
    EXPECT_STREQ(setup.getPath("PATH_STATUS_LOG"), "");
    // Drive e is mapped too, not only c: "e:\x" gives home plus "/x".
    EXPECT_EQ(std::string(setup.getPath("PATH_SETUP_LOG")), home.path() + "/x");
    // An unknown name and a null name both give "" rather than null.
    EXPECT_STREQ(setup.getPath("PATH_OTHER"), "");
    EXPECT_STREQ(setup.getPath(nullptr), "");
    // Each path is logged twice under its upper-case name: once as written, once resolved.
    EXPECT_TRUE(recorded::log_contains("PATH_DATA_XML = \"results\""));
    EXPECT_TRUE(recorded::log_contains("PATH_DATA_XML = \"" + base + "/results\""));
}

// A setup file written on Windows: drive paths go under $HOME, backslashes
// of relative paths are separators, and no folder named with a backslash is
// made in the working folder.
TEST_F(Setup_test, WindowsPathsOfASetupFileAreMappedForThisPlatform)
{
    Tsetup setup;
    // Three forms are mixed here: a lower-case drive with backslashes, a relative path with a
    // backslash, and an upper-case drive with forward slashes.
    ASSERT_EQ(setup.readText("<SETUP>"
                             "<PATH_DATA_BIN path=\"c:\\vornhal\\data_bin\"/>"
                             "<PATH_DATA_XML path=\"data\\xml\"/>"
                             "<PATH_STATUS_LOG path=\"C:/vornhal/calyxo_basicstatus_log\"/>"
                             "</SETUP>"),
              0);
    EXPECT_EQ(std::string(setup.getPath("PATH_DATA_BIN")), home.path() + "/vornhal/data_bin");
    EXPECT_EQ(std::string(setup.getPath("PATH_DATA_XML")), base + "/data/xml");
    EXPECT_EQ(std::string(setup.getPath("PATH_STATUS_LOG")), home.path() + "/vornhal/calyxo_basicstatus_log");
    EXPECT_STREQ(setup.getRawPath("PATH_DATA_BIN"), "c:\\vornhal\\data_bin");
    EXPECT_TRUE(recorded::log_contains("PATH_DATA_BIN = \"c:\\vornhal\\data_bin\""));
    EXPECT_TRUE(recorded::log_contains("PATH_DATA_BIN = \"" + home.path() + "/vornhal/data_bin\""));
}

TEST_F(Setup_test, AParseClearsTheDefaultsAndTheLastPathElementWins)
{
    Tsetup setup;
    // The empty STATIONS element still makes this a setup text; parsing it clears the defaults
    // even for paths the text never names.
    ASSERT_EQ(setup.readText("<SETUP><STATIONS/>"
                             "<PATH_STATUS_LOG path=\"/a\"/><PATH_STATUS_LOG path=\"/b\"/></SETUP>"),
              0);
    EXPECT_STREQ(setup.getPath("PATH_DATA_BIN"), "");
    EXPECT_STREQ(setup.getPath("PATH_DATA_XML"), "");
    // The second PATH_STATUS_LOG overwrites the first, and an absolute path is kept as written.
    EXPECT_STREQ(setup.getPath("PATH_STATUS_LOG"), "/b");
}

// A relative path that the base folder makes too long is refused, not kept
// unresolved: the files would go to another folder than written.
TEST_F(Setup_test, ARelativePathTooLongToResolveIsRefused)
{
    // Joined after the base folder and a separator, these 510 characters make a path the setup
    // refuses as too long.
    const std::string long_path(510, 'p');
    Tsetup setup;
    EXPECT_EQ(setup.readText(("<SETUP><PATH_DATA_XML path=\"" + long_path + "\"/></SETUP>").c_str()),
              eeprom_result_error);
    EXPECT_TRUE(recorded::log_contains("ERROR : PATH_DATA_XML path=\"" + long_path + "\" resolved against"));
    // Neither the raw text nor a resolved form is kept for the refused path.
    EXPECT_STREQ(setup.getRawPath("PATH_DATA_XML"), "");
    EXPECT_STREQ(setup.getPath("PATH_DATA_XML"), "");
}

TEST_F(Setup_test, ComportsReadTypeRatePortAndDescription)
{
    Tsetup setup;
    // A description of 63 characters is read back whole.
    const std::string long_text(63, 'd');
    ASSERT_EQ(setup.readText(("<SETUP><COMPORTS>"
                              "<COMPORT type=\"TCP\" port=\"10.0.0.5:5000\" rate=\"9600\"/>"
                              "<COMPORT type=\"modem\" description=\"" +
                              long_text +
                              "\"/>"
                              "<COMPORT rate=\"115200\"/>"
                              "</COMPORTS></SETUP>")
                                 .c_str()),
              0);
    // The third COMPORT names no type and reads as TYPE_DIRECT.
    ASSERT_EQ(setup.comports.count(), 3);
    const Tcomport* tcp = setup.comports.at(0);
    EXPECT_EQ(tcp->type, Tcomport::TYPE_TCP);
    EXPECT_STREQ(tcp->getTypeName(), "tcp");
    EXPECT_STREQ(tcp->port, "10.0.0.5:5000");
    EXPECT_EQ(tcp->rate, 9600);
    const Tcomport* modem = setup.comports.at(1);
    EXPECT_EQ(modem->type, Tcomport::TYPE_MODEM);
    EXPECT_EQ(modem->rate, 0);
    EXPECT_EQ(std::string(modem->description), long_text);
    EXPECT_EQ(setup.comports.at(2)->type, Tcomport::TYPE_DIRECT);
    EXPECT_EQ(setup.comports.at(2)->rate, 115200);
    // at() gives nullptr for any index outside 0 to count()-1, negative ones included.
    EXPECT_EQ(setup.comports.at(3), nullptr);
    EXPECT_EQ(setup.comports.at(-1), nullptr);

    Tcomport fresh;
    EXPECT_EQ(fresh.rate, 38400);
    fresh.type = 7;
    EXPECT_STREQ(fresh.getTypeName(), "???");
}

TEST_F(Setup_test, StationsReadTheirFieldsAndCompileTheirConfiguration)
{
    Tsetup setup;
    // version "KLVR32" selects the 32-bit layout; the lower-case "klvr16" of the second station
    // does not.
    ASSERT_EQ(setup.readText("<SETUP><STATIONS>"
                             "<STATION id=\"4711\" phone_nbr=\"+41790000000\" pin=\"1234\" description=\"lake\""
                             " display_type=\"fluo\" version=\"KLVR32\">"
                             "<CONFIGURATION value=\"1\"><ACQ_INTERVAL0 value=\"600\"/></CONFIGURATION>"
                             "</STATION>"
                             "<STATION version=\"klvr16\" pin=\"0123456789012345678901234567890\"/>"
                             "</STATIONS></SETUP>"),
              0);
    ASSERT_EQ(setup.stations.count(), 2);
    const Tstation* first = setup.stations.getFirst();
    ASSERT_EQ(first, setup.stations.at(0));
    EXPECT_EQ(first->id, 4711u);
    EXPECT_STREQ(first->phone_nbr, "+41790000000");
    EXPECT_STREQ(first->pin, "1234");
    EXPECT_STREQ(first->description, "lake");
    EXPECT_STREQ(first->display_type, "fluo");
    EXPECT_TRUE(first->layout_32bit);
    EXPECT_TRUE(first->configuration.is32bitLayout());
    // The compiled configuration carries the station's id, 4711.
    EXPECT_EQ(first->configuration.stationId(), 4711u);
    // ACQ_INTERVAL0 under CONFIGURATION value 1 fills page 1 with 6 bytes, the first being 0x85.
    EXPECT_EQ(first->configuration.byteAt(1, 0), 0x85);
    EXPECT_EQ(first->configuration.getPageLength(1), 6u);
    EXPECT_TRUE(recorded::log_contains("INFO  : version 32"));

    const Tstation* second = setup.stations.at(1);
    EXPECT_EQ(second->id, 0u);
    EXPECT_FALSE(second->layout_32bit);
    // A 31-character pin is kept whole; an absent phone number reads as "".
    EXPECT_STREQ(second->pin, "0123456789012345678901234567890");
    EXPECT_STREQ(second->phone_nbr, "");
}

TEST_F(Setup_test, FaultyStationsStayListedAndTheirResultsAreOred)
{
    // Two 250-character SMS numbers make station 2's configuration overflow.
    const std::string long_text(250, 'x');
    std::string overflowing;
    for (int i = 0; i < 2; ++i)
        overflowing += "<SMS_NUMBER value=\"" + long_text + "\"/>";
    Tsetup setup;
    const int result = setup.readText(("<SETUP><STATIONS>"
                                       "<STATION id=\"1\"><CONFIGURATION value=\"0\"><sysctrl/></CONFIGURATION></STATION>"
                                       "<STATION id=\"2\"><CONFIGURATION value=\"2\">" +
                                       overflowing +
                                       "</CONFIGURATION></STATION>"
                                       "</STATIONS></SETUP>")
                                          .c_str());
    // Each station's result is ORed in: station 1's unknown element gives the error flag, station
    // 2's overflow gives the overflow flag.
    EXPECT_EQ(result, eeprom_result_error | eeprom_result_overflow);
    EXPECT_EQ(setup.stations.count(), 2);
    EXPECT_TRUE(recorded::log_contains("ERROR : Teeprom_configurer, unknown element \"sysctrl\""));
    EXPECT_TRUE(recorded::log_contains("ERROR : EEPROM configuration Overflow (configuration trop longue)"));
    EXPECT_TRUE(recorded::log_contains("ERROR : Erreur lors de la lecture du fichier de configuration "));
}

// Numbers beyond 32 bits are refused rather than wrapped into another id or
// rate; ids written unsigned up to 2^32 - 1 still read.
TEST_F(Setup_test, IdsAndRatesBeyondThirtyTwoBitsAreRefused)
{
    Tsetup setup;
    // 4294967296 is 2^32 and 4294967295 is 2^32 - 1; the rates 2^32 and -2^31 are both outside
    // what a port takes.
    const int result = setup.readText(
        "<SETUP><COMPORTS><COMPORT rate=\"4294967296\"/><COMPORT rate=\"-2147483648\"/></COMPORTS><STATIONS>"
        "<STATION id=\"4294967295\"><CONFIGURATION value=\"0\"><STATION_ID/></CONFIGURATION></STATION>"
        "<STATION id=\"4294967296\"><CONFIGURATION value=\"0\"><STATION_ID/></CONFIGURATION></STATION>"
        "<STATION id=\"-1\"/>"
        "</STATIONS></SETUP>");
    EXPECT_EQ(result, eeprom_result_error);
    // A baud rate is positive: neither port is offered.
    EXPECT_EQ(setup.comports.count(), 0);
    // A faulty COMPORT is dropped from the list, whereas a faulty STATION stays listed.
    EXPECT_TRUE(recorded::log_contains("ERROR : COMPORT rate=\"4294967296\" is out of range"));
    EXPECT_TRUE(recorded::log_contains("ERROR : COMPORT rate=\"-2147483648\" is out of range"));
    ASSERT_EQ(setup.stations.count(), 3);
    EXPECT_EQ(setup.stations.at(0)->id, 4294967295u);
    EXPECT_EQ(setup.stations.at(0)->configuration.getPageLength(0), 6u);
    EXPECT_EQ(setup.stations.at(1)->id, 0u);
    // The refused id leaves id 0 and an uncompiled configuration: page 0 holds 0 bytes, against 6
    // for the accepted id.
    EXPECT_EQ(setup.stations.at(1)->configuration.getPageLength(0), 0u);
    EXPECT_TRUE(recorded::log_contains("ERROR : STATION id=\"4294967296\" is out of range"));
    // "-1" is accepted and read as 4294967295, the same id as the first station.
    EXPECT_EQ(setup.stations.at(2)->id, 4294967295u);
}

// An id is a whole number or nothing: a text read in part would compile the
// configuration under another station's id.
TEST_F(Setup_test, IdsThatAreNoWholeNumbersAreRefusedAndNamedForTheUpload)
{
    // The five texts cover trailing letters, hex notation, an inner minus, inner spaces and an
    // empty id.
    for (const char* id : {"12abc", "0x1F3", "9-00", " 9 0 ", ""}) {
        // Cleared for each id, so that a line logged for an earlier id cannot satisfy this one's
        // log_contains.
        recorded::clear_log();
        Tsetup setup;
        const std::string text = std::string("<SETUP><STATIONS><STATION id=\"") + id +
                                 "\"><CONFIGURATION value=\"0\"><STATION_ID/></CONFIGURATION></STATION>"
                                 "</STATIONS></SETUP>";
        EXPECT_EQ(setup.readText(text.c_str()), eeprom_result_error) << id;
        ASSERT_EQ(setup.stations.count(), 1);
        EXPECT_EQ(setup.stations.getFirst()->configuration.getPageLength(0), 0u) << id;
        const std::string line = std::string("STATION id=\"") + id + "\" is not a whole number";
        EXPECT_TRUE(recorded::log_contains("ERROR : " + line)) << id;
        // uploadError is the logged line without its "ERROR : " prefix.
        EXPECT_EQ(setup.uploadError(), line);
    }
    Tsetup setup;
    // Spaces around the digits are accepted: " 12 " reads as 12, and uploadError stays empty.
    EXPECT_EQ(setup.readText("<SETUP><STATIONS><STATION id=\" 12 \"/></STATIONS></SETUP>"), 0);
    EXPECT_EQ(setup.stations.getFirst()->id, 12u);
    EXPECT_STREQ(setup.uploadError(), "");
}

// What an upload says when a file gives it nothing to send: the first error of
// the stations in file order, or that the file holds no station at all.
TEST_F(Setup_test, UploadErrorNamesTheFirstErrorOrTheMissingStation)
{
    Tsetup setup;
    EXPECT_EQ(setup.readText("<SETUP><STATIONS><STATION><CONFIGURATION value=\"0\"><GSM_STEP value=\"1\"/>"
                             "</CONFIGURATION></STATION><STATION><CONFIGURATION value=\"0\">"
                             "<SYSCTRL time_zone=\"300\"/><SYSCTRL address=\"999\"/></CONFIGURATION></STATION>"
                             "</STATIONS></SETUP>"),
              eeprom_result_error);
    // The first station compiles cleanly; of the second station's two faults, only the first in
    // file order, time_zone, is named, not address.
    EXPECT_STREQ(setup.uploadError(), "Teeprom_configurer, SYSCTRL time_zone=\"300\" is out of range");

    // A measurement file, or any XML with no STATIONS/STATION, keeps its paths
    // for the result viewer but has nothing to upload.
    EXPECT_EQ(setup.readText("<MEASUREMENTS><PATH_DATA_XML path=\"/data\"/><STATION id=\"1\"/></MEASUREMENTS>"),
              eeprom_result_error);
    EXPECT_TRUE(recorded::log_contains("ERROR : MEASUREMENTS holds <STATION>, which it does not take"));
    // The text is XML, so the setup's content is replaced even though the result is an error: the
    // two stations of the previous text are gone, and the path is taken.
    EXPECT_EQ(setup.stations.count(), 0);
    EXPECT_STREQ(setup.getPath("PATH_DATA_XML"), "/data");
    // Without a STATIONS/STATION, the upload error says there is nothing to send, whatever else
    // was logged.
    EXPECT_STREQ(setup.uploadError(), "the file holds no STATIONS/STATION: it is no setup file");
}

// A setup text that is no XML is refused as a file is: the reason, with its
// line, first in the log and in the upload error, then the refusal.
TEST_F(Setup_test, ASetupTextThatIsNoXmlSaysWhereAndWhy)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"<!DOCTYPE SETUP><SETUP/>", "is not XML (line 1: a DOCTYPE declaration)"},
        {"<SETUP/>\n<SETUP/>", "is not XML (line 2, after </SETUP>: a second root element: <SETUP>)"},
        {"<SETUP>\n<STATIONS id=\"&num;\"/></SETUP>",
         "is not XML (line 2, attribute \"id\" of <STATIONS>: an entity reference XML does not define: &num;)"},
    };
    // Each case gets a fresh setup and an empty log, because log_lines is compared whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        recorded::clear_log();
        Tsetup setup;
        EXPECT_EQ(setup.readText(c.text), eeprom_result_error);
        const std::string refusal = std::string("the setup text ") + c.reason;
        // Exactly two lines are logged, the reason first and the general refusal after it.
        EXPECT_EQ(recorded::log_lines(),
                  (std::vector<std::string>{"ERROR : " + refusal, "ERROR : unable to read setup text correctly"}));
        EXPECT_EQ(setup.uploadError(), refusal);
        EXPECT_EQ(setup.stations.count(), 0);
    }
}

// A file larger than any setup file is refused before it is parsed, and the
// setup keeps what it held; one of the largest size still reads.
TEST_F(Setup_test, AFileLargerThanAnySetupFileIsNotParsed)
{
    const std::string good = dir.file("good.xml");
    // Station 9 is loaded first, so a refused read can be seen to leave it in place.
    ASSERT_TRUE(write_file_bytes(good, "<SETUP><STATIONS><STATION id=\"9\"/></STATIONS></SETUP>"));
    Tsetup setup;
    ASSERT_EQ(setup.readFile(good.c_str()), 0);

    const std::string head = "<SETUP><STATIONS><STATION id=\"7\"/></STATIONS><!--";
    const std::string tail = "--></SETUP>";
    const std::string largest = dir.file("largest.xml");
    // The comment in head swallows the filler, so the file is exactly setup_file_max_bytes long
    // and still well-formed XML.
    ASSERT_TRUE(write_file_bytes(largest, head + std::string(setup_file_max_bytes - head.size() - tail.size(), 'x') + tail));
    EXPECT_EQ(setup.readFile(largest.c_str()), 0);
    EXPECT_EQ(setup.stations.getFirst()->id, 7u);

    // Reloading station 9 separates the next check from the station-7 file just read.
    ASSERT_TRUE(write_file_bytes(good, "<SETUP><STATIONS><STATION id=\"9\"/></STATIONS></SETUP>"));
    ASSERT_EQ(setup.readFile(good.c_str()), 0);
    recorded::clear_log();
    const std::string larger = dir.file("larger.xml");
    // One byte over the limit, built the same way as the largest file.
    ASSERT_TRUE(write_file_bytes(larger, head + std::string(setup_file_max_bytes + 1 - head.size() - tail.size(), 'x') + tail));
    EXPECT_EQ(setup.readFile(larger.c_str()), eeprom_result_error);
    // The expected text fixes setup_file_max_bytes at 1048576, so this file is 1048577 bytes.
    const std::string reason = "\"" + larger + "\" of 1048577 bytes is larger than a setup file (at most 1048576 bytes)";
    EXPECT_TRUE(recorded::log_contains("ERROR : " + reason));
    // The size check comes before the "reading setup file" line, so the file is never parsed.
    EXPECT_FALSE(recorded::log_contains("reading setup file"));
    EXPECT_EQ(setup.uploadError(), reason);
    // The refused read keeps station 9 from the previous load.
    EXPECT_EQ(setup.stations.getFirst()->id, 9u);
}

// The example a technician starts from compiles every station without a word.
TEST_F(Setup_test, TheExampleSetupCompilesWithoutError)
{
    Tsetup setup;
    EXPECT_EQ(setup.readFile(source_path("examples/setup.xml").c_str()), 0);
    EXPECT_EQ(setup.stations.count(), 2);
    EXPECT_STREQ(setup.uploadError(), "");
    for (const std::string& line : recorded::log_lines())
        EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
}

TEST_F(Setup_test, ReadFileLogsAndAFailedReadKeepsWhatTheSetupHeld)
{
    const std::string path = dir.file("setup.xml");
    ASSERT_TRUE(write_file_bytes(path, "<SETUP><STATIONS><STATION id=\"9\"/></STATIONS>"
                                       "<COMPORTS><COMPORT/></COMPORTS></SETUP>"));
    Tsetup setup;
    ASSERT_EQ(setup.readFile(path.c_str()), 0);
    // The info line starts with six spaces where an error line has "ERROR".
    EXPECT_TRUE(recorded::log_contains("      : reading setup file \"" + path + "\""));
    ASSERT_EQ(setup.stations.count(), 1);

    const std::string broken = dir.file("broken.xml");
    ASSERT_TRUE(write_file_bytes(broken, "<SETUP><STATIONS>"));
    // readFile reports each failed read as 1: an unclosed document, a missing file, and a FIFO.
    EXPECT_EQ(setup.readFile(broken.c_str()), 1);
    EXPECT_EQ(setup.readFile(dir.file("missing.xml").c_str()), 1);
    const std::string fifo = dir.file("fifo.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(setup.readFile(fifo.c_str()), 1);
    EXPECT_TRUE(recorded::log_contains("ERROR : unable to read \"" + broken + "\" file correctly"));
    // Byte 17 is the end of the text: "<SETUP>" has 7 bytes and "<STATIONS>" has 10.
    EXPECT_TRUE(recorded::log_contains("ERROR : \"" + broken + "\" is cut at byte 17"));
    EXPECT_TRUE(recorded::log_contains("ERROR : \"" + fifo + "\" is a FIFO, not a regular file"));
    // After the three failed reads, the station and comport of the first file are still held.
    EXPECT_EQ(setup.stations.count(), 1);
    EXPECT_EQ(setup.stations.getFirst()->id, 9u);
    EXPECT_EQ(setup.comports.count(), 1);
    // A null text is refused with 1 and changes nothing.
    EXPECT_EQ(setup.parse(nullptr), 1);
    EXPECT_EQ(setup.stations.count(), 1);
}

// A NUL reference would cut a value short (STATION id «5&#0;99» read as 5,
// an address accepted in part): the setup file is refused, naming where.
TEST_F(Setup_test, ANulCharacterInAnAttributeRefusesTheSetupFile)
{
    // The cases cover a decimal reference in a station id, one in a COMPORT attribute, and a
    // hexadecimal one inside a configuration element.
    const struct {
        const char* xml;
        const char* place;
    } cases[] = {
        {"<SETUP><STATIONS><STATION id=\"5&#0;99\"/></STATIONS></SETUP>", "attribute \"id\" of <STATION>: &#0;"},
        {"<SETUP><COMPORTS><COMPORT port=\"1\" SERVER_IP=\"1.2.3.4&#0;.9\"/></COMPORTS></SETUP>",
         "attribute \"SERVER_IP\" of <COMPORT>: &#0;"},
        {"<SETUP><STATIONS><STATION id=\"5\"><CONFIGURATION value=\"3\"><CONST_TIME time_zone=\"12&#x0;ab\"/>"
         "</CONFIGURATION></STATION></STATIONS></SETUP>",
         "attribute \"time_zone\" of <CONST_TIME>: &#x0;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const std::string path = dir.file("setup.xml");
        ASSERT_TRUE(write_file_bytes(path, c.xml));
        recorded::clear_log();
        Tsetup setup;
        EXPECT_EQ(setup.readFile(path.c_str()), 1);
        EXPECT_EQ(setup.stations.count(), 0);
        const std::string place = c.place;
        // The place is split at its last ": " to put the reason in between; for example,
        // "attribute \"id\" of <STATION>" + ": a character reference to no XML character" + ":
        // &#0;".
        const std::size_t reference = place.rfind(": ");
        EXPECT_TRUE(recorded::log_contains("ERROR : \"" + path + "\" is not XML (line 1, " + place.substr(0, reference) +
                                           ": a character reference to no XML character" + place.substr(reference) +
                                           ")"));
    }
}

}  // namespace
