// The main window's side of the id binding: the texts, colours, pages and
// lamps that the logic sets by id, the values it reads back, the output
// channels of the log and the flash gauge.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cmath>
#include <cstdio>

#include "base/parse.h"
#include "calibration/fluo_sample.h"
#include "calibration/master_fluo_cal.h"
#include "link/gui_ids.h"
#include "link/module_resource.h"
#include "platform/widgets/log_memo.h"
#include "programs/start/globals.h"
#include "programs/start/interval_name.h"
#include "programs/start/start_gui_ids.h"
#include "programs/start/start_master.h"
#include "programs/start/windows/fframe.h"
#include "programs/start/windows/fpending2.h"
#include "programs/start/windows/view_table_model.h"
#include "ui/faffiche.h"
#include "ui/ttimezone_settings.h"

namespace {

// "" is the button face.
void colour(QWidget* widget, const char* rgb, const char* text_rgb = nullptr)
{
    // A missing widget is ignored. The whole style sheet is replaced on each call, so a text
    // colour set earlier is dropped whenever text_rgb is null, and an empty rgb leaves the
    // background unset, which returns the widget to its default face.
    if (!widget)
        return;
    QString style;
    if (rgb && *rgb)
        style += QStringLiteral("background-color: %1;").arg(QLatin1String(rgb));
    if (text_rgb)
        style += QStringLiteral("color: %1;").arg(QLatin1String(text_rgb));
    widget->setStyleSheet(style);
}

bool same_text(const char* a, const char* b)
{
    // Equal texts regardless of case, so "acq", "Acq" and "ACQ" all match "ACQ".
    return text_compare_nocase(a, b) == 0;
}

void select_by_object(QComboBox* box, int object)
{
    // findData gives -1 when no item carries the object, so the box is left with no current item
    // rather than keeping the old one.
    box->setCurrentIndex(box->findData(object));
}

struct Tpage_id {
    int id;
    const char* page;
};
// Maps a gui id to the object name of the page it brings forward. The three GUI_APP ids also
// colour the application panel in group 1, so one call does both.
const Tpage_id page_ids[] = {
    {GUI_PAGE_SETTINGS, "ts_settings"}, {GUI_PAGE_USB, "ts_usb"},          {GUI_PAGE_STATUS, "ts_status"},
    {GUI_APP_CALIBRATION, "ts_fluo_cal"}, {GUI_APP_VIEW, "ts_fluo_view"},  {GUI_PAGE_ACQ, "ts_acq"},
    {GUI_PAGE_DOWNLOAD, "ts_download"}, {GUI_PAGE_GSM, "ts_gsm"},          {GUI_APP_FLOW, "ts_fluo_flow"},
};

constexpr const char* button_face = "";
constexpr const char* white = "#FFFFFF";
// Indexes into lamp_counters, in the same order as the lamps array in lampTick: new data, receive,
// send.
constexpr int lamp_new_data = 0;
constexpr int lamp_rx = 1;
constexpr int lamp_tx = 2;
constexpr int sample_label_count = 14;

}  // namespace

// Forgets the chosen output channel and stops every lamp countdown. Lamps already lit keep their
// colour until set again.
void TFframe::resetBinding()
{
    output_channel = 0;
    for (int& counter : lamp_counters)
        counter = 0;
}

void TFframe::guiSet(int id, const char* text_in)
{
    // A null text is read as "", so every group below can compare and convert it without checking.
    Tgui_value v;
    v.id = id;
    v.text = text_in ? text_in : "";
    // A text the program itself wrote, read leniently as the ids always have.
    v.value = text_to_int(v.text);
    v.qtext = QString::fromUtf8(v.text);
    // Every group that knows the id acts, in this order: one id may change
    // several components.
    setApplicationPanels(v);
    showPageOf(v);
    setLinkAndStatus(v);
    setCalibrationPage(v);
    setSampleLabels(v);
}

// Group 1: the application and operation panels.
void TFframe::setApplicationPanels(const Tgui_value& v)
{
    const char* text = v.text;
    const int id = v.id;
    switch (id) {
    case GUI_APP_IDLE:
        colour(pl_app, button_face);
        pl_app_text->setText(QString());
        break;
    case GUI_APP_CALIBRATION:
    case GUI_APP_VIEW:
    case GUI_APP_FLOW:
        colour(pl_app, white);
        pl_app_text->setText(id == GUI_APP_CALIBRATION ? QStringLiteral("Fluo Cal")
                             : id == GUI_APP_VIEW      ? QStringLiteral("Fluo View")
                                                       : QStringLiteral("Fluo Flow"));
        break;
    case GUI_OPERATION:
        if (same_text(text, "ACQ")) {
            pl_operation->setText(QStringLiteral("ACQuistion underway"));
            colour(pl_operation, "#73FF73");
        } else if (same_text(text, "GSM")) {
            pl_operation->setText(QStringLiteral("GSM Communication underway"));
            colour(pl_operation, "#C5C6FF");
        } else {
            // Any operation other than ACQ or GSM, including an empty text, shows the idle grey
            // "---".
            pl_operation->setText(QStringLiteral("---"));
            colour(pl_operation, "#C0C0C0");
        }
        break;
    default:
        break;
    }
}

// Group 2: the pages.
void TFframe::showPageOf(const Tgui_value& v)
{
    const int id = v.id;
    // Every table entry with this id selects its page, and ids not in the table do nothing.
    for (const Tpage_id& entry : page_ids)
        if (entry.id == id)
            selectPage(entry.page);
}

// Group 3: the connection, status, download and flow labels.
void TFframe::setLinkAndStatus(const Tgui_value& v)
{
    const char* text = v.text;
    const int value = v.value;
    const QString& qtext = v.qtext;
    const int id = v.id;
    switch (id) {
    case GUI_CONNECTION_MODE:
        if (same_text(text, "VEXL"))
            rb_VEXL->setChecked(true);
        else if (same_text(text, "KLVR"))
            rb_KLVR->setChecked(true);
        break;
    case GUI_COM_PORT:
        // The text is the port number stored as item data. When no listed port has that number,
        // the box has no selection and its edit text is set to "---".
        select_by_object(cb_com_port, value);
        if (cb_com_port->currentIndex() < 0)
            cb_com_port->setEditText(QStringLiteral("---"));
        break;
    case GUI_PROGRESS: {
        // SHOW and HIDE only act once the pending window has been attached with setPending.
        if (same_text(text, "SHOW") && pending)
            pending->show();
        else if (same_text(text, "HIDE") && pending)
            pending->hide();
        // A text that reads as 0 but is not exactly "0" (for instance SHOW or HIDE, if they read
        // as 0) becomes -1, so the bar keeps its value. Values outside 0..100 are ignored too.
        const int percent = value == 0 && std::string(text) != "0" ? -1 : value;
        if (pending && percent >= 0 && percent <= 100)
            pending->ProgressBar1->setValue(percent);
        break;
    }
    case GUI_ACQ_INTERVAL:
        lb_acq_interval->setText(QString::fromStdString(interval_name(value)));
        break;
    case GUI_GSM_INTERVAL:
        lb_gsm_interval->setText(QString::fromStdString(interval_name(value)));
        break;
    case GUI_LOGGER_TIME:
        lb_time->setText(qtext);
        break;
    case GUI_ACQ_NEXT:
        lb_acq_next->setText(qtext);
        break;
    case GUI_ACQ_ENABLED:
        // Only a value of exactly 1 marks acquisition as enabled (light green). Anything else
        // greys the next-acquisition label.
        colour(lb_acq_next, value == 1 ? "#C0FFC0" : "#A8A8A8");
        break;
    case GUI_FLASH_USED:
        lb_size->setText(qtext);
        // The gauge is redrawn from the master's flash fields, not from this text, so those fields
        // must already hold the new values.
        drawFlashGauge();
        break;
    case GUI_GSM_NEXT:
        lb_gsm_next->setText(qtext);
        break;
    case GUI_NEXT_DOWNLOAD:
        lb_next_download->setText(qtext);
        drawFlashGauge();
        break;
    case GUI_GSM_ENABLED:
        colour(lb_gsm_next, value == 1 ? "#C0FFC0" : "#A8A8A8");
        break;
    case GUI_AUTOCONNECT:
        cb_autoconnect->setChecked(value != 0);
        break;
    case GUI_CONNECTION:
        if (same_text(text, "CONNECTED")) {
            colour(pl_connected, "#FFEB43", "#000000");
            bt_conn_disconn->setText(QStringLiteral("Disconnect"));
        } else if (same_text(text, "DISCONNECTED")) {
            colour(pl_connected, "#000000", "#FFFFFF");
            bt_conn_disconn->setText(QStringLiteral("Connect"));
        }
        break;
    case GUI_SERIAL_NUMBER:
        // The same id also fills the calibration serial field in group 4, so one call updates
        // three widgets.
        lb_snr->setText(qtext);
        lb_download_snr->setText(qtext);
        break;
    case GUI_CAL_SERIAL:
        fluo_cal_ed_SNR->setText(qtext);
        break;
    case GUI_SAMPLE_BATTERY:
        lb_vbat->setText(qtext);
        break;
    case GUI_FLASH_GAUGE:
        drawFlashGauge();
        break;
    case GUI_TIME_ZONE:
        // Negative zones are stored in the box as 10000 minus the value: -2 selects the item
        // tagged 10002, while +2 selects the item tagged 2.
        select_by_object(cb_ttimezone, value < 0 ? 10000 - value : value);
        break;
    case GUI_FLOW_AREA:
        lb_surface->setText(qtext);
        break;
    case GUI_FLOW_PPB_ENABLED:
        rb_chart_unit_ppb->setEnabled(value == 1);
        // Without ppb the flow draws mV: the radio says so.
        if (value != 1)
            rv_chart_unit_mv->setChecked(true);
        break;
    default:
        break;
    }
}

// Group 4: the calibration page and the link lamps.
void TFframe::setCalibrationPage(const Tgui_value& v)
{
    const char* text = v.text;
    const int value = v.value;
    const QString& qtext = v.qtext;
    const int id = v.id;
    switch (id) {
    case GUI_SERIAL_NUMBER:
        fluo_cal_ed_SNR->setText(qtext);
        break;
    case GUI_CAL_STORE_BUTTON:
        if (same_text(text, "enabled"))
            bt_store->setEnabled(true);
        else if (same_text(text, "disabled"))
            bt_store->setEnabled(false);
        break;
    case GUI_CAL_CONFIGURATION:
        // The model and configuration boxes carry codes as item data. An unknown name leaves the
        // box with no selection, as select_by_object does.
        select_by_object(fluo_cal_cb_configuration, configurationCode(text));
        break;
    case GUI_CAL_MODEL:
        select_by_object(fluo_cal_cb_model, modelCode(text));
        break;
    case GUI_CAL_REDRAW_CHARTS:
        drawCharts();
        break;
    case GUI_CAL_PANEL:
        if (same_text(text, "PANEL_STORED_VALUES"))
            PageControlCal->setCurrentIndex(1);
        break;
    case GUI_TX_LAMP:
    case GUI_RX_LAMP: {
        const bool tx = id == GUI_TX_LAMP;
        QWidget* panel = tx ? static_cast<QWidget*>(pl_tx) : pl_rx;
        // A value of n lights the lamp and keeps it lit for n calls of lampTick. A value of 0 or
        // less turns it off at once but leaves its counter running.
        if (value >= 1) {
            colour(panel, tx ? "#FFBF43" : "#40FFFF");
            lamp_counters[tx ? lamp_tx : lamp_rx] = value;
        } else {
            colour(panel, button_face);
        }
        break;
    }
    default:
        break;
    }
}

// Groups 5 to 7: the sample labels of the running mode's page and of the acquisition page.
void TFframe::setSampleLabels(const Tgui_value& v)
{
    const int value = v.value;
    const QString& qtext = v.qtext;
    const int id = v.id;
    const uint8_t mode = master.appMode();
    // The ids run from the base over 14 labels. The calibration and view copies change only while
    // their mode is running, and the acquisition copy always changes.
    if (id >= GUI_SAMPLE_LAMP_A_BASE && id < GUI_SAMPLE_LAMP_A_BASE + sample_label_count) {
        const int index = id - GUI_SAMPLE_LAMP_A_BASE;
        // Label slots that were never built stay null and are skipped.
        if (mode == Tcalyxo_start_master::APP_CALIBRATION && sample_labels[0][index])
            sample_labels[0][index]->setText(qtext);
        if (mode == Tcalyxo_start_master::APP_VIEW && sample_labels[1][index])
            sample_labels[1][index]->setText(qtext);
        if (sample_labels[2][index])
            sample_labels[2][index]->setText(qtext);
    }
    if (id == GUI_CAL_NEW_DATA) {
        const char* lit = value >= 1 ? "#00FF00" : button_face;
        if (value >= 1)
            lamp_counters[lamp_new_data] = value;
        // The calibration page's new-data lamp follows only in calibration mode, while the main
        // one always does. Both are cleared together by lampTick.
        if (mode == Tcalyxo_start_master::APP_CALIBRATION)
            colour(pl_cal_new, lit);
        colour(pl_new_data, lit);
    }
}

std::string TFframe::guiGet(int id)
{
    const uint8_t mode = master.appMode();
    switch (id) {
    case GUI_CONNECTION_MODE:
        return rb_VEXL->isChecked() ? "VEXL" : "KLVR";
    case GUI_COM_PORT:
        // An empty selection reads as port 0, and so does a selected item whose data is not a
        // number (toInt gives 0).
        return std::to_string(cb_com_port->currentIndex() >= 0 ? cb_com_port->currentData().toInt() : 0);
    case GUI_AUTOCONNECT:
        return cb_autoconnect->isChecked() ? "1" : "0";
    case GUI_TIME_ZONE: {
        const int tag = cb_ttimezone->currentIndex() >= 0 ? cb_ttimezone->currentData().toInt() : 0;
        // The box's item tag is turned back into a zone code by time_zone_code. For example, the
        // tag 10002 set in group 3 for zone -2 is passed to it as 10002.
        return std::to_string(time_zone_code(tag));
    }
    case GUI_CAL_TRACER:
        // Tracer and concentration are read only while calibration runs; in any other mode the
        // answer is "".
        if (mode == Tcalyxo_start_master::APP_CALIBRATION)
            return tracerName(cb_tracer->currentIndex() >= 0 ? cb_tracer->currentData().toInt() : 0);
        return "";
    case GUI_CAL_CONCENTRATION:
        if (mode == Tcalyxo_start_master::APP_CALIBRATION)
            return concentrationName(cb_concentration->currentIndex() >= 0 ? cb_concentration->currentData().toInt()
                                                                           : 0);
        return "";
    default:
        break;
    }
    // The four view lamp checkboxes answer only in view mode. Unknown ids, and these ids in other
    // modes, give "".
    if (id >= GUI_VIEW_LAMP_A && id < GUI_VIEW_LAMP_A + 4 && mode == Tcalyxo_start_master::APP_VIEW)
        return cb_lampe[id - GUI_VIEW_LAMP_A]->isChecked() ? "1" : "0";
    return "";
}

void TFframe::clearOutput()
{
    // Clears the memo of the channel chosen by selectOutput, not one passed in. An unknown channel
    // clears nothing.
    switch (output_channel) {
    case OUTPUT_CHANNEL_MAIN:
        Memo0->clear();
        break;
    case OUTPUT_CHANNEL_CALIBRATION_RAW:
        mm_cal_raw->clear();
        break;
    case OUTPUT_CHANNEL_CALIBRATION_CONSTANTS:
        mm_cal_cal->clear();
        break;
    case OUTPUT_CHANNEL_GSM:
        mm_gsm->clear();
        break;
    default:
        break;
    }
}

void TFframe::logLine(int channel, const char* line)
{
    const QString text = log_window_text(line ? line : "");
    QPlainTextEdit* also = channel == OUTPUT_CHANNEL_CALIBRATION_RAW         ? mm_cal_raw
                           : channel == OUTPUT_CHANNEL_CALIBRATION_CONSTANTS ? mm_cal_cal
                           : channel == OUTPUT_CHANNEL_GSM                   ? mm_gsm
                                                                             : nullptr;
    // Channels outside MAIN..GSM write nothing at all. The main channel goes to Memo0 only, and
    // each other channel goes to Memo0 and to its own memo.
    if (channel < OUTPUT_CHANNEL_MAIN || channel > OUTPUT_CHANNEL_GSM)
        return;
    Memo0->appendPlainText(text);
    if (also)
        also->appendPlainText(text);
}

void TFframe::lampTick()
{
    QWidget* lamps[3] = {pl_new_data, pl_rx, pl_tx};
    for (int i = 0; i < 3; ++i) {
        if (lamp_counters[i] <= 0)
            continue;
        // Counts down once per tick and restores the button face only on the step that reaches
        // zero. A counter set to 3 clears the lamp on the third tick, and counters already at 0
        // are left alone.
        if (--lamp_counters[i] == 0) {
            colour(lamps[i], button_face);
            if (i == lamp_new_data)
                colour(pl_cal_new, button_face);
        }
    }
}

void TFframe::showStationId()
{
    Tmodule_resource* module = master.moduleResource();
    // With no module, or a station id of 0, the label shows "-" on the default face.
    if (module && module->station_id != 0) {
        lb_station_id->setText(QString::number(module->station_id));
        colour(lb_station_id, "#9FC3FF");
    } else {
        lb_station_id->setText(QStringLiteral("-"));
        colour(lb_station_id, button_face);
    }
}

void TFframe::clearComPorts()
{
    cb_com_port->clear();
}

void TFframe::addComPort(const char* text, int number)
{
    cb_com_port->addItem(QString::fromUtf8(text), number);
}

void TFframe::clearViewTable()
{
    view_rows->clear();
}

void TFframe::addViewRow(const Tfluo_measure& measure)
{
    view_rows->add(measure);
}

void TFframe::showStoredValues(const Tmaster_fluo_cal& run)
{
    std::vector<const Tfluo_sample*> samples;
    run.collectSamples(&samples);
    // The samples are copied, skipping null pointers, so the model does not depend on the run
    // outliving it.
    std::vector<Tfluo_sample> copies;
    for (const Tfluo_sample* sample : samples)
        if (sample)
            copies.push_back(*sample);
    stored_values->setSamples(std::move(copies));
}

void TFframe::plotCalibration(const Tsamples_serie& serie)
{
    // The series only builds the chart's parameters; the image is made by drawCharts at the box's
    // current size.
    calibration_chart.parameters.buildLinePointPlot(&serie);
    drawCharts();
}

void TFframe::plotFlow(const Tsamples_serie& serie, const char* title, double min_span)
{
    // min_span is truncated to an unsigned count, so 2.9 becomes 2.
    flow_chart.parameters.buildFilledPlot(&serie, static_cast<unsigned>(min_span), title);
    drawCharts();
}

void TFframe::drawCharts()
{
    // Does nothing until both paint boxes exist. Each draw resizes the charts to their boxes, so
    // the images follow the window's size.
    if (!PaintBox_cal || !PaintBox_flow)
        return;
    calibration_chart.setSize(PaintBox_cal->width(), PaintBox_cal->height());
    calibration_chart.draw();
    PaintBox_cal->setImage(calibration_chart.image());
    flow_chart.setSize(PaintBox_flow->width(), PaintBox_flow->height());
    flow_chart.draw();
    PaintBox_flow->setImage(flow_chart.image());
}

void TFframe::drawFlashGauge()
{
    const double F = master.flash_size;
    // Unsigned flash addresses; all bits set is a variable the logger never wrote.
    const uint32_t S = master.flash_used;
    const uint32_t N = master.next_download_address;
    int start = 0;
    int length = 0;
    // F of 0 would divide by zero below; it and either unwritten address show "- - -", and the
    // gauge is drawn with start and length 0.
    if (F == 0 || S == UINT32_MAX || N == UINT32_MAX) {
        for (QLabel* l : {download_percentage, download_nda, download_pt})
            l->setText(QStringLiteral("- - -"));
    } else {
        const double s = std::max(0.0, std::min(static_cast<double>(S), F));
        // n is clamped into 0..F and then kept no larger than s, so length is never negative.
        const double n = std::min(std::max(0.0, std::min(static_cast<double>(N), F)), s);
        char text[64];
        std::snprintf(text, sizeof text, "%.1f%% of %.0f bytes", s * 100 / F, F);
        download_percentage->setText(QString::fromLatin1(text));
        std::snprintf(text, sizeof text, "%u bytes", N);
        download_nda->setText(QString::fromLatin1(text));
        std::snprintf(text, sizeof text, "%u bytes", S);
        download_pt->setText(QString::fromLatin1(text));
        // Worked example: F=1000, S=500, N=200 gives start 20 and length 30.
        start = static_cast<int>(std::lround(n * 100 / F));
        length = static_cast<int>(std::lround(s * 100 / F)) - start;
    }
    const int w = std::max(PaintBox_flash->width(), 10);
    const int h = std::max(PaintBox_flash->height(), 4);
    QImage gauge(w, h, QImage::Format_RGB888);
    gauge.fill(Qt::white);
    QPainter painter(&gauge);
    // u is the drawable width inside the frame; the minimum width of 10 keeps it at 4 or more.
    const int u = w - 6;
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(0, 0, u + 4, h - 1);
    // Each bar gets 2 extra pixels, so even a 0% bar is visible. With w=106 (u=100), start 20 and
    // length 30 give a=22 and b=32: navy from x=1 (up to the next download address), then olive
    // from x=23 (the used flash not yet downloaded).
    const int a = u * start / 100 + 2;
    const int b = u * length / 100 + 2;
    painter.setPen(QPen(QColor(0x00, 0x00, 0x80), 1));
    painter.setBrush(QColor(0x00, 0x00, 0x80));
    painter.drawRect(1, 1, a, h - 3);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x00), 1));
    painter.setBrush(QColor(0x80, 0x80, 0x00));
    painter.drawRect(a + 1, 1, b, h - 3);
    painter.end();
    PaintBox_flash->setImage(gauge);
}

void TFframe::showResult(const char* xml_path)
{
    char zone[16];
    // The stored time zone is passed to the result display as decimal text.
    std::snprintf(zone, sizeof zone, "%d", static_cast<int>(globals.ttimezone));
    set_display_option("ttimezone", zone);
    // display_type is set only for the KLVR_VEXL and KLVR_VEXL_COM modes; in any other mode it is
    // left as it was.
    if (globals.display_mode.equals("KLVR_VEXL", 0) || globals.display_mode.equals("KLVR_VEXL_COM", 0))
        set_display_option("display_type", "klvr-vexl");
    show_result(xml_path);
}
