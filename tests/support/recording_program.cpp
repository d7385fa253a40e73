/*
 * Stands in for the program's output and GUI functions with recording versions. Each call appends
 * to process-wide lists under one mutex, then passes the same arguments to a forward function if a
 * test has set one. The recorded namespace lets tests read and clear those lists, give gui_get its
 * answers and install the forwards. The forwards are atomics read after the lock is released, so a
 * forward may call back into the recorded functions without deadlocking; a forward runs on
 * whichever thread made the call.
 */
#include "tests/support/recording_program.h"

#include <atomic>
#include <map>
#include <mutex>

#include "base/event.h"
#include "base/program_interface.h"

namespace {

// Guards every record below; the forward pointers are atomics instead, so they can be swapped
// without this lock.
std::mutex record_lock;
std::vector<std::string> lines;
std::vector<int> line_channels;  // the output channel each line was logged on
// Each gui_set call as (id, text), in call order.
std::vector<std::pair<int, std::string>> gui;
// Answers gui_get gives by id when no forward is set; an id never set answers with empty text.
std::map<int, std::string> gui_values;
// Holds the text of gui_get's last recorded answer, so the returned c_str() outlives the lock; the
// next such answer overwrites it.
std::string gui_answer;
// The channel last selected, 0 before any selection; each logged line and each clear is tagged
// with it.
int channel = 0;
// The channel that was current at each log_clear_output call.
std::vector<int> cleared;
int ready_calls = 0;
std::atomic<void (*)(const char*)> log_forward{nullptr};
std::atomic<void (*)(int, const char*)> gui_forward{nullptr};
std::atomic<void (*)()> ready_forward{nullptr};
std::atomic<const char* (*)(int)> gui_get_forward{nullptr};
std::atomic<void (*)(int)> select_forward{nullptr};
std::atomic<void (*)()> clear_forward{nullptr};

// The binary's main thread plays the GUI thread, as in a program: recorded
// while the statics are built, before any test, fuzz input or benchmark logs.
const bool gui_thread_recorded = [] {
    gui_thread_record();
    return true;
}();

}  // namespace

void log_output(const char* line)
{
    {
        std::lock_guard<std::mutex> hold(record_lock);
        // A null line is recorded as empty text, but the forward still receives the null pointer.
        lines.emplace_back(line ? line : "");
        line_channels.push_back(channel);
    }
    if (void (*forward)(const char*) = log_forward.load())
        forward(line);
}

void gui_set(int id, const char* text)
{
    {
        std::lock_guard<std::mutex> hold(record_lock);
        gui.emplace_back(id, text ? text : "");
    }
    if (void (*forward)(int, const char*) = gui_forward.load())
        forward(id, text);
}

const char* gui_get(int id)
{
    // A set forward answers alone; values given with set_gui_value are then not consulted.
    if (const char* (*forward)(int) = gui_get_forward.load())
        return forward(id);
    std::lock_guard<std::mutex> hold(record_lock);
    const auto found = gui_values.find(id);
    gui_answer = found == gui_values.end() ? "" : found->second;
    return gui_answer.c_str();
}

void log_select_output(int selected)
{
    {
        std::lock_guard<std::mutex> hold(record_lock);
        channel = selected;
    }
    if (void (*forward)(int) = select_forward.load())
        forward(selected);
}

void log_clear_output()
{
    {
        std::lock_guard<std::mutex> hold(record_lock);
        cleared.push_back(channel);
    }
    if (void (*forward)() = clear_forward.load())
        forward();
}

void on_application_ready()
{
    {
        std::lock_guard<std::mutex> hold(record_lock);
        ++ready_calls;
    }
    if (void (*forward)() = ready_forward.load())
        forward();
}

namespace recorded {

std::vector<std::string> log_lines()
{
    std::lock_guard<std::mutex> hold(record_lock);
    return lines;
}

// Clears the lines, their channels and the clear records together, so lines and line_channels stay
// paired by index. The selected channel, the GUI records and the ready count are kept.
void clear_log()
{
    std::lock_guard<std::mutex> hold(record_lock);
    lines.clear();
    line_channels.clear();
    cleared.clear();
}

std::vector<std::string> log_lines_on_channel(int wanted)
{
    std::lock_guard<std::mutex> hold(record_lock);
    std::vector<std::string> out;
    // lines and line_channels grow and shrink together, so index i names the same entry in both.
    for (size_t i = 0; i < lines.size(); ++i)
        if (line_channels[i] == wanted)
            out.push_back(lines[i]);
    return out;
}

int output_channel()
{
    std::lock_guard<std::mutex> hold(record_lock);
    return channel;
}

std::vector<int> cleared_channels()
{
    std::lock_guard<std::mutex> hold(record_lock);
    return cleared;
}

bool log_contains(const std::string& text)
{
    std::lock_guard<std::mutex> hold(record_lock);
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void set_log_forward(void (*forward)(const char* line))
{
    log_forward.store(forward);
}

std::vector<std::pair<int, std::string>> gui_calls()
{
    std::lock_guard<std::mutex> hold(record_lock);
    return gui;
}

void clear_gui()
{
    std::lock_guard<std::mutex> hold(record_lock);
    gui.clear();
}

void set_gui_value(int id, const std::string& text)
{
    std::lock_guard<std::mutex> hold(record_lock);
    gui_values[id] = text;
}

void clear_gui_values()
{
    std::lock_guard<std::mutex> hold(record_lock);
    gui_values.clear();
}

void set_gui_forward(void (*forward)(int id, const char* text))
{
    gui_forward.store(forward);
}

void set_gui_get_forward(const char* (*forward)(int id))
{
    gui_get_forward.store(forward);
}

// Sets both channel forwards at once; passing null for one stops forwarding for that call only.
void set_output_forward(void (*select)(int channel), void (*clear)())
{
    select_forward.store(select);
    clear_forward.store(clear);
}

void set_ready_forward(void (*forward)())
{
    ready_forward.store(forward);
}

int application_ready_calls()
{
    std::lock_guard<std::mutex> hold(record_lock);
    return ready_calls;
}

}  // namespace recorded
