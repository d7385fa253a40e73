// The simulated logger's two programs: what a restart starts after the
// steps of a firmware update, and on which address.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/logger_sim/byte_order.h"
#include "tools/logger_sim/logger_state.h"
#include "tools/logger_sim/redp_commands.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The four commands an update sequence is built from; run() turns each into one REDP command body.
enum class Tstep { init, clear, jump, write };

// Runs one step through the REDP commands as the program that runs takes it.
bool run(sim::State& state, Tstep step)
{
    Bytes body;
    // Every step but write goes through the set command, with a four-byte big-endian address and
    // one byte.
    uint8_t command = sim::redp::set;
    switch (step) {
    case Tstep::init:
        sim::put_be32(body, 0x65B2);
        body.push_back(0xF0);
        break;
    case Tstep::clear:
        sim::put_be32(body, 0x65BC);
        body.push_back(0xF1);
        break;
    case Tstep::jump:
        sim::put_be32(body, 0x65C6);
        body.push_back(0xF2);
        break;
    case Tstep::write:
        command = sim::redp::mem_write;
        sim::put_be32(body, 0x1000);
        // Write sends 16 bytes of 0x5A after its big-endian address.
        body.insert(body.end(), 16, 0x5A);
        break;
    }
    // A step counts as taken only when the simulator answers with the ok code; any other code is a
    // refusal.
    return sim::run_redp_command(state, command, body).code == sim::ccp::ok;
}

uint32_t probe(sim::State& state)
{
    // A get with the one-byte body 10; its four data bytes are read big-endian, and an answer of
    // any other length gives 0.
    const sim::Outcome outcome = sim::run_redp_command(state, sim::redp::get, Bytes{10});
    return outcome.data.size() == 4 ? sim::get_be32(outcome.data.data()) : 0;
}

TEST(FirmwarePrograms, ARestartStartsTheUpdateProgramOnlyWhileTheFirmwareIsHalfWritten)
{
    struct Tcase {
        const char* name;
        std::vector<Tstep> steps;
        sim::Program after_restart;
    };
    // Each case starts from a fresh state and then restarts. Only the two cases that begin with
    // jump and reach clear without a second jump expect the updater.
    const Tcase cases[] = {
        {"as it left the factory", {}, sim::Program::firmware},
        {"the update program written by the firmware",
         {Tstep::init, Tstep::clear, Tstep::write},
         sim::Program::firmware},
        {"jumped into the update program", {Tstep::init, Tstep::clear, Tstep::write, Tstep::jump},
         sim::Program::firmware},
        {"the update program's init", {Tstep::jump, Tstep::init}, sim::Program::firmware},
        {"the firmware memory cleared", {Tstep::jump, Tstep::init, Tstep::clear}, sim::Program::updater},
        {"the firmware half written", {Tstep::jump, Tstep::init, Tstep::clear, Tstep::write}, sim::Program::updater},
        {"jumped into the new firmware",
         {Tstep::jump, Tstep::init, Tstep::clear, Tstep::write, Tstep::jump},
         sim::Program::firmware},
    };
    for (const Tcase& one : cases) {
        SCOPED_TRACE(one.name);
        sim::State state;
        // The test expects this address to survive a restart into the firmware and to become 1
        // after a restart into the updater.
        state.address = 254;
        for (Tstep step : one.steps)
            ASSERT_TRUE(run(state, step));
        sim::restart_logger(state);
        EXPECT_EQ(state.update.running, one.after_restart);
        const bool updater = one.after_restart == sim::Program::updater;
        EXPECT_EQ(state.address, updater ? 1 : 254);
        EXPECT_EQ(probe(state), updater ? state.update.updater_version : state.update.firmware_version);
        // A restarted program takes a write only after its own init and clear.
        EXPECT_FALSE(run(state, Tstep::write));
        // A restart changes no memory.
        sim::State again = state;
        // A second restart must leave the same running program and the same written counts as the
        // first.
        sim::restart_logger(again);
        EXPECT_EQ(again.update.running, state.update.running);
        EXPECT_EQ(again.update.firmware.writtenCount(), state.update.firmware.writtenCount());
        EXPECT_EQ(again.update.updater.writtenCount(), state.update.updater.writtenCount());
    }
}

}  // namespace
