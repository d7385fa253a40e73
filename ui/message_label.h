#pragma once

class QLabel;
class QString;
class QWidget;

// The line "lb_error" in which a dialog says why it refused its input: plain
// text, wrapped, in red, empty until a refusal.
QLabel* make_refusal_label(QWidget* parent);

// Shows text in a dialog's wrapped message or refusal label, whole: the label
// is shown and its window grows (within its screen's free area) until every
// wrapped line of it fits. A dialog keeps its size when the text already fits.
void show_whole_text(QLabel* label, const QString& text);
