/*
 * Takes a waiting day-log warning, strips a leading "WARNING : " and shows the rest in a box
 * posted to window's event loop.
 */
#include "ui/day_log_warning.h"

#include <QObject>
#include <QTimer>

#include <string>

#include "base/log.h"
#include "base/my_string.h"
#include "platform/widgets/dialog_seam.h"

namespace {

constexpr char warning_prefix[] = "WARNING : ";

}  // namespace

bool take_day_log_warning(Tlogf_day& day_log, QObject* window, Tmy_string* line)
{
    if (!day_log.takeWarning(line))
        return false;
    std::string text = line->c_str();
    // sizeof minus one leaves out the terminating null, so only the prefix's characters are
    // compared.
    if (text.compare(0, sizeof warning_prefix - 1, warning_prefix) == 0)
        text.erase(0, sizeof warning_prefix - 1);
    QTimer::singleShot(0, window, [text] { show_error_box("Day log", text); });
    return true;
}
