// "Get Status" from the operation master down to the simulated logger: the
// station's port is found through the COM map of the ports folder, the status
// read fills the module view and writes the status XML file, and the link
// survives a disconnection, a new connection and a line that breaks mid-read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "data/setup.h"
#include "link/calyxo_master.h"
#include "link/main_window_port.h"
#include "link/mlp_io.h"
#include "link/module_resource.h"
#include "link/module_view.h"
#include "tests/base/time_test_support.h"
#include "tests/e2e/master_stack.h"
#include "tests/link/link_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tools/logger_sim/logger.h"

namespace {

using namespace std::chrono_literals;

// The PC's fake clock runs 100 seconds ahead of the logger's clock, so the module view's clock
// offset is expected at 1700000000 - 1700000100 = -100.
constexpr unsigned pc_time = 1700000100;  // Tue 2023-11-14 23:15:00 in CET standard time
// The logger's own clock when it starts; ACQ_NEXT below is set relative to it, 1700000000 + 400 =
// 1700000400 as in first_status_file.
constexpr uint32_t logger_time = 1700000000;

// Members are built in declaration order, so the time zone and fake clock are in place before the
// logger and the stack exist, and the reference members are bound only after the stack they point
// into has been built.
class GetStatus : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs, so no test talks to a logger that
    // failed to start.
    void SetUp() override
    {
        ASSERT_TRUE(link_test::start_logger(logger, ports, logger_time));
        // These variables come back, value for value, in first_status_file and in the module view
        // checked by the first test.
        logger.update([](sim::State& s) {
            s.variables[sim::var::station_id] = 812;
            s.variables[sim::var::acq_interval0] = 600;
            s.variables[sim::var::acq_next] = logger_time + 400;
            s.variables[sim::var::acq_interval1] = 60;
            s.variables[sim::var::gsm_interval] = 7200;
            s.variables[sim::var::gsm_next] = 1700006400;
            s.variables[sim::var::gsm_duration] = 300;
            s.variables[sim::var::gsm_next_off] = 1700006700;
            s.variables[sim::var::next_download_address] = 4096;
            s.flash.assign(300, 0x5A);
            s.eeprom.write(255, {0x03});
        });
        // The station chooser is handed the COM name of the simulated logger's port; start_connect
        // gets that port through the window's select_station.
        stack.choosePort(link_test::com_port_name(logger.comNumber()));
        // The status files go to a temporary folder; readText returns 0 when the setup text was
        // taken.
        ASSERT_EQ(master.setup.readText(("<SETUP><PATH_STATUS_LOG path=\"" + status_dir.path() + "\"/></SETUP>").c_str()),
                  0);
        master.setParameter("verbose", "1");
        // masterEnded counts "terminated" lines logged since this point, so every test starts
        // counting operations from zero.
        recorded::clear_log();
    }

    // One 1 Hz tick of the master, then the pump runs until the link has nothing left to do.
    void tick()
    {
        master.On_1Hz();
        ASSERT_TRUE(pump.settle(io));
    }

    // The count of ended operations is cumulative, so callers pass how many operations have
    // already ended plus one; state 0 alone would also be true before the operation starts.
    bool masterEnded(int times)
    {
        return pump.until([&] { return master.state == 0 && recorded_ends() >= times; });
    }
    // The sum of ended master operations found in the log, taken from two patterns: one for lines
    // that contain ": Tcalyxo_master : terminated " and one for TERMINATE_CANCELLED lines.
    static int recorded_ends()
    {
        return link_test::count_logged(": Tcalyxo_master : terminated ") +
               link_test::count_logged("Tcalyxo_master : terminated TERMINATE_CANCELLED");
    }

    // start_connect returns false when the connection is under way, so a true return fails the
    // test at once.
    void connect(int ends_before)
    {
        ASSERT_FALSE(master.start_connect());
        ASSERT_TRUE(masterEnded(ends_before + 1));
        ASSERT_EQ(master.getLinkState(), Tcalyxo_master::LINK_CONNECTED);
    }

    // Same pattern as connect: false from start_status means the read was started.
    void readStatus(int ends_before)
    {
        ASSERT_FALSE(master.start_status());
        ASSERT_TRUE(masterEnded(ends_before + 1));
    }

    // With the zone pinned one hour east of GMT, file names and value_text are local times, shown
    // as "GMT+01:00" in first_status_file.
    Tpinned_time_zone zone{"CET-1"};
    // The PC clock stands still at pc_time until clock.set moves it, so every file name is known
    // in advance.
    Tfake_clock clock{pc_time};
    link_test::Tevent_pump pump;
    link_test::Tports_folder ports;
    Ttemp_dir status_dir;
    sim::Logger logger;
    e2e_test::Tmaster_stack stack;
    e2e_test::Trecording_main_window& window = stack.window;
    Tmlp_io& io = stack.io;
    Tmodule_resource& module = stack.module;
    Tcalyxo_master& master = stack.master;
};

// Expected byte for byte: timestamp and its split fields are the PC time, TIME is the logger's
// clock, and the header's station_id is the one read in this same status read.
const char* const first_status_file =
    "<?xml version='1.0' encoding='utf-8' ?>\n"
    "<GET_STATUS timestamp=\"1700000100\" year=\"2023\" month=\"11\" day=\"14\" hour=\"23\" minute=\"15\" "
    "seconds=\"00\" station_id=\"812\">\n"
    "\t<VARIABLE name=\"TIME\" value=\"1700000000\" value_text=\"Tue 2023-11-14 23:13:20 GMT+01:00\"/>\n"
    "\t<VARIABLE name=\"STATION_ID\" value=\"812\"/>\n"
    "\t<VARIABLE name=\"SYSTEM_INFO\" value=\"x10100004\" acq_number=\"1\"   acq_counter=\"0\"  gsm_number=\"1\"  "
    " gsm_counter=\"0\"  acq_enabled=\"on\" mode=\"slow\"/>\n"
    "\t<VARIABLE name=\"ACQ_ENABLE\" value=\"1\"/>\n"
    "\t<VARIABLE name=\"ACQ_MODE_FAST\" value=\"0\"/>\n"
    "\t<VARIABLE name=\"ACQ_NEXT\" value=\"1700000400\" value_text=\"Tue 2023-11-14 23:20:00 GMT+01:00\"/>\n"
    "\t<VARIABLE name=\"ACQ_INTERVAL0\" value=\"600\"/>\n"
    "\t<VARIABLE name=\"ACQ_INTERVAL1\" value=\"60\"/>\n"
    "\t<VARIABLE name=\"MMS_PT\" value=\"300\"/>\n"
    "\t<VARIABLE name=\"NEXT_DOWNLOAD_ADDRESS\" value=\"4096\"/>\n"
    "\t<VARIABLE name=\"GSM_ENABLE\" value=\"1\"/>\n"
    "\t<VARIABLE name=\"GSM_INTERVAL\" value=\"7200\"/>\n"
    "\t<VARIABLE name=\"GSM_DURATION\" value=\"300\"/>\n"
    "\t<VARIABLE name=\"GSM_NEXT\" value=\"1700006400\" value_text=\"Wed 2023-11-15 01:00:00 GMT+01:00\"/>\n"
    "\t<VARIABLE name=\"GSM_NEXT_OFF\" value=\"1700006700\" value_text=\"Wed 2023-11-15 01:05:00 GMT+01:00\"/>\n"
    "\t<VARIABLE name=\"NVFLAGS\" value=\"3\"/>\n"
    "</GET_STATUS>\n";

TEST_F(GetStatus, ReadsTheLoggerThroughTheComMapAndWritesTheStatusFile)
{
    // The first operation ended since SetUp, hence 0 before it.
    connect(0);
    EXPECT_TRUE(recorded::log_contains("INFO  : Starting to connect to the module"));
    EXPECT_TRUE(recorded::log_contains("INFO  : OK , connected to the module"));
    EXPECT_EQ(recorded::log_lines().back(), "SUCCESS : Tcalyxo_master : terminated TERMINATE_SUCCESS");
    // The port name recorded by the module is the one the ports folder's COM map gives for the
    // logger's COM number.
    EXPECT_EQ(std::string(module.com_port), "____COM" + std::to_string(logger.comNumber()));

    // Only the window calls of the status read stay for the check below.
    window.calls.clear();
    readStatus(1);
    EXPECT_EQ(recorded::log_lines().back(), "SUCCESS : Tcalyxo_master : terminated TERMINATE_SUCCESS");
    // The read turns refresh and busy on first and off last, and shows the station id once in
    // between.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"refresh on", "busy on", "station id", "refresh off", "busy off"}));

    // Named and headed with the station the logger reported in the same read.
    EXPECT_EQ(read_file_bytes(status_dir.file("getstatus_00000812_20231114231500.xml")), first_status_file);
    // No file named with station 0: the name does not use a station known before the read.
    EXPECT_NE(access(status_dir.file("getstatus_00000000_20231114231500.xml").c_str(), F_OK), 0);

    EXPECT_EQ(module_view.time(), logger_time);
    EXPECT_TRUE(module_view.timeValid());
    // -100 is logger_time minus pc_time.
    EXPECT_EQ(module_view.clockOffset(), -100);
    EXPECT_EQ(module_view.flashSize(), 0x100000u);
    EXPECT_EQ(module_view.status(STATUS_STATION_ID).value, 812u);
    EXPECT_EQ(module_view.statusItem(STATUS_ITEM_STATION_ID).value, 812u);
    EXPECT_EQ(module_view.status(STATUS_ACQ).value, 1u);
    EXPECT_EQ(module_view.status(STATUS_ACQ_MODE).value, 0u);
    EXPECT_TRUE(module_view.status(STATUS_ACQ_MODE).valid);
    EXPECT_EQ(module_view.status(STATUS_MMS_PT).value, 300u);
    EXPECT_EQ(module_view.status(STATUS_GSM_NEXT_OFF).value, 1700006700u);
    EXPECT_EQ(module_view.status(STATUS_NVFLAGS).value, 3u);
    // This read leaves the last block unknown, so its entry stays invalid.
    EXPECT_FALSE(module_view.status(STATUS_LAST_BLOCK).valid);
    // Variable item 36 carries the same value as GSM_NEXT_OFF.
    EXPECT_EQ(module_view.varItem(36).value, 1700006700u);
    EXPECT_EQ(module.station_id, 812u);
    EXPECT_EQ(std::string(module.status_text.c_str()),
              "806553F100"
              "820000032C"
              "9C6553F290"
              "8C0000012C"
              "8E00001000"
              "8D65540A00"
              "8F65540B2C");

    // Disconnect, connect again and read once more: the station again.
    ASSERT_FALSE(master.start_disconnect());
    // Three operations have ended by now: connect, status read and disconnect.
    ASSERT_TRUE(masterEnded(3));
    EXPECT_EQ(master.getLinkState(), Tcalyxo_master::LINK_DISCONNECTED);
    // true means refused: without a link no status read starts.
    EXPECT_TRUE(master.start_status());
    // Nothing of the logger is known without its line.
    EXPECT_FALSE(module_view.status(STATUS_STATION_ID).valid);
    EXPECT_FALSE(module_view.status(STATUS_NVFLAGS).valid);

    // A station id known when a connection begins is not this port's logger's.
    module_view.setStatus(STATUS_STATION_ID, 999);
    window.calls.clear();
    // One minute on, so the second status file gets its own name and its minute attribute reads
    // 16.
    clock.set(pc_time + 60);
    connect(3);
    // Starting a connection dropped the planted 999 and told the window to forget the logger.
    EXPECT_FALSE(module_view.status(STATUS_STATION_ID).valid);
    EXPECT_TRUE(std::find(window.calls.begin(), window.calls.end(), "forget logger") != window.calls.end());
    readStatus(4);
    EXPECT_EQ(recorded::log_lines().back(), "SUCCESS : Tcalyxo_master : terminated TERMINATE_SUCCESS");
    const std::string second = read_file_bytes(status_dir.file("getstatus_00000812_20231114231600.xml"));
    EXPECT_NE(second.find("minute=\"16\" seconds=\"00\" station_id=\"812\">\n"), std::string::npos);
    // The file is complete: it ends with the closing tag, whose 14 bytes include the newline.
    EXPECT_EQ(second.substr(second.size() - 14), "</GET_STATUS>\n");
    // var_get executions counted by the simulated logger since it started, over both status reads
    // of this test.
    EXPECT_EQ(logger.executions({sim::port::gtp, sim::gtp::var_get}), 28u);
}

// A logger that is gone is pinged no more: the ping its modem's dump asked
// for goes with it, so that no frame is offered to a closed line every few
// seconds (each refused with an ERROR line).
TEST_F(GetStatus, NoPingGoesToALoggerThatIsGone)
{
    connect(0);
    // Any countdown above zero has the module asking for a ping on a later tick.
    module.activity.ping_countdown = 5;  // as the logger's dump sets it
    ASSERT_FALSE(master.start_disconnect());
    ASSERT_TRUE(masterEnded(2));
    ASSERT_EQ(master.getLinkState(), Tcalyxo_master::LINK_DISCONNECTED);
    // Only what the ticks below log is checked.
    recorded::clear_log();
    // Thirty ticks of the module alone, well past the countdown of 5.
    for (int second = 0; second < 30; ++second)
        module.On_1Hz();
    EXPECT_FALSE(recorded::log_contains("did not take a frame"));
}

TEST_F(GetStatus, LineClosedMidReadEndsTheReadInErrorAndTheNextConnectionWorks)
{
    connect(0);
    // The answer to the third variable read is cut off and the line closed.
    logger.update([](sim::State& s) {
        // The logger closes its line while answering a var_get, after two var_get answers have
        // gone out.
        s.misbehaviour.close_in_answer_to = sim::Command{sim::port::gtp, sim::gtp::var_get};
        s.misbehaviour.close_after_frames = 2;
    });
    ASSERT_FALSE(master.start_status());
    // The line's loss is seen as the link going down before the read's end is counted.
    ASSERT_TRUE(pump.until([&] { return master.getLinkState() == Tcalyxo_master::LINK_DISCONNECTED; }));

    // The lost line ends the read at once: no request waits for an answer
    // that cannot come.
    ASSERT_TRUE(masterEnded(2));
    EXPECT_TRUE(recorded::log_contains("ERROR : module resource : connection to the logger lost @ "));
    // No time-out line: the read was not left waiting for the answer that was cut.
    EXPECT_FALSE(recorded::log_contains("ERROR : Timeout - No Answer"));
    EXPECT_EQ(recorded::log_lines().back(), "ERROR : Tcalyxo_master : terminated TERMINATE_ERROR");
    EXPECT_TRUE(std::find(window.calls.begin(), window.calls.end(), "connection state") != window.calls.end());
    EXPECT_TRUE(std::find(window.calls.begin(), window.calls.end(), "forget logger") != window.calls.end());
    EXPECT_FALSE(module_view.status(STATUS_STATION_ID).valid);
    // The module resource is idle again and can take a new connection.
    EXPECT_EQ(module.state, 0);
    // The status file is still written under the station read before the cut, and closed with its
    // end tag.
    const std::string cut = read_file_bytes(status_dir.file("getstatus_00000812_20231114231500.xml"));
    EXPECT_NE(cut.find("name=\"STATION_ID\" value=\"812\""), std::string::npos);
    EXPECT_EQ(cut.substr(cut.size() - 14), "</GET_STATUS>\n");
    // With the link gone a status read is refused.
    EXPECT_TRUE(master.start_status());

    clock.set(pc_time + 60);
    connect(2);
    // The simulated logger's line has been opened again at least once since it was closed.
    EXPECT_GE(logger.lineGeneration(), 1u);
    readStatus(3);
    EXPECT_EQ(recorded::log_lines().back(), "SUCCESS : Tcalyxo_master : terminated TERMINATE_SUCCESS");
    EXPECT_EQ(module_view.status(STATUS_NVFLAGS).value, 3u);
}

TEST_F(GetStatus, AStatusFileThatCannotBeMadeIsReportedAndTheReadGoesOn)
{
    // A folder under a regular file cannot be made, also by root.
    ASSERT_TRUE(write_file_bytes(status_dir.file("file"), "not a folder"));
    // A folder path under a regular file, so creating it fails even with full rights.
    const std::string folder = status_dir.file("file/status");
    // The setup is read again with the unreachable folder as the status path.
    ASSERT_EQ(master.setup.readText(("<SETUP><PATH_STATUS_LOG path=\"" + folder + "\"/></SETUP>").c_str()), 0);
    connect(0);
    readStatus(1);
    EXPECT_EQ(recorded::log_lines().back(), "SUCCESS : Tcalyxo_master : terminated TERMINATE_SUCCESS");
    // The read itself ends in success; only the status file is lost, and the log names the folder.
    EXPECT_TRUE(recorded::log_contains("ERROR : unable to create directory \"" + folder + "\": the status is not saved"));
    // The module view is filled even though no status file could be written.
    EXPECT_EQ(module_view.status(STATUS_NVFLAGS).value, 3u);
}

TEST_F(GetStatus, AStatusFileCutShortByAFullDiskIsReported)
{
    connect(0);
    {
        // Files written while this object lives stop at 200 bytes; applied() must hold or the test
        // proves nothing.
        Tfile_size_limit full(200);
        ASSERT_TRUE(full.applied());
        readStatus(1);
    }
    const std::string path = status_dir.file("getstatus_00000812_20231114231500.xml");
    EXPECT_TRUE(recorded::log_contains("ERROR : status file \"" + path + "\" could not be written completely"));
    // The file keeps exactly the 200 bytes that fitted.
    EXPECT_EQ(read_file_bytes(path).size(), 200u);
    EXPECT_EQ(module_view.status(STATUS_NVFLAGS).value, 3u);
}

}  // namespace
