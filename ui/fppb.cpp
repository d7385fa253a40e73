/*
 * A conversion window: it loads calibration constants from a file into fluo, shows the outcome in
 * a coloured panel and the eight constants in labels, and turns the result window's records into
 * ppb rows in its own grid model. The load button reads the constants. The convert button reads
 * the turbidity sensitivity and the ticked tracers, sizes the grid from the result window's step
 * count, then fills it with convert_records. Like the result window, it records itself in a
 * file-level pointer; show_ppb_view acts only when both windows exist.
 */
#include "ui/fppb.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>

#include "base/log.h"
#include "base/my_string.h"
#include "base/parse.h"
#include "base/typed_number.h"
#include "ui/display_columns.h"
#include "ui/faffiche.h"
#include "ui/grid_view.h"
#include "ui/message_label.h"
#include "ui/table_export.h"

namespace {

TFppb* ppb_view = nullptr;

// Label text for a constant that is not shown: none loaded, or not part of a convertible curve.
const char no_constant[] = "---";
const char no_constants_line[] = "No calibration constants are loaded: nothing is converted (\"-\").";
const QColor load_failed(0xFF, 0x00, 0x00);
const QColor load_succeeded(0x00, 0xFF, 0x00);
// Constants that load, but some of whose points give no curve: neither the
// green of a whole calibration nor the red of one that cannot be used.
const QColor load_degenerate(0xFF, 0xFF, 0x00);

// Label names and captions of the eight constants shown after a load.
struct Tconstant_label {
    const char* name;
    const char* caption;
};
// Same order as the values array in showConstants.
const Tconstant_label constant_label_names[8] = {
    {"lb_ca", "b0 (ca)"},         {"lb_c0", "c0"},           {"lb_c1", "c1"},           {"lb_c2", "c2"},
    {"lb_cond_b0", "cond_b0"},    {"lb_cond_c0", "cond_c0"}, {"lb_cond_c1", "cond_c1"}, {"lb_cond_c2", "cond_c2"},
};

// What each bit of a failed constants load means, beside the number shown.
struct Tcalib_fault {
    int bit;
    const char* meaning;
};
// The bits are tested in this order, which is the order of the meanings in the text.
const Tcalib_fault calib_faults[] = {
    {CALIB_NO_PATH, "no file named"},
    {CALIB_CANNOT_OPEN, "the file cannot be opened"},
    {CALIB_TRACER_NOT_ABOVE_WATER, "a tracer signal is not above the water's"},
    {CALIB_LAMP_COUNT, "the lamp count is not 2 to 5"},
    {CALIB_TURBIDITY_LAMP_NOT_ABOVE_WATER, "the turbidity lamp's signal is not above the water's"},
    {CALIB_TURBIDITY_EFFECT_NOT_ABOVE_WATER, "a turbidity effect is not above the water's"},
    {CALIB_POINT_COUNT, "a tracer's point count is not 1 to 3"},
    {CALIB_VALUE_MISSING, "a value is missing or no number"},
    {CALIB_TEXT_TOO_LONG, "a text is longer than its field"},
};

// For example, a result with the no-path and cannot-open bits gives "N: no file named, the file
// cannot be opened", N being the number itself; a bit not in the table adds nothing.
QString calib_fault_text(int result)
{
    QString text = QString::number(result) + QStringLiteral(": ");
    bool first = true;
    for (const Tcalib_fault& fault : calib_faults) {
        if (!(result & fault.bit))
            continue;
        if (!first)
            text += QStringLiteral(", ");
        text += QString::fromUtf8(fault.meaning);
        first = false;
    }
    return text;
}

QLabel* new_label(const char* name, const char* text, QWidget* parent)
{
    QLabel* label = new QLabel(QString::fromUtf8(text), parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton* new_button(const char* name, const char* caption, QWidget* parent)
{
    QPushButton* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

void paint_panel(QLabel* panel, const QString& text, const QColor* colour)
{
    // The lines of a load that names what gives no curve are shown whole.
    show_whole_text(panel, text);
    // A null colour clears the style sheet, so the panel goes back to the default background.
    panel->setStyleSheet(colour ? QStringLiteral("background-color: %1;").arg(colour->name()) : QString());
}

}  // namespace

TFppb* TFppb::instance()
{
    return ppb_view;
}

TFppb::TFppb(QWidget* parent) : QWidget(parent, Qt::Window)
{
    ppb_view = this;
    setObjectName(QStringLiteral("Fppb"));
    setWindowTitle(QStringLiteral("ppb conversion"));
    resize(760, 520);
    OpenDialog1.mode = Tfile_dialog_mode::open;
    OpenDialog1.filter = "DAT file (*.dat)|*.dat|All files (*.*)|*.*";
    OpenDialog1.default_extension = "dat";
    OpenDialog1.initial_path = "calibrat.dat";
    SaveDialog1.mode = Tfile_dialog_mode::save;
    buildWidgets();
}

TFppb::~TFppb()
{
    // The view must stop asking the model for cells before both are destroyed.
    StringGrid1->setModel(nullptr);
    if (ppb_view == this)
        ppb_view = nullptr;
}

void TFppb::buildWidgets()
{
    QHBoxLayout* layout = new QHBoxLayout(this);

    StringGrid1 = new Tgrid_view("StringGrid1", this);
    // Escape always hides this window.
    StringGrid1->on_escape = [this] { hide(); };
    // The model is shown from the start; it stays empty until prepareGrid sizes it.
    StringGrid1->showModel(&model);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* copy = PopupMenu1->addAction(QStringLiteral("copy to clipboard"));
    copy->setObjectName(QStringLiteral("copytoclipboard1"));
    connect(copy, &QAction::triggered, this, [this] { copytoclipboard1Click(); });
    QAction* save = PopupMenu1->addAction(QStringLiteral("Save tabular...."));
    save->setObjectName(QStringLiteral("Savetabular1"));
    connect(save, &QAction::triggered, this, [this] { Savetabular1Click(); });
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    layout->addWidget(StringGrid1, 1);

    QVBoxLayout* side = new QVBoxLayout;
    QPushButton* Button1 = new_button("Button1", "Load calibration file ... ", this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    side->addWidget(Button1);
    // Under the button, as wide as the column: a refused load's number comes
    // with what it means, which needs the room.
    pl_result = new_label("pl_result", "", this);
    pl_result->setMinimumWidth(40);
    pl_result->setAlignment(Qt::AlignCenter);
    pl_result->setWordWrap(true);
    side->addWidget(pl_result);

    QGroupBox* tracers = new QGroupBox(QStringLiteral("Used tracers"), this);
    tracers->setObjectName(QStringLiteral("GroupBox1"));
    QVBoxLayout* tracer_layout = new QVBoxLayout(tracers);
    const char* const tracer_names[3] = {"cb_tracerA", "cb_tracerB", "cb_tracerC"};
    const char* const tracer_captions[3] = {"Tracer for lamp A", "Tracer for lamp B", "Tracer for lamp C"};
    for (int i = 0; i < 3; ++i) {
        cb_tracers[i] = new QCheckBox(QString::fromUtf8(tracer_captions[i]), tracers);
        cb_tracers[i]->setObjectName(QLatin1String(tracer_names[i]));
        tracer_layout->addWidget(cb_tracers[i]);
    }
    // Only lamp A's tracer is ticked at first.
    cb_tracers[0]->setChecked(true);
    side->addWidget(tracers);

    side->addWidget(new_label("Label1", "Turbidity Sensitivity", this));
    ed_turbsens = new QLineEdit(QStringLiteral("1"), this);
    ed_turbsens->setObjectName(QStringLiteral("ed_turbsens"));
    side->addWidget(ed_turbsens);

    QPushButton* Button2 = new_button("Button2", "CONVERT !", this);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    side->addWidget(Button2);
    lb_no_constants = make_warning_label(this, "lb_no_constants");
    lb_no_constants->setText(QString::fromUtf8(no_constants_line));
    lb_no_constants->hide();
    side->addWidget(lb_no_constants);

    QGridLayout* constants_grid = new QGridLayout;
    for (int i = 0; i < 8; ++i) {
        constants_grid->addWidget(new_label(nullptr, constant_label_names[i].caption, this), i, 0);
        constant_labels[i] = new_label(constant_label_names[i].name, no_constant, this);
        constants_grid->addWidget(constant_labels[i], i, 1);
    }
    side->addLayout(constants_grid);
    side->addStretch(1);
    layout->addLayout(side);
}

void TFppb::prepareGrid()
{
    show();
    TFaffiche* results = TFaffiche::instance();
    // Sized to the result window's step count; 0 when there is no result window.
    model.prepare(results ? results->results().stepCount() : 0);
}

void TFppb::showNoConstants()
{
    for (QLabel* label : constant_labels)
        label->setText(QString::fromLatin1(no_constant));
}

void TFppb::showConstants(int result)
{
    // Nothing loaded: the red panel gives the fault number and meanings, and every constant shows
    // the placeholder.
    if (!fluo.loaded()) {
        paint_panel(pl_result, calib_fault_text(result), &load_failed);
        showNoConstants();
        return;
    }
    // Constants of some tracers only still convert those: loaded, naming the
    // others, and the points that give no curve.
    QString shown;
    // With result 0 the text stays empty, so a whole calibration shows only green.
    if (result != 0) {
        Tmy_string names;
        fluo.unconvertibleNames(&names);
        // The prefix depends only on the degenerate bit; the same bit chooses yellow over green
        // below.
        shown = QString::fromUtf8(result & CALIB_DEGENERATE ? "not convertible: " : "undefined: ") +
                QString::fromUtf8(names.c_str());
        Tmy_string line;
        for (const Tcalib_degenerate& entry : fluo.degenerate) {
            // A turbidity effect gives no curve only where the turbidity lamp's
            // standards give none, which the turbidity's own line says (the
            // log has every line).
            if (entry.effect)
                continue;
            fluo.degenerateText(entry, &line);
            shown += QStringLiteral("\n") + QString::fromUtf8(line.c_str());
        }
    }
    paint_panel(pl_result, shown, result & CALIB_DEGENERATE ? &load_degenerate : &load_succeeded);
    // Same order as constant_label_names: the turbidity water value and three fit terms, then four
    // conductimeter terms.
    const double values[8] = {fluo.getTurbidityWaterValue(), fluo.turbidity_fit[0], fluo.turbidity_fit[1],
                              fluo.turbidity_fit[2],         fluo.conductimeter[0], fluo.conductimeter[1],
                              fluo.conductimeter[2],         fluo.conductimeter[3]};
    for (int i = 0; i < 8; ++i) {
        // ca, c0, c1, c2 belong to the turbidity curve.
        if (i < 4 && !fluo.turbidityConvertible()) {
            constant_labels[i]->setText(QString::fromLatin1(no_constant));
            continue;
        }
        constant_labels[i]->setText(QString::fromStdString(shown_double("%f", values[i])));
    }
}

void TFppb::Button1Click()
{
    // Cleared before the dialog opens, so a closed dialog leaves no constants at all.
    fluo.clear();
    const std::string path = dialog_seam().chooseFile(OpenDialog1);
    if (path.empty()) {
        // The constants are gone: the panel must not go on showing them.
        paint_panel(pl_result, QString(), nullptr);
        showNoConstants();
        return;
    }
    showConstants(fluo.getcalib(path.c_str(), 0));
}

bool TFppb::readSensitivity(float* out)
{
    const std::string text = ed_turbsens->text().trimmed().toStdString();
    // The conversion keeps the sensitivity as a float.
    Tmy_string why;
    // Any finite float is accepted, negative included; text that is empty, not a number or out of
    // the float's range is refused with the reason.
    if (read_typed_float(text.c_str(), "Turbidity Sensitivity", -FLT_MAX, FLT_MAX, out, &why))
        return true;
    Tmy_string message;
    message.printf("%s; nothing converted", why.c_str());
    log_printf("ERROR : %s", message.c_str());
    show_error_box("ppb conversion", message.c_str());
    return false;
}

void TFppb::Button2Click()
{
    Tppb_settings settings;
    // A refused sensitivity leaves the grid and the note as they were.
    if (!readSensitivity(&settings.turbidity_sensitivity))
        return;
    for (int i = 0; i < 3; ++i)
        settings.tracers[i] = cb_tracers[i]->isChecked();
    // The grid is sized before the note and rows, even when nothing can be converted.
    prepareGrid();
    // Without constants nothing converts; with some, the ticked tracers may
    // still be solved together with one that has none.
    Tmy_string note;
    fluo.unconvertedNote(settings.tracers, &note);
    // With no constants loaded, this line replaces any note about single tracers.
    if (!fluo.loaded())
        note.assign(no_constants_line);
    lb_no_constants->setText(QString::fromUtf8(note.c_str()));
    // The note shows only when it has text, and is then logged too.
    lb_no_constants->setVisible(note.length() != 0);
    if (note.length())
        log_printf("INFO  : ppb conversion : %s", note.c_str());
    // Without a result window the grid keeps the empty rows prepareGrid made.
    if (TFaffiche* results = TFaffiche::instance())
        model.showRows(convert_records(results->results(), fluo, settings, display_time_zone));
}

void TFppb::copytoclipboard1Click()
{
    copy_table_text(model);
}

void TFppb::Savetabular1Click()
{
    save_table_text(model, SaveDialog1);
}

void show_ppb_view()
{
    // Only shows the window and sizes its grid to the current steps; rows are made on the next
    // convert click.
    if (TFppb::instance() && TFaffiche::instance())
        TFppb::instance()->prepareGrid();
}
