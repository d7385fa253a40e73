#include "base/background_job.h"

#include "base/log.h"

#include <new>
#include <stdexcept>
#include <system_error>

int Tbackground_job::running_count = 0;

Tbackground_job::Tbackground_job(const char* name)
{
    DONE.init(name, this);
}

Tbackground_job::~Tbackground_job()
{
    abandon();
}

bool Tbackground_job::launch(std::function<void()> run, std::function<void()> deliver)
{
    // The last work was handed over long ago: its thread has ended or is
    // about to.
    if (thread.joinable())
        thread.join();
    try {
        // The thread owns the work: nothing of it stays with the job.
        thread = std::thread([this, run = std::move(run)] {
            run();
            DONE.signal();
        });
    } catch (const std::system_error&) {
        return false;
    }
    on_done = std::move(deliver);
    setActive(true);
    return true;
}

void Tbackground_job::setActive(bool on)
{
    if (on != active)
        running_count += on ? 1 : -1;
    active = on;
}

void Tbackground_job::abandon()
{
    if (thread.joinable())
        thread.join();
    event_remove_from_queue(&DONE);
    on_done = nullptr;
    setActive(false);
}

void Tbackground_job::finishNow()
{
    if (!active)
        return;
    // Joined first: the worker's DONE is queued by then, and is taken out.
    thread.join();
    event_remove_from_queue(&DONE);
    handOver();
}

void Tbackground_job::OnNotification(Tmy_event* event)
{
    if (event != &DONE || !active)
        return;
    handOver();
}

void Tbackground_job::handOver()
{
    // The work has ended: the thread is not waited for here, since a thread
    // that is slow to go (a busy machine) would hold the windows up; the
    // next start or the job's end joins it.
    setActive(false);
    // The hand-over may start the next job.
    std::function<void()> deliver = std::move(on_done);
    on_done = nullptr;
    // A hand-over that fails (memory for the table it fills) must not unwind
    // the event loop that called it: it is said and the program goes on.
    try {
        deliver();
    } catch (...) {
        log_printf("ERROR : the result of a background job could not be taken: %s",
                   failureReason(std::current_exception()).c_str());
    }
}

std::string Tbackground_job::failureReason(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    } catch (const std::length_error&) {
        return "more data than can be held in memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown failure";
    }
}
