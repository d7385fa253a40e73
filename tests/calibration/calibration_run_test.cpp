// The calibration run: readings into the plot and the grid, the CALIBRATION
// file written and read back, and the constants file it hands over to the
// ppb conversion.

#include "calibration/master_fluo_cal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "base/parse.h"
#include "base/time_calendar.h"
#include "calibration/calibration_host.h"
#include "calibration/fluo_calibration_calc.h"
#include "data/ruvo_fluo.h"
#include "tests/base/time_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/hostile_xml.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"

namespace {

using Tgui_calls = std::vector<std::pair<int, std::string>>;

// The last n calls to gui_set.
Tgui_calls last_gui_calls(size_t n)
{
    // Takes a copy of every call and returns at most n of them from the end. The min keeps the
    // start inside the vector: with 2 calls recorded and n = 3, both calls are returned.
    const Tgui_calls all = recorded::gui_calls();
    return Tgui_calls(all.end() - static_cast<long>(std::min(n, all.size())), all.end());
}

constexpr unsigned NOON_2026_12_10 = 1796904000;  // 2026-12-10 12:00:00 UTC

// Serves as the program's clock, so today's date is always 2026-12-10. File names made by the run
// end in "_20261210", and a file without a date keeps year 2026, month 12 and day 10.
unsigned fixed_clock()
{
    return NOON_2026_12_10;
}

// Stands in for the calibration window. Each callback only records what it was given: the flags of
// each acquisition request, each refusal text, and the sample count of the grid or series at the
// time of the call.
class Trecording_host : public Tcalibration_host {
public:
    void requestAcquisition(unsigned char flags) override { requests.push_back(flags); }
    void showStoredValues(const Tmaster_fluo_cal& run) override { shown_counts.push_back(run.grid().count()); }
    void plotSeries(const Tsamples_serie& serie) override { plotted_counts.push_back(serie.count()); }
    void refusal(const char* text) override { refusals.push_back(text); }

    std::vector<unsigned char> requests;
    std::vector<std::string> refusals;
    std::vector<unsigned> shown_counts;
    std::vector<unsigned> plotted_counts;
};

// One row of the golden grid. The four deltas are taken in the lamp order A, B, C, T, as store()
// uses them.
struct Tgrid_sample {
    int tracer;
    int concentration;
    float deltas[4];
};

// Water, the three turbidity standards and three tracers at 10 and 100 ppb,
// as in tests/calibration/fixtures/calibration_1234_20261210.*.
const Tgrid_sample golden_grid[] = {
    {TRACER_WATER, CONCENTRATION_0_NTU, {5, 6, 7, 4}},
    {TRACER_WATER, CONCENTRATION_0_NTU, {5.5f, 6.5f, 7.5f, 4.5f}},
    {TRACER_WATER, CONCENTRATION_1_NTU, {8, 9, 10, 14}},
    {TRACER_WATER, CONCENTRATION_10_NTU, {12, 14, 16, 44}},
    {TRACER_WATER, CONCENTRATION_100_NTU, {40, 50, 60, 404}},
    {TRACER_URANINE, CONCENTRATION_10_PPB, {105, 7, 8, 5}},
    {TRACER_URANINE, CONCENTRATION_100_PPB, {1000, 55, 26, 13}},
    {TRACER_URANINE, CONCENTRATION_100_PPB, {1010, 57, 28, 15}},
    {TRACER_SULFORHODAMINE_B, CONCENTRATION_10_PPB, {6, 86, 9, 5}},
    {TRACER_SULFORHODAMINE_B, CONCENTRATION_100_PPB, {25, 806, 107, 9}},
    {TRACER_AMINO_G_ACID, CONCENTRATION_10_PPB, {6, 7, 57, 5}},
    {TRACER_AMINO_G_ACID, CONCENTRATION_100_PPB, {15, 26, 507, 6}},
};

class CalibrationRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins the clock before the run is made, so every date the run takes from today is the
        // fixed one.
        time_set_clock(fixed_clock);
        // Clears the log, the GUI calls and the GUI values, so each test sees only what it caused
        // itself.
        recorded::clear_log();
        recorded::clear_gui();
        recorded::clear_gui_values();
        // A fresh run per test starts with an empty grid and no learnt lamp tracers.
        run = std::make_unique<Tmaster_fluo_cal>();
        run->setHost(&host);
    }
    // Gives the clock back after each test, so no other suite reads the fixed time.
    void TearDown() override { time_set_clock(nullptr); }

    // A reading of the given deltas (bases 100 mV) shown and stored as the GUI
    // and the store button would.
    void store(int tracer, int concentration, const float deltas[4])
    {
        Tfluo_sample reading;
        // Every lamp gets a base of 100 mV plus its delta. Temperature and battery are fixed
        // values that the golden files expect.
        const char letters[4] = {'A', 'B', 'C', 'T'};
        for (int lamp = 0; lamp < 4; ++lamp)
            reading.setLamp(letters[lamp], 100.0f, deltas[lamp]);
        reading.temperature = 20.5f;
        reading.battery = 3.6f;
        // The reading is taken before the tracer and concentration are chosen. storeSample then
        // files the current reading under that choice, as the GUI would.
        run->takeReading(&reading);
        run->setSelectedTracer(static_cast<uint8_t>(tracer));
        run->setSelectedConcentration(static_cast<uint8_t>(concentration));
        run->storeSample();
    }

    void storeGoldenGrid()
    {
        // Serial 1234, configuration 1 ("I,II,III") and model 2 ("VEXL PX-2") are the identity
        // named in the fixture files calibration_1234_20261210.*.
        run->setSerial(1234);
        run->setConfiguration(1);
        run->setModel(2);
        for (const Tgrid_sample& s : golden_grid)
            store(s.tracer, s.concentration, s.deltas);
    }

    Tpinned_time_zone utc{"UTC"};
    Trecording_host host;
    std::unique_ptr<Tmaster_fluo_cal> run;
};

TEST_F(CalibrationRun, TheWholeGridWritesTheCalibrationFileByteForByte)
{
    // Stores 12 samples: five water standards and seven tracer readings.
    storeGoldenGrid();
    EXPECT_EQ(run->grid().count(), 12u);
    Ttemp_dir dir;
    const std::string path = dir.file("calibration.xml");
    // The log is cleared after storing, so only the lines written by the file write are counted
    // below.
    recorded::clear_log();
    // The write returns false when it succeeds, as do the other write and read calls of the run.
    EXPECT_FALSE(run->writeCalibrationXml(path.c_str()));
    const std::string golden = read_file_bytes(source_path("tests/calibration/fixtures/calibration_1234_20261210.xml"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_file_bytes(path), golden);
    // Each SAMPLE element also goes to the raw calibration log.
    const std::vector<std::string> logged = recorded::log_lines_on_channel(OUTPUT_CHANNEL_CALIBRATION_RAW);
    ASSERT_EQ(logged.size(), 12u);
    // rfind(..., 0) == 0 tests a prefix: the first logged line is the water SAMPLE element as it
    // appears in the file.
    EXPECT_EQ(logged[0].rfind("    <SAMPLE type=\"VEXL\" traceur=\"Water\"", 0), 0u);
    // After the write, output goes back to the main channel.
    EXPECT_EQ(recorded::output_channel(), OUTPUT_CHANNEL_MAIN);
}

TEST_F(CalibrationRun, TheWholeGridWritesTheConstantsFileByteForByte)
{
    storeGoldenGrid();
    // The lamp tracers are learnt from the stored samples themselves, with no call to set them.
    EXPECT_EQ(run->tracer_a, TRACER_URANINE);
    EXPECT_EQ(run->tracer_b, TRACER_SULFORHODAMINE_B);
    EXPECT_EQ(run->tracer_c, TRACER_AMINO_G_ACID);
    Ttemp_dir dir;
    const std::string path = dir.file("calibration.dat");
    recorded::clear_log();
    EXPECT_FALSE(run->writeConstantsFile(path.c_str()));
    const std::string golden = read_file_bytes(source_path("tests/calibration/fixtures/calibration_1234_20261210.dat"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_file_bytes(path), golden);

    EXPECT_TRUE(recorded::log_contains("calibration.check_validity() => Error code = 0"));
    EXPECT_FALSE(recorded::log_contains("error : "));
    const std::vector<std::string> constants = recorded::log_lines_on_channel(OUTPUT_CHANNEL_CALIBRATION_CONSTANTS);
    ASSERT_EQ(constants.size(), 1u);
    // The whole constants text goes to its own channel as one entry, equal to the file's bytes.
    EXPECT_EQ(constants[0], golden);
    // Main is cleared first, then the constants channel, before the text is written.
    EXPECT_EQ(recorded::cleared_channels(), (std::vector<int>{OUTPUT_CHANNEL_MAIN, OUTPUT_CHANNEL_CALIBRATION_CONSTANTS}));
}

// ppb of a tracer on the straight log-log line through its 10 and 100 ppb net signals.
double expected_ppb(double net, double net10, double net100)
{
    // The slope maps log-signal to log-ppb through the two calibration points. Uranine has net10 =
    // 100 and net100 = 1000, so the slope is 1, and a net of 250 gives 10^(1 + (2.39794 - 2)) = 25
    // ppb.
    const double slope = (std::log10(100.0) - std::log10(10.0)) / (std::log10(net100) - std::log10(net10));
    return std::pow(10.0, std::log10(10.0) + slope * (std::log10(net) - std::log10(net10)));
}

// Builds a reading in which only the given lamp and the turbidity are valid. The other lamps stay
// as Tppb_sample leaves them.
Tppb_sample lamp_reading(int lamp, double signal)
{
    Tppb_sample sample;
    sample.lamp_mV[lamp] = signal;
    sample.lamp_valid[lamp] = 1;
    sample.turbidity_mV = 4 + 10;  // water of lamp T and the 1 NTU standard's net signal
    sample.turbidity_valid = 1;
    return sample;
}

TEST_F(CalibrationRun, TheConstantsFileConvertsBackThroughThePpbConversion)
{
    storeGoldenGrid();
    Ttemp_dir dir;
    const std::string path = dir.file("calibration.dat");
    ASSERT_FALSE(run->writeConstantsFile(path.c_str()));
    Truvo_fluo fluo;
    // getcalib returns 0 for a file that calibrates all three tracers.
    ASSERT_EQ(fluo.getcalib(path.c_str(), 0), 0);
    EXPECT_DOUBLE_EQ(fluo.concentration, 100.0);
    // Water and the 10 and 100 ppb signals of each tracer on its own lamp.
    const double water[3] = {5, 6, 7};
    const double at10[3] = {105, 86, 57};
    // The uranine value 1005 is the mean of its two stored 100 ppb readings, 1000 and 1010. The
    // other tracers have a single reading at each level.
    const double at100[3] = {1005, 806, 507};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        bool selected[3] = {false, false, false};
        selected[t] = true;
        const double net10 = at10[t] - water[t];
        const double net100 = at100[t] - water[t];
        // Both calibration points must come back as exactly 10 and 100 ppb. 250 lies between them,
        // and 2000 lies beyond the line's upper point.
        for (double net : {net10, net100, 250.0, 2000.0}) {
            Tppb_sample sample = lamp_reading(t, water[t] + net);
            fluo.convert(&sample, selected, 0.0);
            const double expected = expected_ppb(net, net10, net100);
            // The tolerance is relative, one part in 10^9 of the expected ppb, so large and small
            // results are held to the same precision.
            EXPECT_NEAR(sample.ppb[t], expected, expected * 1e-9) << "net " << net;
        }
    }
    // The turbidity lamp in the 10 NTU standard.
    Tppb_sample turbid = lamp_reading(0, 5 + 100);
    turbid.turbidity_mV = 44;
    const bool only_a[3] = {true, false, false};
    fluo.convert(&turbid, only_a, 0.0);
    EXPECT_NEAR(turbid.turbidity, 10.0, 1e-9);
}

// A sample that fits no cell of the grid is refused with its reason, and the
// window is left as it was.
TEST_F(CalibrationRun, StoreValueRefusesASampleThatFitsNoCellAndSaysWhy)
{
    run->setConfiguration(1);
    const float deltas[4] = {105, 7, 8, 5};
    // One good sample first, so a count still at 1 shows that no refused sample was added.
    store(TRACER_URANINE, CONCENTRATION_10_PPB, deltas);
    ASSERT_EQ(run->grid().count(), 1u);
    // A stored sample disables the store button until the next reading.
    EXPECT_EQ(last_gui_calls(1), (Tgui_calls{{GUI_CAL_STORE_BUTTON, "disabled"}}));
    struct Tcase {
        int configuration;
        int tracer;
        int concentration;
        const char* reason;
    };
    const Tcase cases[] = {
        {1, TRACER_UNDEFINED, CONCENTRATION_10_PPB, "no tracer chosen"},
        {1, TRACER_URANINE, CONCENTRATION_UNDEFINED, "no concentration chosen"},
        {1, TRACER_NAPHTIONATE, CONCENTRATION_10_PPB, "Naphtionate is no tracer of the probe configuration \"I,II,III\""},
        {0, TRACER_AMINO_G_ACID, CONCENTRATION_10_PPB, "AminoGacid is no tracer of the probe configuration"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.reason);
        // The last case uses configuration 0, and its expected reason names no configuration.
        run->setConfiguration(static_cast<uint8_t>(c.configuration));
        recorded::clear_log();
        recorded::clear_gui();
        host.refusals.clear();
        // Counted before the attempt, so the check below shows no redraw of the stored values.
        const size_t shown = host.shown_counts.size();
        run->setSelectedTracer(static_cast<uint8_t>(c.tracer));
        run->setSelectedConcentration(static_cast<uint8_t>(c.concentration));
        // storeSample returns true when it refuses the sample.
        EXPECT_TRUE(run->storeSample());
        EXPECT_EQ(run->grid().count(), 1u);
        EXPECT_TRUE(recorded::log_contains(std::string("ERROR : Store value refused: ") + c.reason));
        ASSERT_EQ(host.refusals.size(), 1u);
        EXPECT_NE(host.refusals[0].find(c.reason), std::string::npos) << host.refusals[0];
        // Neither the stored-values page nor the store button changes.
        EXPECT_TRUE(recorded::gui_calls().empty());
        EXPECT_EQ(host.shown_counts.size(), shown);
    }
}

// Without a configuration the lamp tracers of A and B are still learnt, and a
// new calibration (Clear, or a CALIBRATION file read) starts with none.
TEST_F(CalibrationRun, TheLampTracersAreLearntWithoutAConfigurationAndForgottenByANewCalibration)
{
    // With configuration 0, amino G acid is refused, so it is left out. Only lamps A and B get a
    // tracer.
    run->setConfiguration(0);
    for (const Tgrid_sample& s : golden_grid)
        if (s.tracer != TRACER_AMINO_G_ACID)
            store(s.tracer, s.concentration, s.deltas);
    EXPECT_EQ(run->tracer_a, TRACER_URANINE);
    EXPECT_EQ(run->tracer_b, TRACER_SULFORHODAMINE_B);
    Tmy_string constants;
    // The tracer names appear in the constants text as whole CRLF-delimited lines, which is what
    // the searches below rely on.
    run->computeConstants(&constants);
    const std::string text = constants.c_str();
    EXPECT_NE(text.find("\r\nUranine\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSulforhodamineB\r\n"), std::string::npos);

    // Clear starts a new calibration, so both learnt tracers return to 0.
    run->clearSamples();
    EXPECT_EQ(run->tracer_a, 0);
    EXPECT_EQ(run->tracer_b, 0);

    // A file of water and uranine only, read after a full calibration.
    storeGoldenGrid();
    ASSERT_EQ(run->tracer_c, TRACER_AMINO_G_ACID);
    Ttemp_dir dir;
    const std::string path = dir.file("uranine.xml");
    ASSERT_TRUE(write_file_bytes(path,
        "<CALIBRATION serial_number=\"9\" configuration=\"I,II,III\" model=\"VEXL PX-1\" year=\"2026\" month=\"5\" day=\"6\">\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"Water\" concentration=\"0 NTU\" LA_mV=\"5.000\" />\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"Uranine\" concentration=\"10 ppb\" LA_mV=\"105.000\" />\n"
        "</CALIBRATION>\n"));
    // The read replaces the run: lamp A is learnt from the file's uranine, and B and C are reset
    // to 0.
    ASSERT_FALSE(run->readCalibrationXml(path.c_str()));
    EXPECT_EQ(run->tracer_a, TRACER_URANINE);
    EXPECT_EQ(run->tracer_b, 0);
    EXPECT_EQ(run->tracer_c, 0);
    constants.clear();
    run->computeConstants(&constants);
    EXPECT_EQ(std::string(constants.c_str()).find("SulforhodamineB"), std::string::npos);
    EXPECT_EQ(std::string(constants.c_str()).find("AminoGacid"), std::string::npos);
}

// A calculation that calibrated no tracer (here after an unreadable
// CALIBRATION file, or from water alone) writes nothing over a good file.
TEST_F(CalibrationRun, AFailedCalculationWritesNoConstantsFile)
{
    Ttemp_dir dir;
    const std::string good = "earlier constants\r\n";
    const std::string path = dir.file("calibration.dat");
    ASSERT_TRUE(write_file_bytes(path, good));
    const std::string broken = dir.file("broken.xml");
    // A SAMPLE tag cut short, so the read fails and leaves the empty run as it was.
    ASSERT_TRUE(write_file_bytes(broken, "<CALIBRATION><SAMPLE"));
    EXPECT_TRUE(run->readCalibrationXml(broken.c_str()));
    // A FIFO in place of the file is refused at once.
    const std::string fifo = dir.file("fifo.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(run->readCalibrationXml(fifo.c_str()));
    EXPECT_TRUE(recorded::log_contains("ERROR : \"" + fifo + "\" is a FIFO, not a regular file"));

    // Only the start of the message is fixed. The error code that follows depends on the grid.
    const std::string refusal = "No tracer calibrated (calibration.check_validity() => Error code = ";
    // The first pass runs on the empty grid that the failed reads left. The second adds one water
    // sample, which calibrates no tracer either.
    for (bool water_only : {false, true}) {
        SCOPED_TRACE(water_only);
        if (water_only)
            store(golden_grid[0].tracer, golden_grid[0].concentration, golden_grid[0].deltas);
        recorded::clear_log();
        Tmy_string why;
        // The write returns true on refusal and puts the reason in why.
        EXPECT_TRUE(run->writeConstantsFile(path.c_str(), &why));
        EXPECT_EQ(std::string(why.c_str()).rfind(refusal, 0), 0u) << why.c_str();
        EXPECT_NE(std::string(why.c_str()).find("): no constants file written"), std::string::npos) << why.c_str();
        EXPECT_TRUE(recorded::log_contains("ERROR : No tracer calibrated (calibration.check_validity() => Error code = "));
        EXPECT_TRUE(recorded::log_contains("ERROR : no constants file written"));
        EXPECT_EQ(read_file_bytes(path), good);
        // No temporary file is left next to the kept one.
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
}

TEST_F(CalibrationRun, AOneTracerCalibrationStillConvertsThatTracer)
{
    // Model 1 is checked below as "VEXL-PX1" in the file's first line.
    run->setSerial(7);
    run->setConfiguration(1);
    run->setModel(1);
    for (const Tgrid_sample& s : golden_grid)
        if (s.tracer == TRACER_WATER || s.tracer == TRACER_URANINE)
            store(s.tracer, s.concentration, s.deltas);
    Ttemp_dir dir;
    const std::string path = dir.file("one.dat");
    ASSERT_FALSE(run->writeConstantsFile(path.c_str()));
    const std::string text = read_file_bytes(path);
    EXPECT_NE(text.find("VEXL-PX1 fluorometer #7\r\n"), std::string::npos);
    // Lamps B and C have no tracer, so their name lines carry the undefined placeholder.
    EXPECT_NE(text.find("\r\nXXXXXX_traceur_undefined\r\n"), std::string::npos);

    Truvo_fluo fluo;
    const int bits = fluo.getcalib(path.c_str(), 0);
    // Reading succeeds, but getcalib reports the undefined value through CALIB_VALUE_UNDEFINED
    // instead of 0.
    EXPECT_EQ(bits, CALIB_VALUE_UNDEFINED);
    const bool only_a[3] = {true, false, false};
    // A net of 1000 over the water of 5 is uranine's 100 ppb net signal (1005 - 5), so the result
    // is 100 ppb.
    Tppb_sample sample = lamp_reading(0, 5 + 1000);
    fluo.convert(&sample, only_a, 0.0);
    EXPECT_NEAR(sample.ppb[0], 100.0, 1e-9);

    // The tracers without constants never convert to a number.
    for (int t = 1; t < 3; ++t) {
        SCOPED_TRACE(t);
        bool selected[3] = {false, false, false};
        selected[t] = true;
        Tppb_sample other = lamp_reading(t, 500);
        fluo.convert(&other, selected, 0.0);
        EXPECT_TRUE(double_is_undefined(other.ppb[t])) << other.ppb[t];
    }
    // Nor does a pair or the three together, which need them.
    const bool pair[3] = {true, true, false};
    Tppb_sample mixed = lamp_reading(0, 1005);
    mixed.lamp_mV[1] = 300;
    mixed.lamp_valid[1] = 1;
    fluo.convert(&mixed, pair, 0.0);
    // Neither member of the pair gets a number, not even uranine, whose own constants exist.
    EXPECT_TRUE(double_is_undefined(mixed.ppb[0]));
    EXPECT_TRUE(double_is_undefined(mixed.ppb[1]));
}

TEST_F(CalibrationRun, TheCalibrationFileReadsBackIntoTheSameGrid)
{
    Ttemp_dir dir;
    const std::string golden_path = source_path("tests/calibration/fixtures/calibration_1234_20261210.xml");
    const std::string copy = dir.file("calibration_1234_20261210.xml");
    ASSERT_TRUE(write_file_bytes(copy, read_file_bytes(golden_path)));
    // An earlier date set on purpose: a year of 2026 after the read proves the date came from the
    // file.
    run->setDate(2001, 2, 3);
    EXPECT_FALSE(run->readCalibrationXml(copy.c_str()));
    EXPECT_EQ(run->serial, 1234u);
    EXPECT_EQ(run->configuration, 1);
    EXPECT_EQ(run->model, 2);
    EXPECT_EQ(run->year, 2026);
    EXPECT_EQ(run->tracer_c, TRACER_AMINO_G_ACID);
    EXPECT_EQ(run->grid().count(), 12u);
    // The path is split into its folder and its bare file name.
    EXPECT_EQ(run->file_directory.c_str(), dir.path());
    EXPECT_STREQ(run->file_name.c_str(), "calibration_1234_20261210.xml");

    const std::string again = dir.file("again.xml");
    // Writing what was read gives back the fixture byte for byte.
    EXPECT_FALSE(run->writeCalibrationXml(again.c_str()));
    EXPECT_EQ(read_file_bytes(again), read_file_bytes(golden_path));

    Tmy_string name;
    // With true, the name is the .dat one, in the folder the file was read from.
    run->makeFileName(&name, true);
    EXPECT_EQ(std::string(name.c_str()), dir.path() + "/calibration_1234_20261210.dat");

    const std::vector<std::pair<int, std::string>> gui = recorded::gui_calls();
    // Searches every recorded call, not only the last ones, because the read sets several fields
    // and panels in turn.
    auto has = [&](int id, const char* text) {
        for (const auto& call : gui)
            if (call.first == id && call.second == text)
                return true;
        return false;
    };
    EXPECT_TRUE(has(GUI_CAL_SERIAL, "1234"));
    EXPECT_TRUE(has(GUI_CAL_CONFIGURATION, "I,II,III"));
    EXPECT_TRUE(has(GUI_CAL_MODEL, "VEXL PX-2"));
    EXPECT_TRUE(has(GUI_CAL_PANEL, "PANEL_STORED_VALUES"));
    ASSERT_FALSE(host.shown_counts.empty());
    EXPECT_EQ(host.shown_counts.back(), 12u);
}

// A run saved before its model was chosen (the file names the model this
// program writes for none, or no model at all) reads back with its samples;
// its constants wait for a model, which the refusal names.
TEST_F(CalibrationRun, ARunSavedWithoutAModelReadsBackAndItsConstantsWaitForOne)
{
    Ttemp_dir dir;
    const std::string golden = read_file_bytes(source_path("tests/calibration/fixtures/calibration_1234_20261210.xml"));
    // The model attribute with its trailing space, so that removing it leaves the other attributes
    // spaced as before.
    const std::string named = "model=\"VEXL PX-2\" ";
    const size_t at = golden.find(named);
    ASSERT_NE(at, std::string::npos);
    // The model is first replaced by the undefined name, then removed entirely.
    for (const std::string& model : {std::string("model=\"XXXXXX_model_undefined\" "), std::string()}) {
        SCOPED_TRACE(model);
        // Model 2 is set before each read, so a model of 0 afterwards shows that the file's lack
        // of a model was taken.
        run->clearSamples();
        run->setModel(2);
        std::string text = golden;
        text.replace(at, named.size(), model);
        const std::string path = dir.file("no_model.xml");
        ASSERT_TRUE(write_file_bytes(path, text));
        recorded::clear_log();
        ASSERT_FALSE(run->readCalibrationXml(path.c_str()));
        EXPECT_FALSE(recorded::log_contains("nothing is read"));
        EXPECT_EQ(run->model, 0);
        EXPECT_EQ(run->grid().count(), 12u);
        EXPECT_EQ(run->serial, 1234u);

        // Saved again as it stands, it reads back again.
        const std::string again = dir.file("again.xml");
        ASSERT_FALSE(run->writeCalibrationXml(again.c_str()));
        run->clearSamples();
        ASSERT_FALSE(run->readCalibrationXml(again.c_str()));
        EXPECT_EQ(run->grid().count(), 12u);

        Tmy_string constants;
        Tmy_string why;
        // computeConstants returns true when it refuses, and the reason names the missing model.
        EXPECT_TRUE(run->computeConstants(&constants, &why));
        EXPECT_NE(std::string(why.c_str()).find("No sensor model chosen"), std::string::npos) << why.c_str();
    }
}

// A date, serial number or sample value that is not what its field takes
// refuses the file, naming the field: nothing of it is taken, the samples,
// the serial and the date stay as they were (never today's date in place of
// the file's, never part of a number).
TEST_F(CalibrationRun, AFileWithAFieldThatIsNoneOfItsKindIsRefused)
{
    Ttemp_dir dir;
    const std::string good = dir.file("good.xml");
    // 29 February 2024 is a real date (2024 is a leap year), so this file is read. It is the state
    // that every refused file below must leave.
    ASSERT_TRUE(write_file_bytes(good,
        "<CALIBRATION serial_number=\"9\" model=\"VEXL PX-1\" year=\"2024\" month=\"2\" day=\"29\">"
        "<SAMPLE traceur=\"Water\" concentration=\"0 NTU\" LA_mV=\"5.000\"/></CALIBRATION>"));
    ASSERT_FALSE(run->readCalibrationXml(good.c_str()));
    ASSERT_EQ(run->grid().count(), 1u);
    ASSERT_EQ(run->serial, 9u);
    // Valid values for the fields a case does not test, so each refusal comes from the one field
    // that differs.
    const char* const date = "year=\"2026\" month=\"5\" day=\"6\"";
    const char* const serial = "serial_number=\"4\" model=\"VEXL PX-2\"";
    const char* const sample = "LA_mV=\"9\"";
    // 4294968530 is 4294967296 + 1234: a serial wrapped modulo 2^32 would read as 1234, and the
    // refusal rules that out. 1e40 is beyond the largest float (about 3.4e38), and 1e400 is beyond
    // a double too.
    const struct {
        const char* serial;
        const char* date;
        const char* sample;
        const char* reason;
    } refused[] = {
        {serial, "year=\"99999\" month=\"5\" day=\"6\"", sample, "year \"99999\" is no year of 1 to 9999"},
        {serial, "year=\"0\" month=\"5\" day=\"6\"", sample, "year \"0\" is no year of 1 to 9999"},
        {serial, "year=\"2026\" month=\"13\" day=\"0\"", sample, "month \"13\" is no month of 1 to 12"},
        {serial, "year=\"2026\" month=\"0\" day=\"6\"", sample, "month \"0\" is no month of 1 to 12"},
        {serial, "year=\"2026\" month=\"5\" day=\"0\"", sample, "day \"0\" is no day of 1 to 31 of 2026-5"},
        {serial, "year=\"2026\" month=\"5\" day=\"-1\"", sample, "day \"-1\" is no day of 1 to 31 of 2026-5"},
        {serial, "year=\"2026\" month=\"5\" day=\"45\"", sample, "day \"45\" is no day of 1 to 31 of 2026-5"},
        {serial, "year=\"2025\" month=\"2\" day=\"29\"", sample, "day \"29\" is no day of 1 to 28 of 2025-2"},
        {serial, "year=\"2026\" month=\"5\" day=\"6th\"", sample, "day \"6th\" is no day of 1 to 31 of 2026-5"},
        {serial, "year=\"99999999999\" month=\"5\" day=\"6\"", sample,
         "year \"99999999999\" is no year of 1 to 9999"},
        {serial, "year=\"2026\" day=\"6\"", sample, "the date has no month"},
        {"serial_number=\"12ab\"", date, sample, "serial_number \"12ab\" is no whole number of 0 to 4294967295"},
        {"serial_number=\"4294968530\"", date, sample,
         "serial_number \"4294968530\" is no whole number of 0 to 4294967295"},
        {"serial_number=\"-1\"", date, sample, "serial_number \"-1\" is no whole number of 0 to 4294967295"},
        {"serial_number=\"\"", date, sample, "serial_number \"\" is no whole number of 0 to 4294967295"},
        // A model the constants file cannot name: its first line would lack it.
        {"serial_number=\"4\" model=\"VEXL PX-99\"", date, sample,
         "model \"VEXL PX-99\" is none that a constants file can name (\"VEXL PX-1\" or \"VEXL PX-2\")"},
        {serial, date, "LA_mV=\"1.0.0.0\"", "SAMPLE LA_mV \"1.0.0.0\" is no number (a decimal that a float holds)"},
        {serial, date, "LA_mV=\"\"", "SAMPLE LA_mV \"\" is no number (a decimal that a float holds)"},
        {serial, date, "LA_mV=\"e\"", "SAMPLE LA_mV \"e\" is no number (a decimal that a float holds)"},
        {serial, date, "LA_mV=\"9\" LB_mV=\"1e40\"", "SAMPLE LB_mV \"1e40\" is no number (a decimal that a float holds)"},
        {serial, date, "LA_mV=\"9\" LC_base_mV=\"12abc\"",
         "SAMPLE LC_base_mV \"12abc\" is no number (a decimal that a float holds)"},
        {serial, date, "LA_mV=\"9\" temperature=\"1e400\"",
         "SAMPLE temperature \"1e400\" is no number (a decimal that a float holds)"},
        {serial, date, "LA_mV=\"9\" Vbat=\"3,6\"", "SAMPLE Vbat \"3,6\" is no number (a decimal that a float holds)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.reason);
        const std::string path = dir.file("refused.xml");
        // The first sample is valid and the second carries the case's attributes. A refusal must
        // therefore drop the first sample as well, since nothing of the file is taken.
        ASSERT_TRUE(write_file_bytes(path, std::string("<CALIBRATION ") + c.serial + " " + c.date +
                                               "><SAMPLE traceur=\"Water\" concentration=\"0 NTU\" LA_mV=\"7\"/>"
                                               "<SAMPLE traceur=\"Water\" concentration=\"1 NTU\" " + c.sample +
                                               "/></CALIBRATION>"));
        recorded::clear_log();
        EXPECT_TRUE(run->readCalibrationXml(path.c_str()));
        // The message names the file, the field's reason and "nothing is read".
        EXPECT_TRUE(recorded::log_contains("ERROR : \"" + path + "\": " + c.reason + "; nothing is read"));
        EXPECT_EQ(run->grid().count(), 1u);
        EXPECT_EQ(run->serial, 9u);
        EXPECT_EQ(run->year, 2024);
        EXPECT_EQ(run->month, 2);
        EXPECT_EQ(run->day, 29);
    }
    // A NUL character cuts no value short: the file is refused as no XML.
    const struct {
        const char* xml;
        const char* reason;
    } nul[] = {
        {"<CALIBRATION serial_number=\"12&#0;34\"/>", "attribute \"serial_number\" of <CALIBRATION>: &#0;"},
        {"<CALIBRATION year=\"2026\" month=\"5\" day=\"6&#x0;1\"/>", "attribute \"day\" of <CALIBRATION>: &#x0;"},
        {"<CALIBRATION><SAMPLE traceur=\"Water\" concentration=\"0 NTU\" LA_mV=\"7&#00;.5\"/></CALIBRATION>",
         "attribute \"LA_mV\" of <SAMPLE>: &#00;"},
    };
    for (const auto& c : nul) {
        SCOPED_TRACE(c.xml);
        const std::string path = dir.file("nul.xml");
        ASSERT_TRUE(write_file_bytes(path, c.xml));
        recorded::clear_log();
        EXPECT_TRUE(run->readCalibrationXml(path.c_str()));
        const std::string reason = c.reason;
        const std::size_t reference = reason.rfind(": ");
        EXPECT_TRUE(recorded::log_contains("ERROR : \"" + path + "\" is not XML (line 1, " + reason.substr(0, reference) +
                                           ": a character reference to no XML character" + reason.substr(reference) +
                                           ")"));
        EXPECT_EQ(run->grid().count(), 1u);
        EXPECT_EQ(run->serial, 9u);
    }
    // The same fields written as the program writes them are read.
    const std::string path = dir.file("read.xml");
    // Spaces around the serial, an exponent with a minus sign, and a leading plus are all
    // accepted.
    ASSERT_TRUE(write_file_bytes(path, "<CALIBRATION serial_number=\" 4294967295 \" model=\"VEXL PX-2\" year=\"2028\" month=\"2\" "
                                       "day=\"29\"><SAMPLE traceur=\"Water\" concentration=\"0 NTU\" "
                                       "LA_mV=\"-1.5e2\" temperature=\"+12.50\"/></CALIBRATION>"));
    ASSERT_FALSE(run->readCalibrationXml(path.c_str()));
    EXPECT_EQ(run->serial, 4294967295u);
    EXPECT_EQ(run->year, 2028);
    EXPECT_EQ(run->month, 2);
    EXPECT_EQ(run->day, 29);
    ASSERT_EQ(run->grid().count(), 1u);
    // Cell (0, 0) holds the water at 0 NTU, and -1.5e2 is -150 mV.
    EXPECT_FLOAT_EQ(run->grid().cell(0, 0).at(0).delta[LAMP_A], -150.0f);
    EXPECT_FLOAT_EQ(run->grid().cell(0, 0).at(0).temperature, 12.5f);
}

TEST_F(CalibrationRun, AMissingLampInTheFileStaysUndefined)
{
    Ttemp_dir dir;
    const std::string path = dir.file("partial.xml");
    ASSERT_TRUE(write_file_bytes(path,
        "<?xml version='1.0' encoding='utf-8' ?>\n"
        "<CALIBRATION serial_number=\"9\" configuration=\"I,II,III\" model=\"VEXL PX-1\">\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"Water\" concentration=\"0 NTU\" LA_base_mV=\"1.000\" LA_mV=\"5.000\""
        " LC_mV=\"7.000\" LT_base_mV=\"1.000\" LT_mV=\"4.000\" Vbat=\"3.60\" />\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"Water\" concentration=\"1 NTU\" LA_mV=\"9.000\" LB_mV=\"8.000\" />\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"Eosine\" concentration=\"10 ppb\" LA_mV=\"60.000\" />\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"NaphthaleneDisulfonate\" concentration=\"10 ppb\" LC_mV=\"60.000\" />\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"Uranin\" concentration=\"10 ppb\" LA_mV=\"60.000\" />\n"
        "    <OTHER traceur=\"Water\" concentration=\"0 NTU\" />\n"
        "</CALIBRATION>\n"));
    // A missing date, unknown tracers, an unknown element and missing lamps do not refuse the
    // file.
    EXPECT_FALSE(run->readCalibrationXml(path.c_str()));
    // No date: today's stays.
    EXPECT_EQ(run->year, 2026);
    EXPECT_EQ(run->month, 12);
    EXPECT_EQ(run->day, 10);
    // NaphthaleneDisulfonate is no tracer of configuration 1, "Uranin" none at
    // all, the OTHER element no sample: each left-out sample is said.
    EXPECT_EQ(run->grid().count(), 3u);
    EXPECT_TRUE(recorded::log_contains("WARNING : \"" + path +
                                       "\": SAMPLE 4 (traceur \"NaphthaleneDisulfonate\", concentration \"10 ppb\") "
                                       "fits no row or level of the configuration \"I,II,III\": it is left out"));
    EXPECT_TRUE(recorded::log_contains("WARNING : \"" + path +
                                       "\": SAMPLE 5 (traceur \"Uranin\", concentration \"10 ppb\") fits no row or "
                                       "level of the configuration \"I,II,III\": it is left out"));
    const std::vector<std::string> lines = recorded::log_lines();
    // Exactly the two warnings above: the OTHER element is passed over without one.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("WARNING", 0) == 0; }),
              2);
    const Tfluo_sample& water = run->grid().cell(0, 0).at(0);
    // The on value is the base plus the delta: 1 + 5 = 6 mV.
    EXPECT_FLOAT_EQ(water.on[LAMP_A], 6.0f);
    EXPECT_TRUE(float_is_undefined(water.base[LAMP_B]));
    EXPECT_TRUE(float_is_undefined(water.delta[LAMP_B]));
    // LC_mV comes without LC_base_mV, so lamp C's delta is known but its on value is not.
    EXPECT_TRUE(float_is_undefined(water.on[LAMP_C]));
    EXPECT_FLOAT_EQ(water.delta[LAMP_C], 7.0f);
    EXPECT_TRUE(float_is_undefined(water.temperature));
    EXPECT_FLOAT_EQ(water.battery, 3.6f);
    ASSERT_EQ(run->grid().cell(1, 2).size(), 1u);  // Eosine at 10 ppb: row 1, level 2
    EXPECT_TRUE(float_is_undefined(run->grid().cell(1, 2)[0].delta[LAMP_B]));
    EXPECT_EQ(run->tracer_a, 0);                   // Eosine sets no lamp tracer

    // The undefined lamp B of the water sample does not pull lamp B's water to 0.
    recorded::clear_log();
    Tmy_string constants;
    run->computeConstants(&constants);
    // L1, L3 and L4 are the 0 NTU sample's deltas on lamps A, C and T: 5, 7 and 4.
    EXPECT_NE(std::string(constants.c_str()).find("Eau\r\nL1    5.00\r\nL2    8.00\r\nL3    7.00\r\nL4    4.00\r\n"),
              std::string::npos);
}

TEST_F(CalibrationRun, AFileThatCannotBeReadChangesNothing)
{
    storeGoldenGrid();
    Ttemp_dir dir;
    const std::string broken = dir.file("broken.xml");
    ASSERT_TRUE(write_file_bytes(broken, "<CALIBRATION serial_number=\"1\"><SAMPLE"));
    // A cut-off file and a missing one both fail the same way and leave the golden run whole.
    for (const std::string& path : {broken, dir.file("missing.xml")}) {
        SCOPED_TRACE(path);
        recorded::clear_log();
        EXPECT_TRUE(run->readCalibrationXml(path.c_str()));
        // Both cases give the same message, naming the path.
        EXPECT_TRUE(recorded::log_contains("ERROR : unable to read \"" + path + "\" file correctly"));
        EXPECT_EQ(run->grid().count(), 12u);
        EXPECT_EQ(run->serial, 1234u);
    }
}

// Every text that is no well-formed XML is refused whole, naming the file,
// line, element and attribute and why, and what was held stays.
TEST_F(CalibrationRun, AFileThatIsNoWellFormedXmlIsRefusedNamingWhereAndWhy)
{
    // hostile_xml::filled puts each fault into the braced places of this template. With no fault,
    // the template itself is a valid file of two samples and serial 9.
    const hostile_xml::Tfile calibration_file = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "{prolog}<CALIBRATION serial_number=\"9\" configuration=\"I,II,III\" model=\"VEXL PX-1\" year=\"2026\" "
        "month=\"5\" day=\"6\">\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"Water\" concentration=\"0 NTU\" LA_mV=\"5.000{attribute}\"{tag} />\n"
        "    <SAMPLE type=\"VEXL\" traceur=\"Uranine\" concentration=\"10 ppb\" LA_mV=\"105.000\">{content}</SAMPLE>\n"
        "</CALIBRATION>\n"
        "{after_root}",
        "SAMPLE", "LA_mV", "SAMPLE", "CALIBRATION"};
    Ttemp_dir dir;
    const std::string path = dir.file("calibration.xml");
    // Each refusal must name the file and leave the 12 samples and serial 1234 of the golden run.
    const auto refused = [&](const std::string& text, const std::string& refusal) {
        ASSERT_TRUE(write_file_bytes(path, text));
        recorded::clear_log();
        EXPECT_TRUE(run->readCalibrationXml(path.c_str()));
        EXPECT_TRUE(recorded::log_contains("ERROR : \"" + path + "\" " + refusal)) << refusal;
        EXPECT_EQ(run->grid().count(), 12u);
        EXPECT_EQ(run->serial, 1234u);
    };
    storeGoldenGrid();
    for (const hostile_xml::Tcase& fault : hostile_xml::corpus()) {
        SCOPED_TRACE(fault.what);
        refused(hostile_xml::filled(calibration_file, &fault), hostile_xml::refusal(calibration_file, fault));
    }
    // The same text in UTF-16, little- and big-endian, is refused as well.
    for (const bool little_endian : {true, false})
        refused(hostile_xml::utf16(hostile_xml::filled(calibration_file, nullptr), little_endian),
                hostile_xml::utf16_refusal());

    // Written without any fault, the template is read, which shows that each refusal above came
    // from its fault alone.
    ASSERT_TRUE(write_file_bytes(path, hostile_xml::filled(calibration_file, nullptr)));
    EXPECT_FALSE(run->readCalibrationXml(path.c_str()));
    EXPECT_EQ(run->grid().count(), 2u);
    EXPECT_EQ(run->serial, 9u);
}

TEST_F(CalibrationRun, WritingIntoAFolderThatCannotBeWrittenIsReported)
{
    storeGoldenGrid();
    Ttemp_dir dir;
    const std::string existing = dir.file("calibration.xml");
    ASSERT_TRUE(write_file_bytes(existing, "earlier calibration"));
    // The folders on this path do not exist, so neither file can be created.
    const std::string nowhere = dir.file("no/such/folder/calibration.xml");
    recorded::clear_log();
    EXPECT_TRUE(run->writeCalibrationXml(nowhere.c_str()));
    EXPECT_TRUE(recorded::log_contains("ERROR : unable to write \"" + nowhere + "\""));
    // The text is still logged.
    EXPECT_EQ(recorded::log_lines_on_channel(OUTPUT_CHANNEL_CALIBRATION_RAW).size(), 12u);
    recorded::clear_log();
    const std::string dat = dir.file("no/such/folder/calibration.dat");
    EXPECT_TRUE(run->writeConstantsFile(dat.c_str()));
    EXPECT_TRUE(recorded::log_contains("ERROR : unable to write \"" + dat + "\""));

    // A write that cannot be made leaves the earlier file whole: here the
    // disk takes only a part of it.
    recorded::clear_log();
    {
        // Limits the size of the files written while this block lasts, so the 20-byte limit cuts
        // the write short. applied() checks that the limit is actually in force.
        Tfile_size_limit full(20);
        ASSERT_TRUE(full.applied());
        EXPECT_TRUE(run->writeCalibrationXml(existing.c_str()));
    }
    EXPECT_TRUE(recorded::log_contains("ERROR : unable to write \"" + existing + "\""));
    EXPECT_EQ(read_file_bytes(existing), "earlier calibration");
    // Once it can be written, it is replaced whole, and no temporary is left.
    EXPECT_FALSE(run->writeCalibrationXml(existing.c_str()));
    EXPECT_EQ(read_file_bytes(existing).rfind("<?xml", 0), 0u);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(existing).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(CalibrationRun, StoringFollowsTheGridRowsAndLevels)
{
    run->setConfiguration(1);
    const float d[4] = {1, 2, 3, 4};
    // Eosine at 10 ppb goes to row 1, level 2, and uranine at 1000 ppb to row 1, level 4.
    store(TRACER_EOSINE, CONCENTRATION_10_PPB, d);
    store(TRACER_URANINE, CONCENTRATION_1000_PPB, d);
    store(TRACER_NAPHTHALENE_DISULFONATE, CONCENTRATION_10_PPB, d);  // not configuration 1's
    // Amino G acid at 100 ppm lands in cell (3, 6).
    store(TRACER_AMINO_G_ACID, CONCENTRATION_100_PPM, d);
    // A missing concentration and a missing tracer are both refused, like the naphthalene
    // disulfonate above.
    store(TRACER_WATER, CONCENTRATION_UNDEFINED, d);
    store(TRACER_UNDEFINED, CONCENTRATION_0_NTU, d);
    EXPECT_EQ(run->grid().count(), 3u);
    EXPECT_EQ(run->grid().cell(1, 2).size(), 1u);
    EXPECT_EQ(run->grid().cell(1, 4).size(), 1u);
    EXPECT_EQ(run->grid().cell(3, 6).size(), 1u);
    EXPECT_EQ(run->tracer_a, TRACER_URANINE);
    EXPECT_EQ(run->tracer_c, TRACER_AMINO_G_ACID);
    // Every store redraws the table and disables the button until the next
    // reading; the three that fit no cell are refused and change neither.
    EXPECT_EQ(host.shown_counts, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(host.refusals.size(), 3u);
    EXPECT_EQ(last_gui_calls(1), (Tgui_calls{{GUI_CAL_REDRAW_CHARTS, "1"}}));

    // Level 4 takes part in no computation: the 1000 ppb sample is no 100 ppb one.
    EXPECT_TRUE(double_is_undefined(Tfluo_calibration_calc::meanSignal(run->grid(), 'A', LAMP_A, 100)));

    std::vector<const Tfluo_sample*> listed;
    // Returns the count and lists the samples in grid order: row 1 before row 3.
    EXPECT_EQ(run->collectSamples(&listed), 3u);
    EXPECT_EQ(listed[0]->tracer, TRACER_EOSINE);
    EXPECT_EQ(listed[2]->tracer, TRACER_AMINO_G_ACID);

    recorded::clear_log();
    run->listGrid();
    // listGrid writes one line per sample: the lamp letter, the level's number and the four deltas
    // to three decimals.
    EXPECT_EQ(recorded::log_lines().at(0), "[A]   10   1.000 2.000 3.000 4.000 ");
    EXPECT_EQ(recorded::log_lines().at(1), "[A] 1000   1.000 2.000 3.000 4.000 ");
    EXPECT_EQ(recorded::log_lines().at(2), "[C]    0   1.000 2.000 3.000 4.000 ");

    recorded::clear_log();
    run->clearSamples();
    EXPECT_EQ(run->grid().count(), 0u);
    // Clearing empties the main and raw channels, in that order, and redraws an empty table.
    EXPECT_EQ(recorded::cleared_channels(), (std::vector<int>{OUTPUT_CHANNEL_MAIN, OUTPUT_CHANNEL_CALIBRATION_RAW}));
    EXPECT_EQ(host.shown_counts.back(), 0u);
}

TEST_F(CalibrationRun, ReadingsPlotTheLampOfTheSolutionInAMovingWindow)
{
    // The tracer and concentration shown in the GUI are set to match the samples stored below.
    recorded::set_gui_value(GUI_CAL_TRACER, "Water");
    recorded::set_gui_value(GUI_CAL_CONCENTRATION, "0 NTU");
    for (int i = 0; i < 10; ++i) {
        // Lamp T takes 10 to 19 over the ten readings. The newest 8, 12 to 19, stay in the series,
        // with 19 last.
        const float d[4] = {1, 2, 3, static_cast<float>(10 + i)};
        store(TRACER_WATER, CONCENTRATION_0_NTU, d);
    }
    // Water plots lamp T, at most 8 points, the newest last.
    EXPECT_EQ(run->series().count(), 8u);
    Tsample_point p;
    run->series().getPoint(&p, 7);
    EXPECT_EQ(p.y, 19.0);
    // Each point's x is the reading's time, here the fixed clock.
    EXPECT_EQ(p.x, NOON_2026_12_10);
    run->series().getPoint(&p, 0);
    EXPECT_EQ(p.y, 12.0);
    EXPECT_EQ(host.plotted_counts.back(), 8u);

    // Another tracer empties the plot before its first point: lamp A, at most 4.
    recorded::set_gui_value(GUI_CAL_TRACER, "Uranine");
    const float first[4] = {50, 2, 3, 4};
    store(TRACER_URANINE, CONCENTRATION_10_PPB, first);
    EXPECT_EQ(run->series().count(), 1u);
    run->series().getPoint(&p, 0);
    EXPECT_EQ(p.y, 50.0);
    // 1 + 5 readings of uranine, of which the series keeps the newest 4.
    for (int i = 0; i < 5; ++i)
        store(TRACER_URANINE, CONCENTRATION_10_PPB, first);
    EXPECT_EQ(run->series().count(), 4u);
    EXPECT_EQ(run->shown_tracer, TRACER_URANINE);

    // An undefined lamp value plots nothing; no tracer chosen plots nothing.
    recorded::clear_gui();
    const size_t before = host.plotted_counts.size();
    Tfluo_sample empty;
    // This default sample leaves its lamp values undefined, so nothing is plotted, while the GUI
    // calls below still follow the reading.
    run->takeReading(&empty);
    EXPECT_EQ(host.plotted_counts.size(), before);
    const Tgui_calls after_reading = {
        {GUI_CAL_NEW_DATA, "2"}, {GUI_CAL_STORE_BUTTON, "enabled"}, {GUI_CAL_REDRAW_CHARTS, "1"}};
    EXPECT_EQ(last_gui_calls(3), after_reading);
}

TEST_F(CalibrationRun, ProbeLinesAndReadingRequests)
{
    run->requestReading();
    EXPECT_EQ(host.requests, (std::vector<unsigned char>{79}));
    EXPECT_TRUE(recorded::log_contains("OnAcq"));
    recorded::clear_log();
    // One probe line, with its CRLF, as the probe sends it.
    const std::string line = "A 2 0 10 0 0 0 0 100\r\n";
    run->onProbeText(line.data(), static_cast<unsigned>(line.size()));
    EXPECT_EQ(recorded::log_lines().at(0), "RX : A 2 0 10 0 0 0 0 100");
    EXPECT_FLOAT_EQ(run->current().delta[LAMP_A], 8 * 625.0f / 64);  // one count of the high word is 625 / 64 mV
    // A null text of length 0 leaves lamp A undefined instead of keeping the earlier value.
    run->onProbeText(nullptr, 0);
    EXPECT_TRUE(float_is_undefined(run->current().delta[LAMP_A]));

    // Returns false when the serial is taken.
    EXPECT_FALSE(run->setSerialFromText("4321", nullptr));
    // The model text is matched without regard to case: "vexl px-1" gives model 1.
    run->setModelFromText("vexl px-1");
    // No text gives configuration 0, which the GUI shows with the undefined placeholder.
    run->setConfigurationFromText(nullptr);
    EXPECT_EQ(run->serial, 4321u);
    EXPECT_EQ(run->model, 1);
    EXPECT_EQ(run->configuration, 0);
    const Tgui_calls tail = {
        {GUI_CAL_SERIAL, "4321"}, {GUI_CAL_MODEL, "VEXL PX-1"}, {GUI_CAL_CONFIGURATION, "XXXXXX_configuration_undefined"}};
    EXPECT_EQ(last_gui_calls(3), tail);
    // A serial typed that is none is refused with the field named; the serial
    // stays the one the run had, never a part of the text or a wrapped number.
    for (const char* typed : {"12a4", "4294967296", "-1", "", "1 2"}) {
        Tmy_string why;
        EXPECT_TRUE(run->setSerialFromText(typed, &why)) << typed;
        EXPECT_EQ(std::string(why.c_str()), std::string("Sensor Serial Number: \"") + typed +
                                                 "\" is no whole number from 0 to 4294967295");
        EXPECT_EQ(run->serial, 4321u);
    }

    Tmy_string name;
    // With false, the name is the .xml one, built from serial 4321 and the fixed date.
    run->makeFileName(&name, false);
    EXPECT_STREQ(name.c_str(), "calibration_4321_20261210.xml");
}

}  // namespace

namespace {

// The constants file written and read back keeps every number and text whole,
// and a calibration whose samples give no curve writes no file, naming them.
TEST_F(CalibrationRun, TheConstantsFileReadsBackWholeOrIsNotWritten)
{
    struct Tcase {
        const char* what;
        uint32_t serial;
        int model;
        // The turbidity standards on lamp T (1, 10, 100 NTU); the golden grid's otherwise.
        float t_standards[3];
        const char* refusal;  // null: written, and read back below
    };
    // Serial 3000000000 lies above 2^31 = 2147483648, so it would turn negative if read as signed.
    // 4294967295 is the largest value the field takes.
    const Tcase cases[] = {
        {"a serial above 2^31", 3000000000u, 2, {14, 44, 404}, nullptr},
        {"the largest serial", 4294967295u, 1, {14, 44, 404}, nullptr},
        {"1 NTU and 10 NTU with one signal on lamp T", 1234, 2, {44, 44, 404},
         "The samples give no curve: the samples of 1 NTU and 10 NTU give lamp T one signal, 44.00 mV"},
        {"100 NTU below 10 NTU on lamp T", 1234, 2, {14, 404, 44},
         "The samples give no curve: the samples of 100 NTU give lamp T less than those of 10 NTU, 44.00 mV below "
         "404.00 mV"},
        {"no model chosen", 1234, 0, {14, 44, 404},
         "No sensor model chosen (\"VEXL PX-1\" or \"VEXL PX-2\"): the constants file would not name it"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty grid under the same configuration. Only its serial, its
        // model and the three turbidity standards on lamp T differ.
        run->clearSamples();
        run->setSerial(c.serial);
        run->setConfiguration(1);
        run->setModel(static_cast<uint8_t>(c.model));
        for (const Tgrid_sample& s : golden_grid) {
            Tgrid_sample changed = s;
            // 0, 1 and 2 pick a case's 1, 10 and 100 NTU value. Every other sample keeps its
            // golden deltas.
            const int standard = s.concentration == CONCENTRATION_1_NTU    ? 0
                                 : s.concentration == CONCENTRATION_10_NTU ? 1
                                 : s.concentration == CONCENTRATION_100_NTU ? 2
                                                                            : -1;
            if (standard >= 0)
                changed.deltas[LAMP_T] = c.t_standards[standard];
            store(changed.tracer, changed.concentration, changed.deltas);
        }
        Ttemp_dir dir;
        const std::string path = dir.file("calibration.dat");
        // Written before each case, so a refusal can be shown to leave it unchanged.
        ASSERT_TRUE(write_file_bytes(path, "earlier constants"));
        Tmy_string why;
        recorded::clear_log();
        if (c.refusal) {
            EXPECT_TRUE(run->writeConstantsFile(path.c_str(), &why));
            EXPECT_EQ(std::string(why.c_str()), std::string(c.refusal) + ": no constants file written");
            EXPECT_TRUE(recorded::log_contains(std::string("ERROR : ") + c.refusal));
            EXPECT_EQ(read_file_bytes(path), "earlier constants");
            // A refused case checks nothing more.
            continue;
        }
        ASSERT_FALSE(run->writeConstantsFile(path.c_str(), &why)) << why.c_str();
        const std::string text = read_file_bytes(path);
        // The serial is written after "#" in full decimal, for instance "#3000000000", and must
        // read back the same.
        const std::string serial = "#" + std::to_string(c.serial);
        EXPECT_NE(text.find(std::string(c.model == 1 ? "VEXL-PX1" : "VEXL-PX2") + " fluorometer " + serial + "\r\n"),
                  std::string::npos)
            << text.substr(0, 80);
        Truvo_fluo fluo;
        EXPECT_EQ(fluo.getcalib(path.c_str(), 0), 0);
        EXPECT_EQ(std::string(fluo.texts[CALIB_TEXT_SERIAL]), serial);
        EXPECT_EQ(std::string(fluo.texts[CALIB_TEXT_MODEL]), c.model == 1 ? "VEXL-PX1" : "VEXL-PX2");
        EXPECT_EQ(std::string(fluo.texts[CALIB_TEXT_TRACER2]), "SulforhodamineB");
    }
}

// Every tracer name the program writes into a constants file reads back whole.
TEST_F(CalibrationRun, EveryTracerNameReadsBackWhole)
{
    storeGoldenGrid();
    // Runs through every tracer code from the undefined one to naphthalene disulfonate, putting
    // each in lamp C's place in turn.
    for (int code = TRACER_UNDEFINED; code <= TRACER_NAPHTHALENE_DISULFONATE; ++code) {
        SCOPED_TRACE(tracerName(code));
        Tfluo_calibration_calc calc;
        // Uses the golden run's model 2, serial 1234 and the fixed date.
        calc.setIdentity(2, 1234, 2026, 12, 10);
        calc.compute(run->grid());
        calc.setTracer('C', static_cast<uint8_t>(code));
        Tmy_string text;
        calc.writeConstants(&text);
        Truvo_fluo fluo;
        // The text read back must not set the too-long flag for any tracer name.
        EXPECT_EQ(fluo.getcalibText(text.c_str(), text.length()) & CALIB_TEXT_TOO_LONG, 0);
        EXPECT_EQ(std::string(fluo.texts[CALIB_TEXT_TRACER3]), tracerName(code));
    }
}

}  // namespace
