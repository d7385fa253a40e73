#pragma once

#include <vector>

// Fluorometer calibration constants (read from the calibration-constants text
// file) and the conversion of lamp signals into ppb, NTU and conductivity.
// Lamps: 0 A, 1 B, 2 C (tracer lamps), 3 T (turbidity lamp).

class Tmy_string;

// The largest file taken for a calibration-constants file. The writer makes
// 73 lines, about 2.8 KB; a signal without a sample is written as the no-value
// marker in full ("%0.2f" of 1.797e308: 312 characters), so even a file whose
// 40 value lines all hold it stays below 17 KiB. 64 KiB leaves room for a
// hand-edited file; a larger one is no calibration file and is refused before
// it is read, with its size as the reason.
constexpr unsigned calibration_file_max_bytes = 64u * 1024u;

// One reading to convert; convert() fills the results.
struct Tppb_sample {
    double lamp_mV[3] = {};
    unsigned char lamp_valid[3] = {};
    double turbidity_mV = 0;
    unsigned char turbidity_valid = 0;
    double temperature = 0;
    double conductivity_raw = 0;
    unsigned char conductivity_valid = 0;
    double ppb[3] = {};
    double turbidity = 0;  // NTU
    double conductivity = 0;
};

// Result bits of Truvo_fluo::getcalib.
enum : int {
    CALIB_NO_PATH = 0x1,
    CALIB_CANNOT_OPEN = 0x2,
    CALIB_TRACER_NOT_ABOVE_WATER = 0x4,
    CALIB_LAMP_COUNT = 0x8,
    CALIB_TURBIDITY_LAMP_NOT_ABOVE_WATER = 0x10,
    CALIB_TURBIDITY_EFFECT_NOT_ABOVE_WATER = 0x20,
    CALIB_POINT_COUNT = 0x40,     // a tracer block's point count outside 1-3
    CALIB_VALUE_MISSING = 0x80,   // a value line missing or not a finite number
    // A signal the calibration had no sample for, written as the double no-value
    // marker: what depends on it is not converted (its result is that marker).
    CALIB_VALUE_UNDEFINED = 0x100,
    // Points that give no curve (Truvo_fluo::degenerate): the tracer or the
    // turbidity they belong to is not converted, the rest is.
    CALIB_DEGENERATE = 0x200,
    // A word longer than its text field: the file is refused, never read cut.
    CALIB_TEXT_TOO_LONG = 0x400,
};

enum Tcalib_text {
    CALIB_TEXT_MODEL,
    CALIB_TEXT_SERIAL,
    CALIB_TEXT_WATER,
    CALIB_TEXT_TRACER1,
    CALIB_TEXT_TRACER2,
    CALIB_TEXT_TRACER3,
    CALIB_TEXT_TURBIDITY1,
    CALIB_TEXT_TURBIDITY2,
    CALIB_TEXT_TURBIDITY3,
    CALIB_TEXT_COUNT
};

// Room of each text in bytes: the longest word the calibration program
// writes is a tracer name of 24 ("XXXXXX_traceur_undefined"); a serial is at
// most 11 ("#4294967295"). A longer word refuses the file.
constexpr int CALIB_TEXT_MAX = 31;
constexpr int CALIB_MAX_POINTS = 3;
// The turbidity curve as the part of a degenerate calibration (tracers are 0-2).
constexpr int CALIB_PART_TURBIDITY = 3;

// Two points of a calibration that give no curve through them.
struct Tcalib_degenerate {
    enum Tkind {
        ONE_SIGNAL,          // the two points have one signal
        SIGNAL_FALLS,        // the second's signal is below the first's
        ONE_CONCENTRATION,   // a tracer block's points have one log concentration
        CONCENTRATION_FALLS, // the second's log concentration is below the first's
    };
    int part = 0;         // tracer 0-2, or CALIB_PART_TURBIDITY (the curve)
    bool effect = false;  // the turbidity effect on the tracer's lamp (points: the standards)
    Tkind kind = ONE_SIGNAL;
    int first = 0;        // points 0-2: a tracer block's lines, or the 1, 10, 100 NTU standards
    int second = 0;
    double first_value = 0;   // signals in mV, or log concentrations
    double second_value = 0;
};

class Truvo_fluo {
public:
    Truvo_fluo() = default;

    // Back to the constructed state: no texts, no constants, not valid.
    void clear();
    // 0 on success (valid set), else an OR of the CALIB_ bits. Bit 0 of verbose
    // logs the path first. Constants read or computed stay whatever the result.
    int getcalib(const char* path, int verbose);
    // The same from the file's text in memory.
    int getcalibText(const char* text, unsigned length);
    double getTurbidityWaterValue() const { return water[3]; }
    // selected: 1 for each tracer A, B, C that the solution holds. A result that
    // was not converted (a tracer not ticked, its lamp or the turbidity lamp
    // not read, constants undefined or degenerate, no solution of the ticked
    // tracers together, a value beyond a double) is the double no-value marker;
    // only converted values are raised to their floors.
    void convert(Tppb_sample* sample, const bool selected[3], double turbidity_factor) const;
    // The last read gave constants to convert with: no fault in the file but
    // signals that the calibration had no sample for, or points that give no curve.
    bool loaded() const { return (read_result & ~(CALIB_VALUE_UNDEFINED | CALIB_DEGENERATE)) == 0; }
    // Can tracer 0-2 (lamp A, B, C) be converted on its own: constants loaded
    // and its lamp's water, signal or fit defined. The others need not be, nor
    // the turbidity effect (without it the lamp converts uncorrected).
    bool convertible(int tracer) const;
    // What the loaded constants cannot convert, as "B, C, turbidity" (lamp
    // letters); empty when they convert everything.
    void unconvertibleNames(Tmy_string* out) const;
    // The convertible lamps that the file gives no turbidity effect for (no
    // turbidity standards): they convert without the turbidity correction.
    void uncorrectedNames(Tmy_string* out) const;
    // Why loaded constants give no ppb for the tracers ticked in selected (a
    // line for the log and the window): the ticked tracers without constants,
    // and, when several are ticked, that they are solved together, so that
    // none converts, and which to untick for the rest to convert. Empty when
    // every ticked tracer converts, or when no constants are loaded.
    void unconvertedNote(const bool selected[3], Tmy_string* out) const;
    // Can the loaded constants give a turbidity: its standards defined and rising.
    bool turbidityConvertible() const;
    // What a degenerate calibration entry means, as "tracer 1 (Uranine): points
    // 2 and 3 have one signal, 170.00 mV".
    void degenerateText(const Tcalib_degenerate& entry, Tmy_string* out) const;

    bool valid = false;
    // The result of the last read; nothing read yet counts as no path.
    int read_result = CALIB_NO_PATH;
    char texts[CALIB_TEXT_COUNT][CALIB_TEXT_MAX + 1] = {};
    double water[4] = {};
    double S[4][3] = {};
    double U[4][3] = {};
    int fit_degree[3] = {};
    double tracer_fit[3][CALIB_MAX_POINTS] = {};
    int lamp_count = 0;
    double concentration = 0;
    double M[3][3] = {};
    double D3 = 0;
    double D_AB = 0;
    double D_BC = 0;
    double D_CA = 0;
    double turbidity_effect[3][3] = {};
    double turbidity_fit[3] = {};  // a, b, q
    double conductimeter[4] = {};  // g, T0, alpha, beta
    double nonlinearity[3] = {};   // nl0, nl1, nl2

    // Which constants rest on measured signals only (none undefined in the file).
    // Emptied constants are known zeros: they convert to the floors.
    bool M_defined[3][3] = {{true, true, true}, {true, true, true}, {true, true, true}};
    bool fit_defined[3] = {true, true, true};
    bool water_defined[4] = {true, true, true, true};
    bool turbidity_defined = true;                  // the turbidity curve
    bool effect_defined[3] = {true, true, true};    // the turbidity effect on each tracer lamp
    // Points that give no curve, in file order: the tracers and the turbidity
    // they name are not converted.
    std::vector<Tcalib_degenerate> degenerate;
    bool tracer_degenerate[3] = {};  // its block or its turbidity effect
    bool turbidity_degenerate = false;

private:
    // Tracer 0-2 converts on its own with the constants as they are, loaded or not.
    bool convertsAlone(int tracer) const;
    // Tracer 0-2, ticked with others in selected, lacks constants to be solved with them.
    bool lacksTogether(int tracer, const bool selected[3]) const;
    // The two or three tracers ticked in selected have a determinant that is not 0.
    bool solvableTogether(const bool selected[3]) const;
};

// Coefficients of the polynomial of degree n-1 through the n points (n 1-3),
// logged under label. True when it cannot be built (n out of range, two equal x,
// compared as they are, not through a rounded product): the coefficients are then 0.
bool polcoe(const double* x, const double* y, int n, double* coefficients, const char* label);

// The first two successive values (the points of a tracer block, the turbidity
// lamp's 1, 10 and 100 NTU standards) that do not rise, compared as they are:
// such points give no curve. False when they all rise.
bool calib_first_not_rising(const double* values, int n, int* at);
