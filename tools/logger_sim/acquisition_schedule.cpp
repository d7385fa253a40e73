/*
 * Decides when a simulated logger takes acquisitions, and takes them. run_due_acquisitions is
 * called with the current steady time. While flow passes remain it advances the flow loop that
 * start_flow_loop began; otherwise it takes a regular acquisition once the logger clock reaches
 * the Next On variable. Each acquisition appends its records to the flash and bumps the
 * acquisition counter; when record dumps are on, it also yields a dump per record and an
 * acquisition-done dump. next_acquisition_due gives the steady time of the next due acquisition
 * from the same state.schedule.
 */
#include "tools/logger_sim/acquisition_schedule.h"

#include "tools/logger_sim/dump_messages.h"
#include "tools/logger_sim/flash_records.h"
#include "tools/logger_sim/logger_state.h"

#include <cmath>

namespace sim {

namespace {

constexpr uint8_t type_station = 130;
constexpr uint8_t type_temperature = 145;

// The interval of the acquisition mode, s; 0 when none is set.
uint32_t mode_interval(const State& state)
{
    // Mode 1 reads acq_interval1; every other mode value reads acq_interval0.
    auto found = state.variables.find(state.acq_mode == 1 ? var::acq_interval1 : var::acq_interval0);
    return found == state.variables.end() ? 0 : found->second;
}

bool regular_scheduled(const State& state)
{
    // A running flow loop pauses the regular schedule. A zero interval also counts as unscheduled,
    // which keeps the division in run_due_acquisitions from dividing by zero.
    if (!state.schedule.run || state.schedule.flow_left > 0 || mode_interval(state) == 0)
        return false;
    auto enabled = state.variables.find(var::acq_enable);
    return enabled != state.variables.end() && enabled->second != 0;
}

uint32_t next_on(const State& state)
{
    auto found = state.variables.find(var::acq_next);
    return found == state.variables.end() ? 0 : found->second;
}

// A reading of the flow loop: a tracer passing the probe, its peak on lamp C
// (the lamp the flow follows) a minute of passes into the loop.
Bytes flow_records(uint32_t seconds, uint32_t station_id, unsigned pass)
{
    // from_peak is 0 at pass 20 and ±1 eight passes away, so passage is 600 at pass 20 and about
    // 221 (600·e⁻¹) at passes 12 and 28. Lamp C gets the whole passage and lamp A a tenth of it.
    const double from_peak = (static_cast<double>(pass) - 20.0) / 8.0;
    const float passage = static_cast<float>(600.0 * std::exp(-from_peak * from_peak));
    Bytes records = time_record(seconds);
    for (const Bytes& record :
         {value_record(type_station, station_id), float_record(type_temperature, 12.5f),
          fluorometer_record({812.0f + passage * 0.1f, 640.5f, 455.25f + passage, 120.0f, 12.5f, 15.0f, 14.5f,
                              13.75f, 9.5f})})
        records.insert(records.end(), record.begin(), record.end());
    return records;
}

// Stores one acquisition's records; the dumps it gives.
void acquire(State& state, const Bytes& records, std::vector<Bytes>& dumps)
{
    // The sum is widened to 64 bits so it cannot wrap. A full flash drops the acquisition with no
    // counter bump and no dumps.
    if (uint64_t{state.writtenEnd()} + records.size() > state.flash_size)
        return;  // a full flash takes nothing more
    state.flash.insert(state.flash.end(), records.begin(), records.end());
    ++state.variables[var::acq_counter];
    if (!state.dump_records)
        return;
    // acq_running is forced true only while the flagged-record dumps are made, then restored
    // before the done dump, so a flow loop's flag is left as it was.
    const bool was_running = state.acq_running;
    state.acq_running = true;
    // Records whose dump would exceed max_payload (record size + 2) are left out of the dumps but
    // stay in the flash.
    for (const Bytes& record : split_records(records))
        if (record.size() + 2 <= max_payload)
            dumps.push_back(make_dump(state, dump::flagged_record, record));
    state.acq_running = was_running;
    dumps.push_back(make_dump(state, dump::acquisition_done, {}));
}

}  // namespace

void start_flow_loop(State& state)
{
    if (!state.schedule.run)
        return;
    // The loop's first pass was the control's own acquisition.
    state.schedule.flow_left = flow_loop_passes - 1;
    // flow_taken is the pass number handed to flow_records, so the next pass made is pass 1.
    state.schedule.flow_taken = 1;
    // With flow_next unset, the next run_due_acquisitions call schedules the following pass one
    // flow_interval after that call.
    state.schedule.flow_next.reset();
    state.acq_running = true;
}

std::vector<Bytes> run_due_acquisitions(State& state, SteadyTime now)
{
    std::vector<Bytes> dumps;
    Schedule& schedule = state.schedule;
    if (!schedule.run)
        return dumps;
    // Passes remain, but something else cleared acq_running, so the loop is abandoned.
    if (schedule.flow_left > 0 && !state.acq_running) {
        // A break ended the loop.
        schedule.flow_left = 0;
        schedule.flow_next.reset();
    }
    if (schedule.flow_left > 0) {
        if (!schedule.flow_next)
            schedule.flow_next = now + schedule.flow_interval;
        // At most one pass per call: flow_next moves by one interval, so a late caller catches up
        // over successive calls.
        if (now >= *schedule.flow_next) {
            acquire(state, flow_records(state.clock.now(), state.stationId(), schedule.flow_taken), dumps);
            ++schedule.flow_taken;
            *schedule.flow_next += schedule.flow_interval;
            if (--schedule.flow_left == 0) {
                schedule.flow_next.reset();
                state.acq_running = false;
            }
        }
        return dumps;
    }
    if (!regular_scheduled(state))
        return dumps;
    const uint32_t seconds = state.clock.now();
    uint32_t next = next_on(state);
    if (seconds < next)
        return dumps;
    acquire(state, acquisition_records(seconds, state.stationId()), dumps);
    // Missed acquisitions are not made up for: Next On is the first one after now.
    const uint32_t interval = mode_interval(state);
    // Example: next 1000, interval 60, clock 1130 gives (130/60 + 1)·60 = 180, so Next On becomes
    // 1180. A clock of exactly 1000 gives 1060.
    next += ((seconds - next) / interval + 1) * interval;
    state.variables[var::acq_next] = next;
    return dumps;
}

std::optional<SteadyTime> next_acquisition_due(const State& state, SteadyTime now)
{
    const Schedule& schedule = state.schedule;
    if (schedule.flow_left > 0)
        return schedule.flow_next ? *schedule.flow_next : now;
    if (!regular_scheduled(state))
        return std::nullopt;
    const uint32_t seconds = state.clock.now();
    const uint32_t next = next_on(state);
    // The gap on the logger clock becomes a steady-time offset; an overdue Next On is due now.
    return next <= seconds ? now : now + std::chrono::seconds(next - seconds);
}

}  // namespace sim
