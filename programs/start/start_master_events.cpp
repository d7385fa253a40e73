// The controller's events: the tick, the link's reports, the probe's lines, the
// module view's updates and the operations' state machine.

#include <cstdarg>
#include <cstdio>

#include "base/log.h"
#include "base/program_interface.h"
#include "base/time_calendar.h"
#include "base/parse.h"
#include "link/mlp_io.h"
#include "link/module_resource.h"
#include "link/module_view.h"
#include "programs/start/globals.h"
#include "programs/start/start_gui_ids.h"
#include "programs/start/start_master.h"

namespace {

// The tick timer is re-armed with this value on each expiry, and tickMode subtracts the same
// amount from each countdown: with reading_period_ms at 15000, a reading is requested every 15
// ticks.
constexpr unsigned tick_ms = 1000;
constexpr int reading_period_ms = 15000;
// STATE_MEASURE_SEQUENCE loads this into the mode's countdown on success, so the first tick after
// it takes the countdown to 1000 - 1000 = 0 and requests a reading at once.
constexpr int first_reading_ms = 1000;
constexpr int reading_ping_hold = 5;

// STATE_FLOW_PING sends one ping and then up to ping_retries_first more, 500 ms apart. With no
// answer it gives up after 3 pings and 1500 ms and assumes an acquisition is running.
constexpr unsigned ping_wait_ms = 500;
constexpr int ping_retries_first = 2;
// When a break is needed, there are two break frames 2000 ms apart, then 2700 ms before the
// sequence starts: at most 1500 + 2000 + 2700 = 6200 ms from the flow's start.
constexpr unsigned first_break_wait_ms = 2000;
constexpr unsigned second_break_wait_ms = 2700;
// STATE_CONNECT picks the baud rate from globals.mode: 9600 in MODE_VEXL, 38400 otherwise.
constexpr unsigned vexl_baud = 9600;
constexpr unsigned klvr_baud = 38400;
constexpr uint8_t CONTROL_RELOAD_CONFIG = 8;


// The format attribute lets the compiler check each call's arguments against its format string.
void gui_printf(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 128-byte buffer before handing the text to gui_set; vsnprintf cuts longer text to
// fit and still ends it with a terminator.
void gui_printf(int id, const char* format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gui_set(id, text);
}

}  // namespace

// onViewUpdated visits these ids in this order and passes each updated one to showVar. Each id in
// showVar's switch appears here, so an id dropped from this list would never be shown.
const int Tcalyxo_start_master::shown_variables[12] = {38, 0, 1, 2, 3, 16, 32, 33, 35, 40, 135, 39};

// Each event is logged if tracing allows, then handled by the tick, link, lamp, probe and view
// branches. It is then stored in current_event and passed to the state machine, so a timer or link
// event can drive both a branch here and a state transition.
void Tcalyxo_start_master::OnNotification(Tmy_event* event)
{
    if (!event)
        return;
    // The tick and the lamps' events would fill the log once a second; the
    // module view's updates come with every value read: those with Verbose only.
    const bool routine = event == &tick_timer.SUCCESS || event == &io.RX || event == &io.TX || event == &io.MLP_MSG_SENT;
    const bool verbose_only = event == &module.VIEW_UPDATED;
    // Bit 8 of trace turns logging on. Routine events are never logged, and view updates are
    // logged only while ioVerbose() is nonzero.
    if ((trace & 8) && !routine && (!verbose_only || ioVerbose() != 0))
        log_printf("{m}%s : OnNotification(%s) @ %d", event->getResourceName(), event->getName(), state);
    if (event == &tick_timer.SUCCESS) {
        tick_timer.setDelay(tick_ms);
        tick();
    }
    // A disconnection is said once, at its end: the link reports it more than
    // once on the way.
    if (event == &io.DISCONNECTED) {
        if (io.linkIdle()) {
            log_printf("Disconnected");
            gui_set(GUI_CONNECTION, "DISCONNECTED");
            // The serial number was the logger's on this line: it goes with it.
            module.station_id = 0;
            module_view.clearStatus(STATUS_STATION_ID);
            window->showStationId();
        }
        // LINE_LOST is signalled on every DISCONNECTED report while a module operation is running,
        // not only on the final one.
        if (module.state != 0)
            module.LINE_LOST.signal();
    } else if (event == &io.ERROR) {
        log_printf("Error");
    }
    if (event == &io.RX)
        gui_set(GUI_RX_LAMP, "1");
    else if (event == &io.TX)
        gui_set(GUI_TX_LAMP, "1");
    if (event == &io.MLP_MSG_ARRIVAL)
        onProbeMessage();
    if (event == &module.VIEW_UPDATED)
        onViewUpdated();
    current_event = event;
    runStateMachine();
}

// Runs once per tick_ms. It updates the lamps and auto-ping, gives the module its 1 Hz step, then
// advances whichever per-mode countdown or stop check applies.
void Tcalyxo_start_master::tick()
{
    window->lampTick();
    // A probe hears no logger frames.
    module.auto_ping_enabled = globals.mode == MODE_VEXL ? 0 : 1;
    module.On_1Hz();
    switch (mode) {
    case APP_CALIBRATION:
        tickMode(calibration_countdown_ms);
        break;
    case APP_VIEW:
        tickMode(view.countdown_ms);
        break;
    case APP_FLOW:
        // In flow mode a set stop_flag closes the flow's log and starts the break from the tick.
        if (stop_flag) {
            gui_set(GUI_APP_IDLE, "");
            flow.closeLog();
            start_break();
        }
        break;
    default:
        break;
    }
}

// A countdown at zero or below means no reading cycle is running. Otherwise each tick subtracts
// tick_ms, and on reaching zero or below it reloads to reading_period_ms and requests a reading
// from the current mode's object. Example: 1000 becomes 0, so a reading is requested and the
// countdown becomes 15000.
void Tcalyxo_start_master::tickMode(int& countdown_ms)
{
    if (countdown_ms <= 0)
        return;
    // Rewritten on every tick while a countdown runs, so it stays at reading_ping_hold for as long
    // as readings are being taken.
    module.activity.ping_countdown = reading_ping_hold;
    countdown_ms -= static_cast<int>(tick_ms);
    if (countdown_ms > 0)
        return;
    countdown_ms = reading_period_ms;
    if (mode == APP_CALIBRATION)
        calibration.requestReading();
    else
        view.requestReading(*this);
}

// Builds lines from the probe's bytes across several messages in the persistent line buffer. Each
// completed '\n' line uses up one due answer and one stale count, and is delivered to the mode
// only when it was asked for.
void Tcalyxo_start_master::onProbeMessage()
{
    const Tmlp_message* message = io.getRxMessage();
    for (unsigned i = 0; message && i < message->length; ++i) {
        // The byte that finds the buffer full is skipped as well, and the bytes after it start a
        // new line.
        if (line.length >= line_capacity) {
            line.length = 0;  // an over-long line is dropped whole
            continue;
        }
        const uint8_t byte = message->bytes[i];
        line.bytes[line.length++] = byte;
        if (byte != '\n')
            continue;
        // The text is passed with its length, which counts the '\n'; no terminator is written
        // after it.
        const char* text = reinterpret_cast<const char*>(line.bytes);
        // A line that answers no request of this mode (a stopped mode's last
        // one) is dropped.
        const bool asked = probe_answers_due > 0 && stale_answers == 0;
        if (probe_answers_due > 0)
            --probe_answers_due;
        if (stale_answers > 0)
            --stale_answers;
        if (asked) {
            if (mode == APP_CALIBRATION)
                calibration.onProbeText(text, line.length);
            else if (mode == APP_VIEW)
                view.onLine(text, line.length, *window);
        }
        line.length = 0;
    }
    // The message is released even when getRxMessage returned none.
    io.releaseRxMessage();
}

void Tcalyxo_start_master::showTime(int gui_id, uint32_t seconds)
{
    Tmy_string text;
    calendar_format(&text, seconds, globals.ttimezone, 1);
    gui_set(gui_id, text.c_str());
}

void Tcalyxo_start_master::showVar(int id, uint32_t value)
{
    // Signed fields print through number with %d; counters and addresses print value with %u.
    const int32_t number = static_cast<int32_t>(value);
    switch (id) {
    case 38:
        gui_printf(GUI_SERIAL_NUMBER, "%d", number);
        // The station id read is the logger's: the left box shows it too.
        {
            char text[16];
            std::snprintf(text, sizeof text, "%u", value);
            module.setParameter("station_id", text);
        }
        window->showStationId();
        break;
    case 0:
        showTime(GUI_LOGGER_TIME, value);
        break;
    case 1:
        gui_printf(GUI_ACQ_INTERVAL, "%0d seconds", number);
        break;
    case 2:
        showTime(GUI_ACQ_NEXT, value);
        break;
    case 3:
        gui_printf(GUI_ACQ_ENABLED, "%d", number);
        break;
    case 16:
        flash_used = value;
        gui_printf(GUI_FLASH_USED, "%u", value);
        break;
    case 32:
        gui_printf(GUI_GSM_INTERVAL, "%0d seconds", number);
        break;
    case 33:
        showTime(GUI_GSM_NEXT, value);
        break;
    case 35:
        gui_printf(GUI_GSM_ENABLED, "%d", number);
        break;
    case 40:
        // The address is stored even when it is the all-ones value that is reported as
        // uninitialized.
        next_download_address = value;
        // Flash addresses are unsigned 32 bits; all bits set is a variable never written.
        if (value == UINT32_MAX)
            gui_set(GUI_NEXT_DOWNLOAD, "--ERROR-uninitialized--");
        else
            gui_printf(GUI_NEXT_DOWNLOAD, "%u", value);
        break;
    case 135:
        // The value is scaled by 1/1000 and printed with two decimals: 3712 shows as 3.71.
        gui_printf(GUI_SAMPLE_BATTERY, "%0.02f", value * 0.001);
        break;
    case 39:
        // Only bits 6 and 7 count. 0x47 & 0xC0 = 0x40 selects 0x800000. The patterns 0x80 and 0xC0
        // leave flash_size unchanged, but it is still shown in hex and logged.
        if ((value & 0xC0) == 0x00)
            flash_size = 0x100000;
        else if ((value & 0xC0) == 0x40)
            flash_size = 0x800000;
        gui_printf(GUI_FLASH_GAUGE, "%x", flash_size);
        log_printf("flash_size=%d", static_cast<int>(flash_size));
        break;
    default:
        break;
    }
}

// Reads the status items, the battery, the listed variables and the fluorometer sample, in that
// order, from the module view after each update.
void Tcalyxo_start_master::onViewUpdated()
{
    bool acq_now = false;
    bool gsm_now = false;
    if (module_view.takeStatusUpdated(STATUS_ITEM_ACQ_RUNNING)) {
        acquisition_running = module_view.statusItem(STATUS_ITEM_ACQ_RUNNING).value == 1 ? 1 : 0;
        acq_now = acquisition_running == 1;
        module.activity.ping_countdown = 7;
    }
    if (module_view.takeStatusUpdated(STATUS_ITEM_GSM_ON)) {
        const uint32_t value = module_view.statusItem(STATUS_ITEM_GSM_ON).value;
        // The GSM item is read after the acquisition item, so when both change in one update its
        // value wins: 2 gives 7, 3 gives 5, anything else gives 10.
        module.activity.ping_countdown = value == 2 ? 7 : value == 3 ? 5 : 10;
        gsm_now = value == 1;
    }
    if (module_view.takeStatusUpdated(STATUS_ITEM_STATION_ID))
        window->showStationId();
    // Shows ACQ or GSM only when that status item changed in this very update with value 1.
    // Otherwise NOP is shown, even if an acquisition is still running.
    gui_set(GUI_OPERATION, acq_now ? "ACQ" : gsm_now ? "GSM" : "NOP");
    if (module_view.takeAcqUpdated(acq_item_battery))
        gui_printf(GUI_SAMPLE_BATTERY, "%0.2f V", static_cast<double>(module_view.acqValue(acq_item_battery)));
    for (int id : shown_variables)
        if (module_view.takeVarUpdated(id))
            showVar(id, module_view.varItem(id).value);
    if (module_view.takeAcqUpdated(ACQ_ITEM_FLUOROMETER))
        onFluorometer();
}

// Builds one measure from the fluorometer's sub-values and gives it to the active mode; with no
// mode active it is only shown.
void Tcalyxo_start_master::onFluorometer()
{
    Tfluo_measure measure;
    measure.setFromAcquisition(module_view.acqItem(ACQ_ITEM_FLUOROMETER).sub_values);
    switch (mode) {
    case APP_CALIBRATION:
        calibration.takeReading(&measure);
        break;
    case APP_VIEW:
        view.onMeasure(measure, *window);
        break;
    case APP_FLOW:
        flow.onMeasure(measure);
        break;
    default:
        measure.show(3);
        gui_set(GUI_CAL_NEW_DATA, "2");
        break;
    }
}

void Tcalyxo_start_master::logOnChannel(const char* text)
{
    // Logging goes to the operation channel for this one line and then back to the main channel,
    // which later code expects to be selected.
    log_select_output(OUTPUT_CHANNEL_OPERATION);
    log_printf("%s", text);
    log_select_output(OUTPUT_CHANNEL_MAIN);
}

void Tcalyxo_start_master::endWithLine(const char* text)
{
    if (text)
        logOnChannel(text);
    state = 0;
}

// Only control commands 3, 65 and 6 have an error line; failures of any other command end without
// a message.
const char* Tcalyxo_start_master::controlErrorLine() const
{
    switch (control_command) {
    case 3:
        return "ERROR : unable to start ACQ NOW";
    case 65:
        return "ERROR : unable to start ACQ NOW1";
    case 6:
        return "ERROR : unable to start clear flash";
    default:
        return nullptr;
    }
}

// The user timer is stopped, the mode returns to idle, the connection's link is restored, and the
// machine goes back to idle.
void Tcalyxo_start_master::finishBreak()
{
    user_timer.stopTimer();
    setMode(APP_IDLE);
    useLinkOfConnection();
    state = 0;
}

// State 0 and any unlisted state ignore all events. Entry states act only on START or DONE, and
// each waiting state moves on only when its own link, module or timer event arrives.
void Tcalyxo_start_master::runStateMachine()
{
    Tmy_event* e = current_event;
    const bool module_ok = e == &module.SUCCESS;
    // A cancelled module operation ends like a failed one: nothing waits for it.
    const bool module_failed = e == &module.ERROR || e == &module.CANCELLED;
    // Any of these four link events can end a link request; the CLOSING and DISCONNECTING states
    // also wait for linkIdle().
    const bool io_end = e == &io.DISCONNECTED || e == &io.SUCCESS || e == &io.CANCELLED || e == &io.ERROR;
    const bool timer = e == &user_timer.SUCCESS;
    switch (state) {
    case STATE_RECONNECT:
        if (e == &DONE) {
            io.request(2);
            state = STATE_RECONNECT_CLOSING;
        }
        break;
    case STATE_RECONNECT_CLOSING:
        // The link takes the connect request only once the disconnection is over.
        if (io_end && io.linkIdle()) {
            gui_set(GUI_CONNECTION, "DISCONNECTED");
            state = STATE_CONNECT;
            // Signalling DONE from here lets STATE_CONNECT start its connection when that event is
            // delivered.
            DONE.signal();
        }
        break;
    case STATE_CONNECT:
        if (e != &DONE)
            break;
        // With no remembered device id, the reconnect ends after the disconnection without
        // connecting.
        if (globals.last_connect_device_id <= 0) {
            state = 0;
            break;
        }
        {
            const unsigned baud = globals.mode == MODE_VEXL ? vexl_baud : klvr_baud;
            char text[64];
            io.setParameter("sel_com_interface", "COM");
            std::snprintf(text, sizeof text, "%u", baud);
            io.setParameter("baudrate", text);
            // The port takes the Windows device-path form: id 12 gives \\.\COM12.
            std::snprintf(text, sizeof text, "\\\\.\\COM%d", static_cast<int>(globals.last_connect_device_id));
            io.setParameter("port", text);
            log_printf("Connecting to %s @ %u", text, baud);
            if (io.request(1)) {
                log_printf("ERROR : Not connected to %s : the line is still busy", text);
                gui_set(GUI_CONNECTION, "DISCONNECTED");
                state = 0;
            } else {
                state = STATE_CONNECTING;
            }
        }
        break;
    case STATE_CONNECTING:
        if (io_end) {
            // Success is judged by whether the port ended up open, not by which link event ended
            // the request.
            if (io.isPortOpen()) {
                gui_set(GUI_CONNECTION, "CONNECTED");
                log_printf("Connected !");
            } else {
                gui_set(GUI_CONNECTION, "DISCONNECTED");
            }
            state = 0;
        }
        break;
    case STATE_DISCONNECT:
        if (e == &DONE) {
            io.request(2);
            state = STATE_DISCONNECTING;
        }
        break;
    case STATE_DISCONNECTING:
        if (io_end && io.linkIdle()) {
            gui_set(GUI_CONNECTION, "DISCONNECTED");
            state = 0;
        }
        break;
    case STATE_UPLOAD:
        if (e != &START)
            break;
        log_select_output(OUTPUT_CHANNEL_OPERATION);
        log_clear_output();
        if (module.start_eeprom_upload_all()) {
            log_printf("ERROR : unable to start UPLOAD");
            state = 0;
        } else {
            log_printf("INFO : UPLOAD in progress...");
            state = STATE_UPLOADING;
        }
        log_select_output(OUTPUT_CHANNEL_MAIN);
        break;
    case STATE_UPLOADING:
        if (module_failed) {
            endWithLine("ERROR : unable to start UPLOAD");
        } else if (module_ok) {
            // Once the upload succeeds, the configuration reload is started. A failed reload logs
            // the same UPLOAD error line as a failed upload.
            if (module.start_control(CONTROL_RELOAD_CONFIG, nullptr, 0, 0))
                endWithLine("ERROR : unable to reload config");
            else
                state = STATE_RELOADING;
        }
        break;
    case STATE_RELOADING:
        if (module_failed) {
            endWithLine("ERROR : unable to start UPLOAD");
            gui_set(GUI_APP_IDLE, "");
        } else if (module_ok) {
            endWithLine("INFO : UPLOAD Ok !");
        }
        break;
    case STATE_SET_VAR:
        if (e != &START)
            break;
        if (module.start_set_var(set_var_id, set_var_value, 0))
            endWithLine("ERROR : unable to change parameter");
        else
            state = STATE_SETTING_VAR;
        break;
    case STATE_SETTING_VAR:
        if (module_failed)
            endWithLine("ERROR : unable to change parameter");
        else if (module_ok)
            endWithLine("INFO : Parameter changed, Ok !");
        break;
    case STATE_BREAK:
        if (e != &START)
            break;
        // On success the break frame goes out twice: once here and once more when the link reports
        // the first TX.
        module.mscp_pipo_sendBreakLoop();
        logOnChannel("INFO : Break sent");
        // The frame may never leave (a port gone, a link refusing it): the
        // break ends anyway after a while.
        user_timer.setDelay(break_timeout_ms);
        state = STATE_BREAK_SENT;
        break;
    case STATE_BREAK_SENT:
        if (e == &io.TX) {
            module.mscp_pipo_sendBreakLoop();
            logOnChannel("INFO : Break sent");
            finishBreak();
        } else if (timer || e == &io.DISCONNECTED || e == &io.ERROR) {
            log_printf("ERROR : the break did not leave the port; the flow ends without it");
            finishBreak();
        }
        break;
    case STATE_CONTROL:
        if (e != &START)
            break;
        if (module.start_control(control_command, control_data, control_length, 0)) {
            if (const char* text = controlErrorLine())
                log_printf("%s", text);
            state = 0;
        } else {
            state = STATE_CONTROLLING;
        }
        break;
    case STATE_CONTROLLING:
        if (module_failed) {
            if (const char* text = controlErrorLine())
                log_printf("%s", text);
            state = 0;
        } else if (module_ok) {
            state = 0;
        }
        break;
    case STATE_CONF_SEQUENCE:
    case STATE_QUICK_SYNC:
    case STATE_ACQUIRING:
        // These states end silently on any module result, whether success or failure.
        if (module_failed || module_ok)
            state = 0;
        break;
    case STATE_DOWNLOAD:
        if (e == &START)
            state = module.start_download(false) ? 0 : STATE_DOWNLOADING;
        break;
    case STATE_DOWNLOADING:
        if (module_failed) {
            state = 0;
            // What reached the download file was converted however the rest ended.
            if (module.download_file_name[0])
                convertDownload();
        } else if (module_ok) {
            state = 0;
            convertDownload();
        }
        break;
    case STATE_ACQUISITION:
        if (e == &START)
            state = module.start_control(control_command, control_data, control_length, 1) ? 0 : STATE_ACQUIRING;
        break;
    case STATE_MEASURE_SEQUENCE:
        if (module_failed) {
            setMode(APP_IDLE);
            state = 0;
        } else if (module_ok) {
            useLinkOfConnection();
            if (mode == APP_CALIBRATION)
                calibration_countdown_ms = first_reading_ms;
            else if (mode == APP_VIEW)
                view.countdown_ms = first_reading_ms;
            state = 0;
        }
        break;
    case STATE_FLOW_START:
        if (e != &START)
            break;
        // -1 means no answer yet. onViewUpdated replaces it with 1 or 0 when the acquisition
        // status arrives, which is how a ping answer is seen here.
        acquisition_running = -1;
        module.mscp_pipo_sendPing();
        user_timer.setDelay(ping_wait_ms);
        ping_retries = ping_retries_first;
        state = STATE_FLOW_PING;
        break;
    case STATE_FLOW_PING:
        if (!timer)
            break;
        if (acquisition_running == -1) {
            if (ping_retries > 0) {
                module.mscp_pipo_sendPing();
                user_timer.setDelay(ping_wait_ms);
                --ping_retries;
                break;
            }
            // After the retries run out with no answer, the running case is assumed so that the
            // two breaks are sent.
            acquisition_running = 1;  // no answer: break it in case it runs
        }
        if (acquisition_running == 1) {
            module.mscp_pipo_sendBreakLoop();
            user_timer.setDelay(first_break_wait_ms);
            state = STATE_FLOW_BREAK;
        } else {
            state = STATE_FLOW_SEQUENCE;
            // The state is set before the call, so any state the call writes is the one that
            // stays.
            startConfOrEnd();
        }
        break;
    case STATE_FLOW_BREAK:
        if (timer) {
            module.mscp_pipo_sendBreakLoop();
            user_timer.setDelay(second_break_wait_ms);
            state = STATE_FLOW_SECOND_BREAK;
        }
        break;
    case STATE_FLOW_SECOND_BREAK:
        if (timer) {
            state = STATE_FLOW_SEQUENCE;
            startConfOrEnd();
        }
        break;
    case STATE_FLOW_SEQUENCE:
        if (module_failed) {
            setMode(APP_IDLE);
            state = 0;
        } else if (module_ok || e == &module.PENDING_ARRIVAL) {
            useLinkOfConnection();
            state = 0;
        }
        break;
    default:
        break;
    }
}

// Shows the XML that the module resource produced for the last download, or reports that
// conversion failed.
void Tcalyxo_start_master::convertDownload()
{
    log_printf("bin file name %s", module.download_file_name);
    // The module resource converted the download before it moved NEXT_DOWNLOAD_ADDRESS on.
    text_copy_bounded(xml_file_name, module.converted_xml, static_cast<int>(sizeof xml_file_name));
    // Nothing came, or no whole record: the module said that the download brought no new step.
    if (!xml_file_name[0] && (!module.download_file_name[0] || module.converted_nothing))
        return;
    if (!xml_file_name[0]) {
        log_printf("ERROR : the download \"%s\" could not be converted", module.download_file_name);
        window->errorBox("The download could not be converted into XML ! See log");
        return;
    }
    log_printf("xml file name %s", xml_file_name);
    window->showResult(xml_file_name);
}
