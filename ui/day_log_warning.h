#pragma once

class QObject;
class Tlogf_day;
class Tmy_string;

// Takes the day log's waiting warning into line, for the window's log, and
// shows it in an error box too, from the event loop once the logging code
// has returned: a line may be logged in the middle of any handler, which a
// modal box must not interrupt. The box is dropped with window. False when
// no warning waits.
bool take_day_log_warning(Tlogf_day& day_log, QObject* window, Tmy_string* line);
