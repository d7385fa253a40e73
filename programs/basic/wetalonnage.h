#pragma once

#include <QDialog>

#include <functional>

#include "programs/basic/health_page.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The pressure sensor's linear calibration: corrected = measured x span +
// offset. The health read brings the four values; the user changes span,
// offset or the corrected value (the third follows), and "Mettre-a-jour"
// writes only the constants that changed. Nothing can be written until a
// health read brought all four values.
class TFormEtalonnage : public QDialog {
public:
    explicit TFormEtalonnage(QWidget* parent = nullptr);

    void show_calibration_dialog();
    // The health display's four values (invalid ones shown as "----").
    void calib_set(const Tpressure_health& values);

    void bt_OKClick();
    void bt_CancelClick();

    // Writes the changed constants; true when refused.
    std::function<bool(bool with_span, double span, bool with_offset, double offset)> write;
    // The main window's get-health command.
    std::function<void()> request_health;

    double measured = 0;
    double span = 0;
    double offset = 0;
    double span_read = 0;
    double offset_read = 0;
    double corrected = 0;

private:
    void spanOrOffsetEdited(int edited);
    void correctedEdited();
    // The number typed in a field; false, with the refusal shown, for a text
    // that is none (the logger keeps the constants as floats).
    bool typedNumber(const QLineEdit* field, const char* name, double* value);
    // After an edit of field edited (0 slope, 1 offset, 2 corrected value):
    // writable only while every field holds a number; the refusal shown is
    // the edited field's when it has one.
    void checkTypedFields(int edited);

    bool all_valid = false;
    bool typed_valid = true;
    QLabel* lb_pression = nullptr;
    QLabel* lb_span = nullptr;
    QLabel* lb_offset = nullptr;
    QLabel* lb_corrected = nullptr;
    QLabel* lb_pression_2 = nullptr;
    QLineEdit* ed_span = nullptr;
    QLineEdit* ed_offset = nullptr;
    QLineEdit* ed_corrected = nullptr;
    QLabel* lb_error = nullptr;
    QPushButton* bt_OK = nullptr;
};
