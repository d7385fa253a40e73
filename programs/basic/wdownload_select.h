#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

// Which part of the flash to download: all, from an address to the end, a
// range, or what is new since the last download. Flash addresses are unsigned
// 32-bit: a start outside 0 to 4294967295, or a count that would carry the
// range past the last address, is refused with a message in the dialog, which
// stays open.
class TFdowload_select : public QDialog {
public:
    explicit TFdowload_select(QWidget* parent = nullptr);

    // The start field shows the logger's next download address.
    void set_download_start(uint32_t address);
    // Runs the dialog modally and writes the results of the last confirmed
    // choice into the outputs given; true when a choice was confirmed.
    bool ask_download_range(uint32_t* start, uint32_t* count, uint8_t* incremental);

    void bt_allClick();
    void bt_up_toClick();
    void bt_rangeClick();
    void Button1Click();
    void bt_cancelClick();

private:
    // The field's whole number from 0 to highest; false, with the refusal
    // shown, for any other text.
    bool readField(const QLineEdit* field, const char* name, uint32_t highest, uint32_t* value);
    // The count field: at most the bytes from start to the last flash address.
    bool readCount(uint32_t start, uint32_t* count);
    void confirm(uint32_t start, uint32_t count, uint8_t incremental);

    QLineEdit* ed_start_download = nullptr;
    QLineEdit* ed_count = nullptr;
    QLabel* lb_error = nullptr;
    uint32_t start_address = 0;
    uint32_t count_value = 0;
    uint8_t incremental_flag = 0;
};
