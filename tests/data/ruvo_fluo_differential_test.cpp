// The conversion of lamp signals held against a second implementation written
// here from the formulas: interpolation through the points in Lagrange's form
// instead of polynomial coefficients, Gaussian elimination instead of
// determinants. Generated constants files (some with points that give no
// curve, signals the calibration had no sample for, or faults that refuse the
// file) and samples that sit exactly on the water values, the standards and
// the tracer points, or a hundredth of a millivolt beside them.
//
// Seeds 1-5 run by default; CALYXO_PPB_SEEDS=N runs seeds 1-N.

#include "data/ruvo_fluo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/parse.h"
#include "tests/support/recording_program.h"
#include "tests/support/seed_count.h"

namespace {

// A value written where the calibration has no sample; undefined() counts anything at or above
// 1.7e308 as such, so the value still counts as undefined after it is written out and read back at
// two decimals.
constexpr double marker = 1.797e308;

bool undefined(double v)
{
    return v >= 1.7e308;
}

// ---------------------------------------------------------------------------
// A generated constants file: the values as written (hundredths of a mV).

struct Tgenerated {
    std::string model = "VEXL-PX2";
    std::string serial = "#1234";
    std::string names[3] = {"Uranine", "SulforhodamineB", "AminoGacid"};
    // Per lamp, the signal in water; every net signal below is a lamp's signal minus this.
    double water[4] = {};
    // Signal of each of the four lamps for each tracer at the ppb given in concentration; lamp 3
    // reads turbidity, so its row stays close to its water value.
    double S[4][3] = {};  // lamp, tracer
    // Each lamp at the 1, 10 and 100 NTU standards, in the order of the labels in file_text.
    double U[4][3] = {};  // lamp, standard
    int points[3] = {2, 2, 2};
    // Per tracer, log10 of the concentration in g/l of each point, written as a whole number;
    // convert adds 9, so -7 stands for 100 ppb.
    double y[3][3] = {};
    double signal[3][3] = {};
    int lamp_count = 4;
    double concentration = 100.0;
    double conductimeter[4] = {1.0, 25.0, 0.015, -0.0001};
    double nonlinearity[3] = {-0.1659, 1.0457, 0.0019};
    std::string what;  // the variant, for the failure message
};

std::string formatted(double v)
{
    // Four hundred bytes because the marker printed with %7.2f runs to over three hundred digits.
    char text[400];
    std::snprintf(text, sizeof text, "%7.2f", v);
    return text;
}

std::string file_text(const Tgenerated& g)
{
    const std::string dashes = std::string(78, '-') + "\r\n";
    // One block of the L1 to L4 lines, taking one column of a lamp-by-tracer or lamp-by-standard
    // table.
    auto lamps = [&](const double values[4][3], int column) {
        std::string t;
        for (int lamp = 0; lamp < 4; ++lamp)
            t += "L" + std::to_string(lamp + 1) + " " + formatted(values[lamp][column]) + "\r\n";
        return t;
    };
    std::string t = "               Calibration constants  -  " + g.model + " fluorometer " + g.serial + "\r\n";
    t += "               --------------------------------------------------\r\n";
    t += "                           Last calibration: 261210\r\n";
    t += "                                 Values in mV\r\n\r\n\r\n";
    t += dashes + "Eau\r\n";
    for (int lamp = 0; lamp < 4; ++lamp)
        t += "L" + std::to_string(lamp + 1) + " " + formatted(g.water[lamp]) + "\r\n";
    for (int tracer = 0; tracer < 3; ++tracer)
        t += dashes + g.names[tracer] + "\r\n" + lamps(g.S, tracer);
    const char* labels[3] = {"1 NTU", "10 NTU", "100 NTU"};
    for (int k = 0; k < 3; ++k)
        t += dashes + labels[k] + "\r\n" + lamps(g.U, k);
    t += "----------------Programme parameters (must start on 1st column)---------------\r\n";
    t += "1               Serial port in use (usually 1)\r\n";
    for (int tracer = 0; tracer < 3; ++tracer) {
        t += "----------------Full calibration of tracer " + std::to_string(tracer + 1) +
             "----------------------------------\r\n";
        t += std::to_string(g.points[tracer]) + "               Number of calibration lines, increasing concentration\r\n";
        for (int i = 0; i < g.points[tracer]; ++i) {
            char y[32];
            std::snprintf(y, sizeof y, "%d", static_cast<int>(g.y[tracer][i]));
            t += std::string(y) + " " + formatted(g.signal[tracer][i]) + "      log(ppb) & signal (mV)\r\n";
        }
    }
    t += dashes + std::to_string(g.lamp_count) + "               Number of lamps (2 to 4)\r\n";
    t += dashes + "0               Relay programming (no=0 yes=1)\r\n";
    char line[160];
    std::snprintf(line, sizeof line, "%0.1f           Tracer concentration (ppb) used in L1 to L4 lines\r\n",
                  g.concentration);
    t += dashes + line;
    std::snprintf(line, sizeof line, "%0.4f  %0.2f %0.4f %0.6f    FL Conductimeter gain, T compensation\r\n",
                  g.conductimeter[0], g.conductimeter[1], g.conductimeter[2], g.conductimeter[3]);
    t += dashes + line;
    std::snprintf(line, sizeof line, "%0.4f  %0.4f  %0.4f       Non-linearity correction\r\n", g.nonlinearity[0],
                  g.nonlinearity[1], g.nonlinearity[2]);
    t += line;
    t += dashes + "1               1= no datalogger 0= with datalogger 2= with Quindar\r\n";
    return t;
}

// Hundredths, as the file holds them.
double hundredths(std::mt19937_64& rng, double low, double high)
{
    // Drawn as a whole number of hundredths and divided back, so each value prints in two decimals
    // exactly as it is held and reads back unchanged.
    std::uniform_int_distribution<long long> d(std::llround(low * 100), std::llround(high * 100));
    return static_cast<double>(d(rng)) / 100.0;
}

Tgenerated generate(std::mt19937_64& rng)
{
    Tgenerated g;
    for (int lamp = 0; lamp < 4; ++lamp)
        g.water[lamp] = hundredths(rng, 20, 80);
    // Lamps 0 to 2 each see their own tracer 300 to 1500 mV above water and the other tracers 2 to
    // 200 mV above it, which keeps the mixture matrix of a normal file well away from singular.
    for (int lamp = 0; lamp < 3; ++lamp)
        for (int tracer = 0; tracer < 3; ++tracer)
            g.S[lamp][tracer] =
                g.water[lamp] + (lamp == tracer ? hundredths(rng, 300, 1500) : hundredths(rng, 2, 200));
    for (int tracer = 0; tracer < 3; ++tracer)
        g.S[3][tracer] = g.water[3] + hundredths(rng, 1, 20);
    for (int lamp = 0; lamp < 4; ++lamp) {
        // Each standard sits strictly above the one before it and above water, so a file with no
        // variant has a rising turbidity curve and three distinct logs.
        const double one = g.water[lamp] + hundredths(rng, 0.5, 8);
        const double ten = one + hundredths(rng, 3, 60);
        g.U[lamp][0] = one;
        g.U[lamp][1] = ten;
        g.U[lamp][2] = ten + hundredths(rng, 20, 300);
    }
    std::uniform_int_distribution<int> count(1, 3);
    for (int tracer = 0; tracer < 3; ++tracer) {
        // One tracer in four gets 1 to 3 points, the others 2. For n = 3 the y values are -9, -8,
        // -7, that is 1, 10 and 100 ppb, and the signals rise 0.2 to 9 mV per step.
        const int n = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? count(rng) : 2;
        g.points[tracer] = n;
        double signal = g.water[tracer] + hundredths(rng, 2, 40);
        for (int i = 0; i < n; ++i) {
            g.y[tracer][i] = -7 - (n - 1) + i;
            g.signal[tracer][i] = signal;
            signal += hundredths(rng, 20, 900);
        }
        // The last point at 100 ppb is the tracer's L line, as the writer has it.
        if (n >= 2)
            g.S[tracer][tracer] = g.signal[tracer][n - 1];
    }
    g.concentration = 100.0;

    // One variant in two: a file with an edge.
    std::uniform_int_distribution<int> variant(0, 23);
    const int tracer = std::uniform_int_distribution<int>(0, 2)(rng);
    // Only cases 0 to 16 of the 24 change the file. Cases 0 to 2 also change nothing when the
    // tracer has a single point, and then what stays empty.
    switch (variant(rng)) {
    case 0:
        if (g.points[tracer] >= 2) {
            const int at = std::uniform_int_distribution<int>(0, g.points[tracer] - 2)(rng);
            g.signal[tracer][at + 1] = g.signal[tracer][at];
            g.what = "tracer points with one signal";
        }
        break;
    case 1:
        if (g.points[tracer] >= 2) {
            const int at = std::uniform_int_distribution<int>(0, g.points[tracer] - 2)(rng);
            std::swap(g.signal[tracer][at], g.signal[tracer][at + 1]);
            g.what = "tracer signal falling";
        }
        break;
    case 2:
        if (g.points[tracer] >= 2) {
            g.y[tracer][1] = g.y[tracer][0];
            g.what = "tracer points with one concentration";
        }
        break;
    case 3: {
        const int at = std::uniform_int_distribution<int>(0, 1)(rng);
        // Either standard copies the one below it, so two of the turbidity logs are equal.
        g.U[3][at + 1] = g.U[3][at];
        g.what = "turbidity standards with one signal";
        break;
    }
    case 4:
        // The 1 and 100 NTU standards share one signal, so the three values neither rise nor are
        // all distinct.
        g.U[3][2] = g.U[3][0];
        g.what = "1 and 100 NTU with one signal";
        break;
    case 5:
        // The logs stay distinct but stop rising, so the file has no turbidity curve while the
        // lamps keep their turbidity effect.
        std::swap(g.U[3][1], g.U[3][2]);
        g.what = "turbidity standards falling";
        break;
    case 6:
        // Tracer 2's signals those of tracer 1: the two are not independent.
        for (int lamp = 0; lamp < 3; ++lamp)
            g.S[lamp][1] = g.S[lamp][0];
        g.what = "two tracers with one set of signals";
        break;
    case 7:
        // The tracer's L lines and its calibration points are all undefined, which leaves its
        // column of the mixture matrix and its point block unusable.
        for (int lamp = 0; lamp < 4; ++lamp)
            g.S[lamp][tracer] = marker;
        for (int i = 0; i < g.points[tracer]; ++i)
            g.signal[tracer][i] = marker;
        g.what = "a tracer without samples";
        break;
    case 8:
        for (auto& lamp : g.U)
            for (double& v : lamp)
                v = marker;
        g.what = "no turbidity standards";
        break;
    case 9:
        g.U[3][1] = marker;
        g.what = "one turbidity standard undefined";
        break;
    case 10:
        // Zero net signal for a point makes Treference refuse the file.
        g.signal[tracer][0] = g.water[tracer];
        g.what = "tracer point at the water (refused)";
        break;
    case 11:
        g.U[3][0] = g.water[3];
        g.what = "turbidity standard at the water (refused)";
        break;
    case 12:
        // Thirty-two characters, one over what Treference accepts.
        g.names[tracer] = std::string(32, 'N');
        g.what = "tracer name longer than its field (refused)";
        break;
    case 13:
        g.names[tracer] = "XXXXXX_traceur_undefined";
        g.what = "the longest name written";
        break;
    case 14:
        g.points[tracer] = 1;
        g.y[tracer][0] = -7;
        g.signal[tracer][0] = g.S[tracer][tracer];
        g.what = "one point";
        break;
    case 15:
        g.points[tracer] = 1;
        g.y[tracer][0] = -7;
        g.signal[tracer][0] = g.S[tracer][tracer];
        // The proportional conversion has a zero divisor here, so the tracer alone cannot be
        // converted.
        g.S[tracer][tracer] = g.water[tracer];
        g.what = "one point, own signal at the water";
        break;
    case 16:
        g.lamp_count = 6;
        g.what = "six lamps (refused)";
        break;
    default:
        break;
    }
    return g;
}

// ---------------------------------------------------------------------------
// The second implementation.

double log_net(double difference)
{
    // A net signal at or below zero is read as a hundredth of a mV, so its log is -2 rather than
    // minus infinity or NaN.
    return std::log10(difference > 0 ? difference : 0.01);
}

// The polynomial through (x_i, y_i) at v, in Lagrange's form.
double lagrange(const double* x, const double* y, int n, double v)
{
    double sum = 0;
    // Term i is y_i times the product over j != i of (v - x_j)/(x_i - x_j). For x = {0, 1}, y =
    // {2, 4} and v = 0.5 this is 1 + 2 = 3. Equal x values divide by zero, which is why callers
    // check distinct() or rising() first.
    for (int i = 0; i < n; ++i) {
        double term = y[i];
        for (int j = 0; j < n; ++j)
            if (j != i)
                term *= (v - x[j]) / (x[i] - x[j]);
        sum += term;
    }
    return sum;
}

bool rising(const double* v, int n)
{
    // Strict, and written as !(a > b) so that a NaN pair also counts as not rising.
    for (int i = 0; i + 1 < n; ++i)
        if (!(v[i + 1] > v[i]))
            return false;
    return true;
}

bool distinct(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (v[i] == v[j])
                return false;
    return true;
}

// c x M^-1 net by Gaussian elimination with partial pivoting; none when M is
// singular (its determinant below 1e-9 of the sum of its terms).
std::optional<std::vector<double>> solve(std::vector<std::vector<double>> m, std::vector<double> b, double c)
{
    const int n = static_cast<int>(b.size());
    double terms = 0;
    // terms is the sum of the absolute values of the determinant's terms, found by running every
    // permutation for three rows. It scales the singularity threshold to the size of the matrix.
    if (n == 2) {
        terms = std::fabs(m[0][0] * m[1][1]) + std::fabs(m[0][1] * m[1][0]);
    } else {
        std::vector<int> p = {0, 1, 2};
        do {
            terms += std::fabs(m[0][p[0]] * m[1][p[1]] * m[2][p[2]]);
        } while (std::next_permutation(p.begin(), p.end()));
    }
    double det = 1;
    // Each row swap flips the sign of det, and det ends as the product of the pivots.
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        if (pivot != col) {
            std::swap(m[pivot], m[col]);
            std::swap(b[pivot], b[col]);
            det = -det;
        }
        det *= m[col][col];
        // A zero pivot has already made det zero, so the check below refuses the matrix; the break
        // only keeps the division that follows from running.
        if (m[col][col] == 0)
            break;
        for (int r = col + 1; r < n; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < n; ++k)
                m[r][k] -= f * m[col][k];
            b[r] -= f * b[col];
        }
    }
    // M holds each lamp's net signal at c ppb of each tracer. For M = {{400, 20}, {10, 300}}, net
    // = {420, 310} and c = 100, x is {1, 1} and the result is 100 ppb of each. A zero c refuses
    // the solve like a singular matrix.
    if (c == 0 || !(std::fabs(det) > 1e-9 * terms))
        return std::nullopt;
    std::vector<double> x(static_cast<size_t>(n));
    for (int r = n - 1; r >= 0; --r) {
        double v = b[r];
        for (int k = r + 1; k < n; ++k)
            v -= m[r][k] * x[k];
        x[r] = v / m[r][r];
    }
    for (double& v : x)
        v *= c;
    return x;
}

struct Tresults {
    std::optional<double> ppb[3];
    std::optional<double> ntu;
    std::optional<double> conductivity;
};

std::optional<double> floored(double v, double floor)
{
    // A non-finite value gives no value. Any other value is raised to the floor, so a negative
    // concentration reads as the floor.
    if (!std::isfinite(v))
        return std::nullopt;
    return std::max(v, floor);
}

struct Treference {
    explicit Treference(const Tgenerated& file) : g(file)
    {
        // The file is accepted only with 2 to 5 lamps, names of at most 31 characters, every
        // tracer point above its lamp's water, and every standard above water on all four lamps.
        // Undefined values pass the last two checks, since the marker minus water stays positive.
        loaded = g.lamp_count >= 2 && g.lamp_count <= 5;
        for (const std::string& name : g.names)
            loaded = loaded && name.size() <= 31;
        for (int t = 0; t < 3; ++t) {
            for (int i = 0; i < g.points[t]; ++i) {
                loaded = loaded && g.signal[t][i] - g.water[t] > 0;
                x[t][i] = log_net(g.signal[t][i] - g.water[t]);
            }
            block_defined[t] = !undefined(g.water[t]);
            for (int i = 0; i < g.points[t]; ++i)
                block_defined[t] = block_defined[t] && !undefined(g.signal[t][i]);
            // Points that exist but whose concentrations or signals do not strictly rise give no
            // curve through them.
            degenerate[t] = block_defined[t] && g.points[t] >= 2 &&
                            !(rising(g.y[t], g.points[t]) && rising(g.signal[t], g.points[t]));
        }
        for (int lamp = 0; lamp < 4; ++lamp) {
            standards_defined[lamp] = !undefined(g.water[lamp]);
            for (int k = 0; k < 3; ++k) {
                loaded = loaded && g.U[lamp][k] - g.water[lamp] > 0;
                standards_defined[lamp] = standards_defined[lamp] && !undefined(g.U[lamp][k]);
            }
        }
        for (int k = 0; k < 3; ++k)
            t_log[k] = log_net(g.U[3][k] - g.water[3]);
        // The NTU curve is interpolated with the standards' logs as x, so it needs them defined
        // and strictly rising.
        curve = standards_defined[3] && rising(g.U[3], 3);
        for (int lamp = 0; lamp < 3; ++lamp) {
            effect[lamp] = standards_defined[3] && standards_defined[lamp];
            for (int k = 0; k < 3; ++k)
                effect_y[lamp][k] = log_net(g.U[lamp][k] - g.water[lamp]);
            // Equal standard logs would divide by zero in lagrange for the turbidity effect, so
            // the lamp's tracer is marked degenerate. Falling but distinct logs leave it usable.
            if (effect[lamp] && !distinct(t_log, 3))
                degenerate[lamp] = true;
        }
    }

    bool M_defined(int lamp, int tracer) const { return !undefined(g.water[lamp]) && !undefined(g.S[lamp][tracer]); }
    // The tracer's net signal on the lamp at the file's concentration: one entry of the mixture
    // matrix.
    double M(int lamp, int tracer) const { return g.S[lamp][tracer] - g.water[lamp]; }

    bool alone(int t) const
    {
        if (degenerate[t] || undefined(g.water[t]))
            return false;
        // With two or more points the tracer needs its whole block defined. With one point the
        // conversion is proportional to M(t, t), which must then exist and be nonzero.
        return g.points[t] >= 2 ? block_defined[t] : M_defined(t, t) && M(t, t) != 0;
    }

    Tresults convert(const Tppb_sample& s, const bool selected[3], double factor) const
    {
        Tresults r;
        double l = 0;
        if (s.turbidity_valid) {
            l = log_net(s.turbidity_mV - g.water[3]);
            const double k[3] = {0, 1, 2};
            // The standards map to logs 0, 1 and 2. A sample exactly on the 10 NTU signal gives l
            // = t_log[1], lagrange returns 1, and the result is 10 NTU.
            if (curve)
                r.ntu = floored(std::pow(10.0, lagrange(t_log, k, 3, l)), 0.1);
        }
        double net[3] = {};
        for (int lamp = 0; lamp < 3; ++lamp) {
            double e = 0;
            // The lamp's own standard signals, interpolated at the sample's turbidity log, give
            // the mV that turbidity adds to this lamp. factor scales it, and 0 turns it off. l is
            // read only when turbidity is valid.
            if (s.turbidity_valid && effect[lamp] && factor != 0)
                e = std::pow(10.0, lagrange(t_log, effect_y[lamp], 3, l)) * factor;
            const double d = s.lamp_mV[lamp] - g.water[lamp] - e;
            // A net signal at or below zero after taking off water and turbidity becomes a
            // hundredth of a mV, as in log_net.
            net[lamp] = d > 0 ? d : 0.01;
        }
        const double floors[3] = {0.0105, 0.1, 0.1};
        std::vector<int> ticked;
        for (int t = 0; t < 3; ++t)
            if (selected[t])
                ticked.push_back(t);
        // With exactly one tracer ticked, only its own lamp is used. With none ticked no ppb is
        // given.
        if (ticked.size() == 1) {
            const int t = ticked[0];
            if (s.lamp_valid[t] && alone(t)) {
                // The curve gives log10 of g/l, and adding 9 turns it into ppb: y = -7 gives 10^2
                // = 100 ppb. With one point the result is c times net over M(t, t), so a net of
                // 210 against M = 420 at 100 ppb gives 50.
                const double v = g.points[t] >= 2
                                     ? std::pow(10.0, 9 + lagrange(x[t], g.y[t], g.points[t], std::log10(net[t])))
                                     : g.concentration * net[t] / M(t, t);
                r.ppb[t] = floored(v, floors[t]);
            }
        } else if (ticked.size() > 1) {
            bool ok = true;
            std::vector<std::vector<double>> m;
            std::vector<double> b;
            // The ticked lamps and tracers make a square system, row lamp and column tracer with
            // the same indices. Any invalid lamp, undefined entry or degenerate tracer leaves
            // every ticked tracer without a value.
            for (int lamp : ticked) {
                ok = ok && s.lamp_valid[lamp];
                std::vector<double> row;
                for (int t : ticked) {
                    ok = ok && M_defined(lamp, t) && !degenerate[t] && !undefined(g.water[t]);
                    row.push_back(M(lamp, t));
                }
                m.push_back(row);
                b.push_back(net[lamp]);
            }
            if (ok) {
                if (auto p = solve(m, b, g.concentration))
                    for (size_t i = 0; i < ticked.size(); ++i)
                        r.ppb[ticked[i]] = floored((*p)[i], floors[ticked[i]]);
            }
        }
        if (s.conductivity_valid) {
            const double d = s.temperature - g.conductimeter[1];
            // The raw reading is divided by a quadratic in the distance of the temperature from
            // the reference in conductimeter[1]. A zero divisor gives no value.
            const double comp = 1 + g.conductimeter[2] * d + g.conductimeter[3] * d * d;
            if (comp != 0) {
                const double v = g.conductimeter[0] / comp * s.conductivity_raw;
                // A compensated value at or below zero enters the non-linearity polynomial as log
                // 0, so it still gives 10^nonlinearity[0] floored at 0.1.
                const double w = v > 0 ? std::log10(v) : 0;
                r.conductivity =
                    floored(std::pow(10.0, g.nonlinearity[0] + g.nonlinearity[1] * w + g.nonlinearity[2] * w * w), 0.1);
            }
        }
        return r;
    }

    // A reference, so a Treference must not outlive the Tgenerated it was built from.
    const Tgenerated& g;
    bool loaded = true;
    double x[3][3] = {};
    bool block_defined[3] = {};
    bool degenerate[3] = {};
    bool standards_defined[4] = {};
    double t_log[3] = {};
    bool curve = false;
    bool effect[3] = {};
    double effect_y[3][3] = {};
};

// ---------------------------------------------------------------------------

// A signal for one lamp: exactly on a value of the file, a hundredth beside
// it, or anywhere.
double pick_signal(std::mt19937_64& rng, const std::vector<double>& exact)
{
    std::uniform_int_distribution<int> how(0, 5);
    // Two times in six the signal is exactly a file value, once a hundredth above it, once a
    // hundredth below it, and twice anywhere from 60 mV under to 2500 mV over exact[0].
    const double on = exact[std::uniform_int_distribution<size_t>(0, exact.size() - 1)(rng)];
    switch (how(rng)) {
    case 0:
    case 1:
        return on;
    case 2:
        return on + 0.01;
    case 3:
        return on - 0.01;
    default:
        return hundredths(rng, exact[0] - 60, exact[0] + 2500);
    }
}

Tppb_sample make_sample(std::mt19937_64& rng, const Tgenerated& g)
{
    Tppb_sample s;
    std::uniform_int_distribution<int> coin(0, 5);
    for (int lamp = 0; lamp < 3; ++lamp) {
        s.lamp_valid[lamp] = coin(rng) != 0;
        // Lamp l reads tracer l, so its exact values are its water, its defined L lines for each
        // tracer, and tracer l's calibration points.
        std::vector<double> exact = {g.water[lamp]};
        for (int t = 0; t < 3; ++t)
            if (!undefined(g.S[lamp][t]))
                exact.push_back(g.S[lamp][t]);
        for (int i = 0; i < g.points[lamp]; ++i)
            if (!undefined(g.signal[lamp][i]))
                exact.push_back(g.signal[lamp][i]);
        // exact[0] is the base of pick_signal's random range, so an undefined water value is
        // replaced by 50 mV rather than by the marker.
        if (undefined(exact[0]))
            exact[0] = 50;
        s.lamp_mV[lamp] = pick_signal(rng, exact);
    }
    s.turbidity_valid = coin(rng) != 0;
    std::vector<double> exact = {undefined(g.water[3]) ? 40 : g.water[3]};
    for (double u : g.U[3])
        if (!undefined(u))
            exact.push_back(u);
    s.turbidity_mV = pick_signal(rng, exact);
    s.conductivity_valid = coin(rng) != 0;
    s.temperature = hundredths(rng, -5, 40);
    // Negative raw readings are included so that the conversion's branch for values at or below
    // zero is reached.
    s.conductivity_raw = hundredths(rng, -10, 2000);
    return s;
}

std::string describe(const Tppb_sample& s, const bool selected[3], double factor)
{
    char text[400];
    std::snprintf(text, sizeof text, "A %s%.2f B %s%.2f C %s%.2f T %s%.2f ticked %d%d%d factor %.3f",
                  s.lamp_valid[0] ? "" : "(off) ", s.lamp_mV[0], s.lamp_valid[1] ? "" : "(off) ", s.lamp_mV[1],
                  s.lamp_valid[2] ? "" : "(off) ", s.lamp_mV[2], s.turbidity_valid ? "" : "(off) ", s.turbidity_mV,
                  selected[0], selected[1], selected[2], factor);
    return text;
}

// Both give no value, or both give values within a millionth of each other.
::testing::AssertionResult agree(const char* what, const std::optional<double>& expected, double actual)
{
    if (!expected) {
        if (double_is_undefined(actual))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": expected no value, got " << actual;
    }
    if (double_is_undefined(actual))
        return ::testing::AssertionFailure() << what << ": expected " << *expected << ", got no value";
    // Relative within a millionth, or within a millionth absolute when the expected value is below
    // 1 in size.
    if (std::fabs(actual - *expected) <= 1e-6 * std::max(1.0, std::fabs(*expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": expected " << *expected << ", got " << actual;
}

// CALYXO_PPB_SEEDS=N runs seeds 1 to N instead of CI's five.
int ppb_seeds()
{
    return static_cast<int>(seed_count("CALYXO_PPB_SEEDS", 5));
}

TEST(PpbConversionDifferential, AgreesWithASecondImplementationOfTheFormulas)
{
    constexpr int files_per_seed = 40;
    constexpr int samples_per_file = 200;
    int loaded_files = 0;
    int degenerate_files = 0;
    int compared = 0;
    for (int seed = 1; seed <= ppb_seeds(); ++seed) {
        // Each seed starts its own generator, so a failure at seed N is reproduced by running
        // seeds 1 to N.
        std::mt19937_64 rng(static_cast<unsigned long long>(seed));
        for (int f = 0; f < files_per_seed; ++f) {
            const Tgenerated g = generate(rng);
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " file " << f << " (" << g.what << ")");
            const std::string text = file_text(g);
            Truvo_fluo product;
            const int bits = product.getcalibText(text.c_str(), static_cast<unsigned>(text.size()));
            const Treference reference(g);
            // Both implementations must agree on whether the file is accepted before any sample is
            // compared, and the file's text is printed on failure.
            ASSERT_EQ(product.loaded(), reference.loaded) << "read result " << bits << "\n" << text;
            recorded::clear_log();
            if (!reference.loaded)
                continue;
            ++loaded_files;
            // The product flags a file as degenerate when any tracer is degenerate or the
            // turbidity standards exist but do not rise.
            const bool any_degenerate = reference.degenerate[0] || reference.degenerate[1] ||
                                        reference.degenerate[2] || (reference.standards_defined[3] && !reference.curve);
            degenerate_files += any_degenerate ? 1 : 0;
            EXPECT_EQ((bits & CALIB_DEGENERATE) != 0, any_degenerate) << bits;
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ(product.convertible(t), reference.alone(t)) << "tracer " << t;
            EXPECT_EQ(product.turbidityConvertible(), reference.curve);

            for (int n = 0; n < samples_per_file; ++n) {
                Tppb_sample sample = make_sample(rng, g);
                // Every combination of ticked tracers is drawn, none ticked included, and the
                // factors include 0, which turns off the turbidity effect.
                const int mask = std::uniform_int_distribution<int>(0, 7)(rng);
                const bool selected[3] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
                const double factors[] = {0.0, 1.0, 0.5, 2.0};
                const double factor = factors[std::uniform_int_distribution<int>(0, 3)(rng)];
                const Tresults expected = reference.convert(sample, selected, factor);
                // product.convert writes its results into sample, so the input is copied first for
                // the failure message.
                const Tppb_sample input = sample;
                product.convert(&sample, selected, factor);
                SCOPED_TRACE(describe(input, selected, factor));
                ASSERT_TRUE(agree("ppb A", expected.ppb[0], sample.ppb[0]));
                ASSERT_TRUE(agree("ppb B", expected.ppb[1], sample.ppb[1]));
                ASSERT_TRUE(agree("ppb C", expected.ppb[2], sample.ppb[2]));
                ASSERT_TRUE(agree("NTU", expected.ntu, sample.turbidity));
                ASSERT_TRUE(agree("conductivity", expected.conductivity, sample.conductivity));
                ++compared;
            }
        }
    }
    // The generator reaches what it is there for.
    EXPECT_GT(loaded_files, ppb_seeds() * files_per_seed / 2);
    EXPECT_GT(degenerate_files, ppb_seeds());
    EXPECT_GT(compared, ppb_seeds() * files_per_seed * samples_per_file / 2);
}

}  // namespace
