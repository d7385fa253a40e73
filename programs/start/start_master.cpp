/*
 * Drives calyxo_start's link to a logger (KLVR) or a probe (VEXL) on a COM port, turning each user
 * action into a state for the sequence machine. Most start_ actions first check idle() and, where
 * they need one, the idle application mode. They then set state and the data it needs, such as the
 * module's configuration sequence, a control command or a variable to set, and signal START, or
 * DONE for connects. Application modes (idle, calibration, view, flow) are switched only through
 * setMode, and stop_flag tells the running mode to end. The link framing follows the connection:
 * mscp wakeup with the module as resource for a logger, end-of-line framing with this object as
 * resource for a probe. The connection settings live in the shared Tglobals and are saved from the
 * window's choices.
 */
#include "programs/start/start_master.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/default_folders.h"
#include "base/log.h"
#include "base/params.h"
#include "base/parse.h"
#include "base/paths.h"
#include "base/program_interface.h"
#include "base/time_calendar.h"
#include "link/mlp_io.h"
#include "link/module_resource.h"
#include "link/module_view.h"
#include "platform/port_list.h"
#include "programs/start/globals.h"
#include "programs/start/standard_configuration.h"
#include "programs/start/start_gui_ids.h"

namespace {

// Delay in ms of the tick timer's first tick after start.
constexpr unsigned first_tick_ms = 100;

// The link selector's trace bit of the bytes sent and received.
constexpr unsigned io_trace_rx_tx = 0x100;

constexpr uint8_t CONTROL_ACQ_NOW = 3;
constexpr uint8_t CONTROL_CLEAR_FLASH = 6;
constexpr uint8_t CONTROL_FLOW_ACQ = 65;
// The two bytes that follow CONTROL_CLEAR_FLASH in the three-byte clear-flash control.
constexpr uint8_t clear_flash_key[2] = {202, 73};


// Variable ids read by the status; the three info ids are among them.
constexpr int status_vars[] = {38, 0, 1, 2, 3, 32, 33, 35, 40, 16, 135, 39};
constexpr int info_vars[] = {38, 40, 16};

// The mode's start pushes the logger's own acquisition and call this far away, s.
constexpr uint32_t measure_hold_off = 14400;
// 43200 s is 12 h ahead for the logger's next acquisition, and 86400 s is 24 h for its next
// communication.
constexpr uint32_t flow_acq_hold_off = 43200;
constexpr uint32_t flow_gsm_hold_off = 86400;
// Quick sync aligns to a 900 s (15 min) grid and skips a slot less than 30 s away. The
// communication follows 60 s after the acquisition.
constexpr uint32_t quick_sync_grid = 900;
constexpr uint32_t quick_sync_margin = 30;
constexpr uint32_t quick_sync_gsm_after = 60;

// Both tables are indexed by mode; setMode keeps mode at or below APP_FLOW.
const char* const mode_names[] = {"idle", "Fluo Cal", "Fluo View", "Fluo Flow"};
constexpr int mode_gui_ids[] = {GUI_APP_IDLE, GUI_APP_CALIBRATION, GUI_APP_VIEW, GUI_APP_FLOW};

void gui_set_number(int id, long long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    gui_set(id, text);
}

}  // namespace

// The constructor's last setParameter goes through this class's verbose rule: "1" gives trace 8
// and leaves io.trace at 0.
Tcalyxo_start_master::Tcalyxo_start_master(Tglobals& globals_in, Tmlp_io& io_in, Tmodule_resource& module_in)
    : globals(globals_in), io(io_in), module(module_in)
{
    DONE.init("DONE", this);
    START.init("START", this);
    tick_timer.setParameter("name", "delay 1Hz master");
    tick_timer.setOwner(this);
    user_timer.setParameter("name", "user_delay");
    user_timer.setOwner(this);
    calibration.setHost(this);
    local_path(&data_directory, default_folder_data_xml);
    setParameter("name", "calyxo_start_master");
    setParameter("verbose", "1");
}

// The io is released only where it still points at this object. A probe link's resource goes back
// to the module so io does not keep a pointer to this.
Tcalyxo_start_master::~Tcalyxo_start_master()
{
    tick_timer.stopTimer();
    user_timer.stopTimer();
    module.clearOwner(this);
    if (io.master == this)
        io.setMaster(nullptr);
    if (io.module_resource == this)
        io.setModuleResource(&module);
}

void Tcalyxo_start_master::setParameter(const char* key, const char* value)
{
    // verbose bit 0x1 gives trace 8 and bit 0x400 gives io's verbose trace; other bits are
    // ignored. "1025" (0x401) sets both. A value that fails to parse leaves both traces as they
    // were.
    if (key && value && text_compare_nocase(key, "verbose") == 0) {
        long long bits = 0;
        if (!param_whole_number(key, value, 0, UINT32_MAX, &bits))
            return;
        trace = 0;
        io.trace = 0;
        if (bits & 0x1)
            trace |= 8;
        if (bits & 0x400)
            io.trace |= Tmlp_io::TRACE_VERBOSE;
        return;
    }
    Tsequence::setParameter(key, value);
}

bool Tcalyxo_start_master::toggleRxTxTrace()
{
    // Returns the rx/tx trace state after the toggle.
    io.trace ^= io_trace_rx_tx;
    return (io.trace & io_trace_rx_tx) != 0;
}

int Tcalyxo_start_master::ioVerbose()
{
    return io.getIntParameter("verbose");
}

void Tcalyxo_start_master::setIoVerbose(const char* value)
{
    io.setParameter("verbose", value);
}

void Tcalyxo_start_master::setWindow(Tstart_window_port* port)
{
    // A null port is replaced by no_window, so the window-> calls never need a null check; flow
    // alone gets the null.
    window = port ? port : &no_window;
    flow.setWindow(port);
}

void Tcalyxo_start_master::start()
{
    // Only the first call sets up; later calls do nothing.
    if (started)
        return;
    started = true;
    module.setOwner(this);
    module.setDestination(1);
    module.setParameter("create_status_file", "true");
    module.setMlpIo(&io);
    io.setMaster(this);
    // The logger framing is the starting point whatever the saved mode; useLinkOfConnection
    // switches it later.
    useLoggerLink();
    tick_timer.setDelay(first_tick_ms);
    // Clearing first means the subscriptions are exactly the ones below, also if start runs after
    // an earlier setup.
    module_view.unsubscribeAll();
    for (int item : {STATUS_ITEM_ACQ_RUNNING, STATUS_ITEM_GSM_ON, STATUS_ITEM_STATION_ID, STATUS_ITEM_STATUS_TEXT})
        module_view.subscribeStatus(item);
    for (int id : shown_variables)
        module_view.subscribeVar(id);
    module_view.subscribeAcq(ACQ_ITEM_FLUOROMETER);
    module_view.subscribeAcq(acq_item_battery);
    showSettings();
    // Only the value 1 connects at start.
    if (globals.autonnect == 1)
        start_connect();
    flow.reset();
}

void Tcalyxo_start_master::useLoggerLink()
{
    probe_link = false;
    io.setModuleResource(&module);
    io.setParameter("sel_com_interface", "COM");
    io.setParameter("mode", "mscp_wakeup");
    io.setParameter("modem", "false");
}

void Tcalyxo_start_master::useProbeLink()
{
    probe_link = true;
    // As its own module resource this object receives the probe's lines instead of the module.
    io.setModuleResource(this);
    io.setParameter("sel_com_interface", "COM");
    io.setParameter("mode", "EOL");
    io.setParameter("modem", "false");
}

void Tcalyxo_start_master::useLinkOfConnection()
{
    // Only VEXL uses the probe link; KLVR and an undefined mode use the logger link.
    const bool to_probe = globals.mode == MODE_VEXL;
    // A line on its way in the same framing stays whole.
    if (to_probe != probe_link) {
        // A partial line and the answer counts belong to the old framing and are dropped only when
        // the framing changes.
        line.length = 0;
        probe_answers_due = stale_answers = 0;
    }
    if (to_probe)
        useProbeLink();
    else
        useLoggerLink();
}

void Tcalyxo_start_master::showSettings()
{
    fillComPorts();
    gui_set_number(GUI_COM_PORT, globals.last_connect_device_id);
    gui_set(GUI_CONNECTION_MODE, mode_name(globals.mode));
    gui_set_number(GUI_TIME_ZONE, globals.ttimezone);
    gui_set_number(GUI_AUTOCONNECT, globals.autonnect);
    gui_set(GUI_CONNECTION, io.isPortOpen() ? "CONNECTED" : "DISCONNECTED");
}

void Tcalyxo_start_master::fillComPorts()
{
    Tport_list ports;
    ports.scan();
    window->clearComPorts();
    char name[16];
    // Ports COM1 to COM255 that the scan finds are offered, each with its number.
    for (int n = 1; n <= 255; ++n) {
        if (!ports.isPresent(n))
            continue;
        std::snprintf(name, sizeof name, "COM%d", n);
        window->addComPort(name, n);
    }
    // The saved choice is set again after the list is refilled, so it shows as selected.
    gui_set_number(GUI_COM_PORT, globals.last_connect_device_id);
}

void Tcalyxo_start_master::start_connect()
{
    // Taking the state machine over would drop the port in the middle of a transfer.
    if (!idle()) {
        log_printf("ERROR : Connect refused: an operation is running, wait for its end");
        return;
    }
    // An open port reconnects, a closed one connects.
    state = io.isPortOpen() ? STATE_RECONNECT : STATE_CONNECT;
    DONE.signal();
}

void Tcalyxo_start_master::start_disconnect()
{
    if (!idle()) {
        log_printf("ERROR : Disconnect refused: an operation is running, wait for its end");
        return;
    }
    // With the port closed there is nothing to disconnect and nothing happens.
    if (io.isPortOpen()) {
        state = STATE_DISCONNECT;
        DONE.signal();
    }
}

void Tcalyxo_start_master::save_time_zone()
{
    // The window's own "%d" of its zone code, read leniently as gui texts are.
    globals.ttimezone = text_to_int(gui_get(GUI_TIME_ZONE));
    saveSettings();
}

// Returns true when the file could not be written, after the log line and the error box.
bool Tcalyxo_start_master::saveSettings()
{
    int error = 0;
    if (!globals.save(&error))
        return false;
    Tmy_string text;
    text.printf("The settings could not be saved to %s: %s. They are lost when the program ends.",
                globals.settings.fileName(), std::strerror(error));
    log_printf("ERROR : %s", text.c_str());
    window->errorBox(text.c_str());
    return true;
}

void Tcalyxo_start_master::save_connection_settings()
{
    // The window's own "%d" of its choices, read leniently as gui texts are.
    const int port = text_to_int(gui_get(GUI_COM_PORT));
    const int autoconnect = text_to_int(gui_get(GUI_AUTOCONNECT));
    globals.mode = mode_from_name(gui_get(GUI_CONNECTION_MODE));
    globals.last_connect_device_id = port;
    globals.autonnect = autoconnect;
    saveSettings();
    // Idle, the link speaks as the chosen connection does (a stopped view may
    // have left it in a probe's line framing).
    if (mode == APP_IDLE && idle() && probe_link && globals.mode != MODE_VEXL)
        useLoggerLink();
}

void Tcalyxo_start_master::setMode(uint8_t new_mode)
{
    // The answers to another mode's requests are no readings of this one.
    stale_answers = probe_answers_due;
    // A value above APP_FLOW falls back to APP_IDLE.
    mode = new_mode <= APP_FLOW ? new_mode : static_cast<uint8_t>(APP_IDLE);
    gui_set(mode_gui_ids[mode], "1");
}

bool Tcalyxo_start_master::modeBusy()
{
    if (mode != APP_IDLE) {
        log_printf("application busy - %s (mode %d) runs", mode_names[mode], mode);
        return true;
    }
    // A mode entered now would get no start sequence and take no reading.
    if (!idle()) {
        log_printf("application busy - an operation runs, wait for its end");
        return true;
    }
    return false;
}

bool Tcalyxo_start_master::refuseWithoutLogger(const char* what) const
{
    // Only VEXL refuses; KLVR and an undefined mode pass.
    if (globals.mode != MODE_VEXL)
        return false;
    log_printf("ERROR : %s needs a logger: choose KLVR mode", what);
    return true;
}

void Tcalyxo_start_master::start_calibration()
{
    if (modeBusy())
        return;
    setMode(APP_CALIBRATION);
    stop_flag = 0;
    // Every label id from the first lamp's base to the temperature is emptied before the run.
    for (int id = GUI_SAMPLE_LAMP_A_BASE; id <= GUI_SAMPLE_TEMPERATURE; ++id)
        gui_set(id, "");
    startMeasureSequence();
}

void Tcalyxo_start_master::stop_calibration()
{
    // Each Stop ends its own activity only.
    if (mode != APP_CALIBRATION)
        return;
    // The calibration's own countdown is passed so endMeasureMode can zero it.
    endMeasureMode(calibration_countdown_ms);
}

void Tcalyxo_start_master::endMeasureMode(int& countdown_ms)
{
    // At once, so that the next activity can start. A probe's answer still on
    // its way arrives in line framing and, with no mode to take it, is dropped
    // whole: switching the framing now would cut it, and its tail would reach
    // the next mode as a reading.
    stop_flag = 1;
    // The countdown is zeroed so no further tick request follows.
    countdown_ms = 0;
    // In VEXL the probe framing stays, for the reason given above.
    if (globals.mode != MODE_VEXL)
        useLoggerLink();
    setMode(APP_IDLE);
}

void Tcalyxo_start_master::start_view()
{
    if (modeBusy())
        return;
    stop_flag = 0;
    setMode(APP_VIEW);
    startMeasureSequence();
}

void Tcalyxo_start_master::stop_view()
{
    if (mode != APP_VIEW)
        return;
    endMeasureMode(view.countdown_ms);
}

void Tcalyxo_start_master::start_flow()
{
    if (modeBusy())
        return;
    // The probe alone takes no readings of its own: a flow is the logger's program.
    if (refuseWithoutLogger("Fluo Flow"))
        return;
    stop_flag = 0;
    setMode(APP_FLOW);
    Tmy_string folder;
    globals.dataFolder(&folder);
    // The log goes in the data folder of this system; openLog also resets the chart and area.
    flow.openLog(folder.c_str());
    startFlowSequence();
}

void Tcalyxo_start_master::stop_flow()
{
    // Idle, the flow's Stop still breaks the logger's acquisition loop.
    if (mode == APP_CALIBRATION || mode == APP_VIEW) {
        // A Stop from the flow page leaves calibration or view running.
        log_printf("Fluo Flow Stop: no flow runs (%s runs)", mode_names[mode]);
        return;
    }
    // A probe would read the logger's break frame as commands: it gets none.
    if (globals.mode == MODE_VEXL) {
        log_printf("Fluo Flow Stop: no logger to break in VEXL mode");
        // In VEXL only the program's side of a flow ends: its log closes and the mode returns to
        // idle.
        if (mode == APP_FLOW) {
            flow.closeLog();
            setMode(APP_IDLE);
        }
        return;
    }
    // mode and stop_flag are set together, from idle as well as from a running flow.
    setMode(APP_FLOW);
    stop_flag = 1;
}

void Tcalyxo_start_master::endAtClose()
{
    // Only a flow over a logger needs ending at close.
    if (mode != APP_FLOW || globals.mode == MODE_VEXL)
        return;
    // The program's events end with the window: the break is handed to the
    // port now, and the flow ends here rather than on a later tick.
    flow.closeLog();
    // user_timer is stopped here because its later events would not run.
    user_timer.stopTimer();
    if (io.isPortOpen()) {
        module.mscp_pipo_sendBreakLoop();
        logOnChannel("INFO : Break sent");
    } else {
        log_printf("ERROR : Fluo Flow: no link to the logger at the close, its flow loop goes on until a break");
    }
    // flow_next_acquisition is non-zero only after a flow start set it.
    if (flow_next_acquisition != 0) {
        // Nothing tells what they were before: the log says what they are now.
        Tmy_string acquisition, communication;
        calendar_format(&acquisition, flow_next_acquisition, globals.ttimezone, 1);
        calendar_format(&communication, flow_next_communication, globals.ttimezone, 1);
        log_printf("INFO : Fluo Flow ended by the close: the logger keeps the next acquisition at %s and the next "
                   "communication at %s that the flow set",
                   acquisition.c_str(), communication.c_str());
    }
    // The state is set to idle directly, since no later event will finish the sequence.
    state = STATE_IDLE;
    setMode(APP_IDLE);
}

void Tcalyxo_start_master::startConfOrEnd()
{
    // A non-zero return means the sequence did not start: the state returns to idle and any mode
    // entered for it ends.
    if (module.start_conf_sequence()) {
        log_printf("ERROR : %s : the logger sequence could not start", nameText());
        state = STATE_IDLE;
        if (mode != APP_IDLE)
            setMode(APP_IDLE);
    }
}

void Tcalyxo_start_master::startMeasureSequence()
{
    // When not idle nothing starts; modeBusy refuses a mode then, so this case is not normally
    // reached.
    if (!idle())
        return;
    state = STATE_MEASURE_SEQUENCE;
    module.clearConfSequence();
    // For KLVR, vars 2 and 33 are moved four hours ahead of now. Other connections get an end-only
    // sequence.
    if (globals.mode == MODE_KLVR) {
        const uint32_t now = time_now();
        module.addConfSetVar(2, now + measure_hold_off);
        module.addConfSetVar(33, now + measure_hold_off);
    } else {
        module.addConfEnd();
    }
    startConfOrEnd();
}

void Tcalyxo_start_master::startFlowSequence()
{
    if (!idle())
        return;
    state = STATE_FLOW_START;
    module.clearConfSequence();
    const uint32_t now = time_now();
    // Both times are kept for the log line of endAtClose.
    flow_next_acquisition = now + flow_acq_hold_off;
    flow_next_communication = now + flow_gsm_hold_off;
    module.addConfSetVar(2, flow_next_acquisition);
    module.addConfSetVar(33, flow_next_communication);
    // The array's other bytes are zero, and the control is added with length 1.
    const uint8_t control[Tconf_sequence_item::max_control_length] = {CONTROL_FLOW_ACQ};
    module.addConfControl(1, control);
    START.signal();
}

void Tcalyxo_start_master::requestAcquisition(unsigned char flags)
{
    // Only calibration and view take readings on request.
    if (mode != APP_CALIBRATION && mode != APP_VIEW)
        return;
    // In VEXL the flags go to the probe as one byte. Each byte sent counts one answer due, and a
    // send failure counts none.
    if (globals.mode == MODE_VEXL) {
        Tmlp_message message;
        message.bytes[0] = flags;
        message.length = 1;
        const char text[2] = {static_cast<char>(flags), '\0'};
        log_printf("TX : %s", text);
        if (io.sendMessage(&message))
            log_printf("ERROR : the request could not be sent to the probe");
        else
            ++probe_answers_due;
        return;
    }
    // An undefined connection mode, or a busy state machine, sends nothing.
    if (globals.mode != MODE_KLVR || !idle())
        return;
    control_command = CONTROL_ACQ_NOW;
    control_length = 0;
    // Calibration reads through STATE_ACQUISITION and the view through a control command.
    state = mode == APP_CALIBRATION ? STATE_ACQUISITION : STATE_CONTROL;
    START.signal();
}

void Tcalyxo_start_master::showStoredValues(const Tmaster_fluo_cal& run)
{
    window->showStoredValues(run);
}

void Tcalyxo_start_master::plotSeries(const Tsamples_serie& serie)
{
    window->plotCalibration(serie);
}

void Tcalyxo_start_master::refusal(const char* text)
{
    window->errorBox(text);
}

void Tcalyxo_start_master::start_command(uint8_t command)
{
    // Commands run from idle only and need a logger.
    if (mode != APP_IDLE || refuseWithoutLogger("the command"))
        return;
    if (command == CONTROL_ACQ_NOW) {
        // The acquisition page's labels: delta and base of each lamp, temperature, battery.
        for (int lamp = 0; lamp < LAMP_COUNT; ++lamp) {
            // Each lamp uses three label ids from GUI_SAMPLE_LAMP_A_BASE; lamp 1 clears base+3 and
            // base+5.
            gui_set(GUI_SAMPLE_LAMP_A_BASE + 3 * lamp + 2, "-");
            gui_set(GUI_SAMPLE_LAMP_A_BASE + 3 * lamp, "-");
        }
        gui_set(GUI_SAMPLE_TEMPERATURE, "-");
        gui_set(GUI_SAMPLE_BATTERY, "-");
    }
    // The labels are cleared even when the command cannot start now.
    if (!idle())
        return;
    state = STATE_CONTROL;
    control_command = command;
    control_length = 0;
    START.signal();
}

void Tcalyxo_start_master::start_set_parameter(uint8_t id, uint32_t value)
{
    if (!idle() || refuseWithoutLogger("Changing a parameter"))
        return;
    set_var_id = id;
    set_var_value = value;
    log_select_output(OUTPUT_CHANNEL_MAIN);
    log_clear_output();
    state = STATE_SET_VAR;
    START.signal();
}

void Tcalyxo_start_master::start_break()
{
    if (!idle())
        return;
    log_select_output(OUTPUT_CHANNEL_MAIN);
    gui_set(GUI_NOTHING, "1");
    state = STATE_BREAK;
    START.signal();
}

void Tcalyxo_start_master::start_custom_upload(const char* path)
{
    if (!idle() || refuseWithoutLogger("An upload"))
        return;
    Tstation* station = nullptr;
    // A file that reads (zero return) still gives nothing to send when it holds no station.
    if (path && setup.readFile(path) == 0)
        station = setup.stations.getFirst();
    if (!station) {
        // Nothing is sent: the box says which file and its first error.
        const std::string text = std::string("Error while reading the configuration file ! See log\n") +
                                 (path ? path : "") + "\n" + (path ? setup.uploadError() : "");
        window->errorBox(text.c_str());
        return;
    }
    log_select_output(OUTPUT_CHANNEL_MAIN);
    log_clear_output();
    gui_set(GUI_NOTHING, "1");
    // The first station's configuration replaces the module's eeprom image, which is dumped to the
    // log before sending.
    station->configuration.copyTo(&module.eeprom);
    module.eeprom.dump();
    state = STATE_UPLOAD;
    START.signal();
}

void Tcalyxo_start_master::start_standard_config(int type)
{
    if (!idle() || refuseWithoutLogger("An upload"))
        return;
    // When no configuration is built for the type, nothing is sent.
    if (!build_standard_configuration(type, &module.eeprom))
        return;
    // The display mode is changed only in memory; it reaches the file at the next save.
    if (const char* name = standard_configuration_display_mode(type))
        globals.display_mode.assign(name);
    log_select_output(OUTPUT_CHANNEL_MAIN);
    log_clear_output();
    module.eeprom.dump();
    state = STATE_UPLOAD;
    START.signal();
}

void Tcalyxo_start_master::start_get_status()
{
    // Status reads need the idle mode as well as an idle state.
    if (!idle() || mode != APP_IDLE || refuseWithoutLogger("The status"))
        return;
    state = STATE_CONF_SEQUENCE;
    module.clearConfSequence();
    for (int id : status_vars)
        module.addConfGetVar(static_cast<uint8_t>(id));
    startConfOrEnd();
}

void Tcalyxo_start_master::start_get_info()
{
    if (!idle() || mode != APP_IDLE || refuseWithoutLogger("The info"))
        return;
    state = STATE_CONF_SEQUENCE;
    module.clearConfSequence();
    for (int id : info_vars)
        module.addConfGetVar(static_cast<uint8_t>(id));
    startConfOrEnd();
}

void Tcalyxo_start_master::start_clear_flash()
{
    if (!idle() || mode != APP_IDLE || refuseWithoutLogger("Clearing the flash"))
        return;
    state = STATE_CONF_SEQUENCE;
    module.clearConfSequence();
    // Three control bytes: the command and its two key bytes.
    const uint8_t control[Tconf_sequence_item::max_control_length] = {CONTROL_CLEAR_FLASH, clear_flash_key[0],
                                                                       clear_flash_key[1]};
    module.addConfControl(3, control);
    // After the clear, the info variables are read back.
    for (int id : info_vars)
        module.addConfGetVar(static_cast<uint8_t>(id));
    startConfOrEnd();
}

uint32_t Tcalyxo_start_master::quickSyncNext(uint32_t t)
{
    // t=1000: 1000 − 100 + 900 = 1800, 800 s away, kept. t=1780: 1800 is only 20 s away, so 2700.
    uint32_t next = t - (t % quick_sync_grid) + quick_sync_grid;
    if (next - t < quick_sync_margin)
        next += quick_sync_grid;
    return next;
}

void Tcalyxo_start_master::start_quick_sync()
{
    if (!idle() || refuseWithoutLogger("The quick sync"))
        return;
    state = STATE_QUICK_SYNC;
    const uint32_t next = quickSyncNext(time_now());
    module.clearConfSequence();
    // Var 2 gets the next slot, var 33 60 s after it, and var 0 the current time.
    module.addConfSetVar(2, next);
    module.addConfSetVar(33, next + quick_sync_gsm_after);
    module.addConfSetVar(0, time_now());
    startConfOrEnd();
}

void Tcalyxo_start_master::start_download(uint32_t first, uint32_t size, bool incremental)
{
    if (!idle() || mode != APP_IDLE || refuseWithoutLogger("A download"))
        return;
    module.setDownloadRange(first, size, incremental);
    char text[32];
    // The download is stamped with the current time as unsigned seconds.
    std::snprintf(text, sizeof text, "%u", time_now());
    module.setParameter("timestamp", text);
    module.setParameter("com_port", "COM");
    module.setParameter("path_xml", data_directory.c_str());
    state = STATE_DOWNLOAD;
    START.signal();
}

void Tcalyxo_start_master::calc_calibration()
{
    // The constants are computed with a null argument.
    calibration.computeConstants(nullptr);
}
