/*
 * Builds and drives the result window: a grid over one of two table models (the standard column
 * sets or the custom column filter), a read-only log area, a load-status line and the menus. A
 * measurement file is parsed by a background job started in startLoad. finishLoad then runs on the
 * GUI thread: it moves the new steps and extremes into the window's reader, hands the old steps to
 * a second job to be freed, and runs the caller's fill callback. The window records itself in a
 * file-level pointer, so show_result and result_memo_append can reach it. Menu handlers change
 * display options or the filter, then refill the grid in the layout in force.
 */
#include "ui/faffiche.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "base/log.h"
#include "base/my_string.h"
#include "platform/widgets/log_memo.h"
#include "ui/display_options.h"
#include "ui/fppb.h"
#include "ui/grid_view.h"
#include "ui/table_export.h"
#include "ui/ttimezone_settings.h"

namespace {

// The window instance() returns; set by the constructor, and cleared by the destructor only while
// it still points at the window being destroyed.
TFaffiche* result_window = nullptr;

// Fixed height of the log area in pixels; the grid takes the rest of the height.
constexpr int memo_height = 144;
// Caption and pattern pairs separated by '|', shared by both XML open dialogs.
const char xml_filter[] = "XML files (*.xml)|*.xml|All files (*.*)|*.*";

// The menu owns the action; the object name lets it be found by name.
QAction* new_action(QMenu* menu, const char* name, const char* caption, bool checkable)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

QMenu* new_menu(QMenuBar* bar, const char* name, const char* caption)
{
    QMenu* menu = bar->addMenu(QString::fromUtf8(caption));
    menu->setObjectName(QLatin1String(name));
    return menu;
}

// Only mode, filter and extension are set here; initial paths are set apart, by setDataFolder for
// OpenDialog1.
void set_open_dialog(Tfile_dialog* dialog)
{
    dialog->mode = Tfile_dialog_mode::open;
    dialog->filter = xml_filter;
    dialog->default_extension = "xml";
}

}  // namespace

TFaffiche* TFaffiche::instance()
{
    return result_window;
}

TFaffiche::TFaffiche(const char* build_id)
{
    result_window = this;
    setObjectName(QStringLiteral("Faffiche"));
    resize(900, 600);
    set_open_dialog(&OpenDialog1);
    set_open_dialog(&OpenDialog2);
    SaveDialog1.mode = Tfile_dialog_mode::save;
    buildWidgets();
    buildMenu();
    Tmy_string caption;
    // A null build_id gives the caption without an identifier.
    caption.printf("Calyxo Show / %s ", build_id ? build_id : "");
    setWindowTitle(QString::fromUtf8(caption.c_str()));
    // Needs both build steps done: it ticks the first display type and fills the grid through
    // standard_model, so the grid has a model from here on.
    displayTypeClick(0);
}

TFaffiche::~TFaffiche()
{
    // The destructor must not return while the read could still call finishLoad, which uses this
    // window; abandonLoad waits for the read and leaves it unshown.
    abandonLoad();
    // The view goes with the window; it must not ask the models for cells then.
    StringGrid1->setModel(nullptr);
    // A window registered later by its own constructor stays reachable.
    if (result_window == this)
        result_window = nullptr;
}

void TFaffiche::buildWidgets()
{
    QWidget* client = new QWidget(this);
    QVBoxLayout* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);

    StringGrid1 = new Tgrid_view("StringGrid1", client);
    // escape_hides is true unless setEscapeHides(false) is called, for a window that must stay up.
    StringGrid1->on_escape = [this] {
        if (escape_hides)
            hide();
    };
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Copy and save act on whichever model the grid shows when the item is chosen.
    connect(new_action(PopupMenu1, "copytoclipboard1", "copy to clipboard", false), &QAction::triggered, this,
            [this] { copytoclipboard1Click(); });
    connect(new_action(PopupMenu1, "Savetabular1", "Save tabular....", false), &QAction::triggered, this,
            [this] { Savetabular1Click(); });
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    // Stretch 1: the grid takes the height left by the log area and the status line.
    layout->addWidget(StringGrid1, 1);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(memo_height);
    layout->addWidget(Memo1);
    // Says that a file is being read, while it is. Its line stays reserved
    // when it hides: the grid is not resized, and so not painted whole once
    // more, as the load ends.
    load_status = new QLabel(client);
    load_status->setObjectName(QStringLiteral("load_status"));
    QSizePolicy reserved = load_status->sizePolicy();
    reserved.setRetainSizeWhenHidden(true);
    load_status->setSizePolicy(reserved);
    load_status->hide();
    layout->addWidget(load_status);
    setCentralWidget(client);
}

void TFaffiche::buildMenu()
{
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* File1 = new_menu(MainMenu1, "File1", "File");
    connect(new_action(File1, "LoadXMLresult1", "Load XML result...", false), &QAction::triggered, this,
            [this] { LoadXMLresult1Click(); });
    File1->addSeparator();
    connect(new_action(File1, "Timezone2", "Timezone...", false), &QAction::triggered, this,
            [this] { Timezone2Click(); });
    File1->addSeparator();
    // The File items call the same handlers as the grid's popup menu.
    connect(new_action(File1, "N1", "Copy to clipboard", false), &QAction::triggered, this,
            [this] { copytoclipboard1Click(); });
    connect(new_action(File1, "Savetabular2", "Save tabular....", false), &QAction::triggered, this,
            [this] { Savetabular1Click(); });

    // The items' check marks are set by the handlers: a checkable action has
    // already toggled itself when its handler runs.
    QMenu* View1 = new_menu(MainMenu1, "View1", "View");
    // One checkable action per display type, indexed like display_type_items; the index is
    // captured so the handler knows which item was chosen.
    for (int item = 0; item < display_type_count; ++item) {
        const Tdisplay_choice& choice = display_type_items[item];
        type_actions[item] = new_action(View1, choice.object_name, choice.caption, true);
        connect(type_actions[item], &QAction::triggered, this, [this, item] { displayTypeClick(item); });
    }
    View1->addSeparator();
    for (int item = 0; item < display_extension_count; ++item) {
        const Tdisplay_choice& choice = display_extension_items[item];
        extension_actions[item] = new_action(View1, choice.object_name, choice.caption, true);
        connect(extension_actions[item], &QAction::triggered, this,
                [this, item](bool checked) { extensionClick(item, !checked); });
    }
    View1->addSeparator();
    CustomFilter1 = new_action(View1, "CustomFilter1", "Custom Filter...", true);
    connect(CustomFilter1, &QAction::triggered, this, [this] { CustomFilter1Click(); });
    View1->addSeparator();
    // Its handler only sets the tick; fillGrid reads it at the next fill.
    three_digit_for_temperature = new_action(View1, "three_digit_for_temperature", "3 digit for temperature", true);
    connect(three_digit_for_temperature, &QAction::triggered, this,
            [this](bool checked) { three_digit_for_temperatureClick(checked); });

    QMenu* Tools1 = new_menu(MainMenu1, "Tools1", "Tools");
    Converttoppb1 = new_action(Tools1, "Converttoppb1", "Convert to ppb", false);
    // Stays disabled until enablePpbConversion(true).
    Converttoppb1->setEnabled(false);
    connect(Converttoppb1, &QAction::triggered, this, [this] { Converttoppb1Click(); });
}

void TFaffiche::appendLog(const char* line)
{
    append_log_line(Memo1, line);
}

void TFaffiche::setDataFolder(const char* path)
{
    // A null path gives an empty start path. The export dialog follows the measurement dialog; the
    // filter dialog OpenDialog2 is left as it is.
    OpenDialog1.initial_path = path ? path : "";
    SaveDialog1.initial_path = OpenDialog1.initial_path;
}

void TFaffiche::enablePpbConversion(bool enabled)
{
    Converttoppb1->setEnabled(enabled);
}

Tgrid_model* TFaffiche::shownModel() const
{
    return StringGrid1->gridModel();
}

bool TFaffiche::startLoad(const std::string& path, bool chosen_by_user, std::function<void()> fill)
{
    // Only one read at a time; the caller gets false and the table is left as it was.
    if (load_job.running()) {
        log_printf("WARNING : Load XML result: a measurement file is still being read; %s is not loaded",
                   path.c_str());
        return false;
    }
    // In the custom layout the job also reads the rows of the filter in
    // force, so that neither the file nor its cells are walked on this thread.
    std::optional<Tcolumn_filter> custom_filter;
    if (custom_layout)
        custom_filter = filter;
    const bool started = load_job.start(
        [path, custom_filter = std::move(custom_filter), number = filter_number] {
            auto loaded = std::make_unique<Tloaded_file>();
            loaded->result = loaded->reader.parseFile(path.c_str());
            // Extremes and custom rows are worked out only for a parse result of 0; otherwise only
            // the result and the reader's error go back.
            if (loaded->result == 0) {
                loaded->extremes.measure(loaded->reader);
                if (custom_filter) {
                    loaded->custom_rows = Tcustom_rows(*custom_filter, loaded->reader.timeIndex());
                    loaded->custom_rows_made = true;
                    loaded->custom_filter_number = number;
                }
            }
            return loaded;
        },
        [this, path, chosen_by_user, fill](std::unique_ptr<Tloaded_file> loaded) {
            finishLoad(path, chosen_by_user, fill, std::move(loaded));
        },
        [this, path, chosen_by_user](const std::string& reason) {
            load_status->hide();
            refuseLoad(path, chosen_by_user, "it could not be read: " + reason);
        });
    // Returns before the status line is shown, so it stays hidden.
    if (!started) {
        log_printf("ERROR : Load XML result: no thread to read %s", path.c_str());
        return false;
    }
    Tmy_string text;
    text.printf("Reading %s ...", path.c_str());
    load_status->setText(QString::fromUtf8(text.c_str()));
    // Hidden again by finishLoad, by the failure callback or by abandonLoad.
    load_status->show();
    return true;
}

void TFaffiche::abandonLoad()
{
    load_job.abandon();
    load_status->hide();
}

void TFaffiche::refuseLoad(const std::string& path, bool chosen_by_user, const std::string& reason)
{
    Tmy_string text;
    text.printf("Cannot read the measurement file %s: %s", path.c_str(), reason.c_str());
    log_printf("ERROR : %s", text.c_str());
    // Loads started by show_result pass false and are only logged.
    if (chosen_by_user)
        show_error_box("Load XML result", text.c_str());
}

void TFaffiche::finishLoad(const std::string& path, bool chosen_by_user, const std::function<void()>& fill,
                           std::unique_ptr<Tloaded_file> loaded)
{
    load_status->hide();
    // A refused file returns before anything is released, so the reader, the models and the table
    // stay as they were.
    if (loaded->result != 0) {
        // The reason reads as a clause: "Cannot read the measurement file P: it ...".
        refuseLoad(path, chosen_by_user, "it " + file_read_error_text(loaded->reader.readError()));
        return;
    }
    // Rows the custom layout cannot hold refuse the file as a whole.
    if (loaded->custom_rows_made && !loaded->custom_rows.error().empty()) {
        refuseLoad(path, chosen_by_user, "it " + loaded->custom_rows.error());
        return;
    }
    // The views must let go of the records before the reader frees them.
    standard_model.releaseSteps();
    custom_model.releaseDocument();
    // Custom rows already shown belong to the old file; fillCustomGrid rebuilds them unless the
    // next step supplies new ones.
    custom_rows_current = false;
    reader.exchangeSteps(loaded->reader);
    std::swap(extremes, loaded->extremes);
    // Rows made for an earlier filter are dropped. For example, the read starts with filter number
    // 3 and the user applies another filter (number 4) meanwhile: the rows are not shown, and
    // fillCustomGrid reads the new filter's rows itself.
    if (loaded->custom_rows_made && loaded->custom_filter_number == filter_number)
        showCustomRows(std::move(loaded->custom_rows));
    // The old steps are freed on a worker of their own: for a long file that
    // takes a while, and the next load need not wait for it. Refused (the
    // last ones are still being freed), they go here and now.
    if (loaded->reader.stepCount() > 0)
        free_job.start([retired = std::move(loaded)] { retired->reader.clear(); }, [] {},
                       [](const std::string& reason) {
                           log_printf("ERROR : Load XML result: the records of the file shown before could not be "
                                      "freed: %s",
                                      reason.c_str());
                       });
    // fill picks the layout: refill for the menu load, fillGrid with a column set for show_result.
    if (fill)
        fill();
}

void TFaffiche::setCustomLayout(bool on)
{
    custom_layout = on;
    CustomFilter1->setChecked(on);
    // Turning the custom layout off only clears its own tick; the type and extension ticks are
    // left for the caller to set.
    if (!on)
        return;
    for (QAction* item : type_actions)
        item->setChecked(false);
    for (QAction* item : extension_actions)
        item->setChecked(false);
}

void TFaffiche::fillGrid(const Tdisplay_columns& set)
{
    // The check mark says which layout is shown.
    setCustomLayout(false);
    // The three-digit tick and the time zone are read at each fill, which is how their menu items
    // take effect.
    standard_model.showSteps(&reader, &extremes, set, three_digit_for_temperature->isChecked(), display_time_zone);
    StringGrid1->showModel(&standard_model);
}

bool TFaffiche::showCustomRows(Tcustom_rows rows)
{
    if (!rows.error().empty()) {
        // The message reads "Custom filter: cannot read the measurement file P again: it E; the
        // table keeps its layout"; the custom model is not touched.
        refuseFilter(": cannot read the measurement file " + rows.path() + " again: it " + rows.error());
        return false;
    }
    custom_model.showRows(std::move(rows), display_time_zone);
    custom_rows_current = true;
    return true;
}

bool TFaffiche::fillCustomGrid()
{
    // Rows not made by the load (a file read before the filter) are read here.
    if (custom_rows_current)
        custom_model.showZone(display_time_zone);
    else if (!showCustomRows(Tcustom_rows(filter, reader.timeIndex())))
        return false;
    StringGrid1->showModel(&custom_model);
    return true;
}

void TFaffiche::refuseFilter(const std::string& why)
{
    Tmy_string text;
    // why must begin with ": " or " " so that it follows "Custom filter".
    text.printf("Custom filter%s; the table keeps its layout", why.c_str());
    log_printf("ERROR : %s", text.c_str());
    show_error_box("Custom Filter", text.c_str());
}

void TFaffiche::refill()
{
    // A false from fillCustomGrid needs nothing more here: its box has already been shown.
    if (custom_layout)
        fillCustomGrid();
    else
        fillGrid(display_columns);
}

void TFaffiche::displayTypeClick(int item)
{
    // Every tick is cleared first, because the clicked action has already toggled itself. item
    // must be below display_type_count.
    for (QAction* action : type_actions)
        action->setChecked(false);
    for (QAction* action : extension_actions)
        action->setChecked(false);
    CustomFilter1->setChecked(false);
    type_actions[item]->setChecked(true);
    set_display_option("display_type", display_type_items[item].value);
    // fillGrid also leaves the custom layout.
    fillGrid(display_columns);
}

void TFaffiche::extensionClick(int item, bool was_checked)
{
    // The clicked item always ends ticked; a click on a ticked item changes nothing else and does
    // not refill.
    extension_actions[item]->setChecked(true);
    if (was_checked)
        return;
    set_display_option("display_extension", display_extension_items[item].value);
    // From the custom layout this returns to the standard one.
    fillGrid(display_columns);
}

void TFaffiche::CustomFilter1Click()
{
    // The item shows the layout in force until a filter is in place.
    CustomFilter1->setChecked(custom_layout);
    const std::string path = dialog_seam().chooseFile(OpenDialog2);
    // An empty path means the dialog was closed without a choice: nothing changes.
    if (path.empty())
        return;
    // The option is set before the filter file is read, so it stays set even when the filter is
    // refused below.
    set_display_option("display_type", "custom");
    reader.loadFilter(path.c_str());
    Tcolumn_filter loaded;
    std::string error;
    // A null filter root means the file could not be read; the reader's filter error gives the
    // clause.
    if (!reader.getFilterRoot())
        error = "cannot read the file: it " + file_read_error_text(reader.filterError());
    else if (!read_column_filter(reader.getFilterRoot(), &loaded, &error))
        error = "refused, " + error;
    if (!error.empty()) {
        refuseFilter(" " + path + ": " + error);
        return;
    }
    // Read aside first: a file that cannot be read again keeps the table.
    if (!showCustomRows(Tcustom_rows(loaded, reader.timeIndex())))
        return;
    filter = std::move(loaded);
    // A read started under the previous filter now drops the rows it made for it.
    ++filter_number;
    setCustomLayout(true);
    // The rows were just shown, so this only sets the time zone and puts the custom model in the
    // grid.
    fillCustomGrid();
}

void TFaffiche::three_digit_for_temperatureClick(bool checked)
{
    // Takes effect at the next fill.
    three_digit_for_temperature->setChecked(checked);
}

void TFaffiche::LoadXMLresult1Click()
{
    const std::string path = dialog_seam().chooseFile(OpenDialog1);
    if (path.empty())
        return;
    // refill looks up the layout when the read ends, so a layout chosen during the read is the one
    // shown.
    startLoad(path, true, [this] { refill(); });
}

void TFaffiche::Timezone2Click()
{
    show_time_zone_dialog(display_time_zone);
    // The table is refilled whether or not the zone changed.
    refill();
}

void TFaffiche::Converttoppb1Click()
{
    show_ppb_view();
}

void TFaffiche::copytoclipboard1Click()
{
    // The grid always has a model between the constructor and the destructor, so the dereference
    // needs no check.
    copy_table_text(*shownModel());
}

void TFaffiche::Savetabular1Click()
{
    save_table_text(*shownModel(), SaveDialog1);
}

bool show_result(const char* xml_path, const Tdisplay_columns* set)
{
    TFaffiche* window = TFaffiche::instance();
    // Without a result window nothing is read and the caller gets false.
    if (!window)
        return false;
    window->show();
    // Without a set of its own the load shows the global one as it is then.
    const bool own_set = set != nullptr;
    // A set given by the caller is copied now; without one, display_columns is read when the fill
    // runs.
    const Tdisplay_columns shown = own_set ? *set : display_columns;
    // A null path becomes an empty one and goes to the parser like any other path, failing there
    // and only in the log.
    return window->startLoad(xml_path ? xml_path : "", false,
                             [window, own_set, shown] { window->fillGrid(own_set ? shown : display_columns); });
}

void result_memo_append(const char* line)
{
    // Without a result window the line is dropped.
    if (TFaffiche* window = TFaffiche::instance())
        window->appendLog(line);
}
