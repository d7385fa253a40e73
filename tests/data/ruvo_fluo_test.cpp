// Calibration constants read from a file laid out as the calibration program
// writes it, and conversions checked against the inverse problem: signals built
// from known concentrations must convert back to them.

#include "data/ruvo_fluo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "base/my_string.h"
#include "base/parse.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_changes.h"

namespace {

constexpr double water[4] = {50, 60, 70, 40};
// Signal of lamps A, B, C, T in tracers 1-3 at 100 ppb.
constexpr double tracer_signal[4][3] = {{1050, 110, 90}, {160, 860, 130}, {95, 150, 670}, {45, 48, 50}};
// Signal of lamps A, B, C, T in the 1, 10 and 100 NTU standards. The T lamp's
// net signal is the NTU value itself, so the turbidity curve is the identity.
constexpr double standard_signal[4][3] = {{52, 60, 120}, {63, 75, 160}, {72, 80, 150}, {41, 50, 140}};
// Signal of each tracer's own lamp at 10 and 100 ppb.
constexpr double point_signal[3][2] = {{170, 1050}, {140, 860}, {130, 670}};

std::string value(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%7.2f", v);
    return text;
}

std::string lamp_lines(const double signal[4][3], int column)
{
    std::string text;
    for (int lamp = 0; lamp < 4; ++lamp)
        text += "L" + std::to_string(lamp + 1) + " " + value(signal[lamp][column]) + "\r\n";
    return text;
}

struct Tconstants_file {
    std::string lamp_count = "4";
    double tracer1_low_signal = point_signal[0][0];
    double standard_1ntu_lamp_t = standard_signal[3][0];
    double standard_1ntu_lamp_a = standard_signal[0][0];

    std::string text() const
    {
        const std::string dashes = std::string(78, '-') + "\r\n";
        double standards[4][3];
        double points[3][2];
        for (int lamp = 0; lamp < 4; ++lamp)
            for (int k = 0; k < 3; ++k)
                standards[lamp][k] = standard_signal[lamp][k];
        for (int tracer = 0; tracer < 3; ++tracer)
            for (int k = 0; k < 2; ++k)
                points[tracer][k] = point_signal[tracer][k];
        standards[3][0] = standard_1ntu_lamp_t;
        standards[0][0] = standard_1ntu_lamp_a;
        points[0][0] = tracer1_low_signal;

        std::string t = "               Calibration constants  -  VEXL-PX2 fluorometer #1234\r\n";
        t += "               --------------------------------------------------\r\n";
        t += "                           Last calibration: 261210\r\n";
        t += "                                 Values in mV\r\n\r\n\r\n";
        t += dashes + "Eau\r\n";
        for (int lamp = 0; lamp < 4; ++lamp)
            t += "L" + std::to_string(lamp + 1) + " " + value(water[lamp]) + "\r\n";
        const char* names[3] = {"Uranine", "Rhodamine", "Tinopal"};
        for (int tracer = 0; tracer < 3; ++tracer)
            t += dashes + names[tracer] + "\r\n" + lamp_lines(tracer_signal, tracer);
        const char* labels[3] = {"1 NTU", "10 NTU", "100 NTU"};
        for (int k = 0; k < 3; ++k)
            t += dashes + labels[k] + "\r\n" + lamp_lines(standards, k);
        t += "----------------Programme parameters (must start on 1st column)---------------\r\n";
        t += "1               Serial port in use (usually 1)\r\n";
        for (int tracer = 0; tracer < 3; ++tracer) {
            t += "----------------Full calibration of tracer " + std::to_string(tracer + 1) +
                 "----------------------------------\r\n";
            t += "2               Number of calibration lines, increasing concentration\r\n";
            t += "-8 " + value(points[tracer][0]) + "      log(ppb) & signal (mV)\r\n";
            t += "-7 " + value(points[tracer][1]) + "      log(ppb) & signal (mV)\r\n";
        }
        t += dashes + lamp_count + "               Number of lamps (2 to 4)\r\n";
        t += dashes + "0               Relay programming (no=0 yes=1)\r\n";
        t += dashes + "100.0           Tracer concentration (ppb) used in L1 to L4 lines\r\n";
        t += dashes + "001.0  25.0 0.015 -0.00010    FL Conductimeter gain, T compensation\r\n";
        t += "-0.1659  1.0457  0.0019       Non-linearity correction\r\n";
        t += dashes + "1               1= no datalogger 0= with datalogger 2= with Quindar\r\n";
        return t;
    }
};

int read(Truvo_fluo* fluo, const std::string& text)
{
    return fluo->getcalibText(text.c_str(), static_cast<unsigned>(text.size()));
}

// Net signal M[lamp][tracer] at 100 ppb, from the table above.
double net_at_100(int lamp, int tracer)
{
    return tracer_signal[lamp][tracer] - water[lamp];
}

// A sample whose lamps see the given concentrations mixed linearly; the
// turbidity lamp is valid (so water is taken off) and sees nothing.
Tppb_sample sample_for(const double ppb[3])
{
    Tppb_sample sample;
    for (int lamp = 0; lamp < 3; ++lamp) {
        double net = 0;
        for (int tracer = 0; tracer < 3; ++tracer)
            net += net_at_100(lamp, tracer) * ppb[tracer] / 100.0;
        sample.lamp_mV[lamp] = water[lamp] + net;
        sample.lamp_valid[lamp] = 1;
    }
    sample.turbidity_mV = water[3] + 1;
    sample.turbidity_valid = 1;
    return sample;
}

class CalibrationConstants : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(read(&fluo, Tconstants_file().text()), 0); }
    Truvo_fluo fluo;
};

TEST_F(CalibrationConstants, FileReadsBackWithItsTextsAndNumbers)
{
    EXPECT_TRUE(fluo.valid);
    EXPECT_STREQ(fluo.texts[CALIB_TEXT_MODEL], "VEXL-PX2");
    EXPECT_STREQ(fluo.texts[CALIB_TEXT_SERIAL], "#1234");
    EXPECT_STREQ(fluo.texts[CALIB_TEXT_WATER], "Eau");
    EXPECT_STREQ(fluo.texts[CALIB_TEXT_TRACER2], "Rhodamine");
    EXPECT_STREQ(fluo.texts[CALIB_TEXT_TURBIDITY3], "100");
    for (int lamp = 0; lamp < 4; ++lamp) {
        EXPECT_DOUBLE_EQ(fluo.water[lamp], water[lamp]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(fluo.S[lamp][k], tracer_signal[lamp][k]);
            EXPECT_DOUBLE_EQ(fluo.U[lamp][k], standard_signal[lamp][k]);
        }
    }
    for (int tracer = 0; tracer < 3; ++tracer)
        EXPECT_EQ(fluo.fit_degree[tracer], 1);
    EXPECT_EQ(fluo.lamp_count, 4);
    EXPECT_DOUBLE_EQ(fluo.concentration, 100.0);
    const double conductimeter[4] = {1.0, 25.0, 0.015, -0.0001};
    const double nonlinearity[3] = {-0.1659, 1.0457, 0.0019};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(fluo.conductimeter[i], conductimeter[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(fluo.nonlinearity[i], nonlinearity[i]);
    EXPECT_DOUBLE_EQ(fluo.getTurbidityWaterValue(), 40.0);
}

TEST_F(CalibrationConstants, OneTracerFollowsItsLogLogLineThroughTheTwoPoints)
{
    const bool only_a[3] = {true, false, false};
    // On the line through (log10 120, -8) and (log10 1000, -7), in ppb.
    const double x10 = std::log10(point_signal[0][0] - water[0]);
    const double x100 = std::log10(point_signal[0][1] - water[0]);
    for (double net : {120.0, 1000.0, 500.0, 2500.0}) {
        SCOPED_TRACE(net);
        Tppb_sample sample;
        sample.lamp_mV[0] = water[0] + net;
        sample.lamp_valid[0] = 1;
        sample.turbidity_mV = water[3] + 1;
        sample.turbidity_valid = 1;
        fluo.convert(&sample, only_a, 0.0);
        const double expected = 10 * std::pow(10.0, (std::log10(net) - x10) / (x100 - x10));
        EXPECT_NEAR(sample.ppb[0], expected, expected * 1e-9);
    }
}

TEST_F(CalibrationConstants, MixturesConvertBackToTheConcentrationsThatMadeThem)
{
    struct Tmix {
        bool selected[3];
        double ppb[3];
    };
    const Tmix mixes[] = {
        {{true, true, false}, {30, 60, 0}},
        {{false, true, true}, {0, 45, 5}},
        {{true, false, true}, {12, 0, 70}},
        {{true, true, true}, {20, 40, 80}},
    };
    for (const Tmix& mix : mixes) {
        SCOPED_TRACE(::testing::Message() << mix.ppb[0] << " " << mix.ppb[1] << " " << mix.ppb[2]);
        Tppb_sample sample = sample_for(mix.ppb);
        fluo.convert(&sample, mix.selected, 0.0);
        for (int tracer = 0; tracer < 3; ++tracer) {
            if (mix.selected[tracer]) {
                EXPECT_NEAR(sample.ppb[tracer], mix.ppb[tracer], 1e-6);
            }
        }
    }
}

TEST_F(CalibrationConstants, TurbidityConductivityAndFloors)
{
    const bool none[3] = {false, false, false};
    const double nothing[3] = {0, 0, 0};
    Tppb_sample sample = sample_for(nothing);
    sample.turbidity_mV = water[3] + 37;  // the identity curve: 37 NTU
    sample.temperature = 20;
    sample.conductivity_raw = 500;
    sample.conductivity_valid = 1;
    fluo.convert(&sample, none, 0.0);

    // No tracer ticked: none converted, so none raised to a floor.
    for (int tracer = 0; tracer < 3; ++tracer)
        EXPECT_TRUE(double_is_undefined(sample.ppb[tracer])) << tracer;
    EXPECT_NEAR(sample.turbidity, 37.0, 1e-9);
    // Compensated to 25 degrees, then the non-linearity correction.
    const double compensated = 500 / (1 + 0.015 * -5 + -0.0001 * 25);
    const double w = std::log10(compensated);
    EXPECT_NEAR(sample.conductivity, std::pow(10.0, -0.1659 + 1.0457 * w + 0.0019 * w * w), 1e-9);
    EXPECT_DOUBLE_EQ(sample.lamp_mV[0], water[0]);  // inputs stay as they were
}

TEST(CalibrationConstantsErrors, EachFaultSetsItsBitAndLeavesTheReaderInvalid)
{
    struct Tcase {
        const char* what;
        Tconstants_file file;
        int bit;
    };
    Tcase cases[] = {
        {"six lamps", {}, CALIB_LAMP_COUNT},
        {"tracer point below water", {}, CALIB_TRACER_NOT_ABOVE_WATER},
        {"turbidity lamp at water", {}, CALIB_TURBIDITY_LAMP_NOT_ABOVE_WATER},
        {"lamp A below water in 1 NTU", {}, CALIB_TURBIDITY_EFFECT_NOT_ABOVE_WATER},
    };
    cases[0].file.lamp_count = "6";
    cases[1].file.tracer1_low_signal = 40;
    cases[2].file.standard_1ntu_lamp_t = water[3];
    cases[3].file.standard_1ntu_lamp_a = 45;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        Truvo_fluo fluo;
        EXPECT_EQ(read(&fluo, c.file.text()), c.bit);
        EXPECT_FALSE(fluo.valid);
    }

    Tconstants_file five;
    five.lamp_count = "5";
    Truvo_fluo fluo;
    EXPECT_EQ(read(&fluo, five.text()), 0);

    const std::string whole = Tconstants_file().text();
    EXPECT_NE(read(&fluo, whole.substr(0, whole.size() / 2)), 0);
    EXPECT_FALSE(fluo.valid);
}

TEST(CalibrationConstantsFile, PathsThatGiveNoFile)
{
    Ttemp_dir dir;
    Truvo_fluo fluo;
    EXPECT_EQ(fluo.getcalib(nullptr, 0), CALIB_NO_PATH);
    EXPECT_EQ(fluo.getcalib(dir.file("missing.txt").c_str(), 0), CALIB_CANNOT_OPEN);
    // A FIFO chosen as the file is refused at once, never waited on.
    const std::string fifo = dir.file("fifo.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(fluo.getcalib(fifo.c_str(), 0), CALIB_CANNOT_OPEN);
    EXPECT_TRUE(recorded::log_contains("ERROR : calibration file " + fifo + " is a FIFO, not a regular file"));
    ASSERT_TRUE(write_file_bytes(dir.file("constants.txt"), Tconstants_file().text()));
    EXPECT_EQ(fluo.getcalib(dir.file("constants.txt").c_str(), 0), 0);
    EXPECT_TRUE(fluo.valid);
}

// A calibration file is a few KB: one padded to the bound is still read, a
// larger one is refused before it is read, with its size as the reason, be
// it a byte over, hundreds of megabytes or more than a string can hold (read
// as an input/output error before). The large ones take no disk: their bytes
// are holes.
TEST(CalibrationConstantsFile, AFileLargerThanTheBoundIsRefusedWithItsSize)
{
    Ttemp_dir dir;
    Truvo_fluo fluo;
    const std::string text = Tconstants_file().text();
    ASSERT_LT(text.size(), calibration_file_max_bytes);
    const std::string padded = dir.file("padded.dat");
    ASSERT_TRUE(write_file_bytes(padded, text + std::string(calibration_file_max_bytes - text.size(), '\n')));
    EXPECT_EQ(fluo.getcalib(padded.c_str(), 0), 0);
    EXPECT_TRUE(fluo.valid);

    const std::string over = dir.file("over.dat");
    ASSERT_TRUE(write_file_bytes(over, text + std::string(calibration_file_max_bytes - text.size() + 1, '\n')));
    const long long sizes[] = {static_cast<long long>(calibration_file_max_bytes) + 1, 600LL << 20, 4LL << 30,
                               (4LL << 30) + 1};
    for (long long size : sizes) {
        SCOPED_TRACE(size);
        ASSERT_EQ(truncate(over.c_str(), size), 0);
        recorded::clear_log();
        EXPECT_EQ(fluo.getcalib(over.c_str(), 0), CALIB_CANNOT_OPEN);
        EXPECT_FALSE(fluo.valid);
        EXPECT_TRUE(recorded::log_contains("ERROR : calibration file " + over + " is too large (" +
                                           std::to_string(size) + " bytes, at most " +
                                           std::to_string(calibration_file_max_bytes) + ")"));
    }
}

}  // namespace

namespace {

// The marker the calibration program writes for a signal it had no sample for.
std::string undefined_value()
{
    char text[400];
    std::snprintf(text, sizeof text, "%7.2f", 1.797e308);
    return text;
}

TEST(CalibrationConstantsUndefined, AnUndefinedLampIsNeverConvertedTheOthersAre)
{
    std::string text = Tconstants_file().text();
    const std::string water_c = "L3 " + value(water[2]) + "\r\n";
    const size_t at = text.find(water_c);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, water_c.size(), "L3 " + undefined_value() + "\r\n");
    Truvo_fluo fluo;
    // Lamp C's points and standards also read as not above that water.
    EXPECT_EQ(read(&fluo, text),
              CALIB_VALUE_UNDEFINED | CALIB_TRACER_NOT_ABOVE_WATER | CALIB_TURBIDITY_EFFECT_NOT_ABOVE_WATER);
    EXPECT_FALSE(fluo.valid);

    const bool only_a[3] = {true, false, false};
    Tppb_sample a;
    a.lamp_mV[0] = water[0] + (point_signal[0][1] - water[0]);
    a.lamp_valid[0] = 1;
    a.turbidity_mV = water[3] + 1;
    a.turbidity_valid = 1;
    fluo.convert(&a, only_a, 0.0);
    EXPECT_NEAR(a.ppb[0], 100.0, 1e-9);
    EXPECT_NEAR(a.turbidity, 1.0, 1e-9);

    const bool only_c[3] = {false, false, true};
    Tppb_sample c = a;
    c.lamp_mV[2] = 600;
    c.lamp_valid[2] = 1;
    fluo.convert(&c, only_c, 0.0);
    EXPECT_GE(c.ppb[2], 1.7e308);
    // Lamp C takes part in the pair B, C and in the three together.
    const bool pair_bc[3] = {false, true, true};
    const bool all[3] = {true, true, true};
    c.lamp_valid[1] = 1;
    c.lamp_mV[1] = 300;
    for (const bool* selected : {pair_bc, all}) {
        Tppb_sample mixed = c;
        fluo.convert(&mixed, selected, 0.0);
        EXPECT_GE(mixed.ppb[1], 1.7e308);
        EXPECT_GE(mixed.ppb[2], 1.7e308);
    }
    // The pair A, B does not need lamp C.
    const bool pair_ab[3] = {true, true, false};
    Tppb_sample ab = c;
    fluo.convert(&ab, pair_ab, 0.0);
    EXPECT_LT(ab.ppb[0], 1e6);
    EXPECT_LT(ab.ppb[1], 1e6);
}

TEST(CalibrationConstantsUndefined, UndefinedStandardsLeaveTheTurbidityUnconverted)
{
    std::string text = Tconstants_file().text();
    const std::string standard = "100 NTU\r\nL1 " + value(standard_signal[0][2]) + "\r\nL2 " +
                                 value(standard_signal[1][2]) + "\r\nL3 " + value(standard_signal[2][2]) +
                                 "\r\nL4 " + value(standard_signal[3][2]);
    const size_t at = text.find(standard);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, standard.size(), "100 NTU\r\nL1 " + value(standard_signal[0][2]) + "\r\nL2 " +
                                          value(standard_signal[1][2]) + "\r\nL3 " + value(standard_signal[2][2]) +
                                          "\r\nL4 " + undefined_value());
    Truvo_fluo fluo;
    EXPECT_EQ(read(&fluo, text), CALIB_VALUE_UNDEFINED);
    const bool only_a[3] = {true, false, false};
    Tppb_sample sample;
    sample.lamp_mV[0] = point_signal[0][1];
    sample.lamp_valid[0] = 1;
    sample.turbidity_mV = water[3] + 5;
    sample.turbidity_valid = 1;
    Tppb_sample corrected = sample;
    fluo.convert(&sample, only_a, 0.0);
    EXPECT_GE(sample.turbidity, 1.7e308);
    EXPECT_NEAR(sample.ppb[0], 100.0, 1e-9);  // no turbidity correction asked
    // The correction asked has no effect to take off: the lamp converts
    // uncorrected, as convertible() says it does.
    fluo.convert(&corrected, only_a, 1.0);
    EXPECT_TRUE(fluo.convertible(0));
    EXPECT_NEAR(corrected.ppb[0], 100.0, 1e-9);
    EXPECT_GE(corrected.turbidity, 1.7e308);
}

}  // namespace

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    return text_with_changes(std::move(text), {{from, to}});
}

// n times "é" in UTF-8: n characters of two bytes each.
std::string repeated_e_acute(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "\xC3\xA9";
    return text;
}

// A sample of lamp A with the turbidity lamp at t mV (none when t < 0).
Tppb_sample lamp_a_sample(double a, double t)
{
    Tppb_sample sample;
    sample.lamp_mV[0] = a;
    sample.lamp_valid[0] = 1;
    sample.turbidity_valid = t >= 0;
    sample.turbidity_mV = t >= 0 ? t : 0;
    return sample;
}

// A signal at its water value converts as its neighbours a hundredth of a
// millivolt away do: the turbidity lamp (which took L = -20 there) and the
// tracer lamps (whose net 0 gave the floor where its neighbours gave 0.01).
TEST(CalibrationConstantsEdges, ASignalAtItsWaterConvertsAsItsNeighbours)
{
    Truvo_fluo fluo;
    ASSERT_EQ(read(&fluo, Tconstants_file().text()), 0);
    const bool only_a[3] = {true, false, false};
    struct Tcase {
        const char* what;
        double a;
        double t;
    };
    const Tcase cases[] = {
        {"lamp T at its water", 550, water[3]},
        {"lamp A at its water", water[0], water[3] + 5},
        {"lamp A at its water, no T reading", water[0], -1},
        {"lamp A on its 10 ppb point, no T reading", point_signal[0][0], -1},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool t_varies = c.t >= 0 && c.t == water[3];
        double values[3];
        for (int i = 0; i < 3; ++i) {
            const double step = (i - 1) * 0.01;
            Tppb_sample sample = lamp_a_sample(t_varies ? c.a : c.a + step, t_varies ? c.t + step : c.t);
            fluo.convert(&sample, only_a, 1.0);
            ASSERT_FALSE(double_is_undefined(sample.ppb[0]));
            values[i] = sample.ppb[0];
        }
        EXPECT_NEAR(values[1], values[0], values[1] * 1e-3);
        EXPECT_NEAR(values[1], values[2], values[1] * 1e-3);
    }
    // Without a T reading the water still comes off: the 10 ppb point is 10 ppb.
    Tppb_sample point = lamp_a_sample(point_signal[0][0], -1);
    fluo.convert(&point, only_a, 1.0);
    EXPECT_NEAR(point.ppb[0], 10.0, 1e-9);
    // And the turbidity lamp at its water: the curve at a net 0.01 mV.
    Tppb_sample at_water = lamp_a_sample(550, water[3]);
    fluo.convert(&at_water, only_a, 0.0);
    EXPECT_NEAR(at_water.turbidity, 0.1, 1e-12);
}

// Points that give no curve: the load names them, the part they belong to is
// not converted, the rest is.
TEST(CalibrationConstantsEdges, PointsThatGiveNoCurveAreNamedAndNotConverted)
{
    const std::string dashes = std::string(78, '-') + "\r\n";
    const std::string block1 = "2               Number of calibration lines, increasing concentration\r\n-8  170.00 ";
    struct Tcase {
        const char* what;
        std::string from;
        std::string to;
        const char* line;
        bool convertible[3];
        bool turbidity;
    };
    const Tcase cases[] = {
        {"three points, two with one signal", block1 + "     log(ppb) & signal (mV)\r\n-7 1050.00",
         "3               Number of calibration lines, increasing concentration\r\n-9  100.00      log(ppb) & "
         "signal (mV)\r\n-8  170.00      log(ppb) & signal (mV)\r\n-7  170.00",
         "tracer 1 (Uranine): points 2 and 3 have one signal, 170.00 mV: not converted", {false, true, true}, true},
        {"two points with one signal", "-7 1050.00", "-7  170.00",
         "tracer 1 (Uranine): points 1 and 2 have one signal, 170.00 mV: not converted", {false, true, true}, true},
        {"a signal falling", "-7 1050.00", "-7  160.00",
         "tracer 1 (Uranine): point 2 has a lower signal than point 1, 160.00 mV below 170.00 mV: not converted",
         {false, true, true}, true},
        {"one concentration", "-7 1050.00", "-8 1050.00",
         "tracer 1 (Uranine): points 1 and 2 have one concentration, log -8.00: not converted", {false, true, true},
         true},
        {"1 and 10 NTU with one signal", "L4   41.00\r\n" + dashes + "10 NTU\r\nL1   60.00\r\nL2   75.00\r\nL3   80.00\r\nL4   50.00",
         "L4   50.00\r\n" + dashes + "10 NTU\r\nL1   60.00\r\nL2   75.00\r\nL3   80.00\r\nL4   50.00",
         "turbidity: the 1 NTU and 10 NTU standards have one signal on lamp T, 50.00 mV: not converted",
         {false, false, false}, false},
        {"10 NTU below 1 NTU", "L4   41.00\r\n", "L4   55.00\r\n",
         "turbidity: lamp T's signal in the 10 NTU standard, 50.00 mV, is below its signal in the 1 NTU standard, "
         "55.00 mV: not converted",
         {true, true, true}, false},
    };
    const bool only_a[3] = {true, false, false};
    const bool only_b[3] = {false, true, false};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = replaced(Tconstants_file().text(), c.from, c.to);
        ASSERT_FALSE(text.empty());
        recorded::clear_log();
        Truvo_fluo fluo;
        EXPECT_EQ(read(&fluo, text), CALIB_DEGENERATE);
        EXPECT_TRUE(fluo.loaded());
        EXPECT_FALSE(fluo.valid);
        EXPECT_TRUE(recorded::log_contains(std::string("Truvo_fluo::getcalib: ") + c.line))
            << testing::PrintToString(recorded::log_lines());
        for (int tracer = 0; tracer < 3; ++tracer)
            EXPECT_EQ(fluo.convertible(tracer), c.convertible[tracer]) << tracer;
        EXPECT_EQ(fluo.turbidityConvertible(), c.turbidity);
        // Standards with one signal on lamp T leave no turbidity effect to fit either.
        if (!c.turbidity && !c.convertible[2]) {
            EXPECT_TRUE(recorded::log_contains("Truvo_fluo::getcalib: turbidity effect on tracer 3 (Tinopal): the 1 NTU "
                                               "and 10 NTU standards have one signal on lamp T, 50.00 mV: not converted"));
        }
        Tppb_sample a = lamp_a_sample(550, water[3] + 20);
        fluo.convert(&a, only_a, 1.0);
        EXPECT_EQ(double_is_undefined(a.ppb[0]), !c.convertible[0]);
        EXPECT_EQ(double_is_undefined(a.turbidity), !c.turbidity);
        Tmy_string note;
        fluo.unconvertedNote(only_a, &note);
        EXPECT_EQ(note.length() == 0, c.convertible[0]) << note.c_str();
        Tppb_sample b = lamp_a_sample(550, water[3] + 20);
        b.lamp_valid[1] = 1;
        b.lamp_mV[1] = 400;
        fluo.convert(&b, only_b, 1.0);
        EXPECT_EQ(double_is_undefined(b.ppb[1]), !c.convertible[1]);
    }
}

// Tracers solved together whose signals are not independent have no
// solution: they show no value and the note says why, instead of their floors.
TEST(CalibrationConstantsEdges, TracersWithoutASolutionTogetherAreNotConverted)
{
    // Tracer 2's signals on lamps A, B, C those of tracer 1.
    std::string text = Tconstants_file().text();
    text = replaced(text, "Rhodamine\r\nL1  110.00\r\nL2  860.00\r\nL3  150.00",
                    "Rhodamine\r\nL1 1050.00\r\nL2  160.00\r\nL3   95.00");
    ASSERT_FALSE(text.empty());
    Truvo_fluo fluo;
    EXPECT_EQ(read(&fluo, text), 0);
    const bool pair[3] = {true, true, false};
    const bool all[3] = {true, true, true};
    const bool other_pair[3] = {true, false, true};
    for (const bool* selected : {pair, all}) {
        Tppb_sample sample = lamp_a_sample(550, water[3] + 1);
        for (int lamp = 1; lamp < 3; ++lamp) {
            sample.lamp_valid[lamp] = 1;
            sample.lamp_mV[lamp] = 300;
        }
        fluo.convert(&sample, selected, 0.0);
        for (int tracer = 0; tracer < 3; ++tracer)
            EXPECT_EQ(double_is_undefined(sample.ppb[tracer]), true) << tracer;
        Tmy_string note;
        fluo.unconvertedNote(selected, &note);
        EXPECT_NE(std::string(note.c_str()).find("give no solution together (their determinant is 0)"),
                  std::string::npos)
            << note.c_str();
    }
    Tppb_sample sample = lamp_a_sample(550, water[3] + 1);
    sample.lamp_valid[2] = 1;
    sample.lamp_mV[2] = 300;
    fluo.convert(&sample, other_pair, 0.0);
    EXPECT_FALSE(double_is_undefined(sample.ppb[0]));
    EXPECT_FALSE(double_is_undefined(sample.ppb[2]));
    EXPECT_TRUE(double_is_undefined(sample.ppb[1]));  // not ticked
}

// Every text goes into its field whole or refuses the file, naming the line:
// the longest name the calibration program writes reads back whole.
TEST(CalibrationConstantsEdges, TextsReadWholeOrRefuseTheFile)
{
    const std::string header = "VEXL-PX2 fluorometer #1234\r\n";
    struct Tcase {
        const char* what;
        std::string from;
        std::string to;
        int result;
        const char* line;
    };
    const Tcase cases[] = {
        {"the longest tracer name written", "Rhodamine\r\n", "XXXXXX_traceur_undefined\r\n", 0, nullptr},
        {"a serial above 2^31", header, "VEXL-PX2 fluorometer #3000000000\r\n", 0, nullptr},
        {"a tracer name of 1000 characters", "Rhodamine\r\n", std::string(1000, 'R') + "\r\n", CALIB_TEXT_TOO_LONG,
         "Truvo_fluo::getcalib: line 20: the tracer name 2 is 1000 bytes, its field holds 31"},
        {"a serial of 100 digits", header, "VEXL-PX2 fluorometer #" + std::string(100, '9') + "\r\n",
         CALIB_TEXT_TOO_LONG, "Truvo_fluo::getcalib: line 1: the serial is 101 bytes, its field holds 31"},
        // Sixteen characters of two bytes each: the field's room is bytes.
        {"a tracer name of 32 bytes in 16 characters", "Rhodamine\r\n", repeated_e_acute(16) + "\r\n",
         CALIB_TEXT_TOO_LONG, "Truvo_fluo::getcalib: line 20: the tracer name 2 is 32 bytes, its field holds 31"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = replaced(Tconstants_file().text(), c.from, c.to);
        ASSERT_FALSE(text.empty());
        recorded::clear_log();
        Truvo_fluo fluo;
        EXPECT_EQ(read(&fluo, text), c.result);
        EXPECT_EQ(fluo.loaded(), c.result == 0);
        if (c.line) {
            EXPECT_TRUE(recorded::log_contains(c.line)) << testing::PrintToString(recorded::log_lines());
            continue;
        }
        const std::string word = c.to.substr(c.to.rfind(' ') + 1, c.to.size() - c.to.rfind(' ') - 3);
        const std::string name = c.to.substr(0, c.to.size() - 2);
        EXPECT_TRUE(std::string(fluo.texts[CALIB_TEXT_SERIAL]) == word ||
                    std::string(fluo.texts[CALIB_TEXT_TRACER2]) == name)
            << fluo.texts[CALIB_TEXT_SERIAL] << " " << fluo.texts[CALIB_TEXT_TRACER2];
    }
}

}  // namespace
