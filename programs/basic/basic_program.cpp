/*
 * Builds the program's window side around one object that registers itself as the running program.
 * The constructor installs its firmware, flash-parser and GSM display hooks, and the destructor
 * destroys the forms and removes the hooks in reverse order. preInitialise prepares process-wide
 * state, and createForms makes every form and then wires them. onApplicationReady connects the
 * links and fills the main window once. The main-window port methods forward each request to its
 * form and do nothing while that form is null, so calls made before createForms or after
 * forgetForms are dropped.
 */
#include "programs/basic/basic_program.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "base/event.h"
#include "link/transaction_file.h"
#include "platform/qt/signal_form.h"
#include "programs/basic/wabout.h"
#include "programs/basic/wask_pulse.h"
#include "programs/basic/wask_snr.h"
#include "programs/basic/wdownload_select.h"
#include "programs/basic/wetalonnage.h"
#include "programs/basic/wgsm_console.h"
#include "programs/basic/wmain.h"
#include "programs/basic/wpending.h"
#include "programs/basic/wprogress.h"
#include "programs/basic/wrfu.h"
#include "programs/basic/wselstation.h"
#include "programs/basic/wsplash.h"
#include "programs/basic/wtext.h"
#include "programs/basic/version_id.h"
#include "ui/day_log_warning.h"
#include "ui/display_columns.h"
#include "ui/faffiche.h"
#include "ui/formask.h"
#include "ui/fppb.h"
#include "ui/ttimezone_settings.h"

namespace {

// Set by each constructor and cleared only by the destructor of that same object, so an older
// program's end does not clear a newer one.
Tbasic_program* running_program = nullptr;

}  // namespace

Tbasic_program::Tbasic_program()
{
    running_program = this;
    module.setRedpHooks(&firmware);
    flash_parser_hooks_install(&flash_hooks);
    gsm_dump_display_install(&gsm_display);
}

Tbasic_program::~Tbasic_program()
{
    destroyForms();
    gsm_dump_display_install(nullptr);
    flash_parser_hooks_install(nullptr);
    if (running_program == this)
        running_program = nullptr;
}

void Tbasic_program::stopWork()
{
    if (result_window)
        result_window->abandonLoad();
    module.abandonConversion();
    master.abandonJobs();
    io.stopWorker();
}

// Nulls every form pointer and the channel targets, so each forwarding method below sees its form
// as absent; the firmware update loses its window too.
void Tbasic_program::forgetForms()
{
    targets = Tgui_targets{};
    main_form = nullptr;
    splash = nullptr;
    ask_snr = nullptr;
    gsm_console = nullptr;
    ask = nullptr;
    about = nullptr;
    result_window = nullptr;
    download_select = nullptr;
    pending = nullptr;
    ppb_view = nullptr;
    station_chooser = nullptr;
    signal_form = nullptr;
    progress = nullptr;
    rfu = nullptr;
    text_window = nullptr;
    calibration = nullptr;
    pulse = nullptr;
    time_zone_settings = nullptr;
    firmware.setWindow(nullptr);
}

Tbasic_program* Tbasic_program::running()
{
    return running_program;
}

void Tbasic_program::preInitialise()
{
    day_log.useCurrentDirectory();
    // Seeds rand with the current time in seconds.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    transaction_reset_counter();
    // No setup file is read at start (the main setup path is empty): the line
    // says so rather than naming no file.
    log_printf("main_load_setup   load : no setup file is read at start; an EEPROM upload reads the one chosen for it");
}

void Tbasic_program::createForms()
{
    // The main window is made first because the splash, the prompts and several dialogs are given
    // it.
    main_form = make<TFmain>(master);
    splash = make<TFsplash>(*main_form, master);
    ask_snr = make<TFormAskSnr>(main_form);
    ask = make<TFormAsk>(main_form);
    // The console gets a function rather than the commands, so it reaches the main window's
    // commands each time it calls.
    gsm_console = make<TFgsm_console>([this]() -> Tcommand_master& { return main_form->commands(); });
    about = make<TFabout>();
    // get_version_id fills a fixed buffer of version_id_size, which the result window is given.
    char version[version_id_size];
    get_version_id(version);
    result_window = make<TFaffiche>(version);
    download_select = make<TFdowload_select>(main_form);
    pending = make<TFpending>(master);
    ppb_view = make<TFppb>();
    station_chooser = make<TFselstation>(main_form);
    signal_form = make<TSignalForm>();
    attachSignalWindow(signal_form->window());
    progress = make<TFprogress>(master);
    rfu = make<TFormrfu>(firmware);
    text_window = make<TFtext>();
    calibration = make<TFormEtalonnage>(main_form);
    pulse = make<TFormAsk_pulse>(master);
    time_zone_settings = make<TFttimezone_settings>();
    // Wiring runs last, once every form pointer its lambdas use has been set.
    wireForms();
}

void Tbasic_program::onApplicationReady()
{
    // The ready flag makes repeated start messages do nothing. Without a main window the call
    // returns before setting it, so a later message can still start the program.
    if (ready || !main_form)
        return;
    ready = true;
    // The links are set up with this object as the main-window port before any panels start.
    master.initLinks(module, io, *this);
    display_columns.setAll(1);
    main_form->menusAndPages();
    main_form->startPanels();
    station_chooser->fillList();
    main_form->initialPanels();
}

void Tbasic_program::showLine(const char* line)
{
    if (!main_form)
        return;
    main_form->logLine(line);
    // A day log that cannot be written is said once, in the window's log and a box.
    Tmy_string warning;
    // The warning line is logged only when take_day_log_warning hands one back.
    if (take_day_log_warning(day_log, main_form, &warning))
        main_form->logLine(warning.c_str());
}

void Tbasic_program::guiSet(int id, const char* text)
{
    // Channel values are dropped while the windows cannot be reached.
    if (windowsReachable())
        gui_channel_set(targets, id, text);
}

void Tbasic_program::show_busy(bool busy)
{
    if (main_form)
        main_form->show_busy(busy);
}

void Tbasic_program::show_connection_state()
{
    if (main_form)
        main_form->show_connection_state();
}

void Tbasic_program::show_station_id()
{
    if (main_form)
        main_form->show_station_id();
}

void Tbasic_program::forget_logger()
{
    if (main_form)
        main_form->forget_logger();
}

void Tbasic_program::set_status_refresh(bool on)
{
    if (main_form)
        main_form->set_status_refresh(on);
}

void Tbasic_program::show_result(const char* xml_path)
{
    // Only the result window's presence is checked; the display itself goes through the global
    // show_result.
    if (result_window)
        ::show_result(xml_path);
}

void Tbasic_program::show_health(const Tflash_parser_data* step)
{
    if (main_form)
        main_form->show_health(step);
}

void Tbasic_program::showForm(const char* form)
{
    // A null name becomes empty and, like any unknown name, matches no form. The GSM console opens
    // just below the main window's frame, at its left edge.
    const std::string_view name(form ? form : "");
    if (name == "text" && text_window)
        text_window->show_text_window();
    else if (name == "calibration" && calibration)
        calibration->show_calibration_dialog();
    else if (name == "rfu" && rfu)
        rfu->rfu_show();
    else if (name == "gsm_console" && gsm_console && main_form)
        gsm_console->toggle_gsm_console(main_form->frameGeometry().bottom() + 1, main_form->x());
}

void Tbasic_program::show_com_setting(const char* key, const char* value)
{
    if (main_form)
        main_form->show_com_setting(key, value);
}

void Tbasic_program::show_pulse_meter_form()
{
    if (pulse)
        pulse->pulse_dialog_show();
}

void Tbasic_program::set_text_window(const char* text)
{
    if (text_window)
        text_window->set_text_window(text);
}

bool Tbasic_program::select_station(Tcomport*& port)
{
    // False when there is no chooser; otherwise the chooser's answer, with port set by it.
    return station_chooser && station_chooser->select_station(port);
}

void Tbasic_program::pending_tick()
{
    if (pending)
        pending->pending_tick();
}
