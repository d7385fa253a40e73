/*
 * Reduces a grid of fluorometer samples to one signal per lamp for water, for each tracer and for
 * each turbidity standard, checks how those signals relate, and writes them as a constants text.
 * The order of calls is setIdentity and setTracer, then compute, then checkValidity,
 * calibratedTracers, degenerateSamples or writeConstants, which read the arrays compute fills.
 * compute raises some signals by a small nudge so that each curve rises. formatValue's shared
 * buffer lets degenerateSamples judge the values exactly as the written file rounds them.
 */
#include "calibration/fluo_calibration_calc.h"

#include "base/log.h"
#include "base/parse.h"
#include "calibration/fluo_sample.h"
#include "calibration/fluo_sample_grid.h"
#include "data/ruvo_fluo.h"

namespace {

// The step added to a signal that does not rise above its reference; above(50, 50) gives 50.1.
constexpr double NUDGE = 0.1;
constexpr int OWN_10_PPB = 4;  // index of a tracer's 10 ppb signal in its block

// 1, 10 and 100 NTU.
constexpr double standards[3] = {1, 10, 100};

// Separator line, ending in CRLF like every line of the constants text, placed before each block
// of writeConstants.
const char* const dashes = "------------------------------------------------------------------------------\r\n";

// value, raised above reference by a nudge when it does not rise above it.
double above(double value, double reference)
{
    return value > reference ? value : reference + NUDGE;
}

}  // namespace

// Every signal starts undefined, so a cell that compute finds empty keeps the no-value marker,
// which formatValue writes as the marker or as "undefined".
Tfluo_calibration_calc::Tfluo_calibration_calc()
{
    for (double& v : water)
        v = double_undefined();
    for (auto& block : tracer)
        for (double& v : block)
            v = double_undefined();
    for (auto& lamp : turbidity)
        for (double& v : lamp)
            v = double_undefined();
}

// Only writeConstants reads these, for its heading; the year is kept whole and written as its last
// two digits.
void Tfluo_calibration_calc::setIdentity(uint8_t model_code, uint32_t serial_number, int year_in, int month_in,
                                         int day_in)
{
    model = model_code;
    serial = serial_number;
    year = year_in;
    month = month_in;
    day = day_in;
}

// Any other letter is ignored; the codes are later passed to tracerName for the block and message
// titles.
void Tfluo_calibration_calc::setTracer(char letter, uint8_t code)
{
    switch (letter) {
    case 'A':
    case 'a':
        tracer_a = code;
        break;
    case 'B':
    case 'b':
        tracer_b = code;
        break;
    case 'C':
    case 'c':
        tracer_c = code;
        break;
    default:
        break;
    }
}

// Scans every sample of the grid, not just one row, folding each defined delta with
// double_min_defined from an undefined start; a lamp out of range, or a grid with no defined
// delta, gives undefined.
double Tfluo_calibration_calc::waterSignal(const Tfluo_sample_grid& grid, int lamp)
{
    double smallest = double_undefined();
    if (lamp < 0 || lamp >= LAMP_COUNT)
        return smallest;
    for (const Tfluo_sample* s : grid.all())
        if (sample_value_defined(s->delta[lamp]))
            smallest = double_min_defined(smallest, static_cast<double>(s->delta[lamp]));
    return smallest;
}

double Tfluo_calibration_calc::meanSignal(const Tfluo_sample_grid& grid, char kind, int lamp, double concentration)
{
    const int row = Tfluo_sample_grid::rowOfLetter(kind);
    // The negated test also rejects a concentration for which neither comparison holds, such as
    // NaN.
    if (row == Tfluo_sample_grid::no_cell || !(concentration >= 0 && concentration < 10000))
        return double_undefined();
    int level;
    // The concentration is truncated first, so 10.7 selects level 2 like 10, while 50 matches no
    // case and gives undefined.
    switch (static_cast<int>(concentration)) {
    case 0:
        level = 0;
        break;
    case 1:
        level = 1;
        break;
    case 10:
        level = 2;
        break;
    case 100:
        level = 3;
        break;
    case 1000:
        level = 4;
        break;
    default:
        return double_undefined();
    }
    if (lamp < 0 || lamp >= LAMP_COUNT)
        return double_undefined();
    double sum = 0;
    unsigned n = 0;
    // Undefined deltas are left out of both sum and count; deltas 10, undefined and 14 give 12,
    // and a cell with none defined gives undefined.
    for (const Tfluo_sample& s : grid.cell(row, level)) {
        if (!sample_value_defined(s.delta[lamp]))
            continue;
        sum += static_cast<double>(s.delta[lamp]);
        ++n;
    }
    return n > 0 ? sum / n : double_undefined();
}

void Tfluo_calibration_calc::compute(const Tfluo_sample_grid& grid)
{
    // The reference for each lamp starts at water and only ever moves by nudges, so each standard
    // is compared with water plus earlier nudges, not with the previous standard's mean.
    double reference[LAMP_COUNT];
    for (int lamp = 0; lamp < LAMP_COUNT; ++lamp) {
        water[lamp] = waterSignal(grid, lamp);
        reference[lamp] = water[lamp];
    }
    for (int k = 0; k < 3; ++k)
        for (int lamp = 0; lamp < LAMP_COUNT; ++lamp) {
            double m = meanSignal(grid, 'T', lamp, standards[k]);
            // With water 20 and a 1 NTU mean of 20, the stored value becomes 20.1 and the
            // reference 20.1, so a 10 NTU mean of 20.05 is nudged too.
            if (!(m > reference[lamp])) {
                m += NUDGE;
                reference[lamp] += NUDGE;
            }
            turbidity[lamp][k] = m;
        }

    // Each tracer on its own lamp: 10 ppb above water, 100 ppb above both.
    const char kinds[3] = {'A', 'B', 'C'};
    for (int t = 0; t < 3; ++t) {
        double* block = tracer[t];
        const char kind = kinds[t];
        // Tracer t is read on lamp t (A, B, C as 0, 1, 2); its 10 ppb signal must exceed water on
        // that lamp.
        block[OWN_10_PPB] = above(meanSignal(grid, kind, t, 10), water[t]);
        for (int lamp = 0; lamp < LAMP_COUNT; ++lamp) {
            double m = meanSignal(grid, kind, lamp, 100);
            // On its own lamp the 100 ppb signal must pass both water and the 10 ppb signal; water
            // 5, 10 ppb 8 and 100 ppb 7 give above(7, 5) = 7, then above(7, 8) = 8.1.
            if (lamp == t)
                m = above(above(m, water[lamp]), block[OWN_10_PPB]);
            else if (lamp != LAMP_T && !(kind == 'C' && lamp == LAMP_A))
                m = above(m, water[lamp]);
            block[lamp] = m;
        }
    }
}

// Kind 0 compares each tracer's 10 ppb signal with its 100 ppb signal on its own lamp; kind 1
// requires first to be strictly above second. Because bits repeat, a set bit in the result can
// stand for either of two checks.
int Tfluo_calibration_calc::checkValidity() const
{
    // first >= second (kind 0) or first not above second (kind 1) fails.
    struct Tcheck {
        double first;
        double second;
        int kind;
        const char* message;
        int bit;
    };
    const double(&ta)[5] = tracer[0];
    const double(&tb)[5] = tracer[1];
    const double(&tc)[5] = tracer[2];
    // The array is sized by check_count, so adding an entry beyond 27 will not compile.
    const Tcheck checks[check_count] = {
        {ta[OWN_10_PPB], ta[LAMP_A], 0, "error : TA_10_LA>=TA_100_LA   %s>=%s", 0x1},
        {tb[OWN_10_PPB], tb[LAMP_B], 0, "error : TB_10_LB>=TB_100_LB   %s>=%s", 0x2},
        {tc[OWN_10_PPB], tc[LAMP_C], 0, "error : TC_10_LC>=TC_100_LC   %s>=%s", 0x4},
        {turbidity[LAMP_A][0], water[LAMP_A], 1, "error : NTU_LA[1 NTU]   <= eau_LA          %s<=%s", 0x8},
        {turbidity[LAMP_A][1], turbidity[LAMP_A][0], 1, "error : NTU_LA[10 NTU]  <= NTU_LA[1 NTU]   %s<=%s", 0x10},
        {turbidity[LAMP_A][2], turbidity[LAMP_A][1], 1, "error : NTU_LA[100 NTU] <= NTU_LA[10 NTU]  %s<=%s", 0x20},
        {turbidity[LAMP_B][0], water[LAMP_B], 1, "error : NTU_LB[1 NTU]   <= eau_LB          %s<=%s", 0x40},
        {turbidity[LAMP_B][1], turbidity[LAMP_B][0], 1, "error : NTU_LB[10 NTU]  <= NTU_LB[1 NTU]   %s<=%s", 0x80},
        {turbidity[LAMP_B][2], turbidity[LAMP_B][1], 1, "error : NTU_LB[100 NTU] <= NTU_LB[10 NTU]  %s<=%s", 0x100},
        {turbidity[LAMP_C][0], water[LAMP_C], 1, "error : NTU_LC[1 NTU]   <= eau_LC          %s<=%s", 0x200},
        {turbidity[LAMP_C][1], turbidity[LAMP_C][0], 1, "error : NTU_LC[10 NTU]  <= NTU_LC[1 NTU]   %s<=%s", 0x400},
        {turbidity[LAMP_C][2], turbidity[LAMP_C][1], 1, "error : NTU_LC[100 NTU] <= NTU_LC[10 NTU]  %s<=%s", 0x800},
        {turbidity[LAMP_T][0], water[LAMP_T], 1, "error : NTU_LT[1 NTU]   <= eau_LT          %s<=%s", 0x1000},
        {turbidity[LAMP_T][1], turbidity[LAMP_T][0], 1, "error : NTU_LT[10 NTU]  <= NTU_LT[1 NTU]   %s<=%s", 0x2000},
        // Checks 15-18 share the bits of checks 11-14.
        {turbidity[LAMP_T][2], turbidity[LAMP_T][1], 1, "error : NTU_LT[100 NTU] <= NTU_LT[10 NTU]  %s<=%s", 0x400},
        {ta[OWN_10_PPB], water[LAMP_A], 1, "error : TA_10_LA   <= eau_LA      %s<=%s", 0x800},
        {tb[OWN_10_PPB], water[LAMP_B], 1, "error : TB_10_LB   <= eau_LB      %s<=%s", 0x1000},
        {tc[OWN_10_PPB], water[LAMP_C], 1, "error : TC_10_LC   <= eau_LC      %s<=%s", 0x2000},
        {ta[LAMP_T], water[LAMP_T], 1, "error : TA_100_LT  <= eau_LT     %s<=%s", 0x4000},
        {tb[LAMP_T], water[LAMP_T], 1, "error : TB_100_LT  <= eau_LT     %s<=%s", 0x8000},
        {tc[LAMP_T], water[LAMP_T], 1, "error : TC_100_LT  <= eau_LT     %s<=%s", 0x10000},
        {tb[LAMP_A], water[LAMP_A], 1, "error : TB_100_LA  <= eau_LA     %s<=%s", 0x20000},
        {tc[LAMP_A], water[LAMP_A], 1, "error : TC_100_LA  <= eau_LA     %s<=%s", 0x40000},
        {tb[LAMP_B], water[LAMP_B], 1, "error : TB_100_LB  <= eau_LB     %s<=%s", 0x80000},
        {tc[LAMP_B], water[LAMP_B], 1, "error : TC_100_LB  <= eau_LB     %s<=%s", 0x100000},
        {tb[LAMP_C], water[LAMP_C], 1, "error : TB_100_LC  <= eau_LC     %s<=%s", 0x200000},
        {tc[LAMP_C], water[LAMP_C], 1, "error : TC_100_LC  <= eau_LC     %s<=%s", 0x400000},
    };
    int bits = 0;
    for (const Tcheck& c : checks) {
        // Kind 1 is written as a negated comparison, so a pair for which greater-than is false in
        // every sense also fails.
        const bool failed = c.kind == 0 ? c.first >= c.second : !(c.first > c.second);
        if (!failed)
            continue;
        // Both values are formatted with shown_double into the message's two %s fields.
        log_printf(c.message, shown_double("%f", c.first).c_str(), shown_double("%f", c.second).c_str());
        bits |= c.bit;
    }
    return bits;
}

int Tfluo_calibration_calc::calibratedTracers() const
{
    int count = 0;
    for (int t = 0; t < 3; ++t) {
        const double at10 = tracer[t][OWN_10_PPB];
        // tracer[t][t] is the 100 ppb signal on the tracer's own lamp; water 5, 8 and 12 count,
        // while 5, 8 and 8 does not.
        const double at100 = tracer[t][t];
        if (!double_is_undefined(water[t]) && !double_is_undefined(at10) && !double_is_undefined(at100) &&
            water[t] < at10 && at10 < at100)
            ++count;
    }
    return count;
}

// A defined value is printed with "%7.2f", so 3.14159 becomes "   3.14". The returned pointer is
// into number_text and is overwritten by the next call, so each caller uses it before calling
// again.
const char* Tfluo_calibration_calc::formatValue(double x, Tconstants_form form)
{
    if (!double_is_undefined(x))
        number_text.printf("%7.2f", x);
    else if (form == CONSTANTS_SHOWN)
        number_text.assign("undefined");
    else
        // The marker itself, short: the reader takes any value from 1.7e308 up as no value.
        number_text.printf("%.3e", double_undefined());
    return number_text.c_str();
}

void Tfluo_calibration_calc::degenerateSamples(Tmy_string* out)
{
    // Starts empty so that add gives the first fragment the opening sentence and joins later ones
    // with "; ".
    out->assign("");
    // A value as the file holds it: rounded by its format.
    auto written = [this](double value) {
        double read = value;
        parse_decimal_number(formatValue(value), &read);
        return read;
    };
    auto add = [out](const Tmy_string& text) {
        out->append(out->length() ? "; " : "The samples give no curve: ");
        out->appendString(&text);
    };
    const char lamp_letters[4] = {'A', 'B', 'C', 'T'};
    const uint8_t names[3] = {tracer_a, tracer_b, tracer_c};
    const char* const point_levels[2] = {"10 ppb", "100 ppb"};
    for (int t = 0; t < 3; ++t) {
        // The tracer's 10 ppb and 100 ppb signals on its own lamp; an undefined point, or a pair
        // that calib_first_not_rising finds rising, adds nothing.
        const double points[2] = {written(tracer[t][OWN_10_PPB]), written(tracer[t][t])};
        int at = 0;
        if (double_is_undefined(points[0]) || double_is_undefined(points[1]) ||
            !calib_first_not_rising(points, 2, &at))
            continue;
        Tmy_string text;
        // Equal after rounding is reported as one shared signal; otherwise the 100 ppb signal fell
        // below the 10 ppb one.
        if (points[1] == points[0])
            text.printf("the %s samples of %s and %s give lamp %c one signal, %s mV", tracerName(names[t]),
                        point_levels[0], point_levels[1], lamp_letters[t], shown_double("%0.2f", points[0]).c_str());
        else
            text.printf("the %s samples of %s give lamp %c less than those of %s, %s mV below %s mV",
                        tracerName(names[t]), point_levels[1], lamp_letters[t], point_levels[0],
                        shown_double("%0.2f", points[1]).c_str(), shown_double("%0.2f", points[0]).c_str());
        add(text);
    }
    const char* const standard_names[3] = {"1 NTU", "10 NTU", "100 NTU"};
    double standards_written[3];
    bool defined = true;
    for (int k = 0; k < 3; ++k) {
        // The three standards on lamp T, rounded as written; if any one is undefined the whole
        // check is skipped.
        standards_written[k] = written(turbidity[LAMP_T][k]);
        defined = defined && !double_is_undefined(standards_written[k]);
    }
    int at = 0;
    if (!defined || !calib_first_not_rising(standards_written, 3, &at))
        return;
    // at names the standard where the curve stops rising, compared with the next; an at of 1
    // reports the 10 and 100 NTU samples.
    const double first = standards_written[at];
    const double second = standards_written[at + 1];
    Tmy_string text;
    if (second == first)
        text.printf("the samples of %s and %s give lamp T one signal, %s mV", standard_names[at],
                    standard_names[at + 1], shown_double("%0.2f", first).c_str());
    else
        text.printf("the samples of %s give lamp T less than those of %s, %s mV below %s mV", standard_names[at + 1],
                    standard_names[at], shown_double("%0.2f", second).c_str(), shown_double("%0.2f", first).c_str());
    add(text);
}

// Appends to text without clearing it, and does nothing when text is null. Only model codes 1 and
// 2 name a model, matching namesModel; any other gets just the serial number.
void Tfluo_calibration_calc::writeConstants(Tmy_string* text, Tconstants_form form)
{
    if (!text)
        return;
    // Writes one line per lamp, L1 to L4 for A, B, C and T, such as "L1    3.14".
    auto lamp_lines = [&](const double values[4]) {
        for (int lamp = 0; lamp < LAMP_COUNT; ++lamp)
            text->appendf("L%d %s\r\n", lamp + 1, formatValue(values[lamp], form));
    };
    text->append("               Calibration constants  -  ");
    if (model == 1)
        text->append("VEXL-PX1 fluorometer ");
    else if (model == 2)
        text->append("VEXL-PX2 fluorometer ");
    text->appendf("#%u\r\n", serial);
    text->append("               --------------------------------------------------\r\n");
    // Each field takes two digits, the year reduced modulo 100.
    text->appendf("                           Last calibration: %02d%02d%02d\r\n", year % 100, month, day);
    text->append("                                 Values in mV\r\n");
    text->append("\r\n\r\n");
    text->append(dashes);
    text->append("Eau\r\n");
    lamp_lines(water);
    const uint8_t names[3] = {tracer_a, tracer_b, tracer_c};
    for (int t = 0; t < 3; ++t) {
        text->append(dashes);
        text->appendf("%s\r\n", tracerName(names[t]));
        // Only a tracer's first four signals go here; its 10 ppb value appears in the calibration
        // lines below.
        lamp_lines(tracer[t]);
    }
    const char* const standard_names[3] = {"1 NTU\r\n", "10 NTU\r\n", "100 NTU\r\n"};
    for (int k = 0; k < 3; ++k) {
        text->append(dashes);
        text->append(standard_names[k]);
        // turbidity is stored per lamp, so each standard's column is gathered into one row of
        // four.
        const double values[4] = {turbidity[0][k], turbidity[1][k], turbidity[2][k], turbidity[3][k]};
        lamp_lines(values);
    }
    // The parameter lines that follow are fixed text, written the same for every calibration.
    text->append("----------------Programme parameters (must start on 1st column)---------------\r\n");
    text->append("1               Serial port in use (usually 1)\r\n");
    for (int t = 0; t < 3; ++t) {
        text->appendf("----------------Full calibration of tracer %d----------------------------------\r\n", t + 1);
        text->append("2               Number of calibration lines, increasing concentration\r\n");
        // The 10 ppb signal comes before the 100 ppb one because the header line asks for
        // increasing concentration.
        text->appendf("-8 %s      log(ppb) & signal (mV)\r\n", formatValue(tracer[t][OWN_10_PPB], form));
        text->appendf("-7 %s      log(ppb) & signal (mV)\r\n", formatValue(tracer[t][t], form));
    }
    text->append(dashes);
    text->append("4               Number of lamps (2 to 4)\r\n");
    text->append(dashes);
    text->append("0               Relay programming (no=0 yes=1)\r\n");
    text->append(dashes);
    text->append("100.0           Tracer concentration (ppb) used in L1 to L4 lines\r\n");
    text->append(dashes);
    text->append("001.0  25.0 0.015 -0.00010    FL Conductimeter gain, T compensation\r\n");
    text->append("-0.1659  1.0457  0.0019       Non-linearity correction\r\n");
    text->append(dashes);
    text->append("1               1= no datalogger 0= with datalogger 2= with Quindar\r\n");
}
