/*
 * Builds the program's main window: a left column of connection lamps and the serial number, and a
 * right column with an operation lamp above a vertical splitter that holds an eleven-page tab
 * widget and a read-only log memo. Each page is made by its own method, called in tab order by
 * buildPages. The method stores the widgets that other code fills into members. Buttons forward to
 * the master's start and stop calls, to guiSet or gui_action, or to the click handlers at the end
 * of the file, which gather input, ask through the dialog seam and report failures in the log and
 * an error box. The two table models must exist before buildPages, and the chart paint boxes
 * before their resize callbacks are set.
 */
#include "programs/start/windows/fframe.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/paths.h"
#include "base/program_interface.h"
#include "base/regular_file.h"
#include "base/time_calendar.h"
#include "calibration/fluo_sample.h"
#include "calibration/master_fluo_cal.h"
#include "link/mlp_io.h"
#include "platform/widgets/dialog_seam.h"
#include "programs/start/globals.h"
#include "programs/start/start_gui_ids.h"
#include "programs/start/start_master.h"
#include "programs/start/version.h"
#include "programs/start/windows/panel_pictures.h"
#include "programs/start/windows/start_program_interface.h"
#include "programs/start/windows/view_table_model.h"
#include "ui/column_fit.h"
#include "ui/message_label.h"
#include "ui/ttimezone_settings.h"

namespace {

// Starting window size in pixels, passed to resize in the constructor; the user can still resize
// the window.
constexpr int frame_width = 1085;
constexpr int frame_height = 685;
// Least widths of the first three columns of the view table, in pixels; viewPage copies them over
// the start of a vector that gives every later column view_column_width_rest.
constexpr int view_column_widths[] = {80, 120, 30};
constexpr int view_column_width_rest = 50;
// Added to time_now() in Panel8Click to form the value sent with parameter 36.
constexpr int gsm_power_off_delay = 2;

// Sets the Qt object name and returns the same pointer, so a widget can be created, named and
// stored in one expression; selectPage finds pages by these names.
template <class Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Plain label whose text is taken as UTF-8, so characters such as the degree sign in latestGroup
// show as written.
QLabel* label(const char* name, const char* text, QWidget* parent)
{
    return named(new QLabel(QString::fromUtf8(text), parent), name);
}

// A fixed picture of its own size.
QLabel* picture_box(const char* name, const QPixmap& picture, QWidget* parent)
{
    QLabel* box = named(new QLabel(parent), name);
    box->setPixmap(picture);
    box->setFixedSize(picture.size());
    return box;
}

// Value field drawn on a white background with a least width of 160 pixels; latestGroup narrows
// its own fields to 70 afterwards.
QLabel* value_label(const char* name, const char* text, QWidget* parent)
{
    QLabel* value = label(name, text, parent);
    value->setAutoFillBackground(true);
    value->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    value->setMinimumWidth(160);
    return value;
}

// Framed, centred status panel that fills its background, so a background colour set on it
// elsewhere is painted.
QLabel* lamp(const char* name, const char* text, QWidget* parent)
{
    QLabel* panel = label(name, text, parent);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setAutoFillBackground(true);
    panel->setMinimumSize(40, 22);
    return panel;
}

// The click is connected with the parent as context object, so the connection is dropped when the
// parent is destroyed; the handler is usually a lambda that captures the frame.
template <class Handler>
QPushButton* button(const char* name, const char* caption, QWidget* parent, Handler handler)
{
    QPushButton* b = named(new QPushButton(QString::fromUtf8(caption), parent), name);
    QObject::connect(b, &QPushButton::clicked, parent, handler);
    return b;
}

// Read-only text area, used for logs and result text that the user may select but not edit.
QPlainTextEdit* text_area(const char* name, QWidget* parent)
{
    QPlainTextEdit* text = named(new QPlainTextEdit(parent), name);
    text->setReadOnly(true);
    return text;
}

// The page is created without a parent; addTab on a tab widget takes it over.
QWidget* page(const char* name)
{
    return named(new QWidget, name);
}


// The COM port list, read again each time it is opened: a port registered
// after the last reading (a simulator started just after the program) is
// there to choose without "Refresh list".
class Tport_list_box : public QComboBox {
public:
    // Stores the callback that showPopup runs before every opening.
    Tport_list_box(QWidget* parent, std::function<void()> before_opening_)
        : QComboBox(parent), before_opening(std::move(before_opening_))
    {
    }
    // The callback runs first, so the list that opens already holds the entries it has just read.
    void showPopup() override
    {
        before_opening();
        QComboBox::showPopup();
    }

private:
    std::function<void()> before_opening;
};

}  // namespace

// Custom-drawn area showing one prepared image; 120 by 60 is only a floor, and each page sets its
// own larger minimum.
Tpaint_box::Tpaint_box(const char* name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QLatin1String(name));
    setMinimumSize(120, 60);
}

// Keeps its own copy of the image and schedules a repaint instead of drawing at once.
void Tpaint_box::setImage(const QImage& picture)
{
    image = picture;
    update();
}

// The image is drawn unscaled from the top-left corner; with no image set, nothing is drawn over
// the background.
void Tpaint_box::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!image.isNull())
        painter.drawImage(0, 0, image);
}

// Forwards each resize to on_resize when one is set; the frame uses it to redraw the charts and
// the flash gauge at the new size.
void Tpaint_box::resizeEvent(QResizeEvent*)
{
    if (on_resize)
        on_resize();
}

TFframe::TFframe(Tcalyxo_start_master& master_in, Tglobals& globals_in) : master(master_in), globals(globals_in)
{
    setObjectName(QStringLiteral("Fframe"));
    // The buffer size is version_id_size, as get_version_id fills it; the text is read as Latin-1
    // into the title.
    char version[version_id_size];
    get_version_id(version);
    setWindowTitle(QStringLiteral("Calyxo Start - %1").arg(QString::fromLatin1(version)));
    resize(frame_width, frame_height);

    auto* central = named(new QWidget(this), "central");
    auto* columns = new QHBoxLayout(central);

    auto* left = named(new QWidget(central), "Panel2");
    auto* left_column = new QVBoxLayout(left);
    // The left column from top to bottom: USB lamp, TX button that toggles verbose output, RX
    // lamp, application panel with its caption, and the serial number group.
    pl_connected = lamp("pl_connected", "USB", left);
    pl_tx = button("pl_tx", "TX", left, [this] { pl_txClick(); });
    pl_rx = lamp("pl_rx", "RX", left);
    pl_app = named(new QWidget(left), "pl_app");
    pl_app->setAutoFillBackground(true);
    pl_app_text = label("pl_app_caption", "", pl_app);
    (new QVBoxLayout(pl_app))->addWidget(pl_app_text);
    auto* serial_group = named(new QGroupBox(QStringLiteral("Serial Number"), left), "GroupBox_serial");
    lb_station_id = label("lb_station_id", "---", serial_group);
    lb_station_id->setAutoFillBackground(true);
    (new QVBoxLayout(serial_group))->addWidget(lb_station_id);
    // The casts give the initializer list one element type, QWidget*, for the range loop.
    for (QWidget* w : {static_cast<QWidget*>(pl_connected), static_cast<QWidget*>(pl_tx),
                       static_cast<QWidget*>(pl_rx), pl_app, static_cast<QWidget*>(serial_group)})
        left_column->addWidget(w);
    left_column->addStretch();
    columns->addWidget(left);

    auto* right = new QVBoxLayout;
    pl_operation = lamp("pl_operation", "---", central);
    right->addWidget(pl_operation);
    auto* panel_central = named(new QSplitter(Qt::Vertical, central), "Panel_central");
    PageControl1 = named(new QTabWidget(panel_central), "PageControl1");
    Memo0 = text_area("Memo0", panel_central);
    // The memo's context menu is the custom one below; the menu is a child of Memo0, so it is
    // destroyed with it.
    Memo0->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* popup = new QMenu(Memo0);
    popup->addAction(QStringLiteral("copy to clipboard"), this, [this] { copytoclipboard1Click(); })
        ->setObjectName(QStringLiteral("copytoclipboard1"));
    connect(Memo0, &QWidget::customContextMenuRequested, this,
            [popup, this](const QPoint& at) { popup->popup(Memo0->mapToGlobal(at)); });
    panel_central->addWidget(PageControl1);
    panel_central->addWidget(Memo0);
    right->addWidget(panel_central, 1);
    columns->addLayout(right, 1);
    setCentralWidget(central);

    // Both models are created before buildPages, because viewPage and calibrationPage attach them
    // to their tables.
    view_rows = new Tview_table_model(globals.ttimezone, this);
    stored_values = new Tstored_values_model(this);
    buildPages();
    // Opens on the Selector tab, the first one added.
    PageControl1->setCurrentIndex(0);
    // VEXL mode is the starting choice; the two radio buttons share a group box, so only one can
    // be checked.
    rb_VEXL->setChecked(true);

    calibration_chart.setCanvas(nullptr);
    flow_chart.setCanvas(nullptr);
    // Set after buildPages, because the three paint boxes only exist once their pages are built.
    PaintBox_cal->on_resize = [this] { drawCharts(); };
    PaintBox_flow->on_resize = [this] { drawCharts(); };
    PaintBox_flash->on_resize = [this] { drawFlashGauge(); };
    // Plots the calibration series and shows the flow chart once, after the resize callbacks are
    // in place.
    master.calibration.plotSeries();
    master.flow.showChart();
}

TFframe::~TFframe() = default;

// The tab order fixes the tab indices: Selector is index 0, which the constructor shows first.
// selectPage finds pages by object name, not by index.
void TFframe::buildPages()
{
    PageControl1->addTab(selectorPage(), QStringLiteral("Selector"));
    PageControl1->addTab(settingsPage(), QStringLiteral("Settings"));
    PageControl1->addTab(usbPage(), QStringLiteral("USB"));
    PageControl1->addTab(configurationPage(), QStringLiteral("Configuration"));
    PageControl1->addTab(statusPage(), QStringLiteral("Status"));
    PageControl1->addTab(acquisitionPage(), QStringLiteral("Acquisition"));
    PageControl1->addTab(downloadPage(), QStringLiteral("Download"));
    PageControl1->addTab(gsmPage(), QStringLiteral("GSM Com"));
    PageControl1->addTab(viewPage(), QStringLiteral("Fluo View"));
    PageControl1->addTab(calibrationPage(), QStringLiteral("Fluo Cal"));
    PageControl1->addTab(flowPage(), QStringLiteral("Fluo Flow"));
}

// Grid of coloured selector buttons, each opening a part of the program when clicked.
QWidget* TFframe::selectorPage()
{
    QWidget* p = page("ts_selector");
    auto* grid = new QGridLayout(p);
    struct Tpanel {
        const char* name;
        const char* caption;
        const char* colour;
        std::function<void()> click;
        // Only the USB and Settings panels give a picture; the others leave it null and get no
        // icon.
        QPixmap (*picture)(int) = nullptr;
    };
    // Most panels ask for their page through guiSet; USB and Settings first call
    // master.showSettings, and Panel15 switches straight to the configuration page.
    const Tpanel panels[] = {
        {"Panel6", "USB", "#FFEB43", [this] { master.showSettings(); guiSet(GUI_PAGE_USB, "1"); }, usb_picture},
        {"Panel7", "Settings", "#C0C0C0", [this] { master.showSettings(); guiSet(GUI_PAGE_SETTINGS, "1"); },
         settings_picture},
        {"Panel9", "Acquisition", "#73FF73", [this] { guiSet(GUI_PAGE_ACQ, "1"); }},
        {"Panel10", "        GSM - Remote communication", "#C5C6FF", [this] { guiSet(GUI_PAGE_GSM, "1"); }},
        {"Panel11", "Fluo View", "#9FC3FF", [this] { guiSet(GUI_APP_VIEW, "1"); }},
        {"Panel12", "Fluo Cal", "#9FC3FF", [this] { guiSet(GUI_APP_CALIBRATION, "1"); }},
        {"Panel14", "Status", "#FFBF43", [this] { guiSet(GUI_PAGE_STATUS, "1"); }},
        {"Panel15", "Upload configuration", "#40FFFF", [this] { selectPage("ts_configuration"); }},
        {"Panel16", "Download data", "#C0FFC0", [this] { guiSet(GUI_PAGE_DOWNLOAD, "1"); }},
        {"Panel13", "Fluo Flow", "#9FC3FF", [this] { guiSet(GUI_APP_FLOW, "1"); }},
    };
    int i = 0;
    for (const Tpanel& panel : panels) {
        QPushButton* b = named(new QPushButton(QString::fromUtf8(panel.caption), p), panel.name);
        b->setMinimumHeight(60);
        if (panel.picture) {
            b->setIcon(QIcon(panel.picture(panel_picture_size)));
            b->setIconSize(QSize(panel_picture_size, panel_picture_size));
        }
        b->setStyleSheet(QStringLiteral("background-color: %1;").arg(QLatin1String(panel.colour)));
        connect(b, &QPushButton::clicked, this, panel.click);
        // Two buttons per row in list order: i = 9 (Fluo Flow) goes to row 4, column 1.
        grid->addWidget(b, i / 2, i % 2);
        ++i;
    }
    return p;
}

// Settings page: the time zone choice with its save button and a hidden expert panel.
QWidget* TFframe::settingsPage()
{
    QWidget* p = page("ts_settings");
    auto* column = new QVBoxLayout(p);
    column->addWidget(picture_box("Image_settings", settings_picture(panel_picture_size), p));
    auto* zone_group = named(new QGroupBox(QStringLiteral("Timezone"), p), "GroupBox_timezone");
    auto* zone_column = new QVBoxLayout(zone_group);
    zone_column->addWidget(label("Label_timezone", "User's selected timezone", zone_group));
    cb_ttimezone = named(new QComboBox(zone_group), "cb_ttimezone");
    // fill_time_zone_list supplies the time zone entries; the choice is saved only when Save is
    // pressed.
    fill_time_zone_list(cb_ttimezone);
    zone_column->addWidget(cb_ttimezone);
    zone_column->addWidget(label("Label_note",
                                 "note : time zone is used to display data. But the program also stores the UNIX "
                                 "timestamp of each measurement",
                                 zone_group));
    column->addWidget(zone_group);
    // The save handler captures nothing; gui_action carries out the save.
    column->addWidget(button("bt_save", "Save", p, [] { gui_action(GUI_ACTION_SAVE_TIME_ZONE); }));
    auto* expert = named(new QCheckBox(QStringLiteral("expert settings"), p), "cb_settings_expert");
    pl_settings_expert = named(new QWidget(p), "pl_settings_expert");
    (new QVBoxLayout(pl_settings_expert))->addWidget(button("Panel17", "Debug Rx/Tx", pl_settings_expert, [this] {
        Panel17Click();
    }));
    // The expert panel starts hidden, and the check box shows or hides it directly through
    // setVisible.
    pl_settings_expert->setVisible(false);
    connect(expert, &QCheckBox::toggled, pl_settings_expert, &QWidget::setVisible);
    column->addWidget(expert);
    column->addWidget(pl_settings_expert);
    column->addStretch();
    return p;
}

// USB page: communication mode, auto connect, COM port choice and the connect and save buttons.
QWidget* TFframe::usbPage()
{
    QWidget* p = page("ts_usb");
    auto* column = new QVBoxLayout(p);
    column->addWidget(picture_box("Image_usb", usb_picture(panel_picture_size), p));
    auto* mode_group = named(new QGroupBox(QStringLiteral("Communication Mode"), p), "GroupBox_mode");
    auto* mode_column = new QVBoxLayout(mode_group);
    rb_VEXL = named(new QRadioButton(QStringLiteral("VEXL mode. Sensor connected directly"), mode_group), "rb_VEXL");
    rb_KLVR = named(new QRadioButton(QStringLiteral("KLVR mode. sensor connected to logger"), mode_group), "rb_KLVR");
    mode_column->addWidget(rb_VEXL);
    mode_column->addWidget(rb_KLVR);
    column->addWidget(mode_group);
    cb_autoconnect = named(new QCheckBox(QStringLiteral("Auto Connect"), p), "cb_autoconnect");
    column->addWidget(cb_autoconnect);
    // The port list is read again each time it opens, through readComPortsAgain; "Refresh list"
    // reads it on demand.
    cb_com_port = named(new Tport_list_box(p, [this] { readComPortsAgain(); }), "cb_com_port");
    // Editable so the box can show "---" before any port is listed or chosen.
    cb_com_port->setEditable(true);
    cb_com_port->setEditText(QStringLiteral("---"));
    column->addWidget(cb_com_port);
    column->addWidget(button("bt_com_refresh", "Refresh list", p, [this] { master.fillComPorts(); }));
    bt_conn_disconn = button("bt_conn_disconn", "Connect", p, [this] { bt_conn_disconnClick(); });
    column->addWidget(bt_conn_disconn);
    column->addWidget(button("bt_com_save", "Save", p, [this] { master.save_connection_settings(); }));
    column->addStretch();
    return p;
}

// Configuration page; the four preset buttons pass the types 1 to 4 to confirmStandardConfig,
// which asks before uploading.
QWidget* TFframe::configurationPage()
{
    QWidget* p = page("ts_configuration");
    auto* column = new QVBoxLayout(p);
    auto* standard = named(new QGroupBox(QStringLiteral("Standard Configuration"), p), "GroupBox_standard");
    auto* standard_column = new QVBoxLayout(standard);
    standard_column->addWidget(button("Button8", "KLVR-VEXL", standard, [this] { confirmStandardConfig(1); }));
    standard_column->addWidget(button("Button9", "KLVR-VEXL-COM", standard, [this] { confirmStandardConfig(2); }));
    auto* special = named(new QGroupBox(QStringLiteral("Special configuration"), p), "GroupBox_special");
    auto* special_column = new QVBoxLayout(special);
    special_column->addWidget(
        button("Button3", "KLVR-VEXL(-COM) - For calibration", special, [this] { confirmStandardConfig(3); }));
    special_column->addWidget(
        button("Button4", "KLVR-VEXL(-COM) - For flow measurement", special, [this] { confirmStandardConfig(4); }));
    auto* custom = named(new QGroupBox(QStringLiteral("Custom Configuration"), p), "GroupBox_custom");
    (new QVBoxLayout(custom))
        ->addWidget(button("Button20", "Upload Custom Configuration ......", custom, [this] { Button20Click(); }));
    column->addWidget(standard);
    column->addWidget(special);
    column->addWidget(custom);
    column->addStretch();
    return p;
}

// Status page: three command buttons on row 0 and one caption and value field per status item
// below.
QWidget* TFframe::statusPage()
{
    QWidget* p = page("ts_status");
    auto* grid = new QGridLayout(p);
    // Row 0 holds the three command buttons; the value rows start at 1.
    grid->addWidget(button("Button11", "Get Status", p, [this] { Button11Click(); }), 0, 0);
    grid->addWidget(button("Button12", "Set Time - Quick Sync", p, [this] { master.start_quick_sync(); }), 0, 1);
    grid->addWidget(button("Button13", "Change ACQ Interval", p, [this] { changeInterval(GUI_ACQ_INTERVAL, 1); }), 0,
                    2);
    // Each row holds the address of the member to fill, so one loop both creates the value labels
    // and stores them in their members.
    struct Trow {
        const char* caption;
        QLabel** value;
        const char* name;
    };
    const Trow rows[] = {
        {"Serial Number :", &lb_snr, "lb_snr"},
        {"TIME :", &lb_time, "lb_time"},
        {"ACQ INTERVAL :", &lb_acq_interval, "lb_acq_interval"},
        {"ACQ NEXT :", &lb_acq_next, "lb_acq_next"},
        {"GSM INTERVAL :", &lb_gsm_interval, "lb_gsm_interval"},
        {"GSM NEXT :", &lb_gsm_next, "lb_gsm_next"},
        {"Size of occupied flash :", &lb_size, "lb_size"},
        {"Flash Next Download :", &lb_next_download, "lb_next_download"},
    };
    int row = 1;
    for (const Trow& r : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(r.caption), p), row, 0);
        *r.value = value_label(r.name, "---", p);
        // Each value spans columns 1 and 2, under the second and third buttons.
        grid->addWidget(*r.value, row, 1, 1, 2);
        ++row;
    }
    // The row after the last item (row 9) takes the spare height, so the fields stay at the top.
    grid->setRowStretch(row, 1);
    return p;
}

// Acquisition page: each lamp's delta and off value, then temperature and battery, and the
// acquisition commands.
QWidget* TFframe::acquisitionPage()
{
    QWidget* p = page("ts_acq");
    auto* grid = new QGridLayout(p);
    // Slot layout in sample_labels[2]: lamp index times 3 plus 0 for off and plus 2 for delta; 12
    // is battery and 13 temperature. Lamp C (index 2) uses off 6 and delta 8; the on slots (plus
    // 1) are not created on this page.
    static const char* const lamp_names[4] = {"A", "B", "C", "T"};
    static const char* const lamp_titles[4] = {"Lamp A", "Lamp B", "Lamp C", "Lamp Turbidity"};
    for (int lamp_index = 0; lamp_index < 4; ++lamp_index) {
        auto* group = new QGroupBox(QString::fromUtf8(lamp_titles[lamp_index]), p);
        auto* rows = new QGridLayout(group);
        const std::string delta = std::string("lb_acq_lamp") + lamp_names[lamp_index] + "_delta";
        const std::string off = std::string("lb_acq_lamp") + lamp_names[lamp_index] + "_off";
        rows->addWidget(new QLabel(QStringLiteral("delta"), group), 0, 0);
        sample_labels[2][lamp_index * 3 + 2] = value_label(delta.c_str(), "-", group);
        rows->addWidget(sample_labels[2][lamp_index * 3 + 2], 0, 1);
        rows->addWidget(new QLabel(QStringLiteral("off"), group), 1, 0);
        sample_labels[2][lamp_index * 3] = value_label(off.c_str(), "-", group);
        rows->addWidget(sample_labels[2][lamp_index * 3], 1, 1);
        // The four lamp groups fill a two-by-two grid in rows 0 and 1; temperature and battery go
        // below in row 2.
        grid->addWidget(group, lamp_index / 2, lamp_index % 2);
    }
    // The doubled ampersand shows one ampersand instead of marking a shortcut key.
    auto* tb = new QGroupBox(QStringLiteral("Temperature && Battery"), p);
    auto* tb_rows = new QGridLayout(tb);
    tb_rows->addWidget(new QLabel(QStringLiteral("T"), tb), 0, 0);
    sample_labels[2][13] = value_label("lb_acq_temp", "-", tb);
    tb_rows->addWidget(sample_labels[2][13], 0, 1);
    tb_rows->addWidget(new QLabel(QStringLiteral("Vbat"), tb), 1, 0);
    sample_labels[2][12] = value_label("lb_acq_vbat", "-", tb);
    tb_rows->addWidget(sample_labels[2][12], 1, 1);
    grid->addWidget(tb, 2, 0);
    grid->addWidget(button("Button10", "start ACQuisition", p, [this] { master.start_command(3); }), 3, 0);
    pl_new_data = lamp("pl_new_data", "", p);
    grid->addWidget(pl_new_data, 3, 1);
    grid->addWidget(button("Button2", "Change ACQ Interval", p, [this] { changeInterval(GUI_ACQ_INTERVAL, 1); }), 4,
                    0);
    return p;
}

QWidget* TFframe::downloadPage()
{
    QWidget* p = page("ts_download");
    auto* grid = new QGridLayout(p);
    grid->addWidget(button("bt_all", "Download all", p, [this] { master.start_download(0, 0, false); }), 0, 0);
    grid->addWidget(button("bt_inc", "Download Incremental", p, [this] { master.start_download(0, 0, true); }), 0, 1);
    grid->addWidget(button("Button7", "Get Info", p, [this] { Button7Click(); }), 0, 2);
    grid->addWidget(button("bt_clr", "Clear Flash", p, [this] { bt_clrClick(); }), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Serial Number :"), p), 1, 0);
    lb_download_snr = value_label("lb_download_snr", "---", p);
    grid->addWidget(lb_download_snr, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Memory occupation :"), p), 2, 0);
    download_percentage = value_label("download_percentage", "- - - ", p);
    grid->addWidget(download_percentage, 2, 1);
    PaintBox_flash = new Tpaint_box("PaintBox_flash", p);
    PaintBox_flash->setMinimumSize(300, 24);
    grid->addWidget(PaintBox_flash, 3, 0, 1, 4);
    download_pt = value_label("download_pt", "- - - ", p);
    grid->addWidget(download_pt, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Next download address :"), p), 5, 0);
    download_nda = value_label("download_nda", "- - - ", p);
    grid->addWidget(download_nda, 5, 1);
    grid->setRowStretch(6, 1);
    return p;
}

// GSM page: the GSM log, GSM commands and a hidden advanced panel.
QWidget* TFframe::gsmPage()
{
    QWidget* p = page("ts_gsm");
    auto* column = new QVBoxLayout(p);
    mm_gsm = text_area("mm_gsm", p);
    column->addWidget(mm_gsm, 1);
    column->addWidget(button("Button14", "GSM now", p, [this] { master.start_command(4); }));
    // Passes 32 as the parameter number for the GSM interval; the status and acquisition pages use
    // 1 for the acquisition interval.
    column->addWidget(button("Button1", "Change GSM interval", p, [this] { changeInterval(GUI_GSM_INTERVAL, 32); }));
    auto* advanced = named(new QCheckBox(QStringLiteral("Advanced functions"), p), "cb_gsm_advanced");
    pl_gsm_advanced = named(new QWidget(p), "pl_gsm_advanced");
    (new QVBoxLayout(pl_gsm_advanced))
        ->addWidget(button("Panel8", "GSM Power off", pl_gsm_advanced, [this] { Panel8Click(); }));
    // The power off button stays hidden until "Advanced functions" is checked.
    pl_gsm_advanced->setVisible(false);
    connect(advanced, &QCheckBox::toggled, pl_gsm_advanced, &QWidget::setVisible);
    column->addWidget(advanced);
    column->addWidget(pl_gsm_advanced);
    return p;
}

// The "Latest" group: on, off and delta of each lamp, battery and temperature;
// row 0 the calibration page's names, row 1 the view page's.
QWidget* TFframe::latestGroup(int row, const char* prefix, QWidget* parent)
{
    // Names depend only on row: with row 0 the prefix is ignored and the cal names are used.
    auto* group = named(new QGroupBox(QStringLiteral("Latest"), parent), row == 0 ? "GroupBox_cal_latest" : "GroupBox_latest");
    auto* grid = new QGridLayout(group);
    static const char* const letters[4] = {"A", "B", "C", "T"};
    static const char* const columns[3] = {"On", "Off", "Delta"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(columns[c]), group), 0, c + 1);
    for (int l = 0; l < 4; ++l) {
        grid->addWidget(new QLabel(QStringLiteral("Lamp %1").arg(QLatin1String(letters[l])), group), l + 1, 0);
        // Column order on, off, delta; ids base (off) 307 + 3l, on + 1, delta + 2.
        const int offsets[3] = {1, 0, 2};
        static const char* const view_parts[3] = {"_on", "_off", "_delta"};
        static const char* const cal_parts[3] = {"lb_cal_on_", "lb_cal_off_", "lb_cal_delta_"};
        for (int c = 0; c < 3; ++c) {
            const std::string name = row == 0 ? std::string(cal_parts[c]) + letters[l]
                                              : std::string(prefix) + letters[l] + view_parts[c];
            QLabel* value = value_label(name.c_str(), "---", group);
            value->setMinimumWidth(70);
            // Lamp B (l = 1) on the view page fills sample_labels[1][4] for On, [3] for Off and
            // [5] for Delta, named lb_lampB_on, lb_lampB_off and lb_lampB_delta.
            sample_labels[row][l * 3 + offsets[c]] = value;
            grid->addWidget(value, l + 1, c + 1);
        }
    }
    grid->addWidget(new QLabel(QStringLiteral("Vbat"), group), 5, 0);
    // Battery and temperature take slots 12 and 13 of the same row, as on the acquisition page.
    sample_labels[row][12] = value_label(row == 0 ? "lb_cal_on_bat" : "lb_vbat", "---", group);
    grid->addWidget(sample_labels[row][12], 5, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("T\u00B0"), group), 6, 0);
    sample_labels[row][13] = value_label(row == 0 ? "lb_cal_on_temp" : "lb_temp", "---", group);
    grid->addWidget(sample_labels[row][13], 6, 1);
    return group;
}

// Fluo View page: latest values, commands, channel and tracer choices, the conversion note and the
// table of received rows.
QWidget* TFframe::viewPage()
{
    QWidget* p = page("ts_fluo_view");
    auto* grid = new QGridLayout(p);
    // The Latest group spans rows 0 to 2 of column 0; the table sits below in row 3.
    grid->addWidget(latestGroup(1, "lb_lamp", p), 0, 0, 3, 1);
    // lb_vbat points at the view page's battery field, so both names address the same label.
    lb_vbat = sample_labels[1][12];
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(button("Button16", "Clear", p, [this] { clearViewTable(); }));
    buttons->addWidget(button("Button17", "Load calibration file ... ", p, [this] { Button17Click(); }));
    // The "Save" button runs Button22Click, which writes the view table as CSV.
    buttons->addWidget(button("Button18", "Save", p, [this] { Button22Click(); }));
    buttons->addWidget(button("Button21", "Start", p, [this] { master.start_view(); }));
    buttons->addWidget(button("bt_fluo_view_stop", "Stop", p, [this] { master.stop_view(); }));
    grid->addLayout(buttons, 0, 1);
    auto* channels = named(new QGroupBox(QStringLiteral("Measured Channels"), p), "GroupBox_channels");
    auto* channel_column = new QVBoxLayout(channels);
    static const char* const lamp_boxes[4] = {"cb_lampe_A", "cb_lampe_B", "cb_lampe_C", "cb_lampe_T"};
    static const char* const lamp_captions[4] = {"Lamp A", "Lamp B", "Lamp C", "Lamp T"};
    for (int l = 0; l < 4; ++l) {
        cb_lampe[l] = named(new QCheckBox(QString::fromUtf8(lamp_captions[l]), channels), lamp_boxes[l]);
        cb_lampe[l]->setChecked(true);
        channel_column->addWidget(cb_lampe[l]);
    }
    grid->addWidget(channels, 0, 2);
    auto* tracers = named(new QGroupBox(QStringLiteral("Used tracers"), p), "GroupBox_tracers");
    auto* tracer_column = new QVBoxLayout(tracers);
    static const char* const tracer_boxes[3] = {"cb_tracerA", "cb_tracerB", "cb_tracerC"};
    static const char* const tracer_captions[3] = {"Tracer for lamp A", "Tracer for lamp B", "Tracer for lamp C"};
    for (int l = 0; l < 3; ++l) {
        cb_tracer_lamp[l] = named(new QCheckBox(QString::fromUtf8(tracer_captions[l]), tracers), tracer_boxes[l]);
        // Only the tracer for lamp A starts checked. The state is set before the connection below,
        // so it does not reach master.view through setTracer.
        cb_tracer_lamp[l]->setChecked(l == 0);
        connect(cb_tracer_lamp[l], &QCheckBox::toggled, this, [this, l](bool on) {
            // The new tracer choice goes to the view first, so the note shown afterwards reflects
            // it.
            master.view.setTracer(l, on);
            showConversionNote();
        });
        tracer_column->addWidget(cb_tracer_lamp[l]);
    }
    grid->addWidget(tracers, 1, 2);
    // The conversion note starts hidden; showConversionNote shows it only while the view reports a
    // note.
    lb_view_conversion = make_warning_label(p, "lb_view_conversion");
    lb_view_conversion->hide();
    grid->addWidget(lb_view_conversion, 2, 1, 1, 2);
    StringGridView = named(new QTableView(p), "StringGridView");
    StringGridView->setModel(view_rows);
    // A vector of Tview_table_model::column_count least widths, 50 each, with the first three
    // replaced by 80, 120 and 30.
    std::vector<int> least_widths(Tview_table_model::column_count, view_column_width_rest);
    std::copy(std::begin(view_column_widths), std::end(view_column_widths), least_widths.begin());
    keep_columns_fitted(StringGridView, least_widths);
    grid->addWidget(StringGridView, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);
    return p;
}

// Fluo Cal page: sensor identity, tracer and concentration choices, the chart, the latest values,
// commands and three tabs of results.
QWidget* TFframe::calibrationPage()
{
    QWidget* p = page("ts_fluo_cal");
    auto* grid = new QGridLayout(p);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Sensor Serial Number"), p), 0, 0);
    fluo_cal_ed_SNR = named(new QLineEdit(QStringLiteral("1"), p), "fluo_cal_ed_SNR");
    form->addWidget(fluo_cal_ed_SNR, 0, 1);
    // Adds a caption and an empty combo box to the form row and stores it in the given member; it
    // captures the local layout and page by reference and is used only in this method.
    auto add_choice = [&](int row, const char* caption, QComboBox*& box, const char* name, const char* prompt) {
        form->addWidget(new QLabel(QString::fromUtf8(caption), p), row, 0);
        box = named(new QComboBox(p), name);
        box->setPlaceholderText(QString::fromUtf8(prompt));
        box->setCurrentIndex(-1);
        form->addWidget(box, row, 1);
    };
    add_choice(1, "Sensor Model", fluo_cal_cb_model, "fluo_cal_cb_model", "-- select model --");
    add_choice(2, "Sensor configuration", fluo_cal_cb_configuration, "fluo_cal_cb_configuration",
               "-- select config --");
    add_choice(3, "Current Tracer", cb_tracer, "cb_tracer", "-- select tracer currently used --");
    add_choice(4, "Current Concentration", cb_concentration, "cb_concentration", "-- select --");
    // Each item's data is its code, starting at 1, so currentData().toInt() returns the code and 0
    // when nothing is chosen.
    for (int code = 1; code <= 2; ++code)
        fluo_cal_cb_model->addItem(QString::fromUtf8(modelName(code)), code);
    for (int code = 1; code <= 3; ++code)
        fluo_cal_cb_configuration->addItem(QString::fromUtf8(configurationName(code)), code);
    static const char* const tracers[8] = {"water with turbidity",        "optic I   - Uranine",
                                           "optic I   - Eosine",          "optic II  - Sulforhodamine B",
                                           "optic II  - Amidorhodamine G", "optic III - Amino G acide",
                                           "optic V   - Naphtionate",     "optic VII - Naphthalene Disulfonate"};
    for (int code = 1; code <= 8; ++code)
        cb_tracer->addItem(QString::fromUtf8(tracers[code - 1]), code);
    for (int code = 1; code <= 10; ++code)
        cb_concentration->addItem(QString::fromUtf8(concentrationName(code)), code);
    // Adding the first item to an empty combo box selects it, so every box is reset to no choice
    // and shows its prompt until the user picks.
    for (QComboBox* box : {fluo_cal_cb_model, fluo_cal_cb_configuration, cb_tracer, cb_concentration})
        box->setCurrentIndex(-1);
    grid->addLayout(form, 0, 0);
    PaintBox_cal = new Tpaint_box("PaintBox_cal", p);
    PaintBox_cal->setMinimumSize(360, 200);
    grid->addWidget(PaintBox_cal, 0, 1, 2, 1);
    grid->addWidget(latestGroup(0, "", p), 1, 0);
    auto* buttons = new QHBoxLayout;
    pl_cal_new = lamp("pl_cal_new", "", p);
    buttons->addWidget(pl_cal_new);
    bt_store = button("bt_store", "Store value", p, [this] { bt_storeClick(); });
    // Store starts disabled; the code shown here never enables it.
    bt_store->setEnabled(false);
    buttons->addWidget(bt_store);
    buttons->addWidget(button("Button19", "Clear", p, [this] { master.calibration.clearSamples(); }));
    buttons->addWidget(button("bt_cal_xml", "Load XML", p, [this] { bt_cal_xmlClick(); }));
    buttons->addWidget(button("bt_cal_save", "Save XML", p, [this] { bt_cal_saveClick(); }));
    buttons->addWidget(button("bt_cal_start", "Start", p, [this] { bt_cal_startClick(); }));
    buttons->addWidget(button("bt_cal_stop", "Stop", p, [this] { master.stop_calibration(); }));
    grid->addLayout(buttons, 2, 0, 1, 2);
    // Tab 0 is the low-level log, which bt_cal_startClick brings forward; then the stored values
    // and the calibration constants.
    PageControlCal = named(new QTabWidget(p), "PageControlCal");
    QWidget* low = page("ts_cal_low");
    mm_cal_raw = text_area("mm_cal_raw", low);
    (new QVBoxLayout(low))->addWidget(mm_cal_raw);
    QWidget* stored = page("tb_fluo_cal_stored_values");
    StringGridCal = named(new QTableView(stored), "StringGridCal");
    StringGridCal->setModel(stored_values);
    // An empty width list is passed for the stored values table.
    keep_columns_fitted(StringGridCal, {});
    (new QVBoxLayout(stored))->addWidget(StringGridCal);
    QWidget* constants = page("TabSheet12");
    auto* constants_column = new QVBoxLayout(constants);
    mm_cal_cal = text_area("mm_cal_cal", constants);
    constants_column->addWidget(mm_cal_cal);
    auto* constants_buttons = new QHBoxLayout;
    constants_buttons->addWidget(
        button("bt_save_calibrat", "Save .dat file", constants, [this] { bt_save_calibratClick(); }));
    constants_buttons->addWidget(button("Button15", "Calc Calibration", constants, [this] { master.calc_calibration(); }));
    constants_column->addLayout(constants_buttons);
    PageControlCal->addTab(low, QStringLiteral("Log low level"));
    PageControlCal->addTab(stored, QStringLiteral("Stored Values"));
    PageControlCal->addTab(constants, QStringLiteral("Calibration values"));
    grid->addWidget(PageControlCal, 3, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return p;
}

// Fluo Flow page: the flow chart, start and stop, the surface result, calibration loading and the
// chart unit.
QWidget* TFframe::flowPage()
{
    QWidget* p = page("ts_fluo_flow");
    auto* grid = new QGridLayout(p);
    PaintBox_flow = new Tpaint_box("PaintBox_flow", p);
    PaintBox_flow->setMinimumSize(500, 300);
    grid->addWidget(PaintBox_flow, 0, 0, 4, 1);
    grid->addWidget(button("bt_flow_start", "Start", p, [this] { master.start_flow(); }), 0, 1);
    grid->addWidget(button("bt_flow_stop", "Stop", p, [this] { master.stop_flow(); }), 1, 1);
    auto* calcul = named(new QGroupBox(QStringLiteral("Calcul"), p), "GroupBox_calcul");
    auto* calcul_row = new QHBoxLayout(calcul);
    calcul_row->addWidget(new QLabel(QStringLiteral("Surface"), calcul));
    lb_surface = value_label("lb_surface", "- - -", calcul);
    calcul_row->addWidget(lb_surface);
    grid->addWidget(calcul, 2, 1);
    grid->addWidget(button("Button5", "Load calibration file...", p, [this] { Button5Click(); }), 3, 1);
    auto* unit = named(new QGroupBox(QStringLiteral("Chart unit"), p), "GroupBox_unit");
    auto* unit_column = new QVBoxLayout(unit);
    // Both unit buttons share one group box, so they exclude each other; mV starts checked and ppb
    // starts disabled.
    rv_chart_unit_mv = named(new QRadioButton(QStringLiteral("mV"), unit), "rv_chart_unit_mv");
    rb_chart_unit_ppb = named(new QRadioButton(QStringLiteral("ppb"), unit), "rb_chart_unit_ppb");
    rv_chart_unit_mv->setChecked(true);
    rb_chart_unit_ppb->setEnabled(false);
    // Unit 0 stands for mV and 1 for ppb in setChartUnit.
    connect(rv_chart_unit_mv, &QRadioButton::clicked, this, [this] { master.flow.setChartUnit(0); });
    connect(rb_chart_unit_ppb, &QRadioButton::clicked, this, [this] { master.flow.setChartUnit(1); });
    unit_column->addWidget(rv_chart_unit_mv);
    unit_column->addWidget(rb_chart_unit_ppb);
    grid->addWidget(unit, 4, 1);
    return p;
}

// Switches tabs by object name; findChild searches all descendants, and a name that matches
// nothing leaves the current tab unchanged.
void TFframe::selectPage(const char* name)
{
    if (QWidget* target = PageControl1->findChild<QWidget*>(QLatin1String(name)))
        PageControl1->setCurrentWidget(target);
}

// Warning box with OK and Cancel; any answer other than OK, closing the box included, counts as
// no.
bool TFframe::confirm(const char* question)
{
    Tmessage_box box;
    box.text = question;
    box.caption = "Calyxo Start";
    box.icon = Tbox_icon::warning;
    box.buttons = Tbox_buttons::ok_cancel;
    return dialog_seam().messageBox(box) == Tbox_answer::ok;
}

// Asks through the dialog seam for a path to open or save; the callers take an empty result to
// mean no file was chosen.
std::string TFframe::chooseFile(bool save, const char* filter, const char* extension, const std::string& initial)
{
    Tfile_dialog dialog;
    dialog.mode = save ? Tfile_dialog_mode::save : Tfile_dialog_mode::open;
    dialog.filter = filter;
    dialog.default_extension = extension;
    dialog.initial_path = initial;
    return dialog_seam().chooseFile(dialog);
}

// A null text is shown as an empty message.
void TFframe::errorBox(const char* text)
{
    show_error_box("Calyxo Start", text ? text : "");
}

// Logs the Rx/Tx trace state after the toggle.
void TFframe::Panel17Click()
{
    log_printf("%s", master.toggleRxTxTrace() ? "Rx/Tx enabled" : "Rx/Tx disabled");
}

// Any nonzero verbose level counts as on and is turned off; level 0 is turned on as "1".
void TFframe::pl_txClick()
{
    if (master.ioVerbose() != 0) {
        master.setIoVerbose("0");
        log_printf("Verbose disabled");
    } else {
        master.setIoVerbose("1");
        log_printf("Verbose enabled");
    }
}

// Refills the COM port list before it opens, keeping the user's choice where possible.
void TFframe::readComPortsAgain()
{
    // The port chosen and not yet saved stays chosen while it is there.
    const int chosen = cb_com_port->currentIndex() >= 0 ? cb_com_port->currentData().toInt() : 0;
    master.fillComPorts();
    const int again = cb_com_port->findData(chosen);
    // When the port was chosen and is still listed after the refill (for example the port with
    // data 5 now at index 2), it is selected again; otherwise fillComPorts' own selection stands.
    if (chosen > 0 && again >= 0)
        cb_com_port->setCurrentIndex(again);
}

void TFframe::bt_conn_disconnClick()
{
    // The connection settings are saved before the connection is started.
    master.save_connection_settings();
    master.start_connect();
}

// The type passes through unchanged once the user confirms; Cancel sends nothing.
void TFframe::confirmStandardConfig(int type)
{
    if (confirm("Do you really want to update the configuration ?"))
        master.start_standard_config(type);
}

void TFframe::Button20Click()
{
    // No file chosen means no upload.
    const std::string path = chooseFile(false, "XML setup file|*.xml|All files|*.*", "xml", "");
    if (!path.empty())
        master.start_custom_upload(path.c_str());
}

// Clears the status fields to "---" and the battery field to empty before asking for the status,
// so values from an earlier reply are not shown while waiting.
void TFframe::Button11Click()
{
    for (int id : {GUI_SERIAL_NUMBER, GUI_LOGGER_TIME, GUI_ACQ_INTERVAL, GUI_ACQ_NEXT, GUI_FLASH_USED,
                   GUI_GSM_INTERVAL, GUI_GSM_NEXT, GUI_NEXT_DOWNLOAD})
        guiSet(id, "---");
    guiSet(GUI_SAMPLE_BATTERY, "");
    master.start_get_status();
}

// gui_get_int returns the interval in seconds, or -1 when no value is to be sent. variable is the
// parameter number sent with it: 1 for acquisition, 32 for GSM.
void TFframe::changeInterval(int dialog_id, int variable)
{
    const int seconds = gui_get_int(dialog_id);
    if (seconds != -1)
        master.start_set_parameter(static_cast<uint8_t>(variable), static_cast<uint32_t>(seconds));
}

// Like Button11Click, but clears only the three fields the info request refills.
void TFframe::Button7Click()
{
    for (int id : {GUI_SERIAL_NUMBER, GUI_FLASH_USED, GUI_NEXT_DOWNLOAD})
        guiSet(id, "---");
    master.start_get_info();
}

// Clearing the flash needs an explicit confirmation and is logged before it starts.
void TFframe::bt_clrClick()
{
    if (!confirm("Do you really want to clear the Memory ?"))
        return;
    log_printf("START   : clear flash");
    master.start_clear_flash();
}

// Parameter 36 is sent with time_now() plus gsm_power_off_delay.
void TFframe::Panel8Click()
{
    master.start_set_parameter(36, time_now() + gsm_power_off_delay);
}

// The note is refreshed even when no file was chosen, so it always matches the view's current
// state.
void TFframe::Button17Click()
{
    const std::string path = chooseFile(false, "DAT file|*.dat|All files|*.*", "dat", "");
    if (!path.empty())
        master.view.loadCalibration(path.c_str());
    showConversionNote();
}

void TFframe::showConversionNote()
{
    // An empty note hides the label; any other note is shown as UTF-8 text.
    const std::string& note = master.view.conversionNote();
    lb_view_conversion->setText(QString::fromUtf8(note.c_str()));
    lb_view_conversion->setVisible(!note.empty());
}

// Writes the view table as CSV to a chosen path; cancelling the dialog does nothing.
void TFframe::Button22Click()
{
    const std::string path = chooseFile(true, "CSV|*.csv|all|*.*", "csv", "");
    if (path.empty())
        return;
    Tmy_string why;
    Tfile_read_error error;
    // Headings alone would replace what the file held with nothing.
    if (view_rows->rowCount() == 0) {
        why.printf("Nothing was saved to %s: the view table holds no row", path.c_str());
    } else {
        const std::string text = view_rows->csvText();
        // A successful write returns here; every other path reaches the log and error box below
        // with its reason.
        if (!write_file_replacing(path.c_str(), text.data(), text.size(), &error))
            return;
        why.printf("The view table could not be saved to %s: %s", path.c_str(), file_write_error_text(error).c_str());
    }
    log_printf("ERROR : %s", why.c_str());
    errorBox(why.c_str());
}

// Returns true on failure, the reverse of what the name suggests: when the serial text is
// rejected, the reason is logged and shown and the model and configuration are left unchanged.
// Otherwise model and configuration take the chosen codes, 0 when nothing is chosen.
bool TFframe::calibrationIdentity()
{
    Tmy_string why;
    if (master.calibration.setSerialFromText(fluo_cal_ed_SNR->text().toUtf8().constData(), &why)) {
        log_printf("ERROR : %s", why.c_str());
        errorBox(why.c_str());
        return true;
    }
    master.calibration.setModel(static_cast<uint8_t>(fluo_cal_cb_model->currentData().toInt()));
    master.calibration.setConfiguration(static_cast<uint8_t>(fluo_cal_cb_configuration->currentData().toInt()));
    return false;
}

void TFframe::bt_cal_startClick()
{
    PageControlCal->setCurrentIndex(0);
    master.start_calibration();
}

// Tracer and concentration are set before the identity check, so they are updated even when the
// check stops the store.
void TFframe::bt_storeClick()
{
    master.calibration.setSelectedTracer(static_cast<uint8_t>(cb_tracer->currentData().toInt()));
    master.calibration.setSelectedConcentration(static_cast<uint8_t>(cb_concentration->currentData().toInt()));
    if (calibrationIdentity())
        return;
    master.calibration.storeSample();
}

void TFframe::bt_cal_xmlClick()
{
    // The identity is checked before the file dialog opens, so a bad serial number stops the load
    // without asking for a file.
    if (calibrationIdentity())
        return;
    const std::string path = chooseFile(false, "XML file|*.xml|All files|*.*", "xml", "");
    if (!path.empty())
        master.calibration.readCalibrationXml(path.c_str());
}

// Saves the calibration as XML, offering a name built by makeFileName(&name, false) as the
// starting path.
void TFframe::bt_cal_saveClick()
{
    if (calibrationIdentity())
        return;
    Tmy_string name;
    master.calibration.makeFileName(&name, false);
    const std::string path = chooseFile(true, "XML file|*.xml|DAT file|*.dat|All files|*.*", "xml", name.c_str());
    Tmy_string why;
    // writeCalibrationXml returns true on failure, and only then is the reason shown.
    if (!path.empty() && master.calibration.writeCalibrationXml(path.c_str(), &why))
        errorBox(why.c_str());
}

// Like bt_cal_saveClick, but makeFileName(&name, true) builds the name and the constants are
// written to a .dat file.
void TFframe::bt_save_calibratClick()
{
    if (calibrationIdentity())
        return;
    Tmy_string name;
    master.calibration.makeFileName(&name, true);
    const std::string path = chooseFile(true, "DAT file|*.dat|All files|*.*", "dat", name.c_str());
    Tmy_string why;
    if (!path.empty() && master.calibration.writeConstantsFile(path.c_str(), &why))
        errorBox(why.c_str());
}

// Loads a calibration file into the flow chart; cancelling leaves the current one.
void TFframe::Button5Click()
{
    const std::string path = chooseFile(false, "DAT file|*.dat|All files|*.*", "dat", "");
    if (!path.empty())
        master.flow.loadCalibration(path.c_str());
}

void TFframe::copytoclipboard1Click()
{
    // Copies the whole memo text, not only the selection.
    dialog_seam().setClipboardText(Memo0->toPlainText().toStdString());
}

void TFframe::closeEvent(QCloseEvent* event)
{
    // The master ends its work before the base class handles the close event.
    master.endAtClose();
    QMainWindow::closeEvent(event);
}
