#include "base/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "base/event.h"
#include "platform/manual_signal_window.h"
#include "tests/support/recording_program.h"

namespace {

// A gate the work waits at until the test opens it.
class Tgate {
public:
    void open()
    {
        std::lock_guard<std::mutex> hold(lock);
        opened = true;
        changed.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return opened; });
    }
    // False when the gate stayed shut for that long.
    bool waitFor(std::chrono::seconds longest)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, longest, [this] { return opened; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
};

// Holds the thread it belongs to at its end until the gate given is open:
// its destructor runs as the thread goes, after the work and its DONE.
struct Tthread_end_hold {
    Tgate* gate = nullptr;
    std::atomic<bool>* held_too_long = nullptr;
    ~Tthread_end_hold()
    {
        if (gate && !gate->waitFor(std::chrono::seconds(10)))
            *held_too_long = true;
    }
};
thread_local Tthread_end_hold thread_end_hold;

// The test's thread plays the GUI thread; the manual window is its loop.
class BackgroundJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        event_queue_attach(&window);
        window.pumpAll();
    }
    void TearDown() override
    {
        EXPECT_TRUE(refusals.empty()) << refusals.front();
        job.abandon();
        window.pumpAll();
        event_queue_detach();
    }

    bool pumpUntilHandedOver(const bool& handed_over) { return window.pumpUntil([&] { return handed_over; }, 20000); }
    // The refusal of a job whose work is not meant to fail: noted, and the
    // test fails at its end.
    auto noted() { return [this](const std::string& reason) { refusals.push_back(reason); }; }

    Tmanual_signal_window window;
    Tbackground_job job{"TEST_JOB_DONE"};
    std::vector<std::string> refusals;
};

}  // namespace

// The result made on the worker reaches the hand-over whole, on the GUI
// thread, and a result that can only be moved is moved there.
TEST_F(BackgroundJob, TheResultIsHandedOverIntactOnTheGuiThread)
{
    const std::thread::id gui = std::this_thread::get_id();
    std::thread::id worked_on;
    std::unique_ptr<std::vector<int>> received;
    std::thread::id handed_over_on;
    bool handed_over = false;
    ASSERT_TRUE(job.start(
        [count = 200000, &worked_on] {
            worked_on = std::this_thread::get_id();
            auto values = std::make_unique<std::vector<int>>(count);
            std::iota(values->begin(), values->end(), 0);
            return values;
        },
        [&](std::unique_ptr<std::vector<int>> values) {
            handed_over_on = std::this_thread::get_id();
            received = std::move(values);
            handed_over = true;
        }, noted()));
    EXPECT_TRUE(job.running());
    ASSERT_TRUE(pumpUntilHandedOver(handed_over));
    EXPECT_FALSE(job.running());
    EXPECT_NE(worked_on, gui);
    EXPECT_EQ(handed_over_on, gui);
    ASSERT_NE(received, nullptr);
    ASSERT_EQ(received->size(), 200000u);
    for (size_t i = 0; i < received->size(); ++i)
        ASSERT_EQ((*received)[i], static_cast<int>(i));
}

// The hand-over runs once the work has ended, without waiting for its thread
// to go: a thread slow to end (a busy machine) does not hold the windows up.
// The next start takes the ended thread's place.
TEST_F(BackgroundJob, TheHandOverDoesNotWaitForTheWorkersThreadToEnd)
{
    Tgate thread_end;
    std::atomic<bool> held_too_long{false};
    bool handed_over = false;
    ASSERT_TRUE(job.start(
        [&] {
            thread_end_hold.gate = &thread_end;
            thread_end_hold.held_too_long = &held_too_long;
            return 7;
        },
        [&](int value) { handed_over = value == 7; }, noted()));
    const bool in_time = pumpUntilHandedOver(handed_over);
    // The hand-over has run while the thread was still held.
    const bool thread_still_held = !held_too_long;
    thread_end.open();
    ASSERT_TRUE(in_time);
    EXPECT_TRUE(thread_still_held) << "the hand-over waited for the worker's thread to end";
    EXPECT_FALSE(job.running());
    bool next_handed_over = false;
    ASSERT_TRUE(job.start([] { return 8; }, [&](int value) { next_handed_over = value == 8; }, noted()));
    ASSERT_TRUE(pumpUntilHandedOver(next_handed_over));
    EXPECT_FALSE(held_too_long);
}

// While work runs a second start is refused: nothing of it runs, and what
// its work owned goes at once.
TEST_F(BackgroundJob, ASecondStartIsRefusedWhileOneRuns)
{
    Tgate gate;
    bool first_handed_over = false;
    ASSERT_TRUE(job.start(
        [&gate] {
            gate.wait();
            return 1;
        },
        [&](int value) { first_handed_over = value == 1; }, noted()));
    auto owned = std::make_shared<int>(7);
    std::weak_ptr<int> watched = owned;
    bool second_ran = false;
    EXPECT_FALSE(job.start(
        [owned = std::move(owned), &second_ran] {
            second_ran = true;
            return 2;
        },
        [&](int) { second_ran = true; }, noted()));
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(job.running());
    gate.open();
    ASSERT_TRUE(pumpUntilHandedOver(first_handed_over));
    window.pumpAll();
    EXPECT_FALSE(second_ran);
}

// Abandon returns only once the work has ended, and its hand-over never runs,
// not even when the posted event would have been dispatched.
TEST_F(BackgroundJob, AbandonWaitsForTheWorkAndDropsTheHandOver)
{
    Tgate gate;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    bool handed_over = false;
    ASSERT_TRUE(job.start(
        [&] {
            started = true;
            gate.wait();
            finished = true;
        },
        [&] { handed_over = true; }, noted()));
    // Opened from another thread once the work waits, while abandon waits.
    std::thread opener([&] {
        while (!started)
            std::this_thread::yield();
        gate.open();
    });
    job.abandon();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(job.running());
    opener.join();
    window.pumpAll();
    EXPECT_FALSE(handed_over);
}

// A hand-over may start the next job on the same object; that one's result
// comes in its own hand-over.
TEST_F(BackgroundJob, AHandOverStartsTheNextJob)
{
    std::vector<int> results;
    bool next_started = false;
    bool all_handed_over = false;
    ASSERT_TRUE(job.start([] { return 1; },
                          [&](int first) {
                              results.push_back(first);
                              next_started = job.start([first] { return first + 1; },
                                                       [&](int second) {
                                                           results.push_back(second);
                                                           all_handed_over = true;
                                                       },
                                                       noted());
                          },
                          noted()));
    ASSERT_TRUE(pumpUntilHandedOver(all_handed_over));
    EXPECT_TRUE(next_started);
    EXPECT_EQ(results, (std::vector<int>{1, 2}));
    EXPECT_FALSE(job.running());
}

// finishNow waits and runs the hand-over at once, on the caller; the posted
// event then finds nothing to hand over.
TEST_F(BackgroundJob, FinishNowRunsTheHandOverOnceAndAtOnce)
{
    int hand_overs = 0;
    int received = 0;
    ASSERT_TRUE(job.start([] { return 42; },
                          [&](int value) {
                              ++hand_overs;
                              received = value;
                          }, noted()));
    job.finishNow();
    EXPECT_EQ(hand_overs, 1);
    EXPECT_EQ(received, 42);
    EXPECT_FALSE(job.running());
    window.pumpAll();
    EXPECT_EQ(hand_overs, 1);
}

// Work that throws reaches the refusal with its reason, on the GUI thread, in
// place of the hand-over: nothing is thrown into the event loop, the job is
// free again and the next work is handed over as usual. Memory running out
// is said as such.
TEST_F(BackgroundJob, WorkThatThrowsIsRefusedWithItsReasonAndTheJobGoesOn)
{
    struct Tcase {
        const char* what;
        std::function<int()> work;
        std::string reason;
    };
    const std::vector<Tcase> cases = {
        {"memory", [] () -> int { throw std::bad_alloc(); }, "not enough memory"},
        {"reserve beyond the vector's size",
         [] {
             std::vector<int> values;
             values.reserve(values.max_size() + 1);
             return 0;
         },
         "more data than can be held in memory"},
        {"an exception with its text", [] () -> int { throw std::runtime_error("the disk went away"); },
         "the disk went away"},
        {"something else thrown", [] () -> int { throw 7; }, "an unknown failure"},
    };
    const std::thread::id gui = std::this_thread::get_id();
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        bool handed_over = false;
        bool ended = false;
        std::string reason;
        std::thread::id refused_on;
        ASSERT_TRUE(job.start(c.work, [&](int) { handed_over = ended = true; },
                              [&](const std::string& why) {
                                  reason = why;
                                  refused_on = std::this_thread::get_id();
                                  ended = true;
                              }));
        ASSERT_TRUE(pumpUntilHandedOver(ended));
        EXPECT_FALSE(handed_over);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(refused_on, gui);
        EXPECT_FALSE(job.running());
        EXPECT_EQ(Tbackground_job::runningCount(), 0);
    }
    // Work without a result fails the same way, and the job takes the next.
    std::string reason;
    bool refused = false;
    ASSERT_TRUE(job.start([] { throw std::bad_alloc(); }, [] { FAIL() << "handed over"; },
                          [&](const std::string& why) {
                              reason = why;
                              refused = true;
                          }));
    job.finishNow();
    EXPECT_TRUE(refused);
    EXPECT_EQ(reason, "not enough memory");
    int received = 0;
    bool handed_over = false;
    ASSERT_TRUE(job.start([] { return 5; },
                          [&](int value) {
                              received = value;
                              handed_over = true;
                          },
                          noted()));
    ASSERT_TRUE(pumpUntilHandedOver(handed_over));
    EXPECT_EQ(received, 5);
}

// A hand-over that throws (the memory of the table it fills) does not unwind
// the event loop that dispatched it: the failure is logged and the job takes
// the next work.
TEST_F(BackgroundJob, AHandOverThatThrowsIsLoggedAndTheJobGoesOn)
{
    recorded::clear_log();
    bool reached = false;
    ASSERT_TRUE(job.start([] { return 1; },
                          [&](int) {
                              reached = true;
                              throw std::bad_alloc();
                          },
                          noted()));
    ASSERT_NO_THROW(ASSERT_TRUE(pumpUntilHandedOver(reached)));
    EXPECT_TRUE(recorded::log_contains("ERROR : the result of a background job could not be taken: not enough memory"));
    EXPECT_FALSE(job.running());
    bool handed_over = false;
    ASSERT_TRUE(job.start([] { return 2; }, [&](int) { handed_over = true; }, noted()));
    ASSERT_TRUE(pumpUntilHandedOver(handed_over));
}
