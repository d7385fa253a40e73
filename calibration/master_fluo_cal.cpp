/*
 * Runs a fluorometer calibration session. Readings arrive as probe text or from the logger, are
 * logged and plotted for the tracer chosen in the window, and are stored on request into a grid of
 * samples keyed by tracer row and concentration level. The grid, with serial, model, configuration
 * and date, is written as a CALIBRATION XML file and read back from one, and is handed to
 * Tfluo_calibration_calc to produce constants shown in the log and written to a constants file.
 * Results go to the window through gui_set, and to the host, when one is set, for plots, refusals
 * and refreshes of the stored values. The public methods that can fail return true on failure, as
 * do the parse helpers they call.
 */
#include "calibration/master_fluo_cal.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/params.h"
#include "base/parse.h"
#include "base/paths.h"
#include "base/program_interface.h"
#include "base/regular_file.h"
#include "base/time_calendar.h"
#include "base/typed_number.h"
#include "base/xml.h"
#include "calibration/calibration_file.h"
#include "calibration/calibration_host.h"
#include "calibration/fluo_calibration_calc.h"

namespace {

// Size of the buffer readCalibrationXml uses for the file name and for the directory it takes from
// a path.
constexpr int MAX_PATH_TEXT = 1024;
// Points plotted of a water reading, and of a tracer reading.
constexpr unsigned WATER_POINTS = 8;
constexpr unsigned TRACER_POINTS = 4;

// Labels of the concentration levels, indexed by level, which listGrid prints four characters wide
// so that the columns line up.
const char* const level_texts[Tfluo_sample_grid::levels] = {"   0", "   1", "  10", " 100", "1000", "   0", "   0"};

// A SAMPLE attribute as a float; a missing one is undefined. False, with the
// reason, when it is given but is no decimal a float holds ("1.0.0.0", "",
// "e", "1e39").
bool read_sample_attribute(Txml_element node, const char* name, float* out, std::string* error)
{
    *out = float_undefined();
    const char* text = xml_FindAttributeValue(node, name);
    if (!text)
        return true;
    // parse_float_number returns false when it takes the text; a parsed value equal to the
    // undefined marker is refused as well, so a file cannot give a value that would then read as
    // missing.
    if (!parse_float_number(text, out) && !float_is_undefined(*out))
        return true;
    *error = std::string("SAMPLE ") + name + " \"" + text + "\" is no number (a decimal that a float holds)";
    return false;
}

// The probe's serial number: a missing one is 0; one that is given must be a
// whole number of 32 bits. False, with the reason, otherwise.
bool read_calibration_serial(Txml_element root, uint32_t* serial, std::string* error)
{
    *serial = 0;
    const char* text = xml_FindAttributeValue(root, "serial_number");
    long long value = 0;
    // parse_whole_number returns true when it refuses the text, here anything outside 0 to
    // UINT32_MAX; value is only cast after it was accepted.
    if (text && parse_whole_number(text, 0, UINT32_MAX, &value, nullptr)) {
        *error = std::string("serial_number \"") + text + "\" is no whole number of 0 to 4294967295";
        return false;
    }
    *serial = static_cast<uint32_t>(value);
    return true;
}

// The file's year, month and day: all three 0 when none is given (the date
// then stays today's). False, with the reason naming the field, when one is
// missing beside the others or is no whole number that makes a day of the
// calendar (year 1 to 9999, month 1 to 12, a day of that month).
bool read_calibration_date(Txml_element root, int* year, int* month, int* day, std::string* error)
{
    const char* const names[] = {"year", "month", "day"};
    int* const fields[] = {year, month, day};
    const char* texts[3];
    for (int i = 0; i < 3; ++i) {
        *fields[i] = 0;
        texts[i] = xml_FindAttributeValue(root, names[i]);
    }
    // No field at all is accepted as no date; once any one field is given, all three are required.
    if (!texts[0] && !texts[1] && !texts[2])
        return true;
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    constexpr int year_max = 9999;
    // The fields go in order year, month, day: the day's range needs the month and year already
    // stored through fields, and month_days is only indexed after the month has passed as 1 to 12.
    for (int i = 0; i < 3; ++i) {
        int last = year_max;
        const char* what = "year of 1 to 9999";
        std::string days;
        if (i == 1) {
            last = 12;
            what = "month of 1 to 12";
        } else if (i == 2) {
            // February gains a day in a leap year, so month 2 of a leap year allows 1 to 29, while
            // month 4 of any year allows 1 to 30.
            last = month_days[*month - 1] + (*month == 2 && is_leap_year(*year) ? 1 : 0);
            days = "day of 1 to " + std::to_string(last) + " of " + std::to_string(*year) + "-" +
                   std::to_string(*month);
            // what points into days, which lives until the end of this pass, where the message is
            // built.
            what = days.c_str();
        }
        long long value = 0;
        // A field that is missing while others are given is refused and named; a field that is
        // given must be a whole number from 1 to last.
        if (!texts[i] || parse_whole_number(texts[i], 1, last, &value, nullptr)) {
            *error = texts[i] ? std::string(names[i]) + " \"" + texts[i] + "\" is no " + what
                              : std::string("the date has no ") + names[i];
            return false;
        }
        *fields[i] = static_cast<int>(value);
    }
    return true;
}

// The probe model: one the constants file names (its first line says "VEXL-PX1"
// or "VEXL-PX2"), or none chosen yet (no model, or the name this program
// writes for none: a run saved before its model was chosen reads back, and
// computeConstants refuses the constants until one is); false with the reason
// for any other name, which a constants file could not name.
bool read_calibration_model(Txml_element root, uint8_t* model, std::string* error)
{
    const char* text = xml_FindAttributeValue(root, "model");
    const int code = modelCode(text);
    // Three cases are accepted: a code the calculator names, no attribute at all, and modelName(0)
    // compared without case. Each keeps the code that modelCode gave.
    if (Tfluo_calibration_calc::namesModel(code) || !text || text_compare_nocase(text, modelName(0)) == 0) {
        *model = static_cast<uint8_t>(code);
        return true;
    }
    const std::string models = std::string("(\"") + modelName(1) + "\" or \"" + modelName(2) + "\")";
    *error = "model \"" + std::string(text) + "\" is none that a constants file can name " + models;
    return false;
}

// A SAMPLE as the file names it, for a line about it.
struct Tsample_words {
    std::string tracer;
    std::string concentration;
};

// The SAMPLE elements of a CALIBRATION root, in file order, with their words.
// False, with the reason, when one of their values is no number.
bool read_samples(Txml_element root, std::vector<Tfluo_sample>* samples, std::vector<Tsample_words>* words,
                  std::string* error)
{
    // Children are walked in file order and only SAMPLE elements are kept. Each sample's words are
    // pushed before its values are read, and the read stops at the first refused value, so on
    // success index i of samples and words is the same SAMPLE.
    for (Txml_element node = xml_FirstChildEntity(root); node; node = xml_NextEntity(node)) {
        if (!xml_IsEntity(node, "SAMPLE"))
            continue;
        Tfluo_sample sample;
        const char* const tracer = xml_GetAttributeString(node, "traceur");
        const char* const concentration = xml_GetAttributeString(node, "concentration");
        sample.tracer = static_cast<uint8_t>(tracerCode(tracer));
        sample.concentration = static_cast<uint8_t>(concentrationCode(concentration));
        words->push_back({tracer, concentration});
        if (!read_sample_attribute(node, "temperature", &sample.temperature, error) ||
            !read_sample_attribute(node, "Vbat", &sample.battery, error))
            return false;
        // The three arrays run in parallel: entry lamp gives that lamp's base attribute, its delta
        // attribute and the letter setLamp files them under.
        const char* const base_names[] = {"LA_base_mV", "LB_base_mV", "LC_base_mV", "LT_base_mV"};
        const char* const delta_names[] = {"LA_mV", "LB_mV", "LC_mV", "LT_mV"};
        const char letters[] = {'A', 'B', 'C', 'T'};
        for (int lamp = 0; lamp < LAMP_COUNT; ++lamp) {
            float base = 0;
            float delta = 0;
            // The first refused value ends the whole read, so a sample that is only partly read is
            // never pushed.
            if (!read_sample_attribute(node, base_names[lamp], &base, error) ||
                !read_sample_attribute(node, delta_names[lamp], &delta, error))
                return false;
            sample.setLamp(letters[lamp], base, delta);
        }
        samples->push_back(sample);
    }
    return true;
}

}  // namespace

Tmaster_fluo_cal::Tmaster_fluo_cal()
{
    // The series capacity is set before anything is plotted; the date starts as today and can
    // later be replaced by a loaded file's date.
    plotted.setCapacity(series_capacity);
    setToday();
}

void Tmaster_fluo_cal::setToday()
{
    time_fields today{};
    time_now_fields(&today, true);
    setDate(today.year, today.month, today.day);
}

void Tmaster_fluo_cal::setDate(int year_in, int month_in, int day_in)
{
    year = year_in;
    month = month_in;
    day = day_in;
}

bool Tmaster_fluo_cal::setSerialFromText(const char* text, Tmy_string* why)
{
    long long value = 0;
    // read_typed_whole_number returns false on refusal. Its result is inverted so that this method
    // returns true when refused, and serial then keeps its old value.
    const bool refused = !read_typed_whole_number(text, "Sensor Serial Number", 0, UINT32_MAX, &value, why);
    if (!refused)
        serial = static_cast<uint32_t>(value);
    // The window is rewritten in either case, so a refused entry shows the serial that was kept.
    showSerial();
    return refused;
}

void Tmaster_fluo_cal::showSerial()
{
    Tmy_string shown;
    shown.printf("%u", serial);
    gui_set(GUI_CAL_SERIAL, shown.c_str());
}

void Tmaster_fluo_cal::setModelFromText(const char* text)
{
    model = static_cast<uint8_t>(modelCode(text));
    // The window shows the name of the stored code, not the text as typed, so it shows what
    // calibrationText will write.
    gui_set(GUI_CAL_MODEL, modelName(model));
}

void Tmaster_fluo_cal::setConfigurationFromText(const char* text)
{
    configuration = static_cast<uint8_t>(configurationCode(text));
    // As with the model, the window shows the name of the kept code.
    gui_set(GUI_CAL_CONFIGURATION, configurationName(configuration));
}

void Tmaster_fluo_cal::requestReading()
{
    log_printf("OnAcq");
    // Without a host no acquisition is asked for, but the log line is still written.
    if (host)
        host->requestAcquisition(all_lamps_request);
}

void Tmaster_fluo_cal::onProbeText(const char* bytes, unsigned count)
{
    Tmy_string text;
    if (bytes && count > 0)
        text.append(bytes, count);
    Tmy_string shown;
    // Carriage returns and line feeds are removed only from the logged copy; the parser gets the
    // answer with its line ends.
    for (unsigned i = 0; i < text.length(); ++i) {
        const char c = text.charAt(i);
        if (c != '\r' && c != '\n')
            shown.append(&c, 1);
    }
    log_printf("RX : %s", shown.c_str());
    // The reading is reset first, so values the answer lacks do not carry over from the previous
    // reading.
    current_reading.reset();
    current_reading.parseProbeAnswer(text.c_str());
    onSample();
}

void Tmaster_fluo_cal::takeReading(const Tfluo_sample* sample)
{
    if (!sample)
        return;
    current_reading.copyValues(sample);
    onSample();
}

void Tmaster_fluo_cal::onSample()
{
    log_select_output(OUTPUT_CHANNEL_MAIN);
    current_reading.show(3);

    // The window's current tracer and concentration decide the chart. When either has changed
    // since the last reading, the chart starts over, so points of different solutions are not
    // mixed.
    const int tracer = tracerCode(gui_get(GUI_CAL_TRACER));
    const int concentration = concentrationCode(gui_get(GUI_CAL_CONCENTRATION));
    if (tracer != shown_tracer || concentration != shown_concentration) {
        shown_tracer = static_cast<uint8_t>(tracer);
        shown_concentration = static_cast<uint8_t>(concentration);
        plotted.reset();
    }

    // The lamp that tells the solution being calibrated.
    float value = float_undefined();
    unsigned most = 0;
    // Water is followed on lamp T with up to 8 points; uranine and eosine on lamp A;
    // sulforhodamine B and amidorhodamine G on lamp B; the codes from amino G acid to naphthalene
    // disulfonate on lamp C, with up to 4 points each. Any other tracer leaves most at 0, and
    // nothing is plotted.
    if (shown_tracer == TRACER_WATER) {
        value = current_reading.delta[LAMP_T];
        most = WATER_POINTS;
    } else if (shown_tracer == TRACER_URANINE || shown_tracer == TRACER_EOSINE) {
        value = current_reading.delta[LAMP_A];
        most = TRACER_POINTS;
    } else if (shown_tracer == TRACER_SULFORHODAMINE_B || shown_tracer == TRACER_AMIDORHODAMINE_G) {
        value = current_reading.delta[LAMP_B];
        most = TRACER_POINTS;
    } else if (shown_tracer >= TRACER_AMINO_G_ACID && shown_tracer <= TRACER_NAPHTHALENE_DISULFONATE) {
        value = current_reading.delta[LAMP_C];
        most = TRACER_POINTS;
    }
    if (most > 0 && sample_value_defined(value)) {
        // The oldest points are dropped until there is room. With 8 water points plotted, a ninth
        // reading removes the first and appends itself, so 8 remain.
        while (plotted.count() >= most)
            plotted.removeFirst();
        plotted.append(time_now(), value, 1.0, SAMPLE_POINT_NO_COLOR);
        plotSeries();
    }

    gui_set(GUI_CAL_NEW_DATA, "2");
    // Each new reading enables the store button, and storeSample disables it again after a
    // successful store.
    gui_set(GUI_CAL_STORE_BUTTON, "enabled");
    gui_set(GUI_CAL_REDRAW_CHARTS, "1");
}

bool Tmaster_fluo_cal::storeInGrid(const Tfluo_sample& sample)
{
    // The grid decides from the configuration whether the sample has a cell. Only a stored sample
    // teaches a lamp its tracer.
    if (!samples.store(sample, configuration))
        return false;
    // Lamp A learns uranine, lamp B sulforhodamine B and lamp C the configuration's third tracer.
    // Any other tracer, eosine for example, leaves all three unchanged.
    if (sample.tracer == TRACER_URANINE)
        tracer_a = TRACER_URANINE;
    else if (sample.tracer == TRACER_SULFORHODAMINE_B)
        tracer_b = TRACER_SULFORHODAMINE_B;
    else if (sample.tracer == Tfluo_sample_grid::thirdTracer(configuration))
        tracer_c = sample.tracer;
    return true;
}

void Tmaster_fluo_cal::refreshStoredValues()
{
    if (host)
        host->showStoredValues(*this);
}

bool Tmaster_fluo_cal::storeSample()
{
    Tfluo_sample sample;
    // The stored sample takes the current reading's values but the tracer and concentration
    // selected for storing, which can differ from the ones the chart follows.
    sample.copyValues(&current_reading);
    sample.tracer = selected_tracer;
    sample.concentration = selected_concentration;
    if (!storeInGrid(sample)) {
        // A sample that no computation would see is refused, not dropped.
        Tmy_string why;
        // Reasons are checked in order: no concentration level, then no tracer, otherwise a tracer
        // that the configuration has no row for.
        if (Tfluo_sample_grid::levelOf(sample.concentration) == Tfluo_sample_grid::no_cell)
            why.assign("no concentration chosen");
        else if (sample.tracer == TRACER_UNDEFINED)
            why.assign("no tracer chosen");
        else
            why.printf("%s is no tracer of the probe configuration \"%s\"", tracerName(sample.tracer),
                       configurationName(configuration));
        Tmy_string text;
        text.printf("Store value refused: %s; nothing stored", why.c_str());
        log_printf("ERROR : %s", text.c_str());
        if (host)
            host->refusal(text.c_str());
        return true;
    }
    // After a successful store the stored-values panel is shown and the button disabled, so one
    // reading is not stored twice.
    gui_set(GUI_CAL_PANEL, "PANEL_STORED_VALUES");
    refreshStoredValues();
    gui_set(GUI_CAL_STORE_BUTTON, "disabled");
    return false;
}

void Tmaster_fluo_cal::clearSamples()
{
    samples.clear();
    plotted.reset();
    // A new calibration learns its lamp tracers afresh.
    tracer_a = tracer_b = tracer_c = 0;
    // The main and raw channels are both cleared. The now empty grid is listed while the raw
    // channel is selected, and main is selected again before the host refreshes.
    log_select_output(OUTPUT_CHANNEL_MAIN);
    log_clear_output();
    log_select_output(OUTPUT_CHANNEL_CALIBRATION_RAW);
    log_clear_output();
    listGrid();
    log_select_output(OUTPUT_CHANNEL_MAIN);
    refreshStoredValues();
}

void Tmaster_fluo_cal::calibrationText(Tmy_string* out) const
{
    if (!out)
        return;
    // out is cleared first, so it holds only this text.
    out->clear();
    out->append("<?xml version='1.0' encoding='utf-8' ?>\n");
    // These are the attributes that the read_calibration_ helpers and readCalibrationXml read, so
    // a written file loads back with the same identity. Samples follow the order of samples.all().
    out->appendf("<CALIBRATION serial_number=\"%u\" configuration=\"%s\" model=\"%s\" year=\"%d\" month=\"%d\" "
                 "day=\"%d\">\n",
                 serial, configurationName(configuration), modelName(model), year, month, day);
    Tmy_string element;
    for (const Tfluo_sample* sample : samples.all()) {
        sample->toXml(&element, 0);
        out->appendf("    %s\n", element.c_str());
    }
    out->append("</CALIBRATION>\n");
}

bool Tmaster_fluo_cal::writeCalibrationXml(const char* path, Tmy_string* why)
{
    // A file without samples would replace an earlier calibration with nothing.
    if (path && samples.count() == 0) {
        Tmy_string reason;
        reason.printf("Nothing was saved to \"%s\": no sample is stored", path);
        log_printf("ERROR : %s", reason.c_str());
        if (why)
            why->swap(reason);
        return true;
    }
    Tmy_string text;
    calibrationText(&text);
    // write_calibration_file returns true on failure. With a null path nothing is written and the
    // result is false.
    const bool failed = path && write_calibration_file(path, text.c_str(), text.length(), why);
    // The samples are listed on the raw channel whether or not the write succeeded, and the main
    // channel is selected again afterwards.
    log_select_output(OUTPUT_CHANNEL_CALIBRATION_RAW);
    Tmy_string element;
    for (const Tfluo_sample* sample : samples.all()) {
        sample->toXml(&element, 0);
        log_printf("    %s", element.c_str());
    }
    log_select_output(OUTPUT_CHANNEL_MAIN);
    return failed;
}

bool Tmaster_fluo_cal::computeConstants(Tmy_string* out, Tmy_string* why)
{
    Tfluo_calibration_calc calc;
    // The identity is set before compute, and the lamp tracers learnt by storeInGrid after it.
    calc.setIdentity(model, serial, year, month, day);
    calc.compute(samples);
    calc.setTracer('A', tracer_a);
    calc.setTracer('B', tracer_b);
    calc.setTracer('C', tracer_c);
    log_select_output(OUTPUT_CHANNEL_MAIN);
    log_clear_output();
    // The validity code is only logged; the checks below decide whether the computation failed.
    const int code = calc.checkValidity();
    log_printf("calibration.check_validity() => Error code = %d", code);
    log_printf("");
    log_printf("");
    Tmy_string shown;
    // The shown form goes to the constants channel, and the file form goes into out when one is
    // given. Both are written even when a reason below then fails the computation.
    calc.writeConstants(&shown, CONSTANTS_SHOWN);
    log_select_output(OUTPUT_CHANNEL_CALIBRATION_CONSTANTS);
    log_clear_output();
    log_printf("%s", shown.c_str());
    log_select_output(OUTPUT_CHANNEL_MAIN);
    if (out)
        calc.writeConstants(out, CONSTANTS_FILE);
    Tmy_string reason;
    // The first reason that applies wins: no tracer calibrated, then no named model, then whatever
    // degenerateSamples reports. An empty reason means success.
    if (calc.calibratedTracers() == 0)
        reason.printf("No tracer calibrated (calibration.check_validity() => Error code = %d)", code);
    else if (!Tfluo_calibration_calc::namesModel(model))
        reason.printf("No sensor model chosen (\"%s\" or \"%s\"): the constants file would not name it",
                      modelName(1), modelName(2));
    else
        calc.degenerateSamples(&reason);
    if (reason.length() == 0)
        return false;
    log_printf("ERROR : %s", reason.c_str());
    if (why)
        why->swap(reason);
    return true;
}

bool Tmaster_fluo_cal::writeConstantsFile(const char* path, Tmy_string* why)
{
    Tmy_string text;
    // A failed computation returns before anything is written, so an earlier file at path is left
    // alone; why then ends with the appended note.
    if (computeConstants(&text, why)) {
        log_printf("ERROR : no constants file written");
        if (why)
            why->append(": no constants file written");
        return true;
    }
    Tmy_string reason;
    // write_calibration_file returns false on success, and its reason is only used when the write
    // failed.
    if (path && !write_calibration_file(path, text.c_str(), text.length(), &reason))
        return false;
    if (why)
        why->printf("The constants could not be written: %s", reason.c_str());
    return true;
}

bool Tmaster_fluo_cal::readCalibrationXml(const char* path)
{
    char part[MAX_PATH_TEXT];
    // Name and directory are taken from path before the load, so they stay set even when the load
    // fails; makeFileName builds its names in that directory.
    path_file_name(part, sizeof part, path);
    file_name.assign(part);
    path_directory(part, sizeof part, path);
    path_strip_trailing_separators(part);
    file_directory.assign(part);

    myXMLdocument doc;
    Tfile_read_error error;
    Txml_element root = xml_LoadFile(path, &doc, &error);
    if (!root) {
        log_unreadable_file(path, error);
        return true;
    }
    int file_year = 0;
    int file_month = 0;
    int file_day = 0;
    uint32_t file_serial = 0;
    uint8_t file_model = 0;
    std::vector<Tfluo_sample> file_samples;
    std::vector<Tsample_words> file_words;
    std::string fault;
    // The whole file is read before anything is taken: a date, serial or
    // value that is none would be written into the constants and the file
    // names as it stands.
    if (!read_calibration_date(root, &file_year, &file_month, &file_day, &fault) ||
        !read_calibration_serial(root, &file_serial, &fault) || !read_calibration_model(root, &file_model, &fault) ||
        !read_samples(root, &file_samples, &file_words, &fault)) {
        log_printf("ERROR : \"%s\": %s; nothing is read", path, fault.c_str());
        return true;
    }
    log_printf("      : reading values file \"%s\"", path);
    // The old grid is cleared only after the whole file has read cleanly. The date is reset to
    // today and replaced only when the file gave one, because read_calibration_date yields either
    // all three fields or all zero.
    clearSamples();
    setToday();
    setSerial(file_serial);
    showSerial();
    // The configuration must be set before the samples are stored, since storeInGrid files each
    // sample by it.
    setConfigurationFromText(xml_FindAttributeValue(root, "configuration"));
    // The model passes through its name so that setModelFromText also updates the window; the name
    // maps back to the code.
    setModelFromText(modelName(file_model));
    if (file_year > 0)
        setDate(file_year, file_month, file_day);
    // A sample that fits no cell (a word the program does not know, a tracer
    // of another configuration) is not stored; the constants then lack that
    // point, which the log says.
    for (std::size_t i = 0; i < file_samples.size(); ++i) {
        if (!storeInGrid(file_samples[i]))
            log_printf("WARNING : \"%s\": SAMPLE %zu (traceur \"%s\", concentration \"%s\") fits no row or level of "
                       "the configuration \"%s\": it is left out",
                       path, i + 1, file_words[i].tracer.c_str(), file_words[i].concentration.c_str(),
                       configurationName(configuration));
    }
    gui_set(GUI_CAL_PANEL, "PANEL_STORED_VALUES");
    refreshStoredValues();
    return false;
}

void Tmaster_fluo_cal::makeFileName(Tmy_string* out, bool constants) const
{
    if (!out)
        return;
    out->clear();
    // No directory yet: the name alone, not one at the root of the file system.
    if (file_directory.length() > 0)
        out->appendf("%s/", file_directory.c_str());
    // The date is printed as four zero-padded year digits, then two each for month and day. Serial
    // 42 with month 3 and day 5 gives calibration_42_YYYY0305.dat for the constants, or .xml
    // otherwise.
    out->appendf("calibration_%u_%04d%02d%02d%s", serial, year, month, day, constants ? ".dat" : ".xml");
}

void Tmaster_fluo_cal::plotSeries()
{
    if (host)
        host->plotSeries(plotted);
}

void Tmaster_fluo_cal::listGrid() const
{
    // Stored samples are listed row by row, then level by level, then in cell order, each with its
    // row letter, its level label and its four lamp deltas at three decimals.
    for (int row = 0; row < Tfluo_sample_grid::rows; ++row)
        for (int level = 0; level < Tfluo_sample_grid::levels; ++level)
            for (const Tfluo_sample& s : samples.cell(row, level))
                log_printf("[%c] %s   %s %s %s %s ", Tfluo_sample_grid::rowLetter(row), level_texts[level],
                           shown_float("%0.3f", s.delta[LAMP_A]).c_str(), shown_float("%0.3f", s.delta[LAMP_B]).c_str(),
                           shown_float("%0.3f", s.delta[LAMP_C]).c_str(), shown_float("%0.3f", s.delta[LAMP_T]).c_str());
}

unsigned Tmaster_fluo_cal::collectSamples(std::vector<const Tfluo_sample*>* out) const
{
    // A null out gives 0. Otherwise out is replaced rather than appended to, and its size is
    // returned.
    if (!out)
        return 0;
    *out = samples.all();
    return static_cast<unsigned>(out->size());
}
