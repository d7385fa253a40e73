#include "programs/show/result_viewer.h"

#include "base/event.h"
#include "base/my_string.h"
#include "base/paths.h"

Tresult_viewer::Tresult_viewer()
    : Fppb(new TFppb(&Faffiche)), Fttimezone_settings(new TFttimezone_settings(&Faffiche))
{
    // The result window is the program's only main window: Escape must not
    // hide it and leave a process without a window.
    Faffiche.setEscapeHides(false);
    event_queue_attach(SignalForm.window());
}

Tresult_viewer::~Tresult_viewer()
{
    event_queue_detach();
}

void Tresult_viewer::start(const char* setup_path)
{
    // Named whole in the lines about it: the folder says which setup file was meant.
    Tmy_string path;
    if (is_absolute_path(setup_path)) {
        path.assign(setup_path);
    } else {
        get_current_dir(&path);
        path.append("/");
        path.append(setup_path ? setup_path : "");
    }
    paths.readFile(path.c_str());
    Faffiche.setDataFolder(paths.getPath("PATH_DATA_XML"));
    set_display_option("ppb_conversion", "enabled");
    set_display_option("default_affiche", "all_on");
}
