#include "data/ruvo_fluo.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/list.h"
#include "base/log.h"
#include "base/my_string.h"
#include "base/parse.h"
#include "base/regular_file.h"

namespace {

constexpr int LAMPS = 4;
constexpr int TRACERS = 3;
constexpr int TURBIDITY_LAMP = 3;
constexpr int STANDARDS = 3;  // 1, 10 and 100 NTU

// The calibration-constants text, walked line by line; each value line is split
// into blank-separated words.
class Tcalib_lines {
public:
    Tcalib_lines(const char* text, unsigned length) : p(text), end(text ? text + length : text) {}

    bool atEnd() const { return p >= end; }

    void skip(int lines)
    {
        for (int i = 0; i < lines && !atEnd(); ++i)
            advance();
    }

    // The words of the next line; none at the end of the text.
    const Tstring_tokenizer& words()
    {
        Tmy_string line;
        const char* start = p;
        advance();
        // A length of 0 would make append read up to a NUL: none past the end.
        if (p > start)
            line.append(start, static_cast<unsigned>(p - start));
        tokens.split(line.c_str(), " \t\r\n");
        return tokens;
    }

    int lineNumber() const { return number; }

private:
    void advance()
    {
        ++number;
        if (atEnd())
            return;
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
        p = lf ? static_cast<const char*>(lf) + 1 : end;
    }

    const char* p;
    const char* end;
    Tstring_tokenizer tokens;
    int number = 0;
};

// Word `index` into its text field whole; false when it is longer than the field
// (the field is then left empty). A missing word leaves the field as it is.
bool read_word(char* out, const Tstring_tokenizer& words, unsigned index)
{
    if (index >= words.count())
        return true;
    const Tmy_string& word = *words.item(index);
    if (word.length() > static_cast<unsigned>(CALIB_TEXT_MAX)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, word.c_str(), word.length() + 1);
    return true;
}

// Word `index` as a finite number; false (value untouched) when it is missing or no number.
bool read_number(const Tstring_tokenizer& words, unsigned index, double* value)
{
    if (index >= words.count())
        return false;
    double parsed = 0;
    if (parse_decimal_number(words.item(index)->c_str(), &parsed))
        return false;
    *value = parsed;
    return true;
}

bool read_integer(const Tstring_tokenizer& words, unsigned index, int* value)
{
    if (index >= words.count())
        return false;
    long long parsed = 0;
    if (parse_whole_number(words.item(index)->c_str(), INT_MIN, INT_MAX, &parsed, nullptr))
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

constexpr double PPB_FLOOR_A = 0.0105;
constexpr double PPB_FLOOR_BC = 0.1;
constexpr double NTU_FLOOR = 0.1;
constexpr double CONDUCTIVITY_FLOOR = 0.1;
// A net signal at or below zero counts as this, so that a signal at its water
// value converts as its neighbours a hundredth of a millivolt away do.
constexpr double NET_FLOOR = 0.01;

// A signal less its water (and turbidity effect), as the conversion takes it.
double net_signal(double difference)
{
    return difference > 0 ? difference : NET_FLOOR;
}

// log10 of the net signal; failed set when the signal is not above the reference.
double log_net(double signal, double reference, bool* failed)
{
    if (!(signal - reference > 0))
        *failed = true;
    return std::log10(net_signal(signal - reference));
}

double polynomial(const double* coefficients, int degree, double x)
{
    double value = 0;
    for (int k = degree; k >= 0; --k)
        value = value * x + coefficients[k];
    return value;
}

double determinant3(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// A converted value raised to its floor; one that is not finite (beyond a
// double) or was not converted is the no-value marker.
double floored(double value, double floor)
{
    if (double_is_undefined(value) || !std::isfinite(value))
        return double_undefined();
    return value > floor ? value : floor;
}

const char* const standard_labels[3] = {"1 NTU", "10 NTU", "100 NTU"};

}  // namespace

bool calib_first_not_rising(const double* values, int n, int* at)
{
    for (int i = 0; i + 1 < n; ++i)
        if (!(values[i + 1] > values[i])) {
            *at = i;
            return true;
        }
    return false;
}

bool polcoe(const double* x, const double* y, int n, double* coefficients, const char* label)
{
    if (!x || !y || !coefficients || n < 1 || n > CALIB_MAX_POINTS)
        return true;
    log_printf("polcoe  for  %s,  n=%d", label ? label : "", n);
    double s[CALIB_MAX_POINTS] = {};
    for (int i = 0; i < n; ++i)
        coefficients[i] = 0;
    // Two equal x leave a product of differences that rounding may make tiny
    // instead of 0: they are compared themselves.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (x[i] == x[j]) {
                log_printf("polcoe  for  %s: two points at x=%0.3f, no polynomial", label ? label : "", x[i]);
                return true;
            }
    // s: the coefficients of the master polynomial, the product of (x - x_i).
    s[n - 1] = -x[0];
    for (int i = 1; i < n; ++i) {
        for (int j = n - 1 - i; j < n - 1; ++j)
            s[j] -= x[i] * s[j + 1];
        s[n - 1] -= x[i];
    }
    for (int j = 0; j < n; ++j) {
        double phi = n;
        for (int k = n - 1; k >= 1; --k)
            phi = k * s[k] + x[j] * phi;
        if (phi == 0) {
            log_printf("polcoe  for  %s: two points at x=%0.3f, no polynomial", label ? label : "", x[j]);
            for (int i = 0; i < n; ++i)
                coefficients[i] = 0;
            return true;
        }
        const double ff = y[j] / phi;
        double b = 1;
        for (int k = n - 1; k >= 0; --k) {
            coefficients[k] += b * ff;
            b = s[k] + x[j] * b;
        }
    }
    for (int i = 0; i < n; ++i)
        log_printf("#%d   [%0.3f,%0.3f]  : %0.3f", i, x[i], y[i], coefficients[i]);
    return false;
}

void Truvo_fluo::clear()
{
    *this = Truvo_fluo();
}

int Truvo_fluo::getcalib(const char* path, int verbose)
{
    valid = false;
    if (!path)
        return read_result = CALIB_NO_PATH;
    if (verbose & 1)
        log_printf("Truvo_fluo::getcalib(%s)", path);
    Tmy_string text;
    Tfile_read_error error;
    if (text.loadFile(path, &error, calibration_file_max_bytes) != 0) {
        log_printf("ERROR : calibration file %s %s", path, file_read_error_text(error).c_str());
        return read_result = CALIB_CANNOT_OPEN;
    }
    return getcalibText(text.c_str(), text.length());
}

void Truvo_fluo::unconvertibleNames(Tmy_string* out) const
{
    out->assign("");
    auto add = [out](const char* name) {
        if (out->length())
            out->append(", ");
        out->append(name);
    };
    static const char* const letters[TRACERS] = {"A", "B", "C"};
    for (int tracer = 0; tracer < TRACERS; ++tracer)
        if (!convertible(tracer))
            add(letters[tracer]);
    if (!turbidityConvertible())
        add("turbidity");
}

bool Truvo_fluo::turbidityConvertible() const
{
    return loaded() && turbidity_defined && !turbidity_degenerate;
}

bool Truvo_fluo::convertsAlone(int tracer) const
{
    if (tracer < 0 || tracer >= TRACERS || tracer_degenerate[tracer] || !water_defined[tracer])
        return false;
    // Without a fit the tracer converts in proportion to its own signal, which
    // must differ from the water's.
    return fit_degree[tracer] > 0 ? fit_defined[tracer] : M_defined[tracer][tracer] && M[tracer][tracer] != 0;
}

void Truvo_fluo::degenerateText(const Tcalib_degenerate& entry, Tmy_string* out) const
{
    out->assign("");
    const int part = entry.part;
    if (part < 0 || part > CALIB_PART_TURBIDITY)
        return;
    if (part == CALIB_PART_TURBIDITY)
        out->assign("turbidity: ");
    else
        out->printf("%stracer %d (%s): ", entry.effect ? "turbidity effect on " : "", part + 1,
                    texts[CALIB_TEXT_TRACER1 + part]);
    const std::string first = shown_double("%0.2f", entry.first_value);
    const std::string second = shown_double("%0.2f", entry.second_value);
    if (part == CALIB_PART_TURBIDITY || entry.effect) {
        const char* a = standard_labels[entry.first < 0 || entry.first > 2 ? 0 : entry.first];
        const char* b = standard_labels[entry.second < 0 || entry.second > 2 ? 0 : entry.second];
        if (entry.kind == Tcalib_degenerate::ONE_SIGNAL)
            out->appendf("the %s and %s standards have one signal on lamp T, %s mV", a, b, first.c_str());
        else
            out->appendf("lamp T's signal in the %s standard, %s mV, is below its signal in the %s standard, %s mV", b,
                         second.c_str(), a, first.c_str());
        return;
    }
    const int p1 = entry.first + 1;
    const int p2 = entry.second + 1;
    switch (entry.kind) {
    case Tcalib_degenerate::ONE_SIGNAL:
        out->appendf("points %d and %d have one signal, %s mV", p1, p2, first.c_str());
        break;
    case Tcalib_degenerate::SIGNAL_FALLS:
        out->appendf("point %d has a lower signal than point %d, %s mV below %s mV", p2, p1, second.c_str(),
                     first.c_str());
        break;
    case Tcalib_degenerate::ONE_CONCENTRATION:
        out->appendf("points %d and %d have one concentration, log %s", p1, p2, first.c_str());
        break;
    case Tcalib_degenerate::CONCENTRATION_FALLS:
        out->appendf("point %d has a lower concentration than point %d, log %s below %s", p2, p1, second.c_str(),
                     first.c_str());
        break;
    }
}

void Truvo_fluo::uncorrectedNames(Tmy_string* out) const
{
    out->assign("");
    static const char* const letters[TRACERS] = {"A", "B", "C"};
    for (int tracer = 0; tracer < TRACERS; ++tracer)
        if (convertible(tracer) && !effect_defined[tracer]) {
            if (out->length())
                out->append(", ");
            out->append(letters[tracer]);
        }
}

void Truvo_fluo::unconvertedNote(const bool selected[3], Tmy_string* out) const
{
    out->assign("");
    if (!selected || !loaded())
        return;
    static const char* const letters[TRACERS] = {"A", "B", "C"};
    int ticked = 0;
    for (int tracer = 0; tracer < TRACERS; ++tracer)
        ticked += selected[tracer] ? 1 : 0;
    auto lacks = [&](int tracer) { return ticked == 1 ? !convertible(tracer) : lacksTogether(tracer, selected); };
    Tmy_string lacking;
    Tmy_string all;
    Tmy_string rest;
    int lacking_count = 0;
    auto add = [](Tmy_string* list, const char* letter) {
        if (list->length())
            list->append(", ");
        list->append(letter);
    };
    for (int tracer = 0; tracer < TRACERS; ++tracer) {
        if (!selected[tracer])
            continue;
        add(&all, letters[tracer]);
        if (lacks(tracer)) {
            add(&lacking, letters[tracer]);
            ++lacking_count;
        } else {
            add(&rest, letters[tracer]);
        }
    }
    if (lacking_count == 0) {
        if (ticked > 1 && !solvableTogether(selected))
            out->printf("ppb not converted: the constants of the ticked tracers %s give no solution together "
                        "(their determinant is 0)",
                        all.c_str());
        return;
    }
    out->printf("ppb not converted: the ticked tracer%s %s %s no constants", lacking_count > 1 ? "s" : "",
                lacking.c_str(), lacking_count > 1 ? "have" : "has");
    if (ticked == 1)
        return;
    out->appendf("; the ticked tracers %s are solved together, so none of them converts", all.c_str());
    if (rest.length())
        out->appendf("; untick %s to convert %s", lacking.c_str(), rest.c_str());
}

bool Truvo_fluo::lacksTogether(int tracer, const bool selected[3]) const
{
    // Solved together, each ticked tracer needs its water and its signal on
    // every ticked lamp, and points that give a curve.
    if (tracer_degenerate[tracer] || !water_defined[tracer])
        return true;
    for (int lamp = 0; lamp < TRACERS; ++lamp)
        if (selected[lamp] && !M_defined[lamp][tracer])
            return true;
    return false;
}

bool Truvo_fluo::solvableTogether(const bool selected[3]) const
{
    // A determinant is taken as 0 when it is below a rounding's worth of its
    // terms: a set of tracers whose signals are not independent must not
    // convert through the remainder of a cancellation.
    constexpr double relative_zero = 1e-9;
    auto solvable = [&](double det, double terms) {
        return concentration != 0 && std::fabs(det) > relative_zero * terms / std::fabs(concentration);
    };
    const int count = (selected[0] ? 1 : 0) + (selected[1] ? 1 : 0) + (selected[2] ? 1 : 0);
    if (count == 3) {
        double terms = 0;
        for (int column = 0; column < TRACERS; ++column) {
            const int b = (column + 1) % TRACERS;
            const int c = (column + 2) % TRACERS;
            terms += std::fabs(M[0][column] * M[1][b] * M[2][c]) + std::fabs(M[0][column] * M[1][c] * M[2][b]);
        }
        return solvable(D3, terms);
    }
    if (count != 2)
        return false;
    const int i = selected[0] ? 0 : 1;
    const int j = selected[2] ? 2 : 1;
    const double det = i == 0 && j == 1 ? D_AB : i == 1 ? D_BC : D_CA;
    return solvable(det, std::fabs(M[i][i] * M[j][j]) + std::fabs(M[i][j] * M[j][i]));
}

bool Truvo_fluo::convertible(int tracer) const
{
    return loaded() && convertsAlone(tracer);
}

int Truvo_fluo::getcalibText(const char* text, unsigned length)
{
    valid = false;
    degenerate.clear();
    for (bool& flag : tracer_degenerate)
        flag = false;
    turbidity_degenerate = false;
    int bits = 0;
    Tcalib_lines in(text, length);
    int missing = 0;
    int first_missing_line = 0;
    auto note_missing = [&]() {
        if (missing++ == 0)
            first_missing_line = in.lineNumber();
    };
    auto number = [&](const Tstring_tokenizer& words, unsigned index, double* value) {
        if (!read_number(words, index, value))
            note_missing();
    };
    auto integer = [&](const Tstring_tokenizer& words, int* value) {
        if (!read_integer(words, 0, value))
            note_missing();
    };
    auto lamp_lines = [&](double values[LAMPS][3], int column) {
        for (int lamp = 0; lamp < LAMPS; ++lamp)
            number(in.words(), 1, &values[lamp][column]);
    };
    static const char* const text_names[CALIB_TEXT_COUNT] = {
        "model",         "serial",          "water label",       "tracer name 1",    "tracer name 2",
        "tracer name 3", "turbidity label 1", "turbidity label 2", "turbidity label 3",
    };
    auto word = [&](const Tstring_tokenizer& words, unsigned index, int field) {
        const unsigned long long size = index < words.count() ? words.item(index)->length() : 0;
        if (read_word(texts[field], words, index))
            return;
        log_printf("Truvo_fluo::getcalib: line %d: the %s is %llu bytes, its field holds %d", in.lineNumber(),
                   text_names[field], size, CALIB_TEXT_MAX);
        bits |= CALIB_TEXT_TOO_LONG;
    };

    {
        const Tstring_tokenizer& words = in.words();
        word(words, 3, CALIB_TEXT_MODEL);
        word(words, 5, CALIB_TEXT_SERIAL);
    }
    in.skip(6);
    word(in.words(), 0, CALIB_TEXT_WATER);
    for (int lamp = 0; lamp < LAMPS; ++lamp)
        number(in.words(), 1, &water[lamp]);
    for (int tracer = 0; tracer < TRACERS; ++tracer) {
        in.skip(1);
        word(in.words(), 0, CALIB_TEXT_TRACER1 + tracer);
        lamp_lines(S, tracer);
    }
    for (int standard = 0; standard < STANDARDS; ++standard) {
        in.skip(1);
        word(in.words(), 0, CALIB_TEXT_TURBIDITY1 + standard);
        lamp_lines(U, standard);
    }
    in.skip(2);

    // Tracer fits: log concentration against log10 of the net signal of the tracer's own lamp.
    for (int tracer = 0; tracer < TRACERS; ++tracer) {
        in.skip(1);
        int points = 0;
        integer(in.words(), &points);
        if (points < 1 || points > CALIB_MAX_POINTS) {
            log_printf("Truvo_fluo::getcalib: tracer #%d: %d calibration lines, 1 to %d expected", tracer + 1, points,
                       CALIB_MAX_POINTS);
            bits |= CALIB_POINT_COUNT;
            fit_degree[tracer] = 0;
            in.skip(points);
            continue;
        }
        double x[CALIB_MAX_POINTS] = {};
        double y[CALIB_MAX_POINTS] = {};
        double signals[CALIB_MAX_POINTS] = {};
        bool points_read = true;
        fit_defined[tracer] = true;
        for (int i = 0; i < points; ++i) {
            const Tstring_tokenizer& words = in.words();
            if (!read_number(words, 0, &y[i]) || !read_number(words, 1, &signals[i])) {
                note_missing();
                points_read = false;
                continue;
            }
            if (double_is_undefined(signals[i]))
                fit_defined[tracer] = false;
            bool not_above = false;
            x[i] = log_net(signals[i], water[tracer], &not_above);
            if (not_above)
                bits |= CALIB_TRACER_NOT_ABOVE_WATER;
        }
        fit_degree[tracer] = 0;
        if (!points_read)
            continue;
        // Two or three points make a fit, defined or not: a block without
        // measurements never falls back to the proportional conversion.
        fit_degree[tracer] = points - 1;
        if (!fit_defined[tracer]) {
            // A fit through the marker would log the marker's logarithm as a point.
            log_printf("Truvo_fluo::getcalib: tracer #%d: signals without a measurement, no fit", tracer + 1);
            continue;
        }
        // The points rise in concentration and in signal, or they give no
        // curve to read a concentration from.
        int at = 0;
        Tcalib_degenerate entry;
        entry.part = tracer;
        if (calib_first_not_rising(y, points, &at)) {
            entry.kind = y[at + 1] == y[at] ? Tcalib_degenerate::ONE_CONCENTRATION
                                            : Tcalib_degenerate::CONCENTRATION_FALLS;
            entry.first_value = y[at];
            entry.second_value = y[at + 1];
        } else if (calib_first_not_rising(signals, points, &at)) {
            entry.kind = signals[at + 1] == signals[at] ? Tcalib_degenerate::ONE_SIGNAL
                                                        : Tcalib_degenerate::SIGNAL_FALLS;
            entry.first_value = signals[at];
            entry.second_value = signals[at + 1];
        } else {
            if (points >= 2) {
                Tmy_string label;
                label.printf("tracer #%d", tracer + 1);
                for (double& k : tracer_fit[tracer])
                    k = 0;
                // Only signals that are not above the water (a refused file)
                // give two equal x: the tracer then converts in proportion.
                if (polcoe(x, y, points, tracer_fit[tracer], label.c_str()))
                    fit_degree[tracer] = 0;
            }
            continue;
        }
        entry.first = at;
        entry.second = at + 1;
        degenerate.push_back(entry);
        tracer_degenerate[tracer] = true;
    }

    in.skip(1);
    integer(in.words(), &lamp_count);
    in.skip(3);
    number(in.words(), 0, &concentration);
    in.skip(1);
    {
        const Tstring_tokenizer& words = in.words();
        for (int i = 0; i < 4; ++i)
            number(words, static_cast<unsigned>(i), &conductimeter[i]);
    }
    {
        const Tstring_tokenizer& words = in.words();
        for (int i = 0; i < 3; ++i)
            number(words, static_cast<unsigned>(i), &nonlinearity[i]);
    }
    if (missing > 0) {
        log_printf("Truvo_fluo::getcalib: %d values missing or not numbers, the first on line %d", missing,
                   first_missing_line);
        bits |= CALIB_VALUE_MISSING;
    }

    if (lamp_count < 2 || lamp_count > 5)
        bits |= CALIB_LAMP_COUNT;

    // Signals the calibration had no sample for: what rests on them stays unconverted.
    auto defined = [](double value) { return !double_is_undefined(value); };
    for (int lamp = 0; lamp < LAMPS; ++lamp)
        water_defined[lamp] = defined(water[lamp]);
    auto standards_defined = [&](int lamp) {
        return water_defined[lamp] && defined(U[lamp][0]) && defined(U[lamp][1]) && defined(U[lamp][2]);
    };
    turbidity_defined = standards_defined(TURBIDITY_LAMP);
    bool all_defined = turbidity_defined;
    for (int lamp = 0; lamp < TRACERS; ++lamp) {
        effect_defined[lamp] = turbidity_defined && standards_defined(lamp);
        fit_defined[lamp] = fit_defined[lamp] && water_defined[lamp];
        all_defined = all_defined && standards_defined(lamp) && fit_defined[lamp];
        for (int tracer = 0; tracer < TRACERS; ++tracer) {
            M_defined[lamp][tracer] = water_defined[lamp] && defined(S[lamp][tracer]);
            all_defined = all_defined && M_defined[lamp][tracer];
        }
    }
    for (int tracer = 0; tracer < TRACERS; ++tracer)
        all_defined = all_defined && defined(S[TURBIDITY_LAMP][tracer]);
    if (!all_defined) {
        log_printf("Truvo_fluo::getcalib: signals without a measurement in the file, their conversions are off");
        bits |= CALIB_VALUE_UNDEFINED;
    }

    for (int lamp = 0; lamp < TRACERS; ++lamp) {
        for (int tracer = 0; tracer < TRACERS; ++tracer)
            M[lamp][tracer] = S[lamp][tracer] - water[lamp];
        // A constant on an undefined signal is shown as such, not as the marker's digits.
        auto shown = [&](int tracer) {
            return M_defined[lamp][tracer] ? shown_double("%0.3f", M[lamp][tracer]) : shown_double("%0.3f", double_undefined());
        };
        log_printf(" (   %s   %s   %s  )", shown(0).c_str(), shown(1).c_str(), shown(2).c_str());
    }
    if (concentration != 0) {
        D3 = determinant3(M) / concentration;
        D_AB = (M[0][0] * M[1][1] - M[0][1] * M[1][0]) / concentration;
        D_BC = (M[1][1] * M[2][2] - M[1][2] * M[2][1]) / concentration;
        D_CA = (M[0][0] * M[2][2] - M[2][0] * M[0][2]) / concentration;
    }

    // The turbidity lamp's standards rise from 1 to 100 NTU, or they give no
    // turbidity curve; two with one signal give no turbidity effect either.
    Tcalib_degenerate standards_entry;
    bool standards_degenerate = false;
    if (turbidity_defined) {
        const double* signals = U[TURBIDITY_LAMP];
        int at = 0;
        if (calib_first_not_rising(signals, STANDARDS, &at)) {
            standards_degenerate = true;
            standards_entry.part = CALIB_PART_TURBIDITY;
            standards_entry.kind =
                signals[at + 1] == signals[at] ? Tcalib_degenerate::ONE_SIGNAL : Tcalib_degenerate::SIGNAL_FALLS;
            standards_entry.first = at;
            standards_entry.second = at + 1;
            standards_entry.first_value = signals[at];
            standards_entry.second_value = signals[at + 1];
            degenerate.push_back(standards_entry);
            turbidity_degenerate = true;
        }
    }

    // Effect of turbidity on each tracer lamp, against the turbidity lamp.
    double t[STANDARDS];
    bool not_above = false;
    for (int k = 0; k < STANDARDS; ++k)
        t[k] = log_net(U[TURBIDITY_LAMP][k], water[TURBIDITY_LAMP], &not_above);
    if (not_above)
        bits |= CALIB_TURBIDITY_LAMP_NOT_ABOVE_WATER;
    for (int lamp = 0; lamp < TRACERS; ++lamp) {
        double y[STANDARDS];
        not_above = false;
        for (int k = 0; k < STANDARDS; ++k)
            y[k] = log_net(U[lamp][k], water[lamp], &not_above);
        if (not_above)
            bits |= CALIB_TURBIDITY_EFFECT_NOT_ABOVE_WATER;
        if (!effect_defined[lamp]) {
            log_printf("Truvo_fluo::getcalib: turbidity effect on tracer #%d: no turbidity standards, none taken off",
                       lamp + 1);
            continue;
        }
        Tmy_string label;
        label.printf("turbidity effect on tracer #%d", lamp + 1);
        if (polcoe(t, y, STANDARDS, turbidity_effect[lamp], label.c_str())) {
            // Only standards with one signal on lamp T (or logs that the net
            // floor makes equal) leave no effect to fit.
            Tcalib_degenerate entry = standards_entry;
            if (!standards_degenerate || entry.kind != Tcalib_degenerate::ONE_SIGNAL) {
                entry.kind = Tcalib_degenerate::ONE_SIGNAL;
                entry.first = t[0] == t[1] ? 0 : t[1] == t[2] ? 1 : 0;
                entry.second = t[0] == t[1] ? 1 : 2;
                entry.first_value = U[TURBIDITY_LAMP][entry.first];
                entry.second_value = U[TURBIDITY_LAMP][entry.second];
            }
            entry.part = lamp;
            entry.effect = true;
            degenerate.push_back(entry);
            tracer_degenerate[lamp] = true;
        }
    }

    // Turbidity curve log10(NTU) = a + b x + q x^2 through (x1, 0), (x2, 1), (x3, 2).
    double xs[STANDARDS];
    for (int k = 0; k < STANDARDS; ++k)
        xs[k] = std::log10(net_signal(U[TURBIDITY_LAMP][k] - water[TURBIDITY_LAMP]));
    const double x1 = xs[0], x2 = xs[1], x3 = xs[2];
    const double d = (x2 - x1) * (x3 * x3 - x2 * x2) - (x3 - x2) * (x2 * x2 - x1 * x1);
    if (d != 0) {
        turbidity_fit[1] = ((x3 * x3 - x2 * x2) - (x2 * x2 - x1 * x1)) / d;
        turbidity_fit[2] = ((x2 - x1) - (x3 - x2)) / d;
    }
    // + 0.0: a = -0 x b would show as "-0.000000".
    turbidity_fit[0] = -x1 * turbidity_fit[1] - x1 * x1 * turbidity_fit[2] + 0.0;

    // Said only of a file that is otherwise taken: one refused already (all
    // its standards 0, say) has no curve for a reason of its own.
    if (!degenerate.empty() && (bits & ~CALIB_VALUE_UNDEFINED) == 0) {
        Tmy_string line;
        for (const Tcalib_degenerate& entry : degenerate) {
            degenerateText(entry, &line);
            log_printf("Truvo_fluo::getcalib: %s: not converted", line.c_str());
        }
        bits |= CALIB_DEGENERATE;
    }

    valid = bits == 0;
    read_result = bits;
    return bits;
}

void Truvo_fluo::convert(Tppb_sample* sample, const bool selected[3], double turbidity_factor) const
{
    if (!sample)
        return;
    const bool none[TRACERS] = {false, false, false};
    if (!selected)
        selected = none;
    const Tppb_sample& s = *sample;
    double ppb[TRACERS] = {double_undefined(), double_undefined(), double_undefined()};
    double turbidity = double_undefined();
    double conductivity = double_undefined();

    // The water comes off every lamp signal; the turbidity reading adds the
    // correction for the light the turbidity sends into each lamp.
    double l = 0;
    if (s.turbidity_valid) {
        l = std::log10(net_signal(s.turbidity_mV - water[TURBIDITY_LAMP]));
        if (turbidity_defined && !turbidity_degenerate)
            turbidity = std::pow(10.0, polynomial(turbidity_fit, 2, l));
    }
    double net[TRACERS] = {};
    for (int lamp = 0; lamp < TRACERS; ++lamp) {
        if (!s.lamp_valid[lamp])
            continue;
        double effect = 0;
        // Without turbidity standards there is no effect to take off: the
        // signal converts uncorrected, as without a turbidity reading.
        if (s.turbidity_valid && effect_defined[lamp] && turbidity_factor != 0)
            effect = std::pow(10.0, polynomial(turbidity_effect[lamp], 2, l)) * turbidity_factor;
        net[lamp] = net_signal(s.lamp_mV[lamp] - water[lamp] - effect);
    }

    if (s.conductivity_valid) {
        const double d = s.temperature - conductimeter[1];
        const double compensation = 1 + conductimeter[2] * d + conductimeter[3] * d * d;
        // No compensation at this temperature: nothing converted.
        if (compensation != 0) {
            const double v = conductimeter[0] / compensation * s.conductivity_raw;
            const double w = v > 0 ? std::log10(v) : 0;
            conductivity = std::pow(10.0, polynomial(nonlinearity, 2, w));
        }
    }

    const int selected_count = (selected[0] ? 1 : 0) + (selected[1] ? 1 : 0) + (selected[2] ? 1 : 0);
    if (selected_count == 1) {
        const int x = selected[0] ? 0 : selected[1] ? 1 : 2;
        if (s.lamp_valid[x] && convertsAlone(x))
            ppb[x] = fit_degree[x] > 0 ? std::pow(10.0, 9 + polynomial(tracer_fit[x], fit_degree[x], std::log10(net[x])))
                                       : concentration * net[x] / M[x][x];
    } else if (selected_count > 1) {
        // Solved together: every ticked lamp read, every ticked tracer with
        // its constants, and a determinant that is not 0.
        bool solvable = solvableTogether(selected);
        for (int x = 0; x < TRACERS; ++x)
            if (selected[x] && (!s.lamp_valid[x] || lacksTogether(x, selected)))
                solvable = false;
        if (solvable && selected_count == 2) {
            const int i = selected[0] ? 0 : 1;
            const int j = selected[2] ? 2 : 1;
            const double det = i == 0 && j == 1 ? D_AB : i == 1 ? D_BC : D_CA;
            ppb[i] = (net[i] * M[j][j] - net[j] * M[i][j]) / det;
            ppb[j] = (net[j] * M[i][i] - net[i] * M[j][i]) / det;
        } else if (solvable) {
            for (int x = 0; x < TRACERS; ++x) {
                double replaced[3][3];
                for (int lamp = 0; lamp < TRACERS; ++lamp)
                    for (int tracer = 0; tracer < TRACERS; ++tracer)
                        replaced[lamp][tracer] = tracer == x ? net[lamp] : M[lamp][tracer];
                ppb[x] = determinant3(replaced) / D3;
            }
        }
    }

    for (int x = 0; x < TRACERS; ++x)
        sample->ppb[x] = floored(ppb[x], x == 0 ? PPB_FLOOR_A : PPB_FLOOR_BC);
    sample->turbidity = floored(turbidity, NTU_FLOOR);
    sample->conductivity = floored(conductivity, CONDUCTIVITY_FLOOR);
}
