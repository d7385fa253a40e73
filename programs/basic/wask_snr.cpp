/*
 * Reads a serial number typed as digits with an optional leading S, and asks for one in a modal
 * dialog. read_serial_number is shared with the pulse meter form. ask_snr runs the dialog and
 * returns the accepted number, or 0 when the dialog is cancelled or closed.
 */
#include "programs/basic/wask_snr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <cstring>

#include "base/parse.h"
#include "programs/basic/window_style.h"
#include "ui/dialog_keys.h"
#include "ui/message_label.h"

bool read_serial_number(const char* text, uint32_t* value, const char** why)
{
    const char* refused = nullptr;
    // A null text is read as empty and so refused. Leading spaces and tabs are skipped before the
    // S.
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == 'S')
        ++p;
    // Digits right after the S: a sign is no part of a serial number.
    long long number = 0;
    bool beyond = false;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        refused = "Type the serial number in digits (an S before them is allowed).";
    else if (parse_whole_number(p, 0, UINT32_MAX, &number, &beyond))
        refused = beyond ? "The serial number is too large (at most 4294967295)."
                         : "The serial number holds a character that is no digit.";
    if (why)
        *why = refused;
    if (refused)
        return false;
    if (value)
        *value = static_cast<uint32_t>(number);
    return true;
}

TFormAskSnr::TFormAskSnr(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormAskSnr");
    setWindowTitle("Change SNR");
    ed_SNR = new QLineEdit("0", this);
    ed_SNR->setObjectName("ed_SNR");
    lb_error = make_refusal_label(this);
    bt_OK = new QPushButton("OK", this);
    bt_OK->setObjectName("bt_OK");
    bt_Cancel = new QPushButton("Cancel", this);
    bt_Cancel->setObjectName("bt_Cancel");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("SNR", this));
    row->addWidget(ed_SNR, 1);
    layout->addLayout(row);
    layout->addWidget(lb_error);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bt_OK);
    buttons->addWidget(bt_Cancel);
    layout->addLayout(buttons);
    new Tdialog_keys(this, {ed_SNR}, [this] { bt_OKClick(); }, [this] { bt_CancelClick(); });
    connect(bt_OK, &QPushButton::clicked, this, [this] { bt_OKClick(); });
    connect(bt_Cancel, &QPushButton::clicked, this, [this] { bt_CancelClick(); });
}

uint32_t TFormAskSnr::ask_snr()
{
    // Reset first, so a cancel or a window close returns 0 rather than the previous answer.
    result = 0;
    lb_error->clear();
    ed_SNR->setFocus();
    ed_SNR->selectAll();
    exec();
    return result;
}

void TFormAskSnr::bt_OKClick()
{
    const QByteArray text = ed_SNR->text().toUtf8();
    const char* why = nullptr;
    uint32_t number = 0;
    if (!read_serial_number(text.constData(), &number, &why)) {
        show_whole_text(lb_error, QString::fromUtf8(why));
        ed_SNR->setFocus();
        return;
    }
    result = number;
    // exec returns 1, and the result member carries the number back to ask_snr.
    done(1);
}

void TFormAskSnr::bt_CancelClick()
{
    result = 0;
    hide();
    done(2);
}
