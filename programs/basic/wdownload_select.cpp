/*
 * Builds the download range dialog and turns its buttons into a start address, a count and an
 * incremental flag. Every button except Cancel ends in confirm, which stores the three values and
 * closes the dialog with 1. ask_download_range runs the dialog modally and copies the stored
 * values out afterwards. Download All and Incremental ignore the fields, up to the end reads only
 * the start, and Range reads both.
 */
#include "programs/basic/wdownload_select.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdint>

#include "base/my_string.h"
#include "base/typed_number.h"
#include "programs/basic/window_style.h"
#include "ui/dialog_keys.h"
#include "ui/message_label.h"

namespace {

QPushButton* make_button(QWidget* parent, const char* name, const char* text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

TFdowload_select::TFdowload_select(QWidget* parent) : QDialog(parent)
{
    setObjectName("Fdowload_select");
    setWindowTitle("Download select");
    ed_start_download = new QLineEdit("0", this);
    ed_start_download->setObjectName("ed_start_download");
    ed_count = new QLineEdit("100", this);
    ed_count->setObjectName("ed_count");
    lb_error = make_refusal_label(this);
    QPushButton* bt_range = make_button(this, "bt_range", "Range");
    QPushButton* bt_up_to = make_button(this, "bt_up_to", "up to the end");
    QPushButton* bt_all = make_button(this, "bt_all", "Download All");
    // The incremental button keeps the object name Button1, which its slot's name matches.
    QPushButton* incremental = make_button(this, "Button1", "Incremental");
    QPushButton* bt_cancel = make_button(this, "bt_cancel", "Cancel");

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Start Address", this), 0, 0);
    fields->addWidget(new QLabel("Count", this), 0, 1);
    fields->addWidget(ed_start_download, 1, 0);
    fields->addWidget(ed_count, 1, 1);
    layout->addLayout(fields);
    layout->addWidget(lb_error);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {bt_range, bt_up_to, bt_all, incremental, bt_cancel})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    new Tdialog_keys(this, {ed_start_download, ed_count}, nullptr, [this] { bt_cancelClick(); });
    connect(bt_range, &QPushButton::clicked, this, [this] { bt_rangeClick(); });
    connect(bt_up_to, &QPushButton::clicked, this, [this] { bt_up_toClick(); });
    connect(bt_all, &QPushButton::clicked, this, [this] { bt_allClick(); });
    connect(incremental, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(bt_cancel, &QPushButton::clicked, this, [this] { bt_cancelClick(); });
}

void TFdowload_select::set_download_start(uint32_t address)
{
    // Fills only the start field; the count keeps what it held.
    ed_start_download->setText(QString::number(address));
}

bool TFdowload_select::ask_download_range(uint32_t* start, uint32_t* count, uint8_t* incremental)
{
    lb_error->clear();
    // On the screen's middle, not on the main window's.
    centre_on_screen(this);
    // Only confirm closes with 1. Cancel closes with 2 and closing the window returns 0, so both
    // count as not confirmed.
    const bool confirmed = exec() == 1;
    // The outputs are written even without a confirmation; before any confirmed choice they are
    // all 0.
    if (start)
        *start = start_address;
    if (count)
        *count = count_value;
    if (incremental)
        *incremental = incremental_flag;
    return confirmed;
}

bool TFdowload_select::readField(const QLineEdit* field, const char* name, uint32_t highest, uint32_t* value)
{
    // A text that is not all a number from 0 up is refused, never read in part:
    // "12ab" would download from address 12, a negative count 4294967295 bytes.
    const QByteArray text = field->text().toUtf8();
    long long number = 0;
    Tmy_string refused;
    if (!read_typed_whole_number(text.constData(), name, 0, highest, &number, &refused)) {
        show_whole_text(lb_error, QString::fromUtf8(refused.c_str()));
        return false;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

bool TFdowload_select::readCount(uint32_t start, uint32_t* count)
{
    // The range ends before the last flash address at the latest, so that the
    // address after it, where a next download starts, is one.
    return readField(ed_count, "Count", UINT32_MAX - start, count);
}

void TFdowload_select::confirm(uint32_t start, uint32_t count, uint8_t incremental)
{
    start_address = start;
    count_value = count;
    incremental_flag = incremental;
    done(1);
}

void TFdowload_select::bt_allClick()
{
    // A zero start and count with no incremental flag is the whole-flash choice.
    confirm(0, 0, 0);
}

void TFdowload_select::bt_up_toClick()
{
    uint32_t start = 0;
    if (readField(ed_start_download, "Start Address", UINT32_MAX, &start))
        confirm(start, 0, 0);
}

void TFdowload_select::bt_rangeClick()
{
    uint32_t start = 0;
    uint32_t count = 0;
    // The count is read only once the start is accepted, so a refused start is the message shown
    // even when both fields are wrong.
    if (readField(ed_start_download, "Start Address", UINT32_MAX, &start) && readCount(start, &count))
        confirm(start, count, 0);
}

void TFdowload_select::Button1Click()
{
    // Only this button sets the flag; its start and count stay 0.
    confirm(0, 0, 1);
}

void TFdowload_select::bt_cancelClick()
{
    hide();
    done(2);
}
