// calyxo_start through its windows, headless: the id binding, the live view
// against the simulated probe, the flow and a standard configuration against
// the simulated logger, each window and chart grabbed to a PNG.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <sstream>


#include "base/log.h"
#include "base/program_interface.h"
#include "platform/widgets/recording_dialogs.h"
#include "programs/start/start_gui_ids.h"
#include "programs/start/windows/fframe.h"
#include "programs/start/windows/fpending2.h"
#include "programs/start/windows/start_program.h"
#include "tests/link/link_test_support.h"
#include "tests/start/start_program_fixture.h"
#include "tests/support/fifo_with_reader.h"
#include "tests/support/grab_folder.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_changes.h"
#include "tests/ui/ui_application.h"
#include "tests/ui/window_grab.h"
#include "calibration/fluo_sample.h"
#include "data/ruvo_fluo.h"
#include "tools/probe_sim/probe.h"

namespace {

// Returns the text of the QLabel with the given object name under parent, or an empty string when
// no such label exists. A missing label therefore fails a comparison with a non-empty text instead
// of crashing the test.
std::string text_of(const QObject* parent, const char* name)
{
    QLabel* label = child<QLabel>(parent, name);
    return label ? label->text().toStdString() : "";
}

// One row of a table-driven id check: guiSet(id, text) is sent to the frame, and the label named
// widget must then show expected. The shown text may differ from the text sent, for example "3600"
// shown as "1 hour (3600 sec)".
struct Tcase_text {
    int id;
    const char* text;
    const char* widget;
    const char* expected;
};

// Every test here runs on a fresh Tstart_program_fixture, whose frame, program, dialogs and data
// members the tests use directly.
class StartWindows : public Tstart_program_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Tstart_program_fixture::SetUp());
        // A fixed frame size keeps the grabbed PNGs of the pages comparable from run to run.
        frame->resize(1085, 685);
    }
};

TEST_F(StartWindows, TheFormsComeInTheirOrderAndTheMainWindowIsNamedAndCaptioned)
{
    // Seven forms are expected. The frame must come first and the pending window fourth; the other
    // positions are not checked.
    const auto& forms = program->forms();
    ASSERT_EQ(forms.size(), 7u);
    EXPECT_EQ(forms[0], static_cast<QObject*>(frame));
    EXPECT_EQ(forms[3], static_cast<QObject*>(program->pending));
    EXPECT_EQ(frame->windowTitle().toStdString(), "Calyxo Start - 480315_j03");
    QTabWidget* pages = child<QTabWidget>(frame, "PageControl1");
    ASSERT_EQ(pages->count(), 11);
    EXPECT_EQ(pages->currentWidget()->objectName().toStdString(), "ts_selector");
    EXPECT_TRUE(child<QRadioButton>(frame, "rb_VEXL")->isChecked());
    EXPECT_FALSE(child<QPushButton>(frame, "bt_store")->isEnabled());
    QComboBox* zones = child<QComboBox>(frame, "cb_ttimezone");
    // The time zone combo box holds 26 entries. The guiSet(1000, ...) checks further down select
    // an entry from it by its offset.
    EXPECT_EQ(zones->count(), 26);
    // Each of the 11 pages is made current in turn, so each grab shows that page and the PNG is
    // named after the page's object name.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        expect_grab(frame, "start_page_" + pages->currentWidget()->objectName().toStdString());
    }
}

// The four picture boxes: a plug on the "USB" panel and page, a gear on the
// "Settings" ones, each drawn (not blank) and 50 pixels square.
TEST_F(StartWindows, TheUsbAndSettingsPanelsAndPagesShowTheirPictures)
{
    // Counts the pixels whose alpha is non-zero, that is, the pixels the picture actually covers
    // on its transparent ground.
    auto drawn_pixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        return count;
    };
    std::vector<QImage> pictures;
    // The first two pictures come from the panel buttons and the last two from the labels on the
    // pages. The order matters for the pairwise comparisons below.
    for (const char* panel : {"Panel6", "Panel7"}) {
        QPushButton* button = child<QPushButton>(frame, panel);
        ASSERT_FALSE(button->icon().isNull()) << panel;
        EXPECT_EQ(button->iconSize(), QSize(50, 50));
        pictures.push_back(button->icon().pixmap(QSize(50, 50)).toImage());
    }
    for (const char* box : {"Image_usb", "Image_settings"}) {
        QLabel* label = child<QLabel>(frame, box);
        ASSERT_FALSE(label->pixmap().isNull()) << box;
        EXPECT_EQ(label->pixmap().size(), QSize(50, 50));
        pictures.push_back(label->pixmap().toImage());
    }
    // A 50×50 picture has 2500 pixels. Requiring more than 250 and fewer than 2250 drawn pixels
    // rules out both an empty icon and a fully opaque square.
    for (const QImage& picture : pictures) {
        const int pixels = drawn_pixels(picture);
        EXPECT_GT(pixels, 250);                // something is drawn
        EXPECT_LT(pixels, 50 * 50 - 250);      // on a transparent ground
    }
    // Index 0 is Panel6 and index 2 is Image_usb; index 1 is Panel7 and index 3 is Image_settings.
    // So each panel must show the same image as its page, and the two panels must differ.
    EXPECT_EQ(pictures[0], pictures[2]);  // the same plug on panel and page
    EXPECT_EQ(pictures[1], pictures[3]);
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_TRUE(pictures[0].save(QString::fromStdString(grab_path("start_picture_usb"))));
    EXPECT_TRUE(pictures[1].save(QString::fromStdString(grab_path("start_picture_settings"))));
}

TEST_F(StartWindows, TheIdsReachTheirWidgets)
{
    struct Tcase {
        int id;
        const char* text;
        const char* widget;
        const char* expected;
    };
    // The same id can feed several widgets: 319 feeds lb_vbat and lb_acq_vbat, and 150 feeds
    // lb_snr and lb_download_snr. Some ids are shown reformatted: 72 turns "900 seconds" into "15
    // minutes (900 sec)", and 113 maps "acq" to its caption.
    const Tcase cases[] = {
        {319, "3.61 V", "lb_vbat", "3.61 V"},
        {319, "3.61 V", "lb_acq_vbat", "3.61 V"},
        {72, "900 seconds", "lb_acq_interval", "15 minutes (900 sec)"},
        {73, "45", "lb_gsm_interval", "45 seconds"},
        {83, "12.11.2026 12:00:00", "lb_time", "12.11.2026 12:00:00"},
        {150, "4711", "lb_snr", "4711"},
        {150, "4711", "lb_download_snr", "4711"},
        {2000, "1500.00 [mV*s]", "lb_surface", "1500.00 [mV*s]"},
        {113, "acq", "pl_operation", "ACQuistion underway"},
        {113, "NOP", "pl_operation", "---"},
        {100021, "1", "pl_app_caption", "Fluo View"},
        {100000, "", "pl_app_caption", ""},
    };
    for (const Tcase& c : cases) {
        frame->guiSet(c.id, c.text);
        EXPECT_EQ(text_of(frame, c.widget), c.expected) << c.id;
    }
    // In idle mode the pages of the modes keep their labels.
    frame->guiSet(308, "12.5");
    // Id 308 is one of the sample ids 307 to 320. Since no mode has been set, the calibration and
    // view labels must keep their "---".
    EXPECT_EQ(text_of(frame, "lb_cal_on_A"), "---");
    EXPECT_EQ(text_of(frame, "lb_lampA_on"), "---");
    // The serial line edit on the calibration page still holds 4711 from id 150 in the table
    // above, so id 150 also reaches that page.
    EXPECT_EQ(child<QLineEdit>(frame, "fluo_cal_ed_SNR")->text().toStdString(), "4711");

    frame->guiSet(1000, "-3");
    EXPECT_EQ(child<QComboBox>(frame, "cb_ttimezone")->currentText().toStdString(), "UTC-3");
    EXPECT_EQ(frame->guiGet(1000), "-3");
    // 101 lies outside the 26 offsets in the combo box. The test only expects guiGet to return the
    // value that was set.
    frame->guiSet(1000, "101");
    EXPECT_EQ(frame->guiGet(1000), "101");

    frame->guiSet(112, "CONNECTED");
    EXPECT_EQ(child<QPushButton>(frame, "bt_conn_disconn")->text().toStdString(), "Disconnect");
    frame->guiSet(49, "klvr");
    EXPECT_EQ(frame->guiGet(49), "KLVR");
    // Port 7 has to be registered before guiSet(51, "7") can select it. Without it the combo box
    // has no matching item; the later test shows index -1 for 200.
    frame->addComPort("COM7", 7);
    frame->guiSet(51, "7");
    EXPECT_EQ(frame->guiGet(51), "7");
    frame->guiSet(111, "1");
    EXPECT_EQ(frame->guiGet(111), "1");
    frame->guiSet(100023, "1");
    EXPECT_EQ(child<QTabWidget>(frame, "PageControl1")->currentWidget()->objectName().toStdString(), "ts_download");

    QProgressBar* bar = child<QProgressBar>(program->pending, "ProgressBar1");
    // The progress bar keeps its last numeric value: "abc" is ignored, so the bar stays at 40.
    // "SHOW" and "HIDE" on the same id toggle the pending window instead of setting a value.
    frame->guiSet(55, "40");
    frame->guiSet(55, "abc");
    EXPECT_EQ(bar->value(), 40);
    frame->guiSet(55, "0");
    EXPECT_EQ(bar->value(), 0);
    frame->guiSet(55, "SHOW");
    EXPECT_TRUE(program->pending->isVisible());
    expect_grab(program->pending, "start_pending");
    frame->guiSet(55, "HIDE");
    EXPECT_FALSE(program->pending->isVisible());

    // The flash gauge: half the flash used, a quarter downloaded.
    program->master.flash_size = 1048576;
    program->master.flash_used = 524288;
    program->master.next_download_address = 262144;
    // With a flash size of 1048576 and 524288 bytes used, the percentage is 524288 / 1048576 =
    // 50.0%. The used count and the next download address are shown in bytes as they are.
    frame->guiSet(321, "100000");
    EXPECT_EQ(text_of(frame, "download_percentage"), "50.0% of 1048576 bytes");
    EXPECT_EQ(text_of(frame, "download_nda"), "262144 bytes");
    EXPECT_EQ(text_of(frame, "download_pt"), "524288 bytes");
    expect_grab(frame, "start_download_gauge");

    // Output channels: 2 also shows in the raw calibration log, 5 nowhere.
    log_select_output(2);
    log_printf("raw line");
    log_select_output(5);
    log_printf("hidden line");
    log_select_output(0);
    EXPECT_TRUE(child<QPlainTextEdit>(frame, "mm_cal_raw")->toPlainText().contains("raw line"));
    EXPECT_TRUE(child<QPlainTextEdit>(frame, "Memo0")->toPlainText().contains("raw line"));
    EXPECT_FALSE(child<QPlainTextEdit>(frame, "Memo0")->toPlainText().contains("hidden line"));

    // A line a worker thread logs reaches the main log only, even when the GUI
    // thread has selected another channel before it is handed over.
    log_select_output(2);
    // The worker's line is queued and reaches the widgets only when log_flush_worker_lines runs on
    // this thread. Channel 2 stays selected until after the flush, so the test shows the line's
    // channel is not taken from the GUI thread's selection at flush time.
    std::thread worker([] { log_printf("worker line"); });
    worker.join();
    log_flush_worker_lines();
    log_select_output(0);
    EXPECT_TRUE(child<QPlainTextEdit>(frame, "Memo0")->toPlainText().contains("worker line"));
    EXPECT_FALSE(child<QPlainTextEdit>(frame, "mm_cal_raw")->toPlainText().contains("worker line"));
}

// Every id the windows know, by group: what each one changes, and that the
// sample labels of the calibration and view pages change only in their mode.
TEST_F(StartWindows, EveryIdOfTheBindingTableReachesItsWidgets)
{
    // The style sheet is upper-cased, so colours written in either case match the upper-case
    // "#RRGGBB" strings the test looks for.
    auto style_of = [&](const char* name) {
        QWidget* widget = child<QWidget>(frame, name);
        return widget ? widget->styleSheet().toUpper().toStdString() : std::string();
    };
    auto page = [&] { return child<QTabWidget>(frame, "PageControl1")->currentWidget()->objectName().toStdString(); };
    // Group 1: the application panel by mode, the operation panel.
    struct Tpanel {
        int id;
        const char* text;
        const char* widget;
        const char* caption;
        const char* colour;  // "" the button face
    };
    // Ids 1000xx set the application panel's caption and colour, and 113 sets the operation panel.
    // An empty colour means no style sheet, so the widget keeps its plain button face.
    const Tpanel panels[] = {
        {100020, "1", "pl_app_caption", "Fluo Cal", "#FFFFFF"},
        {100021, "1", "pl_app_caption", "Fluo View", "#FFFFFF"},
        {100025, "1", "pl_app_caption", "Fluo Flow", "#FFFFFF"},
        {100000, "1", "pl_app_caption", "", ""},
        {113, "Acq", "pl_operation", "ACQuistion underway", "#73FF73"},
        {113, "gsm", "pl_operation", "GSM Communication underway", "#C5C6FF"},
        {113, "NOP", "pl_operation", "---", "#C0C0C0"},
    };
    for (const Tpanel& c : panels) {
        SCOPED_TRACE(c.id);
        frame->guiSet(c.id, c.text);
        EXPECT_EQ(text_of(frame, c.widget), c.caption);
        // Id 113 colours pl_operation. Every other row colours pl_app, even though the caption
        // lives in pl_app_caption.
        const std::string style = style_of(c.id == 113 ? "pl_operation" : "pl_app");
        if (*c.colour) {
            EXPECT_NE(style.find(c.colour), std::string::npos) << style;
        } else {
            EXPECT_EQ(style, "");
        }
    }
    // Group 2: the pages; 100000 and 100002 change none.
    const std::pair<int, const char*> pages[] = {
        {100001, "ts_settings"}, {100010, "ts_usb"},      {100011, "ts_status"}, {100020, "ts_fluo_cal"},
        {100021, "ts_fluo_view"}, {100022, "ts_acq"},     {100023, "ts_download"}, {100024, "ts_gsm"},
        {100025, "ts_fluo_flow"},
    };
    // Each page id selects its tab. After the loop ts_fluo_flow is current, which is the page the
    // next loop expects to stay.
    for (const auto& p : pages) {
        frame->guiSet(p.first, "1");
        EXPECT_EQ(page(), p.second) << p.first;
    }
    // Ids 100000 and 100002 must leave the current page at ts_fluo_flow, the last page the loop
    // above selected.
    for (int id : {100000, 100002}) {
        frame->guiSet(id, "1");
        EXPECT_EQ(page(), "ts_fluo_flow") << id;
    }
    // Group 3: texts of the status, acquisition, GSM and download pages.
    const Tcase_text texts[] = {
        {72, "3600", "lb_acq_interval", "1 hour (3600 sec)"}, {73, "86400", "lb_gsm_interval", "1 day (86400 sec)"},
        {83, "01.02.2026 03:04:05", "lb_time", "01.02.2026 03:04:05"},
        {84, "02.02.2026 00:00:00", "lb_acq_next", "02.02.2026 00:00:00"},
        {86, "1234", "lb_size", "1234"},
        {87, "03.02.2026 00:00:00", "lb_gsm_next", "03.02.2026 00:00:00"},
        {88, "64", "lb_next_download", "64"},
        {150, "4711", "lb_snr", "4711"},    {150, "4711", "lb_download_snr", "4711"},
        {319, "3.61 V", "lb_vbat", "3.61 V"}, {2000, "12.00 [mV*s]", "lb_surface", "12.00 [mV*s]"},
    };
    // The same table shape as Tcase_text checks the interval formats at larger units: 3600 is
    // shown as 1 hour and 86400 as 1 day.
    for (const Tcase_text& c : texts) {
        frame->guiSet(c.id, c.text);
        EXPECT_EQ(text_of(frame, c.widget), c.expected) << c.id;
    }
    EXPECT_EQ(child<QLineEdit>(frame, "fluo_cal_ed_SNR")->text().toStdString(), "4711");  // 150, group 4
    frame->guiSet(156, "815");
    EXPECT_EQ(child<QLineEdit>(frame, "fluo_cal_ed_SNR")->text().toStdString(), "815");
    // Ids 85 and 89 only recolour the "next" labels: "1" gives light green and "0" gives grey. The
    // label texts set by 84 and 87 stay as they are.
    for (const auto& next : {std::make_pair(85, "lb_acq_next"), std::make_pair(89, "lb_gsm_next")}) {
        frame->guiSet(next.first, "1");
        EXPECT_NE(style_of(next.second).find("#C0FFC0"), std::string::npos) << next.first;
        frame->guiSet(next.first, "0");
        EXPECT_NE(style_of(next.second).find("#A8A8A8"), std::string::npos) << next.first;
    }
    // The mode text is matched without regard to case: "vexl" checks rb_VEXL.
    frame->guiSet(49, "vexl");
    EXPECT_TRUE(child<QRadioButton>(frame, "rb_VEXL")->isChecked());
    frame->guiSet(49, "KLVR");
    EXPECT_TRUE(child<QRadioButton>(frame, "rb_KLVR")->isChecked());
    frame->addComPort("COM9", 9);
    frame->guiSet(51, "9");
    EXPECT_EQ(child<QComboBox>(frame, "cb_com_port")->currentText().toStdString(), "COM9");
    // No port 200 is registered, so selecting it leaves the combo box with no current item (index
    // -1) rather than keeping COM9.
    frame->guiSet(51, "200");
    EXPECT_EQ(child<QComboBox>(frame, "cb_com_port")->currentIndex(), -1);
    frame->guiSet(111, "1");
    EXPECT_TRUE(child<QCheckBox>(frame, "cb_autoconnect")->isChecked());
    frame->guiSet(111, "0");
    EXPECT_FALSE(child<QCheckBox>(frame, "cb_autoconnect")->isChecked());
    // "connected" in lower case also turns the lamp yellow and the button to Disconnect, so the
    // state text is matched without regard to case.
    frame->guiSet(112, "connected");
    EXPECT_NE(style_of("pl_connected").find("#FFEB43"), std::string::npos);
    EXPECT_EQ(child<QPushButton>(frame, "bt_conn_disconn")->text().toStdString(), "Disconnect");
    frame->guiSet(112, "DISCONNECTED");
    EXPECT_NE(style_of("pl_connected").find("#000000"), std::string::npos);
    EXPECT_EQ(child<QPushButton>(frame, "bt_conn_disconn")->text().toStdString(), "Connect");
    frame->guiSet(1000, "2");
    EXPECT_EQ(frame->guiGet(1000), "2");
    // Id 2001 enables or disables the ppb unit radio. The flow test below reaches the same enabled
    // state by loading constants.
    frame->guiSet(2001, "1");
    EXPECT_TRUE(child<QRadioButton>(frame, "rb_chart_unit_ppb")->isEnabled());
    frame->guiSet(2001, "0");
    EXPECT_FALSE(child<QRadioButton>(frame, "rb_chart_unit_ppb")->isEnabled());
    // Group 4: the calibration page's store button, identity and stored values.
    frame->guiSet(151, "ENABLED");
    EXPECT_TRUE(child<QPushButton>(frame, "bt_store")->isEnabled());
    frame->guiSet(151, "disabled");
    EXPECT_FALSE(child<QPushButton>(frame, "bt_store")->isEnabled());
    // The configuration and model texts choose the combo box items whose data is 2. The test
    // checks item data, not the displayed text.
    frame->guiSet(152, "I,II,V");
    EXPECT_EQ(child<QComboBox>(frame, "fluo_cal_cb_configuration")->currentData().toInt(), 2);
    frame->guiSet(153, "VEXL PX-2");
    EXPECT_EQ(child<QComboBox>(frame, "fluo_cal_cb_model")->currentData().toInt(), 2);
    frame->guiSet(600, "panel_stored_values");
    EXPECT_EQ(child<QTabWidget>(frame, "PageControlCal")->currentWidget()->objectName().toStdString(),
              "tb_fluo_cal_stored_values");
    // The tx lamp lights orange and the rx lamp cyan on "1". On "0" each drops its style sheet
    // completely.
    for (const auto& lamp : {std::make_pair(10001, "pl_tx"), std::make_pair(10002, "pl_rx")}) {
        frame->guiSet(lamp.first, "1");
        EXPECT_NE(style_of(lamp.second).find(lamp.first == 10001 ? "#FFBF43" : "#40FFFF"), std::string::npos);
        frame->guiSet(lamp.first, "0");
        EXPECT_EQ(style_of(lamp.second), "") << lamp.first;
    }
    // After id 500 both paint boxes must hold a non-null picture, so the flow and calibration
    // charts are both redrawn.
    frame->guiSet(500, "1");  // redraws both charts
    EXPECT_FALSE(child<Tpaint_box>(frame, "PaintBox_flow")->picture().isNull());
    EXPECT_FALSE(child<Tpaint_box>(frame, "PaintBox_cal")->picture().isNull());

    // Groups 5 to 7: the sample labels, each id in each mode.
    const char letters[] = {'A', 'B', 'C', 'T'};
    const char* kinds[] = {"off", "on", "delta"};
    for (uint8_t mode : {Tcalyxo_start_master::APP_IDLE, Tcalyxo_start_master::APP_CALIBRATION,
                         Tcalyxo_start_master::APP_VIEW}) {
        program->master.setMode(mode);
        // There are fourteen sample ids, 307 to 320. Index 12 (id 319) is the battery and index 13
        // (id 320) the temperature. Each has its own labels on all three pages.
        for (int index = 0; index < 14; ++index) {
            const int id = 307 + index;
            SCOPED_TRACE(std::to_string(id) + " in mode " + std::to_string(mode));
            std::string cal, view, acq;
            if (index < 12) {
                const std::string l(1, letters[index / 3]);
                const std::string kind = kinds[index % 3];
                cal = "lb_cal_" + kind + "_" + l;
                view = "lb_lamp" + l + "_" + kind;
                acq = kind == "on" ? "" : "lb_acq_lamp" + l + "_" + kind;
            } else {
                cal = index == 12 ? "lb_cal_on_bat" : "lb_cal_on_temp";
                view = index == 12 ? "lb_vbat" : "lb_temp";
                acq = index == 12 ? "lb_acq_vbat" : "lb_acq_temp";
            }
            const std::string before_cal = text_of(frame, cal.c_str());
            const std::string before_view = text_of(frame, view.c_str());
            // A value such as "307.1" is unique for each id and mode. A label that wrongly changes
            // in another mode therefore shows a text different from the one recorded before.
            const std::string value = std::to_string(id) + "." + std::to_string(mode);
            frame->guiSet(id, value.c_str());
            // The calibration label follows only in APP_CALIBRATION and the view label only in
            // APP_VIEW. The acquisition labels follow in every mode.
            EXPECT_EQ(text_of(frame, cal.c_str()), mode == Tcalyxo_start_master::APP_CALIBRATION ? value : before_cal);
            // The battery's view label is also group 3's: it always follows.
            const bool view_follows = mode == Tcalyxo_start_master::APP_VIEW || id == 319;
            EXPECT_EQ(text_of(frame, view.c_str()), view_follows ? value : before_view);
            if (!acq.empty()) {
                EXPECT_EQ(text_of(frame, acq.c_str()), value);
            }
        }
        // The new-data lamp turns green in every mode. The calibration page's own lamp turns green
        // only while calibrating, and "0" clears the first lamp's style sheet again.
        frame->guiSet(10000, "2");
        EXPECT_NE(style_of("pl_new_data").find("#00FF00"), std::string::npos);
        EXPECT_EQ(style_of("pl_cal_new").find("#00FF00") != std::string::npos,
                  mode == Tcalyxo_start_master::APP_CALIBRATION);
        frame->guiSet(10000, "0");
        EXPECT_EQ(style_of("pl_new_data"), "");
    }
    // The master is returned to idle so that the last mode of the loop stays confined to this
    // test.
    program->master.setMode(Tcalyxo_start_master::APP_IDLE);
}

TEST_F(StartWindows, ALiveViewAgainstTheProbeFillsTheViewPageAndItsTable)
{
    probe_sim::Probe probe;
    // Each lamp text gives a base and a delta in millivolts, so "A:100:50" means lamp A with base
    // 100 and delta 50. The delta is what appears in the view table.
    probe.update([](probe_sim::Setup& s) {
        ASSERT_TRUE(probe_sim::apply_lamp_text("A:100:50", s.script));
        ASSERT_TRUE(probe_sim::apply_lamp_text("T:40:7.5", s.script));
    });
    ASSERT_TRUE(probe.start({0, ports.path()})) << probe.error();
    // startOn comes after probe.start, so the program connects to a probe that is already
    // listening on the simulated port.
    startOn(probe, MODE_VEXL);

    click("Panel11");
    EXPECT_EQ(text_of(frame, "pl_app_caption"), "Fluo View");
    // With B and C unticked only A and T are requested. This shows in the request byte checked
    // below.
    child<QCheckBox>(frame, "cb_lampe_B")->setChecked(false);
    child<QCheckBox>(frame, "cb_lampe_C")->setChecked(false);
    click("Button21");
    QTableView* table = child<QTableView>(frame, "StringGridView");
    // tickUntil drives the event loop until the first reading has produced one row. It fails when
    // its tick budget runs out first.
    ASSERT_TRUE(tickUntil([&] { return table->model()->rowCount() == 1; }));
    ASSERT_EQ(probe.heard().size(), 1u);
    // The expected byte is 64 + 1 + 8 = 73. The 1 and the 8 correspond to lamps A and T, the only
    // lamps left ticked.
    EXPECT_EQ(probe.heard()[0].byte, 64 + 1 + 8);  // lamps A and T only
    // Only the first two characters are compared, so the decimals the table adds to a delta of 50
    // do not matter.
    EXPECT_EQ(table->model()->index(0, 3).data().toString().toStdString().substr(0, 2), "50");
    EXPECT_EQ(table->model()->index(0, 4).data().toString().toStdString(), "-");  // no lamp B
    EXPECT_NE(text_of(frame, "lb_lampA_delta"), "---");
    EXPECT_TRUE(child<QPushButton>(frame, "bt_store")->isEnabled());
    expect_grab(frame, "start_fluo_view");

    // The table saved as CSV; a folder that cannot take it says so.
    dialogs.file_answers.push_back(data.file("view.csv"));
    click("Button18");
    std::ifstream csv(data.file("view.csv"));
    std::string header;
    std::getline(csv, header);
    // rfind with position 0 succeeds only at the start of the string, so this is a prefix check on
    // the CSV header.
    EXPECT_EQ(header.rfind("Timestamp;Date;GMT;delta A;", 0), 0u) << header;
    // The folder "missing" is never created, so the save cannot open the file. One error box is
    // expected and no file.
    dialogs.file_answers.push_back(data.path() + "/missing/view.csv");
    click("Button18");
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back().icon, Tbox_icon::error);

    // A FIFO under the chosen name: nothing saved, and the box says why. Its
    // reader is the test's, so that a save that opened it would not hang the
    // test but put the table into it.
    const Tfifo_with_reader fifo(data.file("fifo.csv"));
    ASSERT_TRUE(fifo.made());
    dialogs.boxes.clear();
    dialogs.file_answers.push_back(fifo.path());
    click("Button18");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "The view table could not be saved to " + fifo.path() + ": it is a FIFO, not a regular file");
    EXPECT_TRUE(fifo.untouched()) << "the table went into the FIFO";
}

// A view table without rows would replace the chosen file with its headings
// alone: nothing is saved, and the box names the file and says why.
TEST_F(StartWindows, AnEmptyViewTableSavesNothingAndSaysWhy)
{
    const std::string csv = data.file("view.csv");
    // The file is given an earlier content with CRLF line ends, so a byte-exact comparison
    // afterwards proves that nothing was written.
    ASSERT_TRUE(write_file_bytes(csv, "Timestamp;Date;\r\n1;2;\r\n"));
    dialogs.file_answers.push_back(csv);
    click("Button18");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);
    EXPECT_EQ(dialogs.boxes[0].text, "Nothing was saved to " + csv + ": the view table holds no row");
    // The file's bytes are unchanged: the fixture's empty view table did not replace the earlier
    // content with headings alone.
    EXPECT_EQ(read_file_bytes(csv), "Timestamp;Date;\r\n1;2;\r\n");
}

// "Save XML" on the calibration page with no sample stored would replace an
// earlier calibration with an empty one.
TEST_F(StartWindows, ACalibrationWithoutSamplesSavesNothingAndSaysWhy)
{
    const std::string xml = data.file("calibration.xml");
    ASSERT_TRUE(write_file_bytes(xml, "earlier calibration"));
    dialogs.file_answers.push_back(xml);
    // No sample has been stored in this fresh fixture, so the save is refused and the existing XML
    // keeps its bytes.
    click("bt_cal_save");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Nothing was saved to \"" + xml + "\": no sample is stored");
    EXPECT_EQ(read_file_bytes(xml), "earlier calibration");
}

// "Save .dat file" after a calculation that failed says why in a box and
// leaves the file under the chosen name as it was.
TEST_F(StartWindows, ASaveOfFailedConstantsIsRefusedInABox)
{
    const std::string dat = data.file("calibration.dat");
    ASSERT_TRUE(write_file_bytes(dat, "earlier constants\r\n"));
    const std::string broken = data.file("broken.xml");
    ASSERT_TRUE(write_file_bytes(broken, "not a CALIBRATION file"));
    dialogs.file_answers.push_back(broken);
    // Loading an XML that is not a calibration leaves the constants uncalculated. That refusal is
    // the reason for the box checked below.
    click("bt_cal_xml");
    // The boxes raised while loading are cleared, so only the box from the .dat save is counted.
    dialogs.boxes.clear();
    dialogs.file_answers.push_back(dat);
    click("bt_save_calibrat");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, Tbox_icon::error);
    // A prefix check: the error code that follows the fixed text is not pinned.
    EXPECT_EQ(dialogs.boxes[0].text.rfind("No tracer calibrated (calibration.check_validity() => Error code = ", 0), 0u)
        << dialogs.boxes[0].text;
    EXPECT_EQ(read_file_bytes(dat), "earlier constants\r\n");
}

// A serial number typed that is none is refused in a box naming the field:
// nothing is saved under another serial, no file is asked for.
TEST_F(StartWindows, ASerialNumberThatIsNoneIsRefusedBeforeAnythingIsSaved)
{
    auto* serial = child<QLineEdit>(frame, "fluo_cal_ed_SNR");
    serial->setText("4321");
    // A first save under serial 4321 establishes a stored serial that the refused saves below must
    // leave untouched.
    dialogs.file_answers.push_back(data.file("first.xml"));
    click("bt_cal_save");
    ASSERT_EQ(program->master.calibration.serial, 4321u);
    // The number of file dialogs shown so far. A refused save must not ask for a file, so this
    // count stays the same.
    const std::size_t asked = dialogs.file_dialogs.size();
    for (const char* button : {"bt_cal_save", "bt_save_calibrat"}) {
        SCOPED_TRACE(button);
        // "12a4" is not a whole number. The range quoted in the box, 0 to 4294967295, is that of
        // an unsigned 32-bit value.
        serial->setText("12a4");
        dialogs.boxes.clear();
        click(button);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, "Sensor Serial Number: \"12a4\" is no whole number from 0 to 4294967295");
        EXPECT_EQ(dialogs.file_dialogs.size(), asked);
        EXPECT_EQ(program->master.calibration.serial, 4321u);
    }
}

// A solution of the calibration: the probe's lamp deltas in it (bases 100 mV).
struct Tsolution {
    int tracer;
    int concentration;
    int deltas[4];
};

// Four turbidity standards in plain water, then two concentrations of each of the three tracers.
// In each tracer row one lamp's delta rises about tenfold from 10 to 100 ppb: A for uranine (105
// to 1005), B for sulforhodamine B (86 to 806), C for amino G acid (57 to 507).
const Tsolution solutions[] = {
    {TRACER_WATER, CONCENTRATION_0_NTU, {5, 6, 7, 4}},
    {TRACER_WATER, CONCENTRATION_1_NTU, {8, 9, 10, 14}},
    {TRACER_WATER, CONCENTRATION_10_NTU, {12, 14, 16, 44}},
    {TRACER_WATER, CONCENTRATION_100_NTU, {40, 50, 60, 404}},
    {TRACER_URANINE, CONCENTRATION_10_PPB, {105, 7, 8, 5}},
    {TRACER_URANINE, CONCENTRATION_100_PPB, {1005, 56, 27, 14}},
    {TRACER_SULFORHODAMINE_B, CONCENTRATION_10_PPB, {6, 86, 9, 5}},
    {TRACER_SULFORHODAMINE_B, CONCENTRATION_100_PPB, {25, 806, 107, 9}},
    {TRACER_AMINO_G_ACID, CONCENTRATION_10_PPB, {6, 7, 57, 5}},
    {TRACER_AMINO_G_ACID, CONCENTRATION_100_PPB, {15, 26, 507, 6}},
};

TEST_F(StartWindows, AProbeCalibrationThroughTheWindowsWritesFilesThatConvertBack)
{
    probe_sim::Probe probe;
    ASSERT_TRUE(probe.start({0, ports.path()})) << probe.error();
    startOn(probe, MODE_VEXL);
    fillCalibrationPage("1234", 2, 1);
    click("bt_cal_start");
    // The start click must have switched the master into calibration mode before any solution is
    // stored.
    ASSERT_EQ(program->master.appMode(), Tcalyxo_start_master::APP_CALIBRATION);

    QPushButton* store = child<QPushButton>(frame, "bt_store");
    QComboBox* tracer = child<QComboBox>(frame, "cb_tracer");
    QComboBox* concentration = child<QComboBox>(frame, "cb_concentration");
    for (const Tsolution& solution : solutions) {
        // tracer * 100 + concentration gives each solution a distinct trace number.
        SCOPED_TRACE(solution.tracer * 100 + solution.concentration);
        probe.update([&](probe_sim::Setup& s) {
            const char letters[4] = {'A', 'B', 'C', 'T'};
            // Each lamp gets base 100 and the solution's delta, so a row {5, 6, 7, 4} becomes
            // "A:100:5", "B:100:6", "C:100:7" and "T:100:4".
            for (int lamp = 0; lamp < 4; ++lamp)
                ASSERT_TRUE(probe_sim::apply_lamp_text(std::string(1, letters[lamp]) + ":100:" +
                                                           std::to_string(solution.deltas[lamp]),
                                                       s.script));
        });
        tracer->setCurrentIndex(tracer->findData(solution.tracer));
        concentration->setCurrentIndex(concentration->findData(solution.concentration));
        const size_t heard = probe.heard().size();
        // A reading taken in this solution (the next request after its levels were set).
        ASSERT_TRUE(tickUntil([&] { return probe.heard().size() > heard + 1 || (probe.heard().size() > heard && heard == 0); }, 40));
        ASSERT_TRUE(tickUntil([&] { return store->isEnabled(); }, 20));
        // The delta is shown with two decimals: a delta of 105 is displayed as "105.00".
        EXPECT_EQ(text_of(frame, "lb_cal_delta_A"), std::to_string(solution.deltas[0]) + ".00");
        // Each click stores one row, so after all ten solutions the table holds ten rows.
        store->click();
    }
    EXPECT_EQ(child<QTableView>(frame, "StringGridCal")->model()->rowCount(), 10);
    expect_grab(frame, "start_fluo_cal");
    EXPECT_TRUE(child<Tpaint_box>(frame, "PaintBox_cal")
                    ->picture()
                    .save(QString::fromStdString(grab_path("start_cal_chart"))));

    dialogs.file_answers.push_back(data.file("calibration.xml"));
    click("bt_cal_save");
    dialogs.file_answers.push_back(data.file("calibration.dat"));
    click("bt_save_calibrat");
    std::ifstream xml(data.file("calibration.xml"));
    std::stringstream xml_text;
    xml_text << xml.rdbuf();
    // Only the marker text is looked for. The XML's structure is not checked here.
    EXPECT_NE(xml_text.str().find("CALIBRATION"), std::string::npos);

    Truvo_fluo constants;
    // Reading the saved .dat back with getcalib must return 0, and the converter is then used
    // directly, without the windows.
    ASSERT_EQ(constants.getcalib(data.file("calibration.dat").c_str(), 0), 0);
    Tppb_sample sample;
    // Lamp A at 105 mV with turbidity 4 mV is the uranine 10 ppb row of the table, so the
    // conversion must come back to about 10 ppb.
    sample.lamp_mV[0] = 105;
    sample.lamp_valid[0] = 1;
    sample.turbidity_mV = 4;  // clear water
    sample.turbidity_valid = 1;
    // Only the first tracer, uranine, is asked for. The third argument is passed as 0.0.
    const bool uranine[3] = {true, false, false};
    constants.convert(&sample, uranine, 0.0);
    EXPECT_NEAR(sample.ppb[0], 10.0, 0.5);

    // The live view reads the constants and shows ppb.
    click("bt_cal_stop");
    // Mode 0 is the idle mode. The live view is started only once calibration mode has been left.
    ASSERT_TRUE(tickUntil([&] { return program->master.appMode() == 0; }, 20));
    dialogs.file_answers.push_back(data.file("calibration.dat"));
    // Button17 loads the constants from the queued file answer, which is the .dat just saved.
    click("Button17");
    ASSERT_TRUE(program->master.view.calibration.valid);
    probe.update([](probe_sim::Setup& s) {
        // These levels repeat the uranine 10 ppb solution on all four lamps, so the live view
        // should show about 10 ppb in the first ppb column.
        for (const char* lamp : {"A:100:105", "B:100:7", "C:100:8", "T:100:5"})
            ASSERT_TRUE(probe_sim::apply_lamp_text(lamp, s.script));
    });
    click("Button21");
    QTableView* table = child<QTableView>(frame, "StringGridView");
    ASSERT_TRUE(tickUntil([&] { return table->model()->rowCount() == 1; }, 40));
    // Column 8 is ppb A. The edges test below reads ppb A, B, C and NTU from columns 8 to 11.
    const double ppb_a = table->model()->index(0, 8).data().toString().toDouble();
    EXPECT_NEAR(ppb_a, 10.0, 1.0);
    EXPECT_TRUE(recorded::log_contains("Lamp A : "));
}

// The flow as a new user runs it: KLVR mode, the flow configuration uploaded,
// "Fluo Flow" > "Start" for a while. Every reading is drawn inside the y axis
// as one line, "Surface" shows the integral, and the ppb unit redraws the
// readings converted.
TEST_F(StartWindows, AFlowAgainstTheLoggerDrawsEveryReadingAndItsIntegral)
{
    // The virtual clock drives the pump's time, so the flow's timestamps advance without waiting
    // in real time.
    link_test::Tvirtual_time clock{*pump, 1800000000};
    sim::Logger logger;
    ASSERT_NO_FATAL_FAILURE(startOnFlowingLogger(logger));
    // The upload asks for confirmation in a box, so the answer is queued before the click.
    dialogs.box_answers.push_back(Tbox_answer::ok);
    click("Button4");
    ASSERT_TRUE(tickUntil([&] { return recorded::log_contains("INFO : UPLOAD Ok !"); }, 120));

    click("Panel13");
    click("bt_flow_start");
    QTableView* table = child<QTableView>(frame, "StringGridView");
    const Tsamples_serie& mv = program->master.flow.mv_series;
    unsigned taken = 0;
    // The third argument runs between ticks and waits for the logger to deliver the next reading.
    // Eight readings in the mV series are required within the budget.
    ASSERT_TRUE(tickUntil([&] { return mv.count() >= 8; }, 240, [&] { return link_test::wait_for_reading(logger, taken); }))
        << mv.count();
    click("bt_flow_stop");
    // Stopping is asynchronous: the test waits for both mode 0 and an idle master before comparing
    // the table with the series.
    ASSERT_TRUE(tickUntil([&] { return program->master.appMode() == 0 && program->master.idle(); }));
    const unsigned readings = mv.count();
    EXPECT_EQ(table->model()->rowCount(), static_cast<int>(readings));

    // The integral of the readings, recomputed here, is what "Surface" shows.
    std::vector<Tsample_point> points(readings);
    double integral = 0, low = 1e300, high = -1e300;
    for (unsigned i = 0; i < readings; ++i) {
        // getPoint returns false on success here, so a true result fails the test at that index.
        ASSERT_FALSE(mv.getPoint(&points[i], i));
        low = std::min(low, points[i].y);
        high = std::max(high, points[i].y);
        if (i > 0)
            integral += (points[i].x - points[i - 1].x) * (points[i].y + points[i - 1].y) * 0.5;
    }
    EXPECT_GT(points.back().x, points.front().x);
    EXPECT_GT(high, low);  // the tracer passes: the readings differ
    char surface[64];
    // The integral is formatted the same way the label is expected to show it, with two decimals
    // and the unit.
    std::snprintf(surface, sizeof surface, "%0.2f [mV*s]", integral);
    EXPECT_EQ(text_of(frame, "lb_surface"), surface);

    // The y axis holds every reading: its labels go from 0 to at least the highest.
    const Tplot_win32& chart = frame->flowChart();
    // Layer 0 is expected to be the grid, which carries the axis labels and ticks. Layer 1 is the
    // filled line with one point per reading.
    const Tplot_layer& grid = *chart.parameters.options.layers.at(0);
    ASSERT_TRUE(grid.name.equals("grid", 1));
    ASSERT_GE(grid.y_labels.count(), 2);
    EXPECT_STREQ(grid.y_labels.text(0), "0");
    // The last y label is parsed as a number. It must be no lower than the highest reading, so no
    // reading is drawn above the axis.
    EXPECT_GE(std::atof(grid.y_labels.text(grid.y_labels.count() - 1)), high);
    // The line goes through every reading: each drawn in the line's grey.
    const Tplot_layer& line = *chart.parameters.options.layers.at(1);
    ASSERT_TRUE(line.name.equals("line_filled", 1));
    ASSERT_EQ(line.series.count(), readings);
    const QImage picture = child<Tpaint_box>(frame, "PaintBox_flow")->picture();
    for (unsigned i = 0; i < readings; ++i) {
        SCOPED_TRACE(i);
        Tsample_point unit;
        ASSERT_FALSE(line.series.getPoint(&unit, i));
        // The line layer's points are in plot units, 0 to 1 on y, and pixelOf maps them into the
        // picture.
        EXPECT_GE(unit.y, 0.0);
        EXPECT_LE(unit.y, 1.0);
        const QPoint at = chart.pixelOf(unit.x, unit.y);
        bool on_line = false;
        // A 3×3 neighbourhood around each mapped point allows for a pixel of rounding. The mask
        // drops the alpha byte so that only the RGB grey 0x404040 is compared.
        for (int dx = -1; dx <= 1 && !on_line; ++dx)
            for (int dy = -1; dy <= 1 && !on_line; ++dy)
                on_line = (picture.pixel(at.x() + dx, at.y() + dy) & 0xFFFFFF) == 0x404040u;
        EXPECT_TRUE(on_line) << at.x() << "," << at.y();
    }
    // The time ticks are marks at the bottom: no black line crosses the plot.
    ASSERT_GT(grid.x_axis.tickCount(), 0);
    for (int k = 0; k < grid.x_axis.tickCount(); ++k) {
        const QPoint tick = chart.pixelOf(grid.x_axis.tick(k), 0.5);
        // Only ticks strictly inside the plot, one pixel away from each edge, are checked. At
        // mid-height of the plot such a tick's pixel must not be black.
        if (tick.x() > chart.pixelOf(0, 0).x() + 1 && tick.x() < chart.pixelOf(1, 0).x() - 1) {
            EXPECT_NE(picture.pixel(tick) & 0xFFFFFF, 0x000000u) << "tick " << k;
        }
    }
    EXPECT_TRUE(picture.save(QString::fromStdString(grab_path("start_flow_chart"))));
    expect_grab(frame, "start_fluo_flow");

    std::ifstream xml(data.file("acq.xml"));
    std::stringstream text;
    text << xml.rdbuf();
    // The acquisition XML must contain at least one time element.
    EXPECT_NE(text.str().find("<time v=\""), std::string::npos);

    // A calibration: ppb can be chosen and draws the readings converted.
    QRadioButton* ppb = child<QRadioButton>(frame, "rb_chart_unit_ppb");
    QRadioButton* millivolts = child<QRadioButton>(frame, "rv_chart_unit_mv");
    // Without constants loaded, the ppb radio is disabled.
    EXPECT_FALSE(ppb->isEnabled());
    dialogs.file_answers.push_back(source_path("tests/calibration/fixtures/calibration_1234_20261210.dat"));
    click("Button5");
    ASSERT_TRUE(ppb->isEnabled());
    ppb->click();
    // chart_unit 1 is ppb. The ppb series holds one value per mV reading, and the title switches
    // to concentration.
    EXPECT_EQ(program->master.flow.chart_unit, 1);
    EXPECT_EQ(program->master.flow.ppb_series.count(), readings);
    EXPECT_EQ(chart.parameters.options.title.c_str(), std::string("Concentration [ppb]"));
    EXPECT_TRUE(child<Tpaint_box>(frame, "PaintBox_flow")
                    ->picture()
                    .save(QString::fromStdString(grab_path("start_flow_chart_ppb"))));
    // A failed load: back to mV, and the radio says so.
    dialogs.file_answers.push_back(data.file("missing.dat"));
    click("Button5");
    EXPECT_FALSE(ppb->isEnabled());
    EXPECT_FALSE(ppb->isChecked());
    EXPECT_TRUE(millivolts->isChecked());
    EXPECT_EQ(program->master.flow.chart_unit, 0);
    EXPECT_EQ(chart.parameters.options.title.c_str(), std::string("[mV]"));
}

// After "Get Status" the left "Serial Number" box shows the station id read.
TEST_F(StartWindows, GetStatusShowsTheStationIdInTheSerialNumberBox)
{
    sim::Logger logger;
    // The station id 812 is set in the logger's state before it starts, so Get Status reads it
    // over the line.
    logger.update([](sim::State& s) { s.variables[sim::var::station_id] = 812; });
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    startOn(logger, MODE_KLVR);
    click("Button11");
    ASSERT_TRUE(tickUntil([&] { return program->master.idle() && text_of(frame, "lb_snr") == "812"; }, 30));
    EXPECT_EQ(text_of(frame, "lb_station_id"), "812");
    // This log line is absent: Get Status does not report a view update.
    EXPECT_FALSE(recorded::log_contains("OnNotification(VIEW_UPDATED)"));
}

// The interval dialogs of the status, acquisition and GSM pages: the chosen
// interval is set on the logger, a cancelled dialog sets nothing.
TEST_F(StartWindows, TheIntervalDialogsSetTheLoggersIntervals)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    startOn(logger, MODE_KLVR);
    // The dialog is modal: answered from inside its own loop.
    auto choose = [](const char* interval) {
        QTimer::singleShot(0, [interval] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            QComboBox* list = dialog->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
            ASSERT_NE(list, nullptr);
            // A null interval cancels the dialog instead of choosing an entry.
            if (!interval) {
                dialog->findChild<QPushButton*>(QStringLiteral("bt_Cancel"))->click();
                return;
            }
            list->setCurrentIndex(list->findText(QString::fromLatin1(interval)));
            dialog->findChild<QPushButton*>(QStringLiteral("bt_OK"))->click();
        });
    };
    // Reads one of the logger's variables through its read accessor. at() throws for an id the
    // state does not hold.
    auto variable = [&](uint8_t id) { return logger.read([id](const sim::State& s) { return s.variables.at(id); }); };
    struct Tcase {
        const char* button;
        const char* interval;
        uint8_t variable;
        uint32_t seconds;
    };
    // Button13 and Button2 both set acquisition interval 0, from different pages. Each choice must
    // arrive in seconds: 15 minutes is 900, 1 hour 3600, 6 hours 21600.
    const Tcase cases[] = {
        {"Button13", "15 Minutes", sim::var::acq_interval0, 900},
        {"Button2", "1 Hour", sim::var::acq_interval0, 3600},
        {"Button1", "6 Hours", sim::var::gsm_interval, 21600},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.button);
        recorded::clear_log();
        choose(c.interval);
        click(c.button);
        ASSERT_TRUE(tickUntil([&] { return program->master.idle(); }, 20));
        EXPECT_EQ(variable(c.variable), c.seconds);
        EXPECT_TRUE(recorded::log_contains("INFO : Parameter changed, Ok !"));
    }
    // The cancel case records the GSM interval first. Neither the interval nor the log may change,
    // and the master must stay idle with nothing sent.
    const uint32_t before = variable(sim::var::gsm_interval);
    recorded::clear_log();
    choose(nullptr);
    click("Button1");
    EXPECT_TRUE(program->master.idle());
    EXPECT_EQ(variable(sim::var::gsm_interval), before);
    EXPECT_FALSE(recorded::log_contains("Parameter changed"));
}

TEST_F(StartWindows, AStandardConfigurationIsUploadedOnlyWhenConfirmed)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    startOn(logger, MODE_KLVR);
    // The cancelled box leaves both the display mode and the logger untouched. The master stays
    // idle.
    dialogs.box_answers.push_back(Tbox_answer::cancel);
    click("Button8");
    EXPECT_TRUE(program->master.idle());
    EXPECT_STREQ(program->globals.display_mode.c_str(), "");

    dialogs.box_answers.push_back(Tbox_answer::ok);
    click("Button8");
    // On confirmation the display mode is set at once. The upload and its EEPROM verification
    // finish later and are waited for in the log.
    EXPECT_STREQ(program->globals.display_mode.c_str(), "KLVR_VEXL");
    ASSERT_TRUE(tickUntil([&] { return recorded::log_contains("INFO : UPLOAD Ok !"); }, 120));
    EXPECT_TRUE(recorded::log_contains("SUCCESS : EEPROM Verification ok"));
    // The first two bytes of EEPROM page 0 are compared with the values the standard configuration
    // writes.
    const auto page0 = logger.read([](const sim::State& s) { return s.eeprom.page(0); });
    EXPECT_EQ(page0[0], 0x84);
    EXPECT_EQ(page0[1], 0x07);
}

}  // namespace

// "Disconnect" while connected closes the line and opens it again on the
// saved port, the log saying each step once.
// At start the "USB" page lists the ports present, with the one chosen
// last selected, without "Refresh list"; a port registered later is listed
// as soon as the list is opened, the port chosen staying chosen, and with
// "Refresh list", which selects the saved port again.
TEST_F(StartWindows, ThePortsPresentAreListedAtStartAndTheLastOneChosenSelected)
{
    // Numbers above those the system's own serial devices take.
    sim::Logger first;
    // The numbers 201, 202 and 203 are asked for explicitly, so the simulated ports are distinct
    // and come after any real ones.
    ASSERT_TRUE(first.start({201, ports.path()})) << first.error();
    sim::Logger second;
    ASSERT_TRUE(second.start({202, ports.path()})) << second.error();
    program->globals.mode = MODE_KLVR;
    // Auto-connect is switched off, so start-up only lists and selects ports and opens none of
    // them.
    program->globals.autonnect = 0;
    program->globals.last_connect_device_id = second.comNumber();
    auto* list = child<QComboBox>(frame, "cb_com_port");
    // Before onApplicationReady the list is empty, so the listing checked below comes from
    // start-up itself.
    ASSERT_EQ(list->count(), 0);
    program->onApplicationReady();
    auto names = [&] {
        std::vector<std::string> listed;
        for (int i = 0; i < list->count(); ++i)
            listed.push_back(list->itemText(i).toStdString());
        return listed;
    };
    const std::string first_name = "COM" + std::to_string(first.comNumber());
    const std::string second_name = "COM" + std::to_string(second.comNumber());
    std::vector<std::string> listed = names();
    EXPECT_NE(std::find(listed.begin(), listed.end(), first_name), listed.end()) << testing::PrintToString(listed);
    EXPECT_NE(std::find(listed.begin(), listed.end(), second_name), listed.end()) << testing::PrintToString(listed);
    EXPECT_EQ(list->currentText().toStdString(), second_name);
    expect_grab(frame, "start_port_list_at_start");

    sim::Logger third;
    ASSERT_TRUE(third.start({203, ports.path()})) << third.error();
    const std::string third_name = "COM" + std::to_string(third.comNumber());
    listed = names();
    // The third logger was started after start-up. It is not listed yet, because the list is not
    // rescanned until it is opened or refreshed.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), third_name), listed.end());
    const int first_at = list->findText(QString::fromStdString(first_name));
    ASSERT_GE(first_at, 0);
    // The first port is chosen by hand before opening the list, to show that rescanning on opening
    // keeps the current choice.
    list->setCurrentIndex(first_at);
    list->showPopup();
    listed = names();
    EXPECT_NE(std::find(listed.begin(), listed.end(), third_name), listed.end()) << testing::PrintToString(listed);
    EXPECT_EQ(list->currentText().toStdString(), first_name);
    list->hidePopup();

    // Refresh rescans the ports and selects the saved port again (the second one), replacing the
    // hand-made choice.
    click("bt_com_refresh");
    listed = names();
    EXPECT_NE(std::find(listed.begin(), listed.end(), third_name), listed.end()) << testing::PrintToString(listed);
    EXPECT_EQ(list->currentText().toStdString(), second_name);
}

TEST_F(StartWindows, DisconnectWhileConnectedConnectsAgainToTheSavedPort)
{
    sim::Logger logger;
    logger.update([](sim::State& s) { s.variables[sim::var::station_id] = 812; });
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    startOn(logger, MODE_KLVR);
    // Get Status is run first, so the station label holds 812 before the reconnect.
    click("Button11");
    ASSERT_TRUE(tickUntil([&] { return program->master.idle() && text_of(frame, "lb_station_id") == "812"; }, 30));
    recorded::clear_log();
    auto* button = child<QPushButton>(frame, "bt_conn_disconn");
    ASSERT_EQ(button->text().toStdString(), "Disconnect");
    click("bt_conn_disconn");
    const std::string connected = "Connected !";
    // The pump's until() runs the loop until the master is idle again and the reconnection has
    // been logged.
    ASSERT_TRUE(pump->until([&] { return program->master.idle() && recorded::log_contains(connected); }))
        << testing::PrintToString(recorded::log_lines());
    EXPECT_EQ(button->text().toStdString(), "Disconnect");
    EXPECT_TRUE(program->io.isPortOpen());
    // Nothing of the logger is known on the line opened again until it answers.
    EXPECT_EQ(text_of(frame, "lb_station_id"), "-");
    // The port is opened by its Windows device path, "\\.\COMn".
    const std::string port = "\\\\.\\COM" + std::to_string(logger.comNumber());
    std::vector<std::string> steps;
    // Lines containing "onnect" cover "Disconnected", "Connecting ..." and "Connected !". Each
    // must appear once, in that order.
    for (const std::string& line : recorded::log_lines())
        if (line.find("onnect") != std::string::npos)
            steps.push_back(line);
    EXPECT_EQ(steps, (std::vector<std::string>{"Disconnected", "Connecting to " + port + " @ 38400", connected}));
    // The line opened again talks to the logger.
    click("Button11");
    EXPECT_TRUE(tickUntil([&] { return program->master.idle() && text_of(frame, "lb_snr") == "812"; }, 30));
}

// Constants without lamp C's: with C ticked beside A and B the three are
// solved together and none converts; the Fluo View's line and the log say
// which tracer lacks its constants and that unticking it converts the rest.
TEST_F(StartWindows, AConversionThatCannotRunSaysWhyInTheFluoView)
{
    // Panel11 opens Fluo View. Ticking B along with A before loading does not yet show any refusal
    // line.
    click("Panel11");
    child<QCheckBox>(frame, "cb_tracerB")->setChecked(true);
    dialogs.file_answers.push_back(source_path("tests/start/fixtures/calibration_without_lamp_c.dat"));
    recorded::clear_log();
    click("Button17");
    ASSERT_TRUE(program->master.view.calibration.loaded());
    auto* line = child<QLabel>(frame, "lb_view_conversion");
    EXPECT_FALSE(line->isVisibleTo(frame));
    child<QCheckBox>(frame, "cb_tracerC")->setChecked(true);
    // The refusal names the tracer without constants, all ticked tracers, and the tracers that
    // would convert once it is unticked.
    const std::string why =
        "ppb not converted: the ticked tracer C has no constants; the ticked tracers A, B, C are solved together, "
        "so none of them converts; untick C to convert A, B";
    EXPECT_TRUE(line->isVisibleTo(frame));
    EXPECT_EQ(line->text().toStdString(), why);
    const std::vector<std::string> logged = recorded::log_lines();
    // The refusal is logged exactly once when C is ticked.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), why), 1);

    // A reading: A and B show "-", and the line is not logged again.
    Tfluo_measure measure;
    measure.reset();
    measure.setLamp('A', 10.0f, 105);
    measure.setLamp('B', 10.0f, 300);
    measure.setLamp('C', 10.0f, 200);
    // The measure is fed to the view directly, without a probe. The refusal must not be logged
    // again for it.
    program->master.view.onMeasure(measure, *frame);
    const std::vector<std::string> lines = recorded::log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Lamp A : - ppb"), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), why), 1);
    frame->show();
    expect_grab(frame, "start_fluo_view_conversion_refused");

    // C unticked: A and B convert, the line goes.
    child<QCheckBox>(frame, "cb_tracerC")->setChecked(false);
    EXPECT_FALSE(line->isVisibleTo(frame));
    recorded::clear_log();
    program->master.view.onMeasure(measure, *frame);
    EXPECT_TRUE(recorded::log_contains("Lamp A : "));
    EXPECT_FALSE(recorded::log_contains("Lamp A : - ppb"));
    EXPECT_FALSE(recorded::log_contains("Lamp B : - ppb"));
}

namespace {

// The constants of the ppb view's calibrat.dat with each (from, to) replaced;
// empty when a from is not there.
std::string calibrat_with(const std::vector<std::pair<std::string, std::string>>& changes)
{
    // text_with_changes applies the (from, to) pairs to the fixture's bytes. The empty result for
    // a missing from is caught by the assert on each case below.
    return text_with_changes(read_file_bytes(source_path("tests/ui/fixtures/calibrat.dat")), changes);
}

// The edges of the conversion as the Fluo View shows them: each case a
// constants file, readings (deltas of lamps A, B, C, T; below 0: not read),
// the tracers ticked; what the view table's ppb and NTU columns, the log
// lines and the view's line show.
TEST_F(StartWindows, TheEdgesOfTheConversionAsTheFluoViewShowsThem)
{
    // A separator of 78 dashes followed by CRLF. It lets a change pin the L4 line that directly
    // precedes the "10 NTU" block.
    const std::string dashes = std::string(78, '-') + "\r\n";
    const std::string calibrat = read_file_bytes(source_path("tests/ui/fixtures/calibrat.dat"));
    const std::string without_c = read_file_bytes(source_path("tests/start/fixtures/calibration_without_lamp_c.dat"));
    // The log line of a tracer's floor (tracer A's, 0.0105, is logged with three decimals).
    auto floor_line = [](const char* lamp, double floor) {
        char text[64];
        std::snprintf(text, sizeof text, "Lamp %s : %0.3f ppb", lamp, floor);
        return std::string(text);
    };
    struct Tcase {
        const char* what;
        std::string constants;
        std::vector<std::vector<float>> readings;
        bool ticked[3];
        std::vector<std::vector<std::string>> rows;  // ppb A, B, C and NTU; "=1": as the first reading's
        std::vector<std::string> logged;
        std::string note;
    };
    // In the rows, "=1" means the cell must equal the first reading's and be converted. The first
    // case feeds lamp T 40.00, 40.01 and 39.99, and its three rows must agree.
    const Tcase cases[] = {
        {"lamp T at its water, and a hundredth beside it",
         calibrat,
         {{550, -1, -1, 40.00f}, {550, -1, -1, 40.01f}, {550, -1, -1, 39.99f}},
         {true, false, false},
         {{"=1", "-", "-", "=1"}, {"=1", "-", "-", "=1"}, {"=1", "-", "-", "=1"}},
         {},
         ""},
        {"no turbidity reading",
         calibrat,
         {{50, 60, 70, -1}, {1050, -1, -1, -1}},
         {true, false, false},
         {{"0.01", "-", "-", "-"}, {"100.00", "-", "-", "-"}},
         {floor_line("A", 0.0105), "Lamp B : - ppb", "Lamp C : - ppb", "Lamp A : 100.000 ppb"},
         ""},
        {"clean water, three tracers ticked, no turbidity reading",
         calibrat,
         {{50, 60, 70, -1}},
         {true, true, true},
         {{"0.01", "0.10", "0.10", "-"}},
         {floor_line("A", 0.0105), floor_line("B", 0.1), floor_line("C", 0.1)},
         ""},
        {"tracers A and C ticked, constants without C, B read",
         without_c,
         {{550, 500, 300, 41}},
         {true, false, true},
         {{"-", "-", "-", "=1"}},
         {"Lamp A : - ppb", "Lamp B : - ppb", "Lamp C : - ppb", "-;-;-;"},
         "ppb not converted: the ticked tracer C has no constants; the ticked tracers A, C are solved together, so "
         "none of them converts; untick C to convert A"},
        {"only A ticked, B read",
         calibrat,
         {{1050, 500, -1, 41}},
         {true, false, false},
         {{"=1", "-", "-", "=1"}},
         {"Lamp B : - ppb"},
         ""},
        {"three points of tracer 1, two with one signal",
         calibrat_with({{"2               Number of calibration lines, increasing concentration\r\n-8  170.00      "
                         "log(ppb) & signal (mV)\r\n-7 1050.00",
                         "3               Number of calibration lines, increasing concentration\r\n-9  100.00      "
                         "log(ppb) & signal (mV)\r\n-8  170.00      log(ppb) & signal (mV)\r\n-7  170.00"}}),
         {{550, -1, -1, 41}, {170, -1, -1, 41}},
         {true, false, false},
         {{"-", "-", "-", "=1"}, {"-", "-", "-", "=1"}},
         {"Truvo_fluo::getcalib: tracer 1 (Uranine): points 2 and 3 have one signal, 170.00 mV: not converted",
          "without constants, not converted: A", "Lamp A : - ppb"},
         "ppb not converted: the ticked tracer A has no constants"},
        {"a steep fit: a ppb beyond a float",
         calibrat_with({{"-7 1050.00", "-7  170.01"}}),
         {{171, -1, -1, -1}},
         {true, false, false},
         {{"-", "-", "-", "-"}},
         {"Lamp A : - ppb"},
         ""},
        {"1 NTU and 10 NTU with one signal on lamp T",
         calibrat_with({{"L4   41.00\r\n" + dashes + "10 NTU", "L4   50.00\r\n" + dashes + "10 NTU"}}),
         {{550, -1, -1, 45}},
         {true, false, false},
         {{"-", "-", "-", "-"}},
         {"Truvo_fluo::getcalib: turbidity: the 1 NTU and 10 NTU standards have one signal on lamp T, 50.00 mV: not "
          "converted",
          "without constants, not converted: A, B, C, turbidity", "Lamp Turbidity : - NTU"},
         "ppb not converted: the ticked tracer A has no constants"},
    };
    // The view table keeps its rows from case to case, and the checkbox states are set again for
    // each case.
    click("Panel11");
    QTableView* table = child<QTableView>(frame, "StringGridView");
    auto* line = child<QLabel>(frame, "lb_view_conversion");
    ASSERT_TRUE(table && line);
    Ttemp_dir dir;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty constants text means a from of calibrat_with was not found, so that case would
        // test nothing.
        ASSERT_FALSE(c.constants.empty());
        ASSERT_TRUE(write_file_bytes(dir.file("constants.dat"), c.constants));
        recorded::clear_log();
        dialogs.file_answers.push_back(dir.file("constants.dat"));
        click("Button17");
        // loaded() is asserted here, while the previous test asserts valid, so constants that fail
        // to convert still count as loaded.
        ASSERT_TRUE(program->master.view.calibration.loaded());
        const char* const boxes[3] = {"cb_tracerA", "cb_tracerB", "cb_tracerC"};
        for (int i = 0; i < 3; ++i)
            child<QCheckBox>(frame, boxes[i])->setChecked(c.ticked[i]);
        // The row count before this case's readings. Its rows are addressed relative to this
        // count.
        const int first = table->model()->rowCount();
        for (const std::vector<float>& deltas : c.readings) {
            Tfluo_measure measure;
            measure.reset();
            // A delta below 0 leaves that lamp unset, so it counts as not read. "ABCT"[lamp] picks
            // the lamp letter.
            for (int lamp = 0; lamp < 4; ++lamp)
                if (deltas[lamp] >= 0)
                    measure.setLamp("ABCT"[lamp], 10.0f, deltas[lamp]);
            program->master.view.onMeasure(measure, *frame);
        }
        ASSERT_EQ(table->model()->rowCount(), first + static_cast<int>(c.rows.size()));
        // Maps a case's row and ppb/NTU column (0 to 3) onto the table's row first + row and
        // column 8 + column.
        auto shown = [&](int row, int column) {
            return table->model()->index(first + row, 8 + column).data().toString().toStdString();
        };
        for (size_t row = 0; row < c.rows.size(); ++row)
            for (int column = 0; column < 4; ++column) {
                const std::string& expected = c.rows[row][column];
                if (expected != "=1") {
                    EXPECT_EQ(shown(static_cast<int>(row), column), expected) << row << "," << column;
                    continue;
                }
                // Converted, as its neighbours are, and not to the floor a net 0 gave.
                EXPECT_EQ(shown(static_cast<int>(row), column), shown(0, column)) << row << "," << column;
                EXPECT_NE(shown(0, column), "-") << column;
                // For ppb A, the converted value must also differ from "0.01", the floor a net 0
                // gives.
                if (column == 0) {
                    EXPECT_NE(shown(0, column), "0.01");
                }
            }
        for (const std::string& text : c.logged)
            EXPECT_TRUE(recorded::log_contains(text)) << text << "\n" << testing::PrintToString(recorded::log_lines());
        // Tracers B and C not ticked: never their floor in the log.
        if (!c.ticked[1] && !c.ticked[2]) {
            EXPECT_FALSE(recorded::log_contains(" : 0.100 ppb"));
        }
        // The conversion line is visible exactly when the case expects a note, and its text must
        // match that note. It is empty otherwise.
        EXPECT_EQ(line->isVisibleTo(frame), !c.note.empty());
        EXPECT_EQ(line->text().toStdString(), c.note);
    }
    frame->show();
    expect_grab(frame, "start_fluo_view_degenerate_standards");
}

}  // namespace
