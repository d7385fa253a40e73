/*
 * Runs the live view of probe readings. requestReading builds the request byte from the ticked
 * lamp boxes and hands it to the controller. Each answer line is logged, parsed into a measure and
 * passed to onMeasure. onMeasure stamps the measure, converts it when a calibration is loaded, and
 * adds it as a view row. A change of calibration or tracer refreshes the conversion note, which is
 * logged only when its text changes.
 */
#include "programs/start/master_fluo_view.h"

#include <string>

#include "base/log.h"
#include "base/my_string.h"
#include "base/program_interface.h"
#include "base/time_calendar.h"
#include "calibration/calibration_gui_ids.h"
#include "calibration/fluo_sample.h"
#include "programs/start/fluo_conversion.h"
#include "programs/start/start_gui_ids.h"
#include "programs/start/start_master.h"
#include "programs/start/start_window_port.h"

namespace {
// The probe's request for a reading; the lamps' bits are added to it.
constexpr unsigned char probe_reading_request = 64;
}  // namespace

void Tmaster_fluo_view::requestReading(Tcalyxo_start_master& master)
{
    log_printf("OnAcq");
    // Lamp bit n is added for each ticked box n; with lamps 0 and 2 ticked the byte is 64 | 1 | 4
    // = 69.
    unsigned char flags = probe_reading_request;
    for (int lamp = 0; lamp < LAMP_COUNT; ++lamp) {
        if (std::string(gui_get(GUI_VIEW_LAMP_A + lamp)) == "1")
            flags = static_cast<unsigned char>(flags | (1u << lamp));
    }
    master.requestAcquisition(flags);
}

void Tmaster_fluo_view::onLine(const char* bytes, unsigned length, Tstart_window_port& window)
{
    std::string line(bytes, length);
    std::string shown;
    // CR and LF are dropped only from the logged copy; the parser gets the line whole.
    for (char c : line)
        if (c != '\r' && c != '\n')
            shown += c;
    log_printf("RX : %s", shown.c_str());
    Tfluo_measure measure;
    measure.reset();
    measure.parseProbeAnswer(line.c_str());
    onMeasure(measure, window);
}

void Tmaster_fluo_view::onMeasure(Tfluo_measure& measure, Tstart_window_port& window)
{
    measure.time = time_now();
    log_select_output(OUTPUT_CHANNEL_MAIN);
    measure.show(3);
    // Without a loaded calibration the row shows the raw measure only.
    if (calibration.loaded()) {
        noteConversion();
        convert_fluo_measure(calibration, &measure, tracers);
    }
    gui_set(GUI_CAL_NEW_DATA, "2");
    gui_set(GUI_CAL_STORE_BUTTON, "enabled");
    window.addViewRow(measure);
}

void Tmaster_fluo_view::loadCalibration(const char* path)
{
    load_fluo_calibration(&calibration, path);
    noteConversion();
}

void Tmaster_fluo_view::setTracer(int lamp, bool held)
{
    // A lamp outside 0-2 changes no tracer, but the note is still refreshed.
    if (lamp >= 0 && lamp < 3)
        tracers[lamp] = held;
    noteConversion();
}

void Tmaster_fluo_view::noteConversion()
{
    Tmy_string note;
    calibration.unconvertedNote(tracers, &note);
    // An unchanged note is not logged again, so repeated readings do not repeat it.
    if (conversion_note == note.c_str())
        return;
    conversion_note = note.c_str();
    if (!conversion_note.empty())
        log_printf("%s", conversion_note.c_str());
}
