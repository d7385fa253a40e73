#pragma once

#include <atomic>

class Tevent_resource;
class Tsignal_window;

// A named event, embedded by value in its receiver and identified by its address.
// Signalling queues it at most once until it is dispatched; any thread may signal.
struct Tmy_event {
    Tmy_event* next = nullptr;
    Tevent_resource* resource = nullptr;
    std::atomic<unsigned char> pending{0};
    int trace = 0;
    char name[64] = {};

    Tmy_event() = default;
    ~Tmy_event();
    Tmy_event(const Tmy_event&) = delete;
    Tmy_event& operator=(const Tmy_event&) = delete;

    // A name of 64 characters or more leaves the name empty; the event still works.
    void init(const char* event_name, Tevent_resource* receiver);
    void signal();
    void dispatch();
    const char* getName() const { return name; }
    const char* getResourceName() const;
};

// The global first-in-first-out queue of events for the GUI thread.
int event_add_to_queue(Tmy_event* event, int trace);
void gen_event();
// Remove an event from the queue without dispatching it (its receiver is going away).
void event_remove_from_queue(Tmy_event* event);
// Remove every queued event whose receiver is `resource`.
void event_remove_resource(const Tevent_resource* resource);
void application_terminate();

// The signal window's side. attach() binds the window and posts the start
// message; events queued before it keep their place and get their wake-up.
// detach() unbinds the window, so that neither a later post nor a message it
// still holds (a wake-up posted before) dispatches anything, and forgets the
// running timers (their ids belonged to the window). Events still queued
// stay for a window attached later.
void event_queue_attach(Tsignal_window* window);
void event_queue_detach();
Tsignal_window* event_queue_window();

// The GUI thread: the calling thread, recorded by each program on the thread
// that builds its application object, before anything logs (a test binary
// records its main thread), and kept for the program's whole life, also after
// the event queue has been detached at shutdown.
void gui_thread_record();
// True when the caller runs on the GUI thread. Asking before one is recorded
// is a programming error (an assertion of the debug build); no thread is then
// taken for the GUI thread, so that no window is written from a worker.
bool on_gui_thread();
