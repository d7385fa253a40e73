#pragma once

// The firmware update against the simulated logger over a pseudo-terminal:
// firmware files built from lines and checks after the simulator's CRC rule,
// the window that records what the update shows and when it waits, and the
// stack with the update installed. The window's timer is fired by the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "link/firmware_update.h"
#include "link/rfu_window_port.h"
#include "tests/e2e/logger_stack_test_base.h"
#include "tools/logger_sim/firmware_memory.h"

namespace firmware_test {

using Bytes = std::vector<uint8_t>;

struct Tline {
    uint32_t address;
    Bytes data;  // 16 bytes
};

inline Bytes line_bytes(uint8_t seed)
{
    Bytes bytes;
    bytes.reserve(16);
    for (uint8_t i = 0; i < 16; ++i)
        bytes.push_back(static_cast<uint8_t>(seed * 31 + i * 7));
    return bytes;
}

// One stage's lists: the lines, and CRC checks at the given addresses after
// the simulator's rule over a memory holding just these lines; the check at
// wrong_check gets a wrong value.
inline std::string stage_xml(const char* name, const std::vector<Tline>& lines, const std::vector<uint32_t>& checks,
                             int wrong_check = -1)
{
    sim::FirmwareMemory memory;
    std::string xml = std::string("<") + name + "><DATA>";
    for (const Tline& line : lines) {
        memory.write(line.address, line.data);
        xml += "<LINE address=\"" + std::to_string(line.address) + "\" data=\"" + hex_text(line.data) + "\"/>";
    }
    xml += "</DATA><CRC>";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        unsigned crc = sim::firmware_crc(memory, checks[i]);
        if (static_cast<int>(i) == wrong_check)
            crc ^= 0x0101;
        xml += "<CHECK address=\"" + std::to_string(checks[i]) + "\" value=\"" + std::to_string(crc) + "\"/>";
    }
    return xml + "</CRC></" + name + ">";
}

// What the window would show; the timer is armed by a wait and, as in the
// window, stopped by a failure.
class Trecording_window : public Trfu_window_port {
public:
    void rfu_log(const char* text) override
    {
        if (text)
            lines.push_back(text);
        else
            lines.clear();
    }
    void rfu_progress(int kind, int value) override { progress.push_back({kind, value}); }
    void rfu_wait(int ms) override
    {
        waits.push_back(ms);
        timer_armed = true;
    }
    void rfu_failed(const char* text) override
    {
        failures.push_back(text);
        timer_armed = false;
    }

    std::vector<std::string> lines;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> waits;
    std::vector<std::string> failures;
    bool timer_armed = false;
};

class Tfirmware_update_test : public Tlogger_stack_test {
protected:
    void SetUp() override
    {
        module.setRedpHooks(&update);
        update.setWindow(&window);
        openLink("9600", listener);
    }

    void load(const std::string& text)
    {
        ASSERT_TRUE(write_file_bytes(folder.file("firmware.xml"), text));
        ASSERT_EQ(update.rfu_load_file(folder.file("firmware.xml").c_str()), 0);
    }

    bool reaches(uint32_t state)
    {
        return runUntil([&] { return update.state() == state || !window.failures.empty(); }) &&
               update.state() == state;
    }

    std::string failureText() const { return window.failures.empty() ? "" : window.failures.back(); }

    // Runs the started update to its end (or to the state until), firing the
    // window's timer whenever the update waits for it, once the line is quiet
    // (what the logger owes for the step before has come).
    void runToEnd(uint32_t until = 0)
    {
        for (int wait = 0; wait < 8; ++wait) {
            ASSERT_TRUE(runUntil([&] { return update.state() == until || update.state() == 0 || window.timer_armed; }))
                << "stuck in state " << update.state();
            if (update.state() == until || update.state() == 0)
                return;
            ASSERT_TRUE(pump.untilQuiet(io, logger, [] { return false; }));
            window.timer_armed = false;
            update.rfu_on_timer();
        }
        FAIL() << "the update waited more often than it can, state " << update.state();
    }

    // The port opened again when a fault closed it.
    void reconnect()
    {
        if (io.com.serial.is_open())
            return;
        const int opened = listener.count("io:SUCCESS");
        ASSERT_FALSE(io.request(1));
        ASSERT_TRUE(pump.until([&] { return listener.count("io:SUCCESS") == opened + 1; }));
    }

    std::vector<std::size_t> writeLengths() const
    {
        std::vector<std::size_t> lengths;
        for (const sim::Received& frame : logger.received())
            if (frame.valid && frame.port == sim::port::redp && frame.command() == sim::redp::mem_write)
                lengths.push_back(frame.body().size() - 4);
        return lengths;
    }

    Ttemp_dir folder;
    Tfirmware_update update{master};
    Trecording_window window;
};

}  // namespace firmware_test
