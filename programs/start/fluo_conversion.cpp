/*
 * Turns a fluorometer measure's lamp readings into concentrations with a Truvo_fluo calibration,
 * and loads that calibration with a log of what it can convert. load_fluo_calibration fills the
 * calibration that the other two functions only read. convert_fluo_measure copies the measure's
 * defined values into a Tppb_sample, converts it, and writes each known result back into the
 * measure. convert_lamp_value converts a single lamp's mV in the same way and gives the ppb to its
 * caller. Both conversions use the full turbidity correction factor and take turbidity only when
 * its reading is defined.
 */
#include "programs/start/fluo_conversion.h"

#include <cmath>
#include <limits>

#include "base/log.h"
#include "base/my_string.h"
#include "base/parse.h"
#include "calibration/fluo_sample.h"
#include "data/ruvo_fluo.h"

namespace {

// The live view corrects its readings for the whole turbidity effect.
constexpr double view_turbidity_factor = 1.0;

// The sample's turbidity mV is written only when the reading is defined, so an undefined reading
// leaves turbidity_mV as the sample had it and turbidity_valid at 0.
void set_turbidity(Tppb_sample* sample, float turbidity_mv)
{
    sample->turbidity_valid = sample_value_defined(turbidity_mv) ? 1 : 0;
    if (sample->turbidity_valid)
        sample->turbidity_mV = turbidity_mv;
}

}  // namespace

int load_fluo_calibration(Truvo_fluo* calibration, const char* path)
{
    // The calibration is cleared first, so constants from an earlier file never survive a failed
    // load.
    calibration->clear();
    const int error = calibration->getcalib(path, 0);
    log_printf("Loading calibration file %s", path ? path : "");
    // A file that did not load returns getcalib's error code, which callers can tell apart from
    // the 0 of a load.
    if (!calibration->loaded()) {
        log_printf("error x%x", error);
        return error;
    }
    log_printf("done");
    // A loaded file can still report an error: some lamps then lack constants or turbidity
    // standards. Their names are logged, and the function still returns 0.
    if (error) {
        Tmy_string names;
        calibration->unconvertibleNames(&names);
        if (names.length())
            log_printf("without constants, not converted: %s", names.c_str());
        calibration->uncorrectedNames(&names);
        if (names.length())
            log_printf("without turbidity standards, converted without the turbidity correction: %s", names.c_str());
    }
    // The water turbidity value and the three turbidity fit coefficients are logged once the
    // calibration has loaded.
    log_printf("ca = %s", shown_double("%f", calibration->getTurbidityWaterValue()).c_str());
    log_printf("c0 = %s", shown_double("%f", calibration->turbidity_fit[0]).c_str());
    log_printf("c1 = %s", shown_double("%f", calibration->turbidity_fit[1]).c_str());
    log_printf("c2 = %s", shown_double("%f", calibration->turbidity_fit[2]).c_str());
    return 0;
}

// Only lamps 0-2 and the turbidity reading take part. A ppb or ntu field of the measure is written
// only when its value is known and fits a float; otherwise it keeps what it held.
void convert_fluo_measure(const Truvo_fluo& calibration, Tfluo_measure* measure, const bool tracers[3])
{
    Tppb_sample sample;
    for (int lamp = 0; lamp < 3; ++lamp) {
        sample.lamp_valid[lamp] = sample_value_defined(measure->delta[lamp]) ? 1 : 0;
        if (sample.lamp_valid[lamp])
            sample.lamp_mV[lamp] = measure->delta[lamp];
    }
    // Turbidity comes from the LAMP_T delta of the same measure.
    set_turbidity(&sample, measure->delta[LAMP_T]);
    if (sample_value_defined(measure->temperature))
        sample.temperature = measure->temperature;
    calibration.convert(&sample, tracers, view_turbidity_factor);

    static const char* const lamp_names[3] = {"Lamp A", "Lamp B", "Lamp C"};
    Tmy_string values;
    // A value the calibration cannot give stays the measure's no-value and shows "-";
    // so does one beyond what the measure's float holds, which the view shows
    // as "-" too: the log says what the view shows.
    auto add_value = [&values](const char* name, const char* unit, bool known, double value, float* out) {
        if (values.length())
            values.append(";");
        // Compared before the cast: a double beyond a float has no float to be cast to.
        if (known && std::fabs(value) <= std::numeric_limits<float>::max() &&
            sample_value_defined(static_cast<float>(value))) {
            *out = static_cast<float>(value);
            log_printf("%s : %0.3f %s", name, value, unit);
            values.appendf("%0.3f", value);
        } else {
            log_printf("%s : - %s", name, unit);
            values.append("-");
        }
    };
    // A lamp whose delta was undefined adds no field to the log line at all, not even "-".
    for (int lamp = 0; lamp < 3; ++lamp) {
        if (!sample.lamp_valid[lamp])
            continue;
        // A tracer not ticked, or ticked and not converted, has no value.
        add_value(lamp_names[lamp], "ppb", !double_is_undefined(sample.ppb[lamp]), sample.ppb[lamp],
                  &measure->ppb[lamp]);
    }
    if (sample.turbidity_valid)
        add_value("Lamp Turbidity", "NTU", !double_is_undefined(sample.turbidity), sample.turbidity, &measure->ntu);
    log_printf("%s", values.c_str());
}

// Returns false, leaving *ppb untouched, when the lamp has no constants or when the conversion
// gives no value.
bool convert_lamp_value(const Truvo_fluo& calibration, int lamp, double mv, float turbidity_mv, double* ppb)
{
    if (!calibration.convertible(lamp))
        return false;
    Tppb_sample sample;
    sample.lamp_mV[lamp] = mv;
    sample.lamp_valid[lamp] = 1;
    set_turbidity(&sample, turbidity_mv);
    // Only this lamp's tracer is ticked, so the conversion works out this lamp alone.
    bool tracers[3] = {false, false, false};
    tracers[lamp] = true;
    calibration.convert(&sample, tracers, view_turbidity_factor);
    if (double_is_undefined(sample.ppb[lamp]))
        return false;
    *ppb = sample.ppb[lamp];
    return true;
}
