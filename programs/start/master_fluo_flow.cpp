/*
 * Runs the Fluo Flow display of the logger's measures. Each measure is stamped, logged as an XML
 * block to the main log and to acq.xml (appended in the data folder), and added as a row to the
 * window. The first defined lamp among C, B and A feeds an mV series, and point_deltas keeps every
 * point's lamp deltas beside it. This lets the ppb series be rebuilt from them whenever a
 * calibration is loaded. A trapezoid area of the mV curve builds up from one measure to the next
 * until reset. The window may be null; the chart calls then do nothing.
 */
#include "programs/start/master_fluo_flow.h"

#include <string>

#include "base/log.h"
#include "base/my_string.h"
#include "base/program_interface.h"
#include "base/regular_file.h"
#include "base/time_calendar.h"
#include "calibration/calibration_gui_ids.h"
#include "calibration/fluo_sample.h"
#include "programs/start/fluo_conversion.h"
#include "programs/start/start_gui_ids.h"
#include "programs/start/start_window_port.h"

namespace {
// The wall time of "acq.xml" is written at a fixed offset of one hour.
constexpr int log_offset_seconds = 3600;
constexpr const char* log_file_name = "acq.xml";
}  // namespace

Tmaster_fluo_flow::Tmaster_fluo_flow()
{
    // Both series hold at most series_capacity points, as many as point_deltas has rows.
    mv_series.setCapacity(series_capacity);
    ppb_series.setCapacity(series_capacity);
}

Tmaster_fluo_flow::~Tmaster_fluo_flow()
{
    closeLog();
}

void Tmaster_fluo_flow::reset()
{
    // previous_time 0 marks "no earlier point", so the next measure starts the area rather than
    // adding a trapezoid from the last flow.
    previous_time = 0;
    previous_value = 0;
    integral = 0;
    // A second flow draws its own curve, not the end of the first one's.
    mv_series.reset();
    ppb_series.reset();
    gui_set(GUI_FLOW_AREA, "");
    // The ppb unit can be chosen only while some lamp of the calibration converts.
    gui_set(GUI_FLOW_PPB_ENABLED, ppbAvailable() ? "1" : "0");
    showChart();
}

void Tmaster_fluo_flow::openLog(const char* folder)
{
    // The file is opened once; a later call with another folder keeps the file already open and
    // only resets the chart.
    if (!log_file) {
        Tmy_string path;
        path.printf("%s/%s", folder ? folder : ".", log_file_name);
        Tfile_read_error refused;
        // Opened in append mode, so the blocks of earlier flows stay in the file.
        log_file = open_regular_file_for_writing(path.c_str(), Twrite_mode::append, &refused);
        if (log_file)
            log_printf("INFO  acq.xml log file opened in %s", path.c_str());
        else
            log_printf("ERROR !! Unable to open acq.xml log file in %s (%s)", path.c_str(),
                       file_write_error_text(refused).c_str());
    }
    reset();
}

void Tmaster_fluo_flow::closeLog()
{
    if (log_file) {
        std::fclose(log_file);
        log_file = nullptr;
    }
}

void Tmaster_fluo_flow::logBlock(const Tfluo_measure& measure, Tmy_string* out)
{
    char iso[time_iso_text_size];
    // The ISO text is formatted with the fixed one-hour offset. The v attribute keeps the raw
    // measure time.
    time_format_iso(iso, measure.time, log_offset_seconds, false);
    Tmy_string element;
    measure.toXml(&element, 1);
    out->printf("<time v=\"%u\" iso=\"%s\">\n", measure.time, iso);
    out->appendString(&element);
    out->append("\n</time>\n");
}

int Tmaster_fluo_flow::flowLamp(const Tfluo_measure& measure)
{
    // Lamp C is preferred, then B, then A. -1 when none of the three has a defined delta, and such
    // a measure adds no point.
    for (int lamp : {LAMP_C, LAMP_B, LAMP_A})
        if (sample_value_defined(measure.delta[lamp]))
            return lamp;
    return -1;
}

bool Tmaster_fluo_flow::ppbAvailable() const
{
    return ppbLamp() >= 0;
}

int Tmaster_fluo_flow::ppbLamp() const
{
    // The same C, B, A order as flowLamp, here among the lamps the calibration can convert.
    for (int lamp : {LAMP_C, LAMP_B, LAMP_A})
        if (calibration.convertible(lamp))
            return lamp;
    return -1;
}

// The flow follows lamp C in mV whatever the tracer; its ppb is that of the
// tracer the calibration knows, so that a one-tracer calibration draws its
// tracer's passage.
void Tmaster_fluo_flow::addPpbPoint(double time, unsigned index)
{
    // The row stored for this point when its mV point was appended, so the rebuild uses the deltas
    // of that moment.
    const float* deltas = point_deltas[index];
    for (int lamp : {LAMP_C, LAMP_B, LAMP_A}) {
        if (!calibration.convertible(lamp) || !sample_value_defined(deltas[lamp]))
            continue;
        double ppb = 0;
        // A failed conversion adds no ppb point at this time, and no other lamp is tried: the
        // first convertible lamp with a defined delta ends the search.
        if (convert_lamp_value(calibration, lamp, deltas[lamp], deltas[LAMP_T], &ppb))
            ppb_series.append(time, ppb, 1.0, SAMPLE_POINT_NO_COLOR);
        return;
    }
}

void Tmaster_fluo_flow::rebuildPpbSeries()
{
    ppb_series.reset();
    Tsample_point point;
    // Each point for which getPoint returns zero is converted again with the new calibration.
    for (unsigned i = 0; i < mv_series.count(); ++i)
        if (!mv_series.getPoint(&point, i))
            addPpbPoint(point.x, i);
}

void Tmaster_fluo_flow::onMeasure(Tfluo_measure& measure)
{
    // The receive time replaces whatever time the measure carried, and both the log block and the
    // chart use it.
    measure.time = time_now();
    log_select_output(OUTPUT_CHANNEL_MAIN);
    measure.show(3);

    Tmy_string block;
    logBlock(measure, &block);
    log_printf("%s", block.c_str());
    if (log_file) {
        std::fwrite(block.c_str(), 1, block.length(), log_file);
        std::fflush(log_file);
    }

    const int lamp = flowLamp(measure);
    if (lamp >= 0) {
        const double value = measure.delta[lamp];
        // The count before appending is the index the new point takes, so point_deltas[index] and
        // the point stay paired.
        const unsigned index = mv_series.count();
        // Past capacity, no point is stored and the chart stops growing, but the area still adds
        // up.
        if (index < series_capacity) {
            for (int l = 0; l < LAMP_COUNT; ++l)
                point_deltas[index][l] = measure.delta[l];
            mv_series.append(measure.time, value, 1.0, SAMPLE_POINT_NO_COLOR);
            addPpbPoint(measure.time, index);
        }
        showChart();
        if (previous_time != 0) {
            // Trapezoid in mV·s: a point of 10 mV at t=100 followed by 20 mV at t=115 adds 15 × 30
            // × 0.5 = 225.
            integral += (static_cast<double>(measure.time) - previous_time) * (value + previous_value) * 0.5;
            char area[64];
            std::snprintf(area, sizeof area, "%0.2f [mV*s]", integral);
            gui_set(GUI_FLOW_AREA, area);
        }
        previous_time = measure.time;
        previous_value = value;
    }
    if (window)
        window->addViewRow(measure);
    gui_set(GUI_CAL_NEW_DATA, "2");
    gui_set(GUI_CAL_STORE_BUTTON, "enabled");
    gui_set(GUI_CAL_REDRAW_CHARTS, "1");
}

void Tmaster_fluo_flow::loadCalibration(const char* path)
{
    // The series is rebuilt whether or not the load worked, so a file that converts nothing leaves
    // an empty ppb series.
    load_fluo_calibration(&calibration, path);
    rebuildPpbSeries();
    const bool available = ppbAvailable();
    static const char* const letters[3] = {"A", "B", "C"};
    if (available)
        log_printf("Fluo Flow: the ppb chart draws the tracer of lamp %s", letters[ppbLamp()]);
    else if (calibration.loaded())
        log_printf("Fluo Flow: no lamp converts with these constants, the chart stays in mV");
    gui_set(GUI_FLOW_PPB_ENABLED, available ? "1" : "0");
    // Without a ppb lamp the chart falls back to mV, and setChartUnit redraws it.
    if (!available)
        setChartUnit(0);
    else
        showChart();
}

void Tmaster_fluo_flow::setChartUnit(int unit)
{
    // Any unit other than 1, or 1 without a convertible lamp, gives mV (0).
    chart_unit = unit == 1 && ppbAvailable() ? 1 : 0;
    showChart();
}

void Tmaster_fluo_flow::showChart()
{
    if (!window)
        return;
    if (chart_unit == 1)
        window->plotFlow(ppb_series, "Concentration [ppb]", chart_min_span);
    else
        window->plotFlow(mv_series, "[mV]", chart_min_span);
}
