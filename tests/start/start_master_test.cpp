// The controller end to end: the live view against the simulated probe (VEXL),
// the flow measurement, status and quick sync against the simulated logger
// (KLVR), driven by its own 1 Hz tick on the virtual clock.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "link/mlp_io.h"
#include "link/module_resource.h"
#include "programs/start/globals.h"
#include "programs/start/module_view_hooks.h"
#include "programs/start/start_gui_ids.h"
#include "programs/start/start_master.h"
#include "tests/link/link_test_support.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"
#include "base/time_calendar.h"
#include "tools/logger_sim/flash_records.h"
#include "tools/probe_sim/probe.h"

namespace {

// Stands in for the controller's window and only records what it is asked to show, so tests can
// check the rows, the flow chart, error boxes, station id redraws and result paths without a real
// window.
class Trecording_window : public Tno_window_port {
public:
    void addViewRow(const Tfluo_measure& measure) override { rows.push_back(measure); }
    // Only the point count and the title are kept; the third argument is ignored.
    void plotFlow(const Tsamples_serie& serie, const char* title, double) override
    {
        flow_points = serie.count();
        flow_title = title;
    }
    void errorBox(const char* text) override { boxes.push_back(text); }
    void showStationId() override { ++station_ids_shown; }
    // Counts every redraw, so a test compares it against a value read before the operation instead
    // of expecting an absolute number.
    unsigned station_ids_shown = 0;
    void showResult(const char* xml_path) override { results.push_back(xml_path); }
    std::vector<std::string> results;
    std::vector<Tfluo_measure> rows;
    unsigned flow_points = 0;
    std::string flow_title;
    std::vector<std::string> boxes;
};

// Scans every recorded GUI call, not only the latest one, so a value that was set once and later
// overwritten still counts as set.
bool gui_was_set(int id, const std::string& text)
{
    for (const auto& call : recorded::gui_calls())
        if (call.first == id && call.second == text)
            return true;
    return false;
}

std::string read_text(const std::string& path)
{
    // Opened in binary mode so the text comes back byte for byte, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixture for the whole controller against the simulated devices. The members are declared in the
// order they must be built: master takes globals, io and module by reference, so those must exist
// first.
class StartMaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test writes its data under its own temporary folder.
        globals.data_dir.assign(data.path().c_str());
        master.setWindow(&window);
        // Installs this fixture's hooks for the flash parser; TearDown uninstalls them before the
        // hooks member is destroyed, so no global pointer outlives it.
        flash_parser_hooks_install(&hooks);
        // Marks all four view lamps as chosen (the ids are taken as consecutive from lamp A). The
        // probe test relies on this when it expects a request for all four lamps.
        for (int lamp = 0; lamp < 4; ++lamp)
            recorded::set_gui_value(GUI_VIEW_LAMP_A + lamp, "1");
    }
    void TearDown() override
    {
        flash_parser_hooks_install(nullptr);
        // Stored GUI values would otherwise leak into the next test.
        recorded::clear_gui_values();
    }

    // A full download from a logger whose flash holds these bytes: it brings
    // no new step, says so in the log and shows neither a result nor a box.
    void expectNoNewStepFrom(const sim::Bytes& flash)
    {
        // A fresh logger per call, with the given flash contents replacing whatever the simulator
        // starts with.
        sim::Logger logger;
        ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
        logger.update([&](sim::State& s) { s.flash = flash; });
        Ttemp_dir bin;
        module.setParameter("path_bin", bin.path().c_str());
        master.data_directory.assign(data.path().c_str());
        ASSERT_TRUE(connectTo(logger, MODE_KLVR));
        // Cleared after connecting so that the log checks below only see lines written by the
        // download.
        recorded::clear_log();
        master.start_download(0, 0, false);
        // A download may take longer than other operations, so the controller gets up to 120
        // virtual seconds to return to idle.
        ASSERT_TRUE(tickUntil([&] { return master.idle(); }, 120));
        EXPECT_TRUE(window.results.empty());
        EXPECT_TRUE(window.boxes.empty());
        // The exact "no new step" line is required, and no conversion failure may be logged
        // alongside it.
        EXPECT_TRUE(recorded::log_contains("INFO    : the download from 0 brought no new step"));
        EXPECT_FALSE(recorded::log_contains("could not be converted"));
    }

    // Starts the controller on the simulated logger or probe; true once
    // connected. The tick waits for that device to be quiet.
    template <class Device>
    bool connectTo(const Device& device, uint8_t mode)
    {
        // Set before the controller starts, because tickUntil uses it to decide when the line to
        // this device is quiet.
        peer_quiet = link_test::Tevent_pump::quiet_device(device);
        globals.mode = mode;
        globals.last_connect_device_id = device.comNumber();
        // With autoconnect on, start() connects to last_connect_device_id at once; the test then
        // waits until the connection label reads CONNECTED.
        globals.autonnect = 1;
        master.start();
        // Both waits must succeed: first the connection, then the controller finishing its connect
        // sequence.
        return pump.until([] { return gui_was_set(GUI_CONNECTION, "CONNECTED"); }) &&
               pump.until([&] { return master.idle(); });
    }

    // Seconds of the controller's tick on the virtual clock, until done holds.
    // Each second is given once the line is quiet and before_tick, when
    // given, holds.
    bool tickUntil(const std::function<bool()>& done, int seconds = 60, const std::function<bool()>& before_tick = {})
    {
        // Each pass is one virtual second. For example, seconds = 60 lets the controller tick at
        // most 60 times before the current value of done is returned.
        for (int s = 0; s < seconds; ++s) {
            // Pumps events until the line is quiet. If the pump gives up, or done already holds,
            // the loop stops without advancing the clock.
            if (!pump.untilLineQuiet(io, peer_quiet, done) || done())
                return done();
            // before_tick can hold the clock back, for example until the simulated logger has
            // produced a reading; if it returns false, the loop ends early.
            if (before_tick && !before_tick())
                return done();
            // Advancing the virtual clock by 1000 ms is what fires the controller's 1 Hz tick.
            pump.window.advance(1000);
        }
        // Returns false when done never held within the given seconds, so callers can ASSERT on
        // the result.
        return done();
    }
    // Tests that never call connectTo treat the line as always quiet.
    link_test::Tevent_pump::Tpeer_quiet peer_quiet = [](const Tserial_resource&) { return true; };

    link_test::Tevent_pump pump;
    link_test::Tports_folder ports;
    Ttemp_dir data;
    Tglobals globals;
    Tmlp_io io;
    Tmodule_resource module;
    Tcalyxo_start_master master{globals, io, module};
    Trecording_window window;
    Tmodule_view_hooks hooks;
};

// The probe script gives each lamp A, B, C and T a pair of numbers; the rows are expected to carry
// the second number of the pair as the lamp's delta.
TEST_F(StartMaster, TheLiveViewAsksTheProbeEveryFifteenSecondsAndShowsEachLine)
{
    probe_sim::Probe probe;
    probe.update([](probe_sim::Setup& s) {
        ASSERT_TRUE(probe_sim::apply_lamp_text("A:100:50", s.script));
        ASSERT_TRUE(probe_sim::apply_lamp_text("B:80:20", s.script));
        ASSERT_TRUE(probe_sim::apply_lamp_text("C:60:10", s.script));
        ASSERT_TRUE(probe_sim::apply_lamp_text("T:40:7.5", s.script));
    });
    ASSERT_TRUE(probe.start({0, ports.path()})) << probe.error();
    ASSERT_TRUE(connectTo(probe, MODE_VEXL));
    // The probe connection is expected at 9600 baud, the logger's at 38400.
    EXPECT_TRUE(recorded::log_contains("@ 9600"));

    master.start_view();
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_VIEW);
    EXPECT_TRUE(gui_was_set(GUI_APP_VIEW, "1"));
    // The first reading comes within the default 60 virtual seconds, and only one request byte has
    // reached the probe by then.
    ASSERT_TRUE(tickUntil([&] { return window.rows.size() == 1; }));
    ASSERT_EQ(probe.heard().size(), 1u);
    EXPECT_EQ(probe.heard()[0].byte, 64 + 15);  // all four lamps, unframed
    // delta[0] comes from the "A:100:50" entry and delta[3] from the "T:40:7.5" entry.
    EXPECT_NEAR(window.rows[0].delta[0], 50.0f, 0.5f);
    EXPECT_NEAR(window.rows[0].delta[3], 7.5f, 0.5f);
    EXPECT_TRUE(recorded::log_contains("RX : "));
    EXPECT_TRUE(gui_was_set(GUI_CAL_STORE_BUTTON, "enabled"));

    // Fifteen seconds later the next reading; no logger frame ever went out.
    ASSERT_TRUE(tickUntil([&] { return window.rows.size() == 2; }, 20));
    // Any byte below 0x40 is treated as a logger frame; every byte the probe heard must be a lamp
    // request at or above that value.
    for (const auto& heard : probe.heard())
        EXPECT_GE(heard.byte, 0x40) << "a logger frame reached the probe";
    EXPECT_EQ(probe.heard().size(), 2u);

    // Stop ends the view at once: the calibration can start right away, and
    // takes its readings.
    master.stop_view();
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_IDLE);
    recorded::clear_log();
    // Stopping the view must free the controller at once: the calibration starts without a "busy"
    // refusal.
    master.start_calibration();
    EXPECT_FALSE(recorded::log_contains("application busy"));
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_CALIBRATION);
    const size_t heard = probe.heard().size();
    // The calibration's own request reaches the probe within 20 seconds.
    ASSERT_TRUE(tickUntil([&] { return probe.heard().size() > heard; }, 20));
    EXPECT_EQ(probe.heard().back().byte, Tmaster_fluo_cal::all_lamps_request);
    master.stop_calibration();
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_IDLE);
    // After stopping the calibration, the view can start again.
    master.start_view();
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_VIEW);
}

// No device is connected here; the test only checks that the stop request belongs to the activity
// that is running.
TEST_F(StartMaster, EachStopEndsOnlyItsOwnActivity)
{
    globals.mode = MODE_VEXL;
    master.start();
    master.start_view();
    ASSERT_EQ(master.appMode(), Tcalyxo_start_master::APP_VIEW);
    // Stopping activities that are not running must neither set the stop request nor change the
    // view's mode.
    master.stop_calibration();
    master.stop_flow();
    EXPECT_FALSE(master.stopRequested());
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_VIEW);
    master.stop_view();
    EXPECT_TRUE(master.stopRequested());
}

// In VEXL mode the flow is refused before anything starts: the mode stays idle and no flow log is
// opened.
TEST_F(StartMaster, AFlowNeedsALogger)
{
    globals.mode = MODE_VEXL;
    master.start();
    master.start_flow();
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_IDLE);
    EXPECT_TRUE(recorded::log_contains("Fluo Flow needs a logger"));
    EXPECT_FALSE(master.flow.logOpen());
}

// Each operation runs on its own cleared log; the index i is streamed into every failure message
// so the failing operation can be identified.
TEST_F(StartMaster, LoggerOperationsSendNothingToAProbe)
{
    globals.mode = MODE_VEXL;
    master.start();
    const std::vector<std::function<void()>> operations = {
        [&] { master.start_get_status(); },        [&] { master.start_get_info(); },
        [&] { master.start_clear_flash(); },       [&] { master.start_quick_sync(); },
        [&] { master.start_command(3); },          [&] { master.start_set_parameter(1, 900); },
        [&] { master.start_standard_config(1); }, [&] { master.start_download(0, 0, false); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        recorded::clear_log();
        operations[i]();
        // Every operation is refused at once, so the controller stays idle and logs the KLVR hint.
        EXPECT_TRUE(master.idle()) << i;
        EXPECT_TRUE(recorded::log_contains("needs a logger: choose KLVR mode")) << i;
    }
    // A refused operation must leave the display mode untouched (still empty).
    EXPECT_STREQ(globals.display_mode.c_str(), "");
}

// In VEXL mode the flow's Stop sends no logger break frame to the probe.
TEST_F(StartMaster, TheFlowStopSendsNothingToAProbe)
{
    probe_sim::Probe probe;
    ASSERT_TRUE(probe.start({0, ports.path()})) << probe.error();
    ASSERT_TRUE(connectTo(probe, MODE_VEXL));
    master.stop_flow();
    EXPECT_TRUE(recorded::log_contains("Fluo Flow Stop: no logger to break in VEXL mode"));
    // done never holds, so this simply lets 8 virtual seconds pass to show that nothing goes out
    // later either.
    tickUntil([] { return false; }, 8);
    // gtest only evaluates the streamed message when the expectation fails, so heard()[0] is only
    // read when the list is not empty.
    EXPECT_TRUE(probe.heard().empty()) << probe.heard().size() << " bytes, the first "
                                       << static_cast<int>(probe.heard()[0].byte);
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_IDLE);
    EXPECT_TRUE(master.idle());
    EXPECT_FALSE(recorded::log_contains("INFO : Break sent"));
}

TEST_F(StartMaster, ConnectIsRefusedWhileAnOperationRuns)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    // The status read keeps the controller busy, which is the window in which connect must be
    // refused.
    master.start_get_status();
    ASSERT_FALSE(master.idle());
    master.start_connect();
    EXPECT_TRUE(recorded::log_contains("Connect refused"));
    // The refused connect must not have closed the port of the running connection.
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }));
    EXPECT_TRUE(io.isPortOpen());
}

TEST_F(StartMaster, TheStatusFillsTheLabelsAndTheFlashSize)
{
    sim::Logger logger;
    // Logger started through the test support helper with 1700000000 as its argument.
    ASSERT_TRUE(link_test::start_logger(logger, ports, 1700000000));
    logger.update([](sim::State& s) {
        s.variables[39] = 0x45;
        s.variables[40] = 0xFFFFFFFF;
    });
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    EXPECT_TRUE(recorded::log_contains("@ 38400"));
    master.start_get_status();
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }));
    // 0x800000 is 8388608: the gauge shows the value in hex digits, the log in decimal.
    EXPECT_EQ(master.flash_size, 0x800000u);
    EXPECT_TRUE(gui_was_set(GUI_FLASH_GAUGE, "800000"));
    // 0xFFFFFFFF in variable 40 is shown as uninitialized instead of as a number.
    EXPECT_TRUE(gui_was_set(GUI_NEXT_DOWNLOAD, "--ERROR-uninitialized--"));
    EXPECT_TRUE(recorded::log_contains("flash_size=8388608"));

    // Any other address is unsigned 32 bits, also above the signed range.
    logger.update([](sim::State& s) { s.variables[40] = 3000000000u; });
    master.start_get_status();
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }));
    EXPECT_EQ(master.next_download_address, 3000000000u);
    EXPECT_TRUE(gui_was_set(GUI_NEXT_DOWNLOAD, "3000000000"));
}

// After a status read the station id read is the module's, and the left box
// is redrawn with it; the module view's updates are traced with Verbose only.
TEST_F(StartMaster, TheStationIdReadIsShownAndViewUpdatesAreTracedWithVerboseOnly)
{
    sim::Logger logger;
    ASSERT_TRUE(link_test::start_logger(logger, ports, 1700000000));
    logger.update([](sim::State& s) { s.variables[sim::var::station_id] = 812; });
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    recorded::clear_log();
    // The redraw count from before the status read, so the check below looks only at redraws
    // caused by it.
    const unsigned shown = window.station_ids_shown;
    master.start_get_status();
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }));
    EXPECT_TRUE(gui_was_set(GUI_SERIAL_NUMBER, "812"));
    // The station id ends up both on the label and in the module.
    EXPECT_EQ(module.station_id, 812u);
    EXPECT_GT(window.station_ids_shown, shown);
    // With Verbose off, VIEW_UPDATED traces are filtered out while other OnNotification lines are
    // still logged.
    EXPECT_FALSE(recorded::log_contains("OnNotification(VIEW_UPDATED)"));
    EXPECT_TRUE(recorded::log_contains("OnNotification("));  // the controller's own trace stays

    // After verbose is enabled, the next operation's VIEW_UPDATED notifications appear in the log.
    master.setIoVerbose("1");
    recorded::clear_log();
    master.start_get_info();
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }));
    EXPECT_TRUE(recorded::log_contains("OnNotification(VIEW_UPDATED)"));
}

constexpr uint32_t day_2026_12_10 = 1796860800;  // 00:00:00 UTC
// The day's midnight plus 12:14:40, used as a fixed clock for the quick sync.
unsigned quarter_past_noon() { return day_2026_12_10 + 12 * 3600 + 14 * 60 + 40; }

TEST_F(StartMaster, AQuickSyncPutsTheNextAcquisitionAndCallOnTheQuarter)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    // The controller reads this fixed time instead of the real clock until the clock is reset.
    time_set_clock(quarter_past_noon);
    master.start_quick_sync();
    // The result is stored first so the clock can be reset before any ASSERT returns; otherwise a
    // failure would leave the fixed clock installed for later tests.
    const bool done = tickUntil([&] { return master.idle(); });
    time_set_clock(nullptr);
    ASSERT_TRUE(done);
    const auto vars = logger.read([](const sim::State& s) { return s.variables; });
    // At 12:14:40 the quarter at 12:15 is only 20 s away, so variable 2 is expected at 12:30 and
    // variable 33 one minute later, at 12:31.
    EXPECT_EQ(vars.at(2), day_2026_12_10 + 12 * 3600 + 30 * 60);
    EXPECT_EQ(vars.at(33), day_2026_12_10 + 12 * 3600 + 31 * 60);
}

TEST_F(StartMaster, ADownloadIsConvertedAndShownInTheResultWindow)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    logger.update([](sim::State& s) {
        // Records with the logger's own station id are appended after whatever the flash already
        // holds.
        const sim::Bytes records = sim::acquisition_series(1796904000, 600, 3, s.stationId());
        s.flash.insert(s.flash.end(), records.begin(), records.end());
    });
    Ttemp_dir bin;
    module.setParameter("path_bin", bin.path().c_str());
    master.data_directory.assign(data.path().c_str());
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    master.start_download(0, 0, false);
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }, 120));
    ASSERT_EQ(window.results.size(), 1u) << "no result shown";
    // rfind(prefix, 0) == 0 is a starts-with test: the result file must lie under the data folder.
    EXPECT_EQ(window.results[0].rfind(data.path(), 0), 0u);
    EXPECT_NE(read_text(window.results[0]).find("fluorometer"), std::string::npos);
    EXPECT_TRUE(window.boxes.empty());
}

// A download that brings no new step, nothing at all or bytes that are no
// records, says so in the log and shows neither a result nor an error box.
TEST_F(StartMaster, ADownloadOfAnEmptyFlashShowsNoErrorBox)
{
    // An empty flash: nothing to download.
    expectNoNewStepFrom({});
}

TEST_F(StartMaster, ADownloadOfBytesThatAreNoRecordsShowsNoErrorBox)
{
    // Bytes that do not form a record are treated like no new step, not as an error.
    expectNoNewStepFrom({0xE5, 0x01, 0x02});
}

TEST_F(StartMaster, AFlowStopEndsEvenWhenItsBreakCannotLeave)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    // The flow starts first, so that a break is needed when it stops.
    master.start_flow();
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }));
    // The logger disappears, so the break that stop_flow sends cannot leave the port.
    logger.stop();
    ASSERT_TRUE(pump.until([] { return recorded::log_contains("Disconnected"); }));
    master.stop_flow();
    // The stop must still bring the mode back to idle within 10 s, even though the break failed.
    ASSERT_TRUE(tickUntil([&] { return master.appMode() == Tcalyxo_start_master::APP_IDLE && master.idle(); }, 10));
    EXPECT_TRUE(recorded::log_contains("the break did not leave the port"));
    // The state machine is free again: a connection can be asked for.
    recorded::clear_log();
    master.start_connect();
    EXPECT_FALSE(recorded::log_contains("Connect refused"));
}

TEST_F(StartMaster, ACustomConfigurationThatCannotBeReadIsReportedAndUploadsNothing)
{
    globals.mode = MODE_KLVR;
    master.start();
    // The file is never created, so reading it fails.
    const std::string missing = data.file("missing.xml");
    master.start_custom_upload(missing.c_str());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0], "Error while reading the configuration file ! See log\n" + missing +
                                   "\nthe file does not exist");
    EXPECT_TRUE(master.idle());

    // One value its field cannot hold: nothing is uploaded, the box names it.
    const std::string refused = data.file("refused.xml");
    // GSM_STEP is accepted, but mscp_port="70000" is out of range for its field, so the whole file
    // is refused before anything is uploaded.
    ASSERT_TRUE(write_file_bytes(refused, "<SETUP><STATIONS><STATION><CONFIGURATION value=\"0\">"
                                          "<GSM_STEP value=\"5\"/><ETHERNET_IP mscp_port=\"70000\"/>"
                                          "</CONFIGURATION></STATION></STATIONS></SETUP>"));
    master.start_custom_upload(refused.c_str());
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[1], "Error while reading the configuration file ! See log\n" + refused +
                                   "\nTeeprom_configurer, ETHERNET_IP mscp_port=\"70000\" is out of range");
    EXPECT_TRUE(master.idle());

    // A measurement file is no setup file.
    const std::string measurement = data.file("measurement.xml");
    // Well-formed XML without STATIONS/STATION: refused as not a setup file.
    ASSERT_TRUE(write_file_bytes(measurement, "<MEASUREMENTS><STATION id=\"1\"/></MEASUREMENTS>"));
    master.start_custom_upload(measurement.c_str());
    ASSERT_EQ(window.boxes.size(), 3u);
    EXPECT_EQ(window.boxes[2], "Error while reading the configuration file ! See log\n" + measurement +
                                   "\nthe file holds no STATIONS/STATION: it is no setup file");
    // Each refusal shows one more box and leaves the controller idle, ready for the next attempt.
    EXPECT_TRUE(master.idle());
}

TEST_F(StartMaster, VerboseSetsTheControllerAndLinkTraces)
{
    // 1025 is 1024 + 1. The controller's trace is expected to become 8 and the link's trace
    // verbose; 0 clears both.
    master.setParameter("verbose", "1025");  // bits 0 and 10
    EXPECT_EQ(master.trace, 8u);
    EXPECT_EQ(io.trace, static_cast<unsigned>(Tmlp_io::TRACE_VERBOSE));
    master.setParameter("verbose", "0");
    EXPECT_EQ(master.trace, 0u);
    EXPECT_EQ(io.trace, 0u);
}

TEST(StartMasterQuickSync, TheNextAcquisitionIsOnTheQuarterAtLeastThirtySecondsAway)
{
    // Midnight of the day containing 1700000000: subtracting the remainder modulo 86400 drops the
    // time of day.
    const uint32_t day = 1700000000 - 1700000000 % 86400;
    // At 12:14:40 the quarter at 12:15 is 20 s away, less than 30, so the next one, 12:30, is
    // chosen.
    EXPECT_EQ(Tcalyxo_start_master::quickSyncNext(day + 12 * 3600 + 14 * 60 + 40), day + 12 * 3600 + 30 * 60);
    // At 12:29:45 the quarter at 12:30 is only 15 s away, so the result skips ahead to 12:45.
    EXPECT_EQ(Tcalyxo_start_master::quickSyncNext(day + 12 * 3600 + 29 * 60 + 45), day + 12 * 3600 + 45 * 60);
}

TEST_F(StartMaster, AFlowRecordsTheLoggersReadingsIntoAcqXmlAndItsChart)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));

    master.start_flow();
    ASSERT_EQ(master.appMode(), Tcalyxo_start_master::APP_FLOW);
    // The flow's log opens as soon as the flow starts and closes once its stop has completed.
    EXPECT_TRUE(master.flow.logOpen());
    // The start sequence's acquisition (control 65) dumps its reading.
    ASSERT_TRUE(tickUntil([&] { return window.rows.size() >= 1 && master.idle(); }));
    EXPECT_GE(window.flow_points, 1u);
    EXPECT_EQ(window.flow_title, "[mV]");

    master.stop_flow();
    ASSERT_TRUE(tickUntil([&] { return master.appMode() == Tcalyxo_start_master::APP_IDLE && master.idle(); }));
    EXPECT_TRUE(recorded::log_contains("INFO : Break sent"));
    EXPECT_FALSE(master.flow.logOpen());

    // The flow writes its readings to acq.xml in the data folder; each reading is a "<time v=...>"
    // block.
    const std::string xml = read_text(data.path() + "/acq.xml");
    EXPECT_NE(xml.find("<time v=\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("fluorometer"), std::string::npos) << xml;
    EXPECT_NE(xml.find("</time>\n"), std::string::npos);

    // A second flow draws its own curve.
    master.start_flow();
    // A new flow starts with an empty series instead of adding to the previous curve.
    EXPECT_EQ(master.flow.mv_series.count(), 0u);
}

class StartMasterScheduled : public StartMaster {
protected:
    // The scheduled tests run on a virtual clock starting at 1800000000, driven through the pump.
    link_test::Tvirtual_time clock{pump, 1800000000};
};

// The logger runs its own acquisitions: at Next On it acquires, counts it and
// moves Next On on by its interval; a status read shows Next On ahead.
TEST_F(StartMasterScheduled, TheLoggerAcquiresOnItsScheduleAndNextOnMovesOn)
{
    sim::Logger logger;
    uint32_t due = 0;
    logger.update([&](sim::State& s) {
        s.schedule.run = true;
        s.clock.set(1800000000);
        // With the clock stopped, the logger's time only moves through set(), so the schedule can
        // be stepped exactly.
        s.clock.setRunning(false);
        due = s.clock.now();
        s.variables[sim::var::acq_next] = due;  // due now
        s.variables[sim::var::acq_interval0] = 600;
    });
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    ASSERT_TRUE(logger.waitUntil([](const sim::State& s) { return s.variables.at(sim::var::acq_counter) == 1; },
                                 std::chrono::seconds(5)));
    const auto after = logger.read([](const sim::State& s) {
        return std::make_pair(s.variables.at(sim::var::acq_next), s.flash.size());
    });
    // One acquisition at due moves Next On by one interval, to due + 600.
    EXPECT_EQ(after.first, due + 600);
    EXPECT_GT(after.second, 0u);
    // Missed acquisitions are not made up: one acquisition, Next On the first one ahead.
    logger.update([&](sim::State& s) { s.clock.set(due + 600 * 5 + 10); });
    ASSERT_TRUE(logger.waitUntil([](const sim::State& s) { return s.variables.at(sim::var::acq_counter) == 2; },
                                 std::chrono::seconds(5)));
    EXPECT_EQ(logger.read([](const sim::State& s) { return s.variables.at(sim::var::acq_next); }), due + 600 * 6);

    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    master.start_get_status();
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }, 20));
    Tmy_string next;
    // The expected label is formatted with the same calendar function and time zone the controller
    // uses.
    calendar_format(&next, due + 600 * 6, globals.ttimezone, 1);
    EXPECT_TRUE(gui_was_set(GUI_ACQ_NEXT, next.c_str())) << next.c_str();
}

// Started, the flow program takes a reading every flow interval until the
// flow's Stop breaks its loop: several readings, each logged, drawn and
// integrated.
TEST_F(StartMasterScheduled, TheFlowProgramTakesAReadingEveryFlowIntervalUntilItsBreak)
{
    sim::Logger logger;
    logger.update([](sim::State& s) {
        s.schedule.run = true;
        // A short flow interval of 400 ms lets several readings arrive within a few virtual
        // seconds.
        s.schedule.flow_interval = std::chrono::milliseconds(400);
    });
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    master.start_flow();
    unsigned readings = 0;
    // Before each tick, the test waits until the logger has taken another reading, so the rows
    // keep pace with the logger's own timer.
    ASSERT_TRUE(tickUntil([&] { return window.rows.size() >= 5; }, 120,
                          [&] { return link_test::wait_for_reading(logger, readings); }))
        << window.rows.size();
    EXPECT_TRUE(logger.read([](const sim::State& s) { return s.acq_running; }));
    EXPECT_GE(window.flow_points, 5u);
    EXPECT_GE(master.flow.mv_series.count(), 5u);
    EXPECT_NE(master.flow.integral, 0.0);

    master.stop_flow();
    ASSERT_TRUE(tickUntil([&] { return master.appMode() == Tcalyxo_start_master::APP_IDLE && master.idle(); }));
    // After the break, the logger must stop acquiring and have no flow readings left.
    ASSERT_TRUE(logger.waitUntil([](const sim::State& s) { return !s.acq_running && s.schedule.flow_left == 0; },
                                 std::chrono::seconds(5)));
    const unsigned taken = logger.read([](const sim::State& s) { return s.schedule.flow_taken; });
    // The loop stays broken: no reading comes after the break.
    const size_t rows = window.rows.size();
    // Three more virtual seconds, during which no further reading may appear.
    tickUntil([] { return false; }, 3);
    EXPECT_EQ(logger.read([](const sim::State& s) { return s.schedule.flow_taken; }), taken);
    EXPECT_EQ(window.rows.size(), rows);
    const std::string xml = read_text(data.path() + "/acq.xml");
    size_t blocks = 0;
    // Counts the "<time v=" blocks; searching again from at + 1 finds each one once, and there
    // must be one block per row shown.
    for (size_t at = xml.find("<time v="); at != std::string::npos; at = xml.find("<time v=", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, rows);
}

// The logger's operations of the controller against the simulated logger, one
// after the other on one connection: each does what it says on the logger and
// ends idle.
TEST_F(StartMaster, TheLoggerOperationsReachTheLogger)
{
    sim::Logger logger;
    ASSERT_TRUE(link_test::start_logger(logger, ports, 1700000000));
    logger.update([](sim::State& s) {
        s.variables[sim::var::station_id] = 812;
        s.variables[sim::var::next_download_address] = 64;
        s.flash = sim::acquisition_records(1700000000 - 600, 812);
    });
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));
    // Each operation starts with a clean log and GUI record, must leave idle at once, and must
    // finish within 30 virtual seconds.
    auto run = [&](const std::function<void()>& operation) {
        recorded::clear_log();
        recorded::clear_gui();
        operation();
        EXPECT_FALSE(master.idle());
        return tickUntil([&] { return master.idle(); }, 30);
    };
    auto variable = [&](uint8_t id) { return logger.read([id](const sim::State& s) { return s.variables.at(id); }); };

    // Set parameter: the acquisition interval dialog's variable 1.
    ASSERT_TRUE(run([&] { master.start_set_parameter(1, 900); }));
    EXPECT_EQ(variable(sim::var::acq_interval0), 900u);
    EXPECT_TRUE(recorded::log_contains("INFO : Parameter changed, Ok !"));
    ASSERT_TRUE(run([&] { master.start_set_parameter(32, 7200); }));
    EXPECT_EQ(variable(sim::var::gsm_interval), 7200u);
    // A variable the logger has not: refused, and said so.
    ASSERT_TRUE(run([&] { master.start_set_parameter(250, 1); }));
    EXPECT_TRUE(recorded::log_contains("ERROR : unable to change parameter"));

    // ACQ now: one acquisition, into the flash and shown.
    const size_t flash_before = logger.read([](const sim::State& s) { return s.flash.size(); });
    ASSERT_TRUE(run([&] { master.start_command(3); }));
    EXPECT_EQ(variable(sim::var::acq_counter), 1u);
    EXPECT_GT(logger.read([](const sim::State& s) { return s.flash.size(); }), flash_before);
    // Delta A's sample label is set to "-" before the new values arrive.
    EXPECT_TRUE(gui_was_set(GUI_SAMPLE_LAMP_A_BASE + 2, "-"));  // delta A cleared first
    // The GTP control command counter tells how many commands reached the logger: one after ACQ
    // now, two after GSM now.
    EXPECT_EQ(logger.executions({sim::port::gtp, sim::gtp::control}), 1u);

    // GSM now: the command reaches the logger.
    ASSERT_TRUE(run([&] { master.start_command(4); }));
    EXPECT_EQ(logger.executions({sim::port::gtp, sim::gtp::control}), 2u);
    EXPECT_FALSE(recorded::log_contains("ERROR"));

    // Get info: serial, next download address and flash used.
    const size_t used = logger.read([](const sim::State& s) { return s.flash.size(); });
    ASSERT_TRUE(run([&] { master.start_get_info(); }));
    EXPECT_TRUE(gui_was_set(GUI_SERIAL_NUMBER, "812"));
    EXPECT_TRUE(gui_was_set(GUI_NEXT_DOWNLOAD, "64"));
    EXPECT_TRUE(gui_was_set(GUI_FLASH_USED, std::to_string(used)));
    EXPECT_EQ(master.flash_used, used);

    // Clear flash: empty, and the info read again says so.
    ASSERT_TRUE(run([&] { master.start_clear_flash(); }));
    EXPECT_EQ(logger.read([](const sim::State& s) { return s.flash.size(); }), 0u);
    EXPECT_TRUE(gui_was_set(GUI_FLASH_USED, "0"));
    EXPECT_TRUE(gui_was_set(GUI_NEXT_DOWNLOAD, "0"));
    // After the clear, get info is run again and reads a next download address of 0.
    EXPECT_EQ(master.next_download_address, 0u);
}

// In KLVR mode the calibration and the live view take their readings through
// the logger's acquisition (ACQ now) every 15 s.
TEST_F(StartMaster, InLoggerModeTheCalibrationAndTheViewReadThroughTheLogger)
{
    sim::Logger logger;
    ASSERT_TRUE(link_test::start_logger(logger, ports, 1700000000));
    ASSERT_TRUE(connectTo(logger, MODE_KLVR));

    // Taken before the start so the pushed times can be bounded on both sides: at least before +
    // 14400 and at most now + 14400.
    const uint32_t before = time_now();
    master.start_calibration();
    ASSERT_EQ(master.appMode(), Tcalyxo_start_master::APP_CALIBRATION);
    // Waits until lamp A's delta is defined, meaning the calibration's first reading has arrived.
    ASSERT_TRUE(tickUntil([&] { return sample_value_defined(master.calibration.current().delta[LAMP_A]); }, 30));
    EXPECT_NEAR(master.calibration.current().delta[LAMP_A], 812.0f, 1.0f);
    // The start pushed the logger's own acquisition and call four hours away.
    for (uint8_t id : {sim::var::acq_next, sim::var::gsm_next}) {
        const uint32_t pushed = logger.read([id](const sim::State& s) { return s.variables.at(id); });
        EXPECT_GE(pushed, before + 14400) << int(id);
        EXPECT_LE(pushed, time_now() + 14400) << int(id);
    }
    master.stop_calibration();
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_IDLE);
    ASSERT_TRUE(tickUntil([&] { return master.idle(); }, 10));

    master.start_view();
    ASSERT_EQ(master.appMode(), Tcalyxo_start_master::APP_VIEW);
    ASSERT_TRUE(tickUntil([&] { return window.rows.size() >= 2; }, 40)) << window.rows.size();
    EXPECT_NEAR(window.rows[0].delta[LAMP_A], 812.0f, 1.0f);
    // At least three acquisitions in total: the calibration's and one for each of the two view
    // rows.
    EXPECT_GE(logger.read([](const sim::State& s) { return s.variables.at(sim::var::acq_counter); }), 3u);
    master.stop_view();
    EXPECT_EQ(master.appMode(), Tcalyxo_start_master::APP_IDLE);
}

// The controller's connection goes through the same link as calyxo_basic's:
// a port that cannot be opened and a logger that goes away are named with
// their cause, before the controller's own line.
TEST_F(StartMaster, EachEndOfTheConnectionNamesThePortAndItsCauseBeforeTheControllersLine)
{
    // Index of the first log line equal to text, or -1 when there is none.
    const auto index_of = [](const std::string& text) {
        const std::vector<std::string> lines = recorded::log_lines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == text)
                return static_cast<int>(i);
        return -1;
    };
    const std::string gone = data.file("ttyUSB_gone");
    const std::string link = ports.path() + "/com9";
    // COM9 in the ports folder becomes a link to a path that does not exist, so opening the port
    // fails with ENOENT.
    ASSERT_EQ(symlink(gone.c_str(), link.c_str()), 0);
    globals.mode = MODE_KLVR;
    globals.last_connect_device_id = 9;
    globals.autonnect = 1;
    master.start();
    ASSERT_TRUE(pump.until([] { return recorded::log_contains("Error"); }));
    ASSERT_TRUE(pump.until([&] { return master.idle(); }));
    // The cause line names the port, the link, its target and the system's text for ENOENT.
    const std::string cause = "ERROR : COM9 could not be opened: its link " + link + " leads to " + gone + ": " +
                              std::strerror(ENOENT);
    ASSERT_GE(index_of(cause), 0) << testing::PrintToString(recorded::log_lines());
    // The expected order: the connection attempt, then the cause, then the controller's generic
    // "Error" line.
    EXPECT_LT(index_of("Connecting to \\\\.\\COM9 @ 38400"), index_of(cause));
    EXPECT_LT(index_of(cause), index_of("Error"));
    EXPECT_TRUE(gui_was_set(GUI_CONNECTION, "DISCONNECTED"));

    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    globals.last_connect_device_id = logger.comNumber();
    master.start_connect();
    ASSERT_TRUE(pump.until([] { return recorded::log_contains("Connected !"); }));
    ASSERT_TRUE(pump.until([&] { return master.idle(); }));
    // After a lost link, the logged line starts with this prefix; the cause follows in brackets.
    const std::string prefix = "ERROR : the link to COM" + std::to_string(logger.comNumber()) +
                               " was lost: the device went away (";
    // Cleared so that the first line after the stop is the lost-link line and the last one is
    // "Disconnected".
    recorded::clear_log();
    logger.stop();
    ASSERT_TRUE(pump.until([] { return recorded::log_contains("Disconnected"); }));
    // The loss is reported exactly once.
    ASSERT_EQ(link_test::count_logged(prefix), 1) << testing::PrintToString(recorded::log_lines());
    EXPECT_EQ(recorded::log_lines().front().rfind(prefix, 0), 0u);
    EXPECT_EQ(recorded::log_lines().back(), "Disconnected");
}

}  // namespace
