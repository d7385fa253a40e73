#pragma once

class QLabel;
class QString;
class QWidget;

// A line in which a window says why it refused or could not do something:
// plain text, wrapped, in red, empty until it has something to say.
QLabel* make_warning_label(QWidget* parent, const char* name);
// The dialogs' such line, "lb_error", for a refused input.
QLabel* make_refusal_label(QWidget* parent);

// Shows text in a dialog's wrapped message or refusal label, whole: the label
// is shown and its window grows (within its screen's free area) until every
// wrapped line of it fits. A dialog keeps its size when the text already fits.
void show_whole_text(QLabel* label, const QString& text);
