/*
 * Carries each log line to where it belongs. A line logged on the GUI thread first flushes the
 * worker lines still waiting, then goes to the innermost live capture or else to log_output. A
 * line logged on a worker thread is queued under a lock and the relay's LINES event is signalled,
 * so the GUI thread flushes it later in order; once worker lines are switched to a day log, they
 * are written there directly instead. Captures form a stack through each one's outer pointer. The
 * day log opens its weekday file lazily under its own mutex, and turns a failure into one waiting
 * warning for the caller to take.
 */
#include "base/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "base/event.h"
#include "base/event_resource.h"
#include "base/parse.h"
#include "base/paths.h"
#include "base/program_interface.h"
#include "base/regular_file.h"
#include "base/time_calendar.h"

namespace {

// Lines logged on worker threads, waiting for the GUI thread, and where they
// go instead once the windows are going (the day log guarded by its own lock).
std::mutex worker_lines_lock;
// Kept in arrival order; the flush swaps the whole deque out at once.
std::deque<Tmy_string> worker_lines;
bool worker_lines_to_windows = true;
// Not owned; null while worker_lines_to_windows is false means worker lines are dropped.
Tlogf_day* worker_day_log = nullptr;
// Set on the GUI thread while it hands worker lines on.
bool delivering_worker_line = false;
// The innermost capture living on the GUI thread.
Tlog_capture* innermost_capture = nullptr;

// Wakes the GUI thread when a worker has queued a line.
class Tlog_relay : public Tevent_resource {
public:
    // The relay is the event's receiver, so the queue's dispatch of LINES lands in OnNotification
    // below.
    Tlog_relay() { LINES.init("LOG_LINES", this); }
    // A LINES still queued must not be dispatched to a relay that no longer exists.
    ~Tlog_relay() override { event_remove_from_queue(&LINES); }

    void OnNotification(Tmy_event* event) override
    {
        if (event == &LINES)
            log_flush_worker_lines();
    }

    Tmy_event LINES;
};

Tlog_relay& log_relay()
{
    // A function-local static is built once, safely, by whichever worker first logs.
    static Tlog_relay relay;
    return relay;
}

void deliver_line(Tmy_string&& line)
{
    // Waiting worker lines go out before this GUI line, so a worker line logged earlier is not
    // shown later.
    if (on_gui_thread()) {
        log_flush_worker_lines();
        if (!Tlog_capture::takeLine(line.c_str()))
            log_output(line.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> hold(worker_lines_lock);
        // The day log is written while worker_lines_lock is still held, so a concurrent switch of
        // destination cannot slip between the test and the write.
        if (!worker_lines_to_windows) {
            if (worker_day_log)
                worker_day_log->write(line.c_str());
            return;
        }
        worker_lines.push_back(std::move(line));
    }
    // Signalled outside the lock. LINES is queued at most once until dispatched, so many lines
    // from workers cause one flush that takes all of them.
    log_relay().LINES.signal();
}

// A line far wider than any screen is cut to this many bytes per line.
constexpr unsigned max_dump_bytes_per_line = 4096;
constexpr unsigned max_label_indent = 40;

// Layout of a dump line, for per_line 16: hex pairs at columns 0, 3, ... 45, then blanks, then the
// text at text_column 52. The line is 68 bytes long, exactly text_column plus per_line.
void log_dump_lines(const char* label, const unsigned char* bytes, unsigned length, unsigned per_line)
{
    if (per_line == 0)
        per_line = 1;
    if (per_line > max_dump_bytes_per_line)
        per_line = max_dump_bytes_per_line;
    const unsigned text_column = per_line * 3 + 4;
    const unsigned line_length = per_line * 4 + 4;
    // When the line buffer cannot be allocated, the whole dump is skipped without a word.
    std::unique_ptr<char[]> line(new (std::nothrow) char[line_length + 1]);
    if (!line)
        return;
    // The zero-filled array keeps the indent terminated. A label longer than 40 characters still
    // gets only 40 blanks on the following lines.
    char indent[max_label_indent + 1] = {};
    if (label) {
        const size_t label_length = std::strlen(label);
        const size_t blanks = label_length < max_label_indent ? label_length : max_label_indent;
        std::memset(indent, ' ', blanks);
    }
    unsigned offset = 0;
    while (offset < length) {
        const unsigned remaining = length - offset;
        const unsigned n = remaining < per_line ? remaining : per_line;
        // Refilled with blanks on every pass, so a short last line shows none of the previous
        // line's bytes.
        std::memset(line.get(), ' ', line_length);
        line[line_length] = '\0';
        for (unsigned i = 0; i < n; ++i) {
            const unsigned char byte = bytes[offset + i];
            line[i * 3] = hex_char(byte >> 4);
            line[i * 3 + 1] = hex_char(byte);
            line[text_column + i] = byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.';
        }
        if (label)
            log_printf("%s | %s", offset == 0 ? label : indent, line.get());
        else
            log_printf("%s", line.get());
        offset += n;
    }
}

void day_file_path(const Tmy_string& directory, int weekday, Tmy_string* path)
{
    char day_name[4];
    weekday_abbrev(day_name, weekday);
    path->printf("%s/log/%s.log", directory.c_str(), day_name);
}

// A missing file, or a time outside what fits in 32 unsigned bits, counts as not modified today,
// so write replaces that file rather than appending to it.
bool modified_today(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0 || info.st_mtime < 0 || info.st_mtime > 0xFFFFFFFFLL)
        return false;
    return time_is_today(static_cast<unsigned>(info.st_mtime), true);
}

}  // namespace

// Formats through Tmy_string's own engine, not the C runtime's, so only that engine's conversions
// are available, its %a, %m and %r escapes included.
void log_printf(const char* format, ...)
{
    Tmy_string line;
    va_list args;
    va_start(args, format);
    line.vappendf(format, args);
    va_end(args);
    deliver_line(std::move(line));
}

void log_unreadable_file(const char* path, const Tfile_read_error& error)
{
    log_printf("ERROR : \"%s\" %s", path ? path : "", file_read_error_text(error).c_str());
    log_printf("ERROR : unable to read \"%s\" file correctly", path ? path : "");
}

void log_worker_lines_to_windows()
{
    std::lock_guard<std::mutex> hold(worker_lines_lock);
    worker_lines_to_windows = true;
    worker_day_log = nullptr;
}

// Waiting lines are drained into the day log under the same lock that later lines take, so none of
// them can still reach a window afterwards. With a null day_log they are discarded.
void log_worker_lines_to_day_log(Tlogf_day* day_log)
{
    std::lock_guard<std::mutex> hold(worker_lines_lock);
    worker_lines_to_windows = false;
    worker_day_log = day_log;
    for (const Tmy_string& line : worker_lines)
        if (day_log)
            day_log->write(line.c_str());
    worker_lines.clear();
}

// On a worker thread this does nothing: only the GUI thread may call log_output.
void log_flush_worker_lines()
{
    if (!on_gui_thread())
        return;
    std::deque<Tmy_string> lines;
    {
        std::lock_guard<std::mutex> hold(worker_lines_lock);
        // The lines are taken out under the lock and output without it, so a worker logging
        // meanwhile is not blocked. Any line it adds waits for the next flush.
        lines.swap(worker_lines);
    }
    delivering_worker_line = true;
    for (const Tmy_string& line : lines)
        log_output(line.c_str());
    delivering_worker_line = false;
}

bool log_delivering_worker_line()
{
    return delivering_worker_line;
}

// Captures must end in the reverse order of their start, since the destructor restores whichever
// capture was innermost when this one began.
Tlog_capture::Tlog_capture() : outer(innermost_capture)
{
    innermost_capture = this;
}

Tlog_capture::~Tlog_capture()
{
    innermost_capture = outer;
}

bool Tlog_capture::takeLine(const char* line)
{
    if (!innermost_capture)
        return false;
    // A null line is stored as an empty one.
    innermost_capture->captured.emplace_back(line ? line : "");
    return true;
}

void log_hex_dump(const void* data, unsigned length, unsigned per_line)
{
    if (!data)
        return;
    log_dump_lines(nullptr, static_cast<const unsigned char*>(data), length, per_line);
}

void log_hex_dump_labelled(const char* label, const void* data, unsigned length, unsigned per_line)
{
    if (!label || !data)
        return;
    log_dump_lines(label, static_cast<const unsigned char*>(data), length, per_line);
}

Tlogf_day::~Tlogf_day()
{
    close();
}

int Tlogf_day::useCurrentDirectory()
{
    // The directory is changed and set up under one lock, so a concurrent write never sees a
    // half-changed state.
    std::lock_guard<std::mutex> hold(lock);
    get_current_dir(&directory);
    return initDirectoryLocked();
}

int Tlogf_day::initDirectory()
{
    std::lock_guard<std::mutex> hold(lock);
    return initDirectoryLocked();
}

int Tlogf_day::setDirectory(const char* dir)
{
    std::lock_guard<std::mutex> hold(lock);
    // When the given folder fails, the working folder is tried next. The warning says which one
    // was refused and where the lines go now.
    directory.assign(dir);
    if (initDirectoryLocked() == 0)
        return 0;
    Tmy_string refused;
    refused.printf("%s", directory.c_str());
    get_current_dir(&directory);
    const int result = initDirectoryLocked();
    Tmy_string text;
    if (result == 0)
        text.printf("WARNING : the day log cannot go to %s/log (the folder cannot be made): it goes to %s/log",
                    refused.c_str(), directory.c_str());
    else
        text.printf("WARNING : the day log cannot go to %s/log nor to %s/log (the folders cannot be made): log "
                    "lines stay in this window only",
                    refused.c_str(), directory.c_str());
    warnLocked(text);
    return result;
}

int Tlogf_day::initDirectoryLocked()
{
    // Resetting weekday forces the next write to reopen its file, under the new directory.
    weekday = -1;
    closeLocked();
    // No directory yet: "/log" at the file system's root is never meant.
    if (directory.length() == 0)
        return 1;
    Tmy_string log_dir;
    log_dir.printf("%s/log", directory.c_str());
    // 0 means the log folder can be used, as setDirectory reads it; 1 means it cannot.
    return make_dir_path(log_dir.c_str()) ? 1 : 0;
}

void Tlogf_day::write(const char* text)
{
    std::lock_guard<std::mutex> hold(lock);
    if (directory.length() == 0)
        return;
    const unsigned now = time_now();
    const int today = time_weekday(now, true);
    // Example: the last write was on a Monday and now it is Tuesday. Monday's file is closed and
    // Tuesday's is opened, appended to when already modified today, and otherwise replaced so that
    // last week's lines go.
    if (today != weekday) {
        closeLocked();
        Tmy_string path;
        day_file_path(directory, today, &path);
        // A week-old file of this weekday starts afresh; today's is continued.
        Tfile_read_error refused;
        file = open_regular_file_for_writing(
            path.c_str(), modified_today(path.c_str()) ? Twrite_mode::append : Twrite_mode::replace, &refused);
        // Stored also when the open failed: the day's lines then stay out of the file.
        weekday = today;
        if (!file) {
            Tmy_string warning_text;
            warning_text.printf("WARNING : the day log %s cannot be written (%s): log lines stay in this window only",
                                path.c_str(), file_write_error_text(refused).c_str());
            warnLocked(warning_text);
        }
    }
    if (!file)
        return;
    char stamp[time_log_text_size];
    time_format_log(stamp, now, true);
    // Clears any earlier error, so that only a failure of this line is reported.
    std::clearerr(file);
    std::fprintf(file, "%s\t%s\n", stamp, text ? text : "");
    // Flushed after each line, so the file stays current even if the program stops abruptly.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        // A full disk: this line and the next are lost from the file.
        const int error = errno;
        Tmy_string path;
        day_file_path(directory, weekday, &path);
        Tmy_string warning_text;
        warning_text.printf("WARNING : the day log %s cannot be written (%s): log lines stay in this window only",
                            path.c_str(), std::strerror(error));
        warnLocked(warning_text);
        return;
    }
    // A successful write re-arms the warning, so a later failure is reported again.
    warned = false;
}

void Tlogf_day::warnLocked(const Tmy_string& text)
{
    // One waiting warning is enough: the first says where the lines went.
    if (warned || warning.length() > 0)
        return;
    warned = true;
    warning.printf("%s", text.c_str());
}

bool Tlogf_day::takeWarning(Tmy_string* line)
{
    std::lock_guard<std::mutex> hold(lock);
    if (warning.length() == 0)
        return false;
    if (line)
        line->printf("%s", warning.c_str());
    warning.clear();
    return true;
}

void Tlogf_day::close()
{
    std::lock_guard<std::mutex> hold(lock);
    closeLocked();
}

void Tlogf_day::closeLocked()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}
