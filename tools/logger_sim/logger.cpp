/*
 * Runs a simulated logger behind a pseudo-terminal. start() launches one thread that, on each
 * pass, carries out requested power cycles, fires late-answer timers and due acquisitions, feeds
 * any BTP stream and writes queued frames. It then waits on the line and passes each complete
 * received message to onMessage. Received messages go to the journal and, when addressed to this
 * logger, to the PIPO/BASICIO, BTP or CCP handlers, whose answers reach the transmitter through
 * queueFrame. All members are shared with the public calls under one mutex, which the thread drops
 * only while blocked in device.wait; public changes call device.wake so the thread acts at once,
 * and changed is notified after every pass.
 */
#include "tools/logger_sim/logger.h"

#include "tools/logger_sim/acquisition_schedule.h"
#include "tools/logger_sim/byte_order.h"
#include "tools/logger_sim/dump_messages.h"
#include "tools/logger_sim/gtp_commands.h"
#include "tools/logger_sim/plain_ports.h"
#include "tools/logger_sim/redp_commands.h"

#include <algorithm>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Logger::Logger() = default;

Logger::~Logger()
{
    // Joins the thread before members are destroyed, so it never runs on freed state.
    stop();
}

bool Logger::start(const Options& options)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Assigning to a joinable std::thread would terminate the process, so a second start is
    // refused and the first thread kept.
    if (running) {
        failure = "the logger is already running";
        return false;
    }
    if (!device.open(options.ports_dir, options.com)) {
        failure = device.error();
        return false;
    }
    // A previous stop() leaves stopping set, and the listener is counted only once the new thread
    // sees a program open the line.
    stopping = false;
    listener = false;
    running = true;
    // The thread's first step takes the mutex, so it waits until this function returns.
    thread = std::thread(&Logger::run, this);
    return true;
}

void Logger::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running)
            return;
        // Set under the lock; the thread checks it right after device.wait returns and before each
        // pass.
        stopping = true;
    }
    device.wake();
    // Joined without the lock, which the thread needs to finish its pass.
    thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    // With no thread left, pending output, any stream and partial input are dropped so a later
    // start begins fresh; journal, runs and state are kept.
    device.close();
    transmitter.discard();
    btp.reset();
    collector.reset();
    late_timers.clear();
    running = false;
}

std::string Logger::error() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
}

std::string Logger::devicePath() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return device.pty().devicePath();
}

int Logger::comNumber() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return device.ports().com();
}

unsigned Logger::lineBaud() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return device.pty().baud();
}

unsigned Logger::lineGeneration() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return generation;
}

void Logger::update(const std::function<void(State&)>& change)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        change(state);
    }
    // Wakes the thread so a changed schedule or setting is acted on without waiting out its
    // current timeout.
    device.wake();
}

void Logger::releaseLate()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        Time now = Clock::now();
        // Only ports whose responder still holds a late answer are released; releasePort also arms
        // the repeat for the answer it sends.
        for (auto& entry : late_timers)
            if (responders[entry.first].holdsLate())
                releasePort(entry.first, now);
    }
    device.wake();
}

void Logger::powerCycle()
{
    std::unique_lock<std::mutex> lock(mutex);
    // With no thread, the caller carries out the cycle itself under the lock.
    if (!running) {
        cyclePower();
        return;
    }
    // The thread waits on the line's descriptor without the lock: only it may
    // put a new line in place, so it is asked to and waited for.
    const unsigned asked = ++power_cycles_asked;
    lock.unlock();
    device.wake();
    lock.lock();
    // Counts rather than a flag let several callers each wait for a cycle at least as late as
    // their own request; stopping ends the wait if the thread quits first.
    changed.wait(lock, [&] { return power_cycles_done >= asked || stopping; });
}

void Logger::cyclePower()
{
    // New pty first, which drops the listener and its stream, then CCP sessions and late timers
    // cleared, then the program's state restarted.
    reopenLine();
    restartProgram();
    restart_logger(state);
}

bool Logger::holdLine(bool held)
{
    constexpr unsigned char xoff = 0x13;
    std::lock_guard<std::mutex> lock(mutex);
    const int fd = device.pty().fd();
    termios settings{};
    // The master's settings are those of the program's side of the line.
    if (fd < 0 || tcgetattr(fd, &settings) != 0)
        return false;
    if (!held) {
        // Flow control switched off lets the held output go at once.
        settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
        return tcsetattr(fd, TCSANOW, &settings) == 0;
    }
    // Writing XOFF into the master makes it input on the program's side; with IXON set there, it
    // stops the program's output until IXON is cleared.
    settings.c_iflag |= IXON;
    settings.c_cc[VSTOP] = xoff;
    return tcsetattr(fd, TCSANOW, &settings) == 0 && ::write(fd, &xoff, 1) == 1;
}

bool Logger::sendFrame(uint8_t port, const Bytes& payload)
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        queued = queueUnsolicited(port, payload);
    }
    device.wake();
    return queued;
}

bool Logger::sendDump(uint8_t code, const Bytes& content)
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        queued = queueUnsolicited(port::basicio, make_dump(state, code, content));
    }
    device.wake();
    return queued;
}

bool Logger::queueUnsolicited(uint8_t port, const Bytes& payload)
{
    // Both empty and oversized payloads return false without queueing anything.
    if (payload.empty() || payload.size() > max_payload)
        return false;
    // Destination 0 and no answered command; it goes out only once a listener is present, since
    // writeLine runs only then.
    queueFrame(Frame{0, state.address, port, payload}, std::nullopt, Clock::now());
    return true;
}

std::vector<Received> Logger::received() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return journal;
}

void Logger::clearReceived()
{
    std::lock_guard<std::mutex> lock(mutex);
    journal.clear();
    // The journal restarts at index 0, so the cursor must too or later entries would be skipped.
    wait_cursor = 0;
}

std::optional<Received> Logger::waitFor(const Match& match, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    Time deadline = Clock::now() + timeout;
    while (true) {
        // Only entries after the last one returned are scanned: with cursor 3 and a match at 5,
        // the next call starts at 6, and entries 3 and 4 are never offered again.
        for (std::size_t i = wait_cursor; i < journal.size(); ++i)
            if (match.matches(journal[i])) {
                wait_cursor = i + 1;
                return journal[i];
            }
        if (Clock::now() >= deadline)
            return std::nullopt;
        // Woken after each thread pass or at the deadline; the loop rechecks both, as wakes can be
        // spurious.
        changed.wait_until(lock, deadline);
    }
}

bool Logger::waitUntil(const std::function<bool(const State&)>& predicate, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return predicate(state); });
}

bool Logger::waitForListener(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return listener; });
}

bool Logger::idle() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!running)
        return true;
    // A stream counts as work only while a listener can receive it, since topUpStream queues
    // nothing without one.
    if (!transmitter.idle() || (btp && listener))
        return false;
    // A timer with neither time set waits only for releaseLate() and doesn't count as busy.
    for (const auto& entry : late_timers)
        if (entry.second.release_at || entry.second.repeat_at)
            return false;
    return true;
}

LineCounts Logger::lineCounts() const
{
    std::lock_guard<std::mutex> lock(mutex);
    LineCounts counts;
    counts.listening = listener;
    counts.read = line_read;
    // Counted from the transmitter's running total when the listener came, so earlier output is
    // excluded.
    counts.written = transmitter.written() - line_written_base;
    return counts;
}

unsigned Logger::executions(const Command& command) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = runs.find(command);
    return found == runs.end() ? 0 : found->second;
}

// ---- the thread ----

void Logger::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        // Served on the thread because it alone replaces the pty it waits on; setting done to
        // asked serves every outstanding request with one cycle.
        if (power_cycles_done != power_cycles_asked) {
            cyclePower();
            power_cycles_done = power_cycles_asked;
            changed.notify_all();
        }
        Time now = Clock::now();
        serviceTimers(now);
        // run_due_acquisitions is called regardless, but its dumps are queued only while a
        // listener is present.
        for (const Bytes& dump : run_due_acquisitions(state, now))
            if (listener)
                queueUnsolicited(port::basicio, dump);
        topUpStream(now);
        if (listener) {
            writeLine(now);
            // The next frame of a stream is queued now, or the poll below
            // would wait for input that a stream never gets.
            topUpStream(now);
        }
        // False only when stopping was seen after the wait.
        if (!pollLine(lock, now))
            break;
        changed.notify_all();
    }
    // Lets powerCycle and other waiters see stopping and return.
    changed.notify_all();
}

bool Logger::pollLine(std::unique_lock<std::mutex>& lock, Time now)
{
    // Seen before the wait, which may block until the program writes.
    if (!listener && device.present())
        listenerCame();
    std::optional<Time> deadline = nextDeadline();
    std::optional<Time> next_write = transmitter.nextWrite();
    // Write readiness is asked for only when a write is due now; a later write time is covered by
    // the deadline instead.
    bool want_write = listener && next_write && *next_write <= now;
    lock.unlock();
    // No deadline from the transmitter, timers or acquisitions passes -1, an unbounded wait that
    // only input, a listener change or wake() ends.
    DeviceLine::Seen seen = device.wait(want_write, deadline ? milliseconds_until(*deadline, now) : -1);
    lock.lock();
    // stop() may have woken the wait; returning false ends run() without touching the line again.
    if (stopping)
        return false;
    now = Clock::now();
    if (seen.listener && !listener)
        listenerCame();
    if (seen.readable)
        readLine(now);
    // Only a listener that was seen can go: what was queued before anyone
    // opened the line waits for the first one.
    if (!seen.listener && listener)
        listenerGone();
    return true;
}

void Logger::readLine(Time now)
{
    uint8_t buffer[512];
    ssize_t count = 0;
    // Drains the master until read yields no more bytes; the collector joins a message split over
    // several reads.
    while ((count = ::read(device.pty().fd(), buffer, sizeof buffer)) > 0) {
        line_read += static_cast<unsigned long>(count);
        for (ssize_t i = 0; i < count; ++i)
            if (std::optional<Bytes> message = collector.take(buffer[i]))
                onMessage(*message, now);
    }
}

void Logger::writeLine(Time now)
{
    // Only a cut line needs handling: either the device is gone for good or a new pty replaces the
    // old.
    if (transmitter.write(device.pty().fd(), now, device.pty().baud(), state.pace_output) != Transmitter::Result::line_cut)
        return;
    if (state.misbehaviour.close_for_good) {
        // The device is gone: its pty closes and nothing takes its place.
        device.pty().close();
        ++generation;
        listenerGone();
        return;
    }
    reopenLine();
}

void Logger::listenerCame()
{
    listener = true;
    // Partial input from before is dropped and counters restart, so lineCounts covers only this
    // listener.
    collector.reset();
    line_read = 0;
    line_written_base = transmitter.written();
    changed.notify_all();
}

void Logger::listenerGone()
{
    // Nobody hears what would go out now; a pty would keep it for the next reader.
    listener = false;
    // Also ends any stream, which topUpStream would otherwise keep refilling.
    transmitter.discard();
    btp.reset();
    collector.reset();
}

void Logger::reopenLine()
{
    PtyLine fresh;
    if (fresh.open()) {
        // The COM link is pointed at the new path before the old master closes; a failed repoint
        // is recorded but the new pty is still used.
        if (!device.ports().repoint(fresh.devicePath()))
            failure = device.ports().error();
        device.pty() = std::move(fresh);  // closes the old master: the program sees the line drop
    } else {
        // With no new pty the old one is closed anyway, leaving the line down until the next power
        // cycle.
        failure = fresh.error();
        device.pty().close();
    }
    // Counted in both cases, so lineGeneration shows the line dropped.
    ++generation;
    listenerGone();
}

void Logger::serviceTimers(Time now)
{
    for (auto& entry : late_timers) {
        uint8_t port = entry.first;
        LateTimer& timer = entry.second;
        // A due release sends the held answer and sets repeat_at to a later time, so the check
        // below skips it this pass.
        if (timer.release_at && now >= *timer.release_at)
            releasePort(port, now);
        if (!timer.repeat_at || now < *timer.repeat_at)
            continue;
        std::optional<CcpResponder::Out> out = responders[port].outstanding();
        // Repeats stop once the answer is acknowledged or the count is spent: with late_repeats 5
        // the answer goes once plus up to 5 copies, one per late_repeat.
        if (!out || timer.repeats_left == 0) {
            timer.repeat_at.reset();
            continue;
        }
        sendCcp(port, state.address, timer.to, *out, now);
        --timer.repeats_left;
        timer.repeat_at = now + state.late_repeat;
    }
}

void Logger::topUpStream(Time now)
{
    // Refills only while the transmitter reports idle; a null payload from next() ends the stream.
    while (btp && listener && transmitter.idle()) {
        std::optional<Bytes> payload = btp->next(state);
        if (!payload) {
            btp.reset();
            return;
        }
        // Sent to the address that started the stream and tagged as answering the BTP start
        // command.
        queueFrame(Frame{btp_destination, state.address, port::btp, *payload}, Command{port::btp, btp::start}, now);
    }
}

std::optional<Logger::Time> Logger::nextDeadline() const
{
    std::optional<Time> deadline = transmitter.nextWrite();
    auto consider = [&deadline](const std::optional<Time>& time) {
        if (time && (!deadline || *time < *deadline))
            deadline = time;
    };
    for (const auto& entry : late_timers) {
        consider(entry.second.release_at);
        consider(entry.second.repeat_at);
    }
    consider(next_acquisition_due(state, Clock::now()));
    return deadline;
}

// ---- messages ----

void Logger::onMessage(const Bytes& raw, Time now)
{
    Received entry;
    entry.raw = raw;
    Frame frame;
    entry.valid = decode_frame(raw, frame) == FrameCheck::ok;
    // Header fields come from bytes 0, 1 and 3 even when decoding fails, so malformed frames are
    // journalled too; the payload leaves out the 4-byte head and the last byte.
    if (raw.size() >= 4) {
        entry.dest = raw[0];
        entry.src = raw[1];
        entry.port = raw[3];
    }
    if (raw.size() >= 5)
        entry.payload.assign(raw.begin() + 4, raw.end() - 1);
    journal.push_back(entry);
    // Only valid frames for this address are acted on.
    if (!entry.valid || frame.dest != state.address)
        return;
    switch (frame.port) {
    case port::pipo:
    case port::basicio:
        onPlain(frame, now);
        break;
    case port::btp:
        onBtp(frame);
        break;
    case port::gtp:
    case port::redp:
        onCcp(frame, now);
        break;
    default:
        break;
    }
}

void Logger::onPlain(const Frame& frame, Time now)
{
    Command command{frame.port, frame.payload[0]};
    ++runs[command];
    std::vector<Bytes> answers;
    // BASICIO may give several answers, PIPO at most one.
    if (frame.port == port::basicio)
        answers = run_basicio(state, frame.payload);
    else if (std::optional<Bytes> answer = run_pipo(state, frame.payload))
        answers.push_back(*answer);
    for (const Bytes& answer : answers)
        queueFrame(Frame{frame.src, state.address, frame.port, answer}, command, now);
}

void Logger::onBtp(const Frame& frame)
{
    uint8_t command = frame.payload[0];
    ++runs[Command{port::btp, command}];
    // A start needs exactly 9 bytes, the command and two big-endian 32-bit values; any other
    // length is only counted.
    if (command == btp::start && frame.payload.size() == 9) {
        btp.emplace(state, get_be32(&frame.payload[1]), get_be32(&frame.payload[5]));
        btp_destination = frame.src;
    } else if (command == btp::stop) {
        btp.reset();
    }
}

void Logger::onCcp(const Frame& frame, Time now)
{
    CcpResponder& responder = responders[frame.port];
    // Taken before commands run, since one may change state.address; answers still come from the
    // address that was asked.
    uint8_t own_address = state.address;
    Effects effects;
    std::vector<CcpResponder::Out> outs = responder.onFrame(
        frame.payload, [&](uint8_t command, const Bytes& body) { return execute(frame.port, command, body, effects); });
    if (effects.restart) {
        // Unless answer_jumps is set, a restarting command gets no answer; restartProgram then
        // clears every responder and late timer, this port's included.
        if (!state.update.answer_jumps)
            outs.clear();
        restartProgram();
    }
    if (effects.late) {
        LateTimer timer;
        timer.to = frame.src;
        // A manual rule leaves release_at unset, so only releaseLate() sends the answer.
        if (!effects.late->manual)
            timer.release_at = now + effects.late->delay;
        late_timers[frame.port] = timer;
    } else if (!responder.holdsLate() && !responder.outstanding()) {
        late_timers.erase(frame.port);
    }
    for (const CcpResponder::Out& out : outs) {
        sendCcp(frame.port, own_address, frame.src, out, now);
        if (out.late)
            armRepeat(frame.port, now);
    }
    for (const Bytes& dump : effects.dumps)
        queueFrame(Frame{frame.src, state.address, port::basicio, dump}, std::nullopt, now);
}

CcpResponder::Exchange Logger::execute(uint8_t port, uint8_t command, const Bytes& body, Effects& effects)
{
    Command key{port, command};
    CcpResponder::Exchange exchange;
    // A refused command answers ccp::fail without running and without being counted.
    if (state.misbehaviour.refuse.count(key)) {
        exchange.code = ccp::fail;
        return exchange;
    }
    ++runs[key];
    Outcome outcome =
        port == port::gtp ? run_gtp_command(state, command, body) : run_redp_command(state, command, body);
    exchange.code = outcome.code;
    exchange.data = outcome.data;
    const Misbehaviour& misbehaviour = state.misbehaviour;
    auto parts = misbehaviour.multipart.find(key);
    if (parts != misbehaviour.multipart.end())
        exchange.part_size = parts->second;
    // A pending rule from misbehaviour takes precedence over the command's own late outcome.
    auto pending = misbehaviour.pending.find(key);
    if (pending != misbehaviour.pending.end())
        effects.late = pending->second;
    else if (outcome.late)
        effects.late = LateRule{state.hold_acquisitions, state.acquisition_time};
    // A restarting command is never late, as restartProgram clears the timers a late answer needs.
    if (outcome.restart)
        effects.late.reset();
    exchange.late = effects.late.has_value();
    effects.dumps = outcome.dumps;
    effects.restart = outcome.restart;
    return exchange;
}

void Logger::restartProgram()
{
    // A new program knows no CCP session and no transfer of the old one.
    for (auto& entry : responders)
        entry.second.reset();
    late_timers.clear();
    btp.reset();
}

void Logger::sendCcp(uint8_t port, uint8_t from, uint8_t to, const CcpResponder::Out& out, Time now)
{
    CcpResponder::Out sent = out;
    // Each answer while the count is above 0 goes out with its sequence one higher: 2 spoils the
    // next two answers, repeats included.
    if (state.misbehaviour.wrong_sequence_answers > 0) {
        --state.misbehaviour.wrong_sequence_answers;
        ++sent.seq;
    }
    queueFrame(Frame{to, from, port, sent.payload()}, Command{port, out.answers}, now);
}

void Logger::armRepeat(uint8_t port, Time now)
{
    // operator[] creates the timer when the port has none.
    LateTimer& timer = late_timers[port];
    timer.repeat_at = now + state.late_repeat;
    timer.repeats_left = state.late_repeats;
}

void Logger::releasePort(uint8_t port, Time now)
{
    LateTimer& timer = late_timers[port];
    // Cleared first so the release never fires twice, even when the responder holds nothing.
    timer.release_at.reset();
    std::optional<CcpResponder::Out> out = responders[port].release();
    if (!out)
        return;
    sendCcp(port, state.address, timer.to, *out, now);
    armRepeat(port, now);
}

void Logger::queueFrame(Frame frame, std::optional<Command> answers, Time now)
{
    // Every outgoing frame passes here, together with the misbehaviour rules the transmitter
    // applies.
    transmitter.send(std::move(frame), answers, state.misbehaviour, now);
}

}  // namespace sim
