/*
 * Shows a pressure sensor's calibration, measured * span + offset = corrected, as a read row and
 * an editable row, and writes a changed span or offset back. The read-values menu item calls
 * request_health. calib_set then fills both rows and keeps the read span and offset for
 * comparison. Editing span or offset recomputes the corrected field, and editing the corrected
 * field recomputes the offset. Each edit checks all three typed fields. The update button is
 * enabled only while every read slot was valid and every typed field is a number. OK passes write
 * only the values that differ from the read ones.
 */
#include "programs/basic/wetalonnage.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cfloat>

#include "base/log.h"
#include "base/my_string.h"
#include "base/typed_number.h"
#include "ui/dialog_keys.h"
#include "ui/message_label.h"

namespace {

// Shown for a slot that the health reading marked not valid.
constexpr const char* no_value = "----";
// Indices into the health reading's value and valid arrays. field_names starts one later, at the
// span, so its index is this index minus one.
enum { measured_value, span_value, offset_value, corrected_value };
const char* const field_names[] = {"Pente", "Offset", "Valeur corrig\u00e9e"};

QString shown(double value)
{
    // Four decimals: 1.5 shows as "1.5000".
    return QString::asprintf("%0.4f", value);
}

QLabel* value_label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(shown(0), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* value_field(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit("0", parent);
    field->setObjectName(name);
    return field;
}

}  // namespace

TFormEtalonnage::TFormEtalonnage(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormEtalonnage");
    setWindowTitle(QString::fromUtf8("Etalonnage - Capteur de pression"));
    auto* layout = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    QAction* read = menu->addAction(QString::fromUtf8("lire les valeurs..."));
    read->setObjectName("GetHealth1");
    connect(read, &QAction::triggered, this, [this] {
        // Nothing happens if no request_health callback is set.
        if (request_health)
            request_health();
    });
    layout->setMenuBar(menu);

    auto* grid = new QGridLayout;
    const char* const headings[] = {"Pression mesur\u00e9e", "Pente", "Offset", "Valeur corrig\u00e9 actuelle"};
    // Values sit on even columns and operators on odd ones, so each row reads left to right as the
    // formula.
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new QLabel(QString::fromUtf8(headings[i]), this), 0, i * 2);
    lb_pression = value_label(this, "lb_pression");
    lb_span = value_label(this, "lb_span");
    lb_offset = value_label(this, "lb_offset");
    lb_corrected = value_label(this, "lb_corrected");
    lb_pression_2 = value_label(this, "lb_pression_2");
    ed_span = value_field(this, "ed_span");
    ed_offset = value_field(this, "ed_offset");
    ed_corrected = value_field(this, "ed_corrected");
    QWidget* const read_row[] = {lb_pression, lb_span, lb_offset, lb_corrected};
    QWidget* const write_row[] = {lb_pression_2, ed_span, ed_offset, ed_corrected};
    const char* const operators[] = {"*", "+", "="};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(read_row[i], 1, i * 2);
        grid->addWidget(write_row[i], 2, i * 2);
        if (i < 3) {
            grid->addWidget(new QLabel(operators[i], this), 1, i * 2 + 1);
            grid->addWidget(new QLabel(operators[i], this), 2, i * 2 + 1);
        }
    }
    layout->addLayout(grid);
    lb_error = make_refusal_label(this);
    layout->addWidget(lb_error);

    auto* buttons = new QHBoxLayout;
    bt_OK = new QPushButton(QString::fromUtf8("Mettre-\u00e0-jour"), this);
    bt_OK->setObjectName("bt_OK");
    // Stays disabled until calib_set reports every slot valid.
    bt_OK->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("bt_Cancel");
    buttons->addWidget(bt_OK);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Enter in a field writes nothing: writing takes the button.
    new Tdialog_keys(this, {ed_span, ed_offset, ed_corrected}, nullptr, [this] { bt_CancelClick(); });
    connect(bt_OK, &QPushButton::clicked, this, [this] { bt_OKClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { bt_CancelClick(); });
    // textEdited fires only on user typing, not on setText, so a recomputed field does not start
    // the other recomputation.
    connect(ed_span, &QLineEdit::textEdited, this, [this] { spanOrOffsetEdited(0); });
    connect(ed_offset, &QLineEdit::textEdited, this, [this] { spanOrOffsetEdited(1); });
    connect(ed_corrected, &QLineEdit::textEdited, this, [this] { correctedEdited(); });
}

void TFormEtalonnage::show_calibration_dialog()
{
    ed_corrected->setFocus();
    // Blocks until OK or Cancel closes the dialog.
    exec();
}

void TFormEtalonnage::calib_set(const Tpressure_health& values)
{
    // all_valid is true only if every slot's valid flag is set.
    all_valid = true;
    for (bool valid : values.valid)
        all_valid = all_valid && valid;
    // An invalid slot is no value: it is shown as such and nothing can be written.
    auto show = [&values](int index, QLabel* label, QWidget* twin) {
        const QString text = values.valid[index] ? shown(values.value[index]) : QString(no_value);
        label->setText(text);
        if (auto* field = qobject_cast<QLineEdit*>(twin))
            field->setText(text);
        else
            static_cast<QLabel*>(twin)->setText(text);
    };
    measured = values.value[measured_value];
    show(measured_value, lb_pression, lb_pression_2);
    // span_read and offset_read keep the read values for the change check at OK.
    span_read = span = values.value[span_value];
    show(span_value, lb_span, ed_span);
    offset_read = offset = values.value[offset_value];
    show(offset_value, lb_offset, ed_offset);
    corrected = values.value[corrected_value];
    show(corrected_value, lb_corrected, ed_corrected);
    // The fields now hold read values, so earlier typing refusals are dropped. A "----" field
    // still keeps the button off through all_valid.
    typed_valid = true;
    lb_error->clear();
    bt_OK->setEnabled(all_valid);
}

bool TFormEtalonnage::typedNumber(const QLineEdit* field, const char* name, double* value)
{
    const QByteArray text = field->text().toUtf8();
    Tmy_string why;
    // The range is the float range, so any accepted value fits a float. On refusal the reason is
    // shown and false is returned.
    if (read_typed_decimal(text.constData(), name, -FLT_MAX, FLT_MAX, value, &why, Twindow_language::french))
        return true;
    show_whole_text(lb_error, QString::fromUtf8(why.c_str()));
    return false;
}

void TFormEtalonnage::checkTypedFields(int edited)
{
    // The field just edited is said first; a derived field left empty because
    // its source was refused never comes before that source.
    const QLineEdit* const fields[] = {ed_span, ed_offset, ed_corrected};
    lb_error->clear();
    double value = 0;
    // value is scratch: this check changes no member except typed_valid.
    typed_valid = typedNumber(fields[edited], field_names[edited], &value);
    // The loop stops at the first refused field, so only one reason is shown.
    for (int i = 0; i < 3 && typed_valid; ++i)
        typed_valid = typedNumber(fields[i], field_names[i], &value);
    bt_OK->setEnabled(all_valid && typed_valid);
}

void TFormEtalonnage::spanOrOffsetEdited(int edited)
{
    // The corrected value follows from the slope and the offset: shown only
    // while both are numbers, never computed from a refused text.
    if (typedNumber(ed_span, field_names[0], &span) && typedNumber(ed_offset, field_names[1], &offset)) {
        // For example, measured 2.0, span 1.5 and offset 0.25 give 3.2500 in the corrected field.
        corrected = measured * span + offset;
        ed_corrected->setText(shown(corrected));
    } else {
        // The corrected member keeps its last value; only the field is emptied.
        ed_corrected->clear();
    }
    checkTypedFields(edited);
}

void TFormEtalonnage::correctedEdited()
{
    if (typedNumber(ed_span, field_names[0], &span) && typedNumber(ed_corrected, field_names[2], &corrected)) {
        // For example, measured 2.0, span 1.5 and corrected 4.0 give an offset of 1.0000.
        offset = corrected - measured * span;
        ed_offset->setText(shown(offset));
    } else {
        ed_offset->clear();
    }
    checkTypedFields(2);
}

void TFormEtalonnage::bt_OKClick()
{
    // Checked again here, not only through the button's enabled state.
    if (!all_valid || !typed_valid)
        return;
    // The dialog closes first; the log and the write then follow with the values the fields last
    // held.
    done(1);
    log_printf("span: av/ap (%f/%f), offset: av/ap (%f/%f)", span_read, span, offset_read, offset);
    const bool span_changed = span != span_read;
    const bool offset_changed = offset != offset_read;
    // Each value is passed with a flag saying whether it changed. Nothing is written when neither
    // changed or when no write callback is set.
    if ((span_changed || offset_changed) && write)
        write(span_changed, span, offset_changed, offset);
}

void TFormEtalonnage::bt_CancelClick()
{
    done(2);
}
