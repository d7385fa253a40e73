/*
 * Writes calibration bytes with write_file_replacing; when that reports failure, it logs one error
 * line naming the path and hands the same text to the caller.
 */
#include "calibration/calibration_file.h"

#include "base/log.h"
#include "base/my_string.h"
#include "base/paths.h"
#include "base/regular_file.h"

bool write_calibration_file(const char* path, const char* bytes, unsigned length, Tmy_string* why)
{
    Tfile_read_error error;
    // Like this function, write_file_replacing reports failure as true, so false here means the
    // bytes were written.
    if (!write_file_replacing(path, bytes, length, &error))
        return false;
    Tmy_string text;
    text.printf("unable to write \"%s\": %s", path ? path : "", file_write_error_text(error).c_str());
    log_printf("ERROR : %s", text.c_str());
    if (why)
        why->swap(text);
    return true;
}
