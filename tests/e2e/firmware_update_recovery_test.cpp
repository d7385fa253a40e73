// A firmware update broken off by a fault, then "Program" again with the same
// file: the second update leaves the file's bytes in both memories and the
// logger running the new firmware, or says plainly that it cannot. Which
// program runs at the start is asked of the logger, never assumed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/firmware_update_fixture.h"
#include "tests/support/seed_count.h"

namespace {

using namespace firmware_test;

const std::vector<Tline> updater_lines = {{0, line_bytes(1)}, {16, line_bytes(2)}};
const std::vector<uint32_t> updater_checks = {0};
const std::vector<Tline> firmware_lines = {
    {4096, line_bytes(9)}, {8192, line_bytes(10)}, {12288, line_bytes(11)}, {16384, line_bytes(12)}};
const std::vector<uint32_t> firmware_checks = {4096, 8192, 12288, 16384};

struct Tfirmware_file {
    std::vector<Tline> updater;
    std::vector<uint32_t> updater_checks;
    std::vector<Tline> firmware;
    std::vector<uint32_t> firmware_checks;

    std::string text() const
    {
        return "<FIRMWARE_FILE>" + stage_xml("RFU", updater, updater_checks) +
               stage_xml("FIRMWARE", firmware, firmware_checks) + "</FIRMWARE_FILE>";
    }
};

const Tfirmware_file standard_file{updater_lines, updater_checks, firmware_lines, firmware_checks};

enum class Tfault { closed, gone_and_back, silent };

const char* fault_name(Tfault fault)
{
    switch (fault) {
    case Tfault::closed:
        return "port closed";
    case Tfault::gone_and_back:
        return "port gone, logger restarted";
    default:
        return "logger silent";
    }
}

// A refusal that says what the logger was left with and what to do.
::testing::AssertionResult plain_refusal(const std::string& text)
{
    if (text.rfind("ERROR : ", 0) == 0 && (text.find("press \"Program\" again") != std::string::npos ||
                                          text.find("have it checked") != std::string::npos))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not a plain refusal: \"" << text << "\"";
}

// The memory holds the lines' bytes and nothing else was written since its clear.
::testing::AssertionResult holds_exactly(const sim::FirmwareMemory& memory, const std::vector<Tline>& lines)
{
    if (!memory.isErased())
        return ::testing::AssertionFailure() << "the memory was never cleared";
    std::size_t bytes = 0;
    for (const Tline& line : lines) {
        bytes += line.data.size();
        const Bytes held = memory.read(line.address, line.data.size());
        if (held != line.data)
            return ::testing::AssertionFailure()
                   << "at " << line.address << ": " << hex_text(held) << " instead of " << hex_text(line.data);
    }
    if (memory.writtenCount() != bytes)
        return ::testing::AssertionFailure() << memory.writtenCount() << " bytes written, the file has " << bytes;
    return ::testing::AssertionSuccess();
}

class FirmwareUpdateRecovery : public Tfirmware_update_test {
protected:
    // Commits the fault on the logger at the answer after `after` answers to command.
    void arm(Tfault fault, sim::Command command, unsigned after)
    {
        logger.update([&](sim::State& s) {
            if (fault == Tfault::silent) {
                s.misbehaviour.silent_after_answer_to = command;
                s.misbehaviour.silent_after_frames = after;
            } else {
                s.misbehaviour.close_in_answer_to = command;
                s.misbehaviour.close_after_frames = after;
                s.misbehaviour.close_for_good = fault == Tfault::gone_and_back;
            }
        });
    }

    // After the fault: the logger back as it comes back, the port open again.
    void recover(Tfault fault)
    {
        if (fault == Tfault::gone_and_back) {
            // An open port hears its line go with the restart.
            const int drops = listener.count("io:DISCONNECTED");
            const bool open = io.com.serial.is_open();
            logger.powerCycle();
            if (open) {
                ASSERT_TRUE(pump.until(
                    [&] { return listener.count("io:DISCONNECTED") > drops && !io.com.serial.is_open(); }));
            }
            pump.window.pumpAll();
        }
        // A fault that did not come by now does not come.
        logger.update([](sim::State& s) { s.misbehaviour = sim::Misbehaviour(); });
        reconnect();
    }

    // "Program" with the loaded file: true when it ended "<DONE". The update
    // goes straight to the firmware stage exactly when the logger runs its
    // update program.
    bool program()
    {
        recorded::clear_log();
        window.failures.clear();
        const bool in_updater = logger.read([](const sim::State& s) { return s.update.running == sim::Program::updater; });
        update.rfu_start();
        runToEnd();
        const bool skipped = std::find(window.lines.begin(), window.lines.end(),
                                       "- RFU already running - Clearing memory") != window.lines.end();
        EXPECT_EQ(skipped, in_updater) << (in_updater ? "the update program ran" : "the firmware ran");
        return recorded::log_contains("<DONE");
    }

    // Both memories hold the file and the new firmware runs.
    void expectUpdated(const Tfirmware_file& file)
    {
        logger.read([&](const sim::State& s) {
            EXPECT_EQ(s.update.running, sim::Program::firmware);
            EXPECT_TRUE(holds_exactly(s.update.updater, file.updater)) << "update program's memory";
            EXPECT_TRUE(holds_exactly(s.update.firmware, file.firmware)) << "firmware memory";
            return 0;
        });
    }

    // A second update: done with the file's bytes everywhere, or refused
    // plainly; never "<DONE" over anything else.
    void expectSecondUpdateEnds(const Tfirmware_file& file, const std::string& what)
    {
        if (program()) {
            EXPECT_TRUE(window.failures.empty()) << what << ": " << failureText();
            expectUpdated(file);
        } else {
            EXPECT_TRUE(plain_refusal(failureText())) << what;
        }
    }
};

struct Tsecond_stage_fault {
    const char* step;
    sim::Command command;
    unsigned after;  // answers to the command in the second stage before the faulty one
};

// The answers of the second stage in order: the probe, init, clear, the two
// writes (4096 and 8192 alone, 12288 alone, 16384 alone: four), the checks,
// and the probe of the new firmware after its jump.
const Tsecond_stage_fault second_stage_faults[] = {
    {"probe of the update program", {sim::port::redp, sim::redp::get}, 0},
    {"init", {sim::port::redp, sim::redp::set}, 0},
    {"clear", {sim::port::redp, sim::redp::set}, 1},
    {"first write", {sim::port::redp, sim::redp::mem_write}, 0},
    {"third write", {sim::port::redp, sim::redp::mem_write}, 2},
    {"first check", {sim::port::redp, sim::redp::mem_read}, 0},
    {"last check", {sim::port::redp, sim::redp::mem_read}, 3},
    {"probe of the new firmware", {sim::port::redp, sim::redp::get}, 1},
};

TEST_F(FirmwareUpdateRecovery, AFaultInTheSecondStageThenASecondUpdateEndsWithTheFileEverywhere)
{
    load(standard_file.text());
    for (Tfault fault : {Tfault::closed, Tfault::gone_and_back, Tfault::silent}) {
        for (const Tsecond_stage_fault& row : second_stage_faults) {
            const std::string what = std::string(fault_name(fault)) + " at the " + row.step;
            SCOPED_TRACE(what);
            // The logger as it left the factory, running an old firmware.
            logger.update([](sim::State& s) { s.update = sim::FirmwareUpdate(); });
            window.failures.clear();
            recorded::clear_log();
            update.rfu_start();
            ASSERT_TRUE(reaches(900)) << failureText();
            ASSERT_TRUE(
                logger.waitUntil([](const sim::State& s) { return s.update.jumps == 1; }, std::chrono::seconds(10)));
            update.rfu_on_timer();
            ASSERT_EQ(update.state(), 950u);
            arm(fault, row.command, row.after);
            window.timer_armed = false;
            update.rfu_on_timer();
            runToEnd();
            EXPECT_FALSE(recorded::log_contains("<DONE")) << what;
            EXPECT_TRUE(plain_refusal(failureText())) << what;
            recover(fault);
            EXPECT_TRUE(program()) << what << ": " << failureText();
            expectUpdated(standard_file);
        }
    }
}

TEST_F(FirmwareUpdateRecovery, AFaultDuringTheWaitAfterTheFirstJumpThenASecondUpdate)
{
    load(standard_file.text());
    for (Tfault fault : {Tfault::gone_and_back, Tfault::silent}) {
        SCOPED_TRACE(fault_name(fault));
        logger.update([](sim::State& s) { s.update = sim::FirmwareUpdate(); });
        window.failures.clear();
        recorded::clear_log();
        update.rfu_start();
        ASSERT_TRUE(reaches(900)) << failureText();
        ASSERT_TRUE(logger.waitUntil([](const sim::State& s) { return s.update.jumps == 1; }, std::chrono::seconds(10)));
        if (fault == Tfault::gone_and_back) {
            // Restarted before the update program cleared anything: the old firmware runs.
            logger.powerCycle();
        } else {
            logger.update([](sim::State& s) { s.misbehaviour.silent = true; });
        }
        runToEnd();
        EXPECT_FALSE(recorded::log_contains("<DONE"));
        EXPECT_TRUE(plain_refusal(failureText()));
        recover(fault);
        EXPECT_TRUE(program()) << failureText();
        expectUpdated(standard_file);
    }
}

TEST_F(FirmwareUpdateRecovery, AnUpdateStartedWithTheUpdateProgramRunningWritesOnlyTheFirmware)
{
    // An earlier update left the logger in its update program, which holds
    // the file's update program; the firmware memory is half written.
    logger.update([](sim::State& s) {
        s.update.updater.clear();
        for (const Tline& line : updater_lines)
            s.update.updater.write(line.address, line.data);
        s.update.running = sim::Program::updater;
        s.update.firmware.clear();
        s.update.firmware.write(4096, line_bytes(40));
        s.update.firmware_whole = false;
    });
    load(standard_file.text());
    EXPECT_TRUE(program()) << failureText();
    EXPECT_TRUE(recorded::log_contains("------------------------------ <DONE - CHECK device> ----------------"));
    const std::vector<std::string> steps = {"- Start",
                                            "- RFU already running - Clearing memory",
                                            "- Send Firmware Data",
                                            "- Check Firmware Data",
                                            "--> New firmware Jump",
                                            "- Check RFU Data kept in the logger"};
    EXPECT_EQ(window.lines, steps);
    // The update program's memory was not written, only read back.
    logger.read([](const sim::State& s) {
        EXPECT_EQ(s.update.running, sim::Program::firmware);
        EXPECT_EQ(s.update.jumps, 1u);
        EXPECT_TRUE(holds_exactly(s.update.firmware, firmware_lines));
        for (const Tline& line : updater_lines)
            EXPECT_EQ(s.update.updater.read(line.address, 16), line.data);
        return 0;
    });
}

TEST_F(FirmwareUpdateRecovery, AnUpdateProgramInTheLoggerThatIsNotTheFilesIsRefusedThenWritten)
{
    // The update program in the logger came from another file.
    logger.update([](sim::State& s) {
        s.update.updater.clear();
        s.update.updater.write(0, line_bytes(77));
        s.update.running = sim::Program::updater;
        s.update.firmware_whole = false;
    });
    load(standard_file.text());
    EXPECT_FALSE(program());
    EXPECT_EQ(failureText().rfind("ERROR : firmware update : the new firmware runs, but the RFU program in the logger "
                                  "is not the file's (CRC at 0: rx=x",
                                  0),
              0u)
        << failureText();
    EXPECT_EQ(update.state(), 0u);
    // The new firmware runs: "Program" again writes the update program too.
    EXPECT_TRUE(program()) << failureText();
    expectUpdated(standard_file);
}

TEST_F(FirmwareUpdateRecovery, AProbeAnswerOfNeitherProgramRefusesTheUpdateWithWhatWasRead)
{
    load(standard_file.text());
    struct Tcase {
        uint32_t answer;
        std::size_t bytes;  // of the answer the logger sends
        bool firmware;      // a version the update takes as a firmware's
        const char* shown;  // what the refusal says was read
    };
    const Tcase cases[] = {
        {0x00000000, 4, false, "x00000000"},
        {0x01000000, 4, false, "x01000000"},
        {0xFFFFFFFF, 4, false, "xFFFFFFFF"},
        {0x00000902, 4, false, "x00000902"},
        {0x0000FFFF, 4, false, "x0000FFFF"},
        // Read as zeros beyond its end, the short one would look like a firmware.
        {0x00010203, 3, false, "x000102 (3 bytes)"},
        {0x00010203, 0, false, "no data (0 bytes)"},
        {0x00010000, 4, true, ""},
        {0x00FFFFFF, 4, true, ""},
    };
    for (const Tcase& one : cases) {
        const std::string shown = one.firmware ? std::to_string(one.answer) : one.shown;
        SCOPED_TRACE(shown);
        logger.update([&](sim::State& s) {
            s.update = sim::FirmwareUpdate();
            s.update.firmware_version = one.answer;
            s.update.version_bytes = one.bytes;
        });
        logger.clearReceived();
        const bool done = program();
        EXPECT_EQ(done, one.firmware) << failureText();
        if (one.firmware) {
            expectUpdated(standard_file);
            continue;
        }
        EXPECT_NE(failureText().find(std::string("the logger answered ") + shown), std::string::npos) << failureText();
        EXPECT_NE(failureText().find("nothing was programmed"), std::string::npos) << failureText();
        EXPECT_TRUE(writeLengths().empty());
        EXPECT_EQ(logger.read([](const sim::State& s) { return s.update.jumps; }), 0u);
    }
}

TEST_F(FirmwareUpdateRecovery, ALoggerStillInItsUpdateProgramAfterTheLastJumpIsNotDone)
{
    load(standard_file.text());
    update.rfu_start();
    runToEnd(1900);
    ASSERT_EQ(update.state(), 1900u) << failureText();
    // The update program takes the jump into the new firmware but stays.
    ASSERT_TRUE(logger.waitUntil([](const sim::State& s) { return s.update.jumps == 2; }, std::chrono::seconds(10)));
    logger.update([](sim::State& s) { s.update.running = sim::Program::updater; });
    runToEnd();
    EXPECT_FALSE(recorded::log_contains("<DONE"));
    EXPECT_EQ(failureText(),
              "ERROR : firmware update : the logger still runs its RFU program after the jump into the new firmware; "
              "press \"Program\" again: the RFU program takes the new firmware once more");
    // So it does.
    EXPECT_TRUE(program()) << failureText();
    expectUpdated(standard_file);
}

// In extension mode the update program listens elsewhere: a logger left in
// it is asked there, and the link goes back to the firmware's at the end.
TEST_F(FirmwareUpdateRecovery, ExtensionModeFindsTheUpdateProgramAtItsRateAndAddress)
{
    logger.update([](sim::State& s) {
        s.update.updater.clear();
        for (const Tline& line : updater_lines)
            s.update.updater.write(line.address, line.data);
        s.update.firmware_address = 254;
        s.update.running = sim::Program::updater;
        s.address = 1;
        s.update.firmware_whole = false;
    });
    master.setParameter("mscp_dest", "254");
    ASSERT_EQ(master.getModeFlag("extension"), 1);
    load(standard_file.text());
    EXPECT_TRUE(program()) << failureText();
    EXPECT_TRUE(recorded::log_contains("-->asking the RFU program @ 38400 addr 1"));
    EXPECT_EQ(master.mscp_dest, 254);
    EXPECT_TRUE(pump.until([&] { return logger.lineBaud() == 9600u; }));
    EXPECT_EQ(logger.read([](const sim::State& s) { return s.address; }), 254);
    logger.read([](const sim::State& s) {
        EXPECT_EQ(s.update.running, sim::Program::firmware);
        EXPECT_TRUE(holds_exactly(s.update.firmware, firmware_lines));
        return 0;
    });
}

TEST_F(FirmwareUpdateRecovery, ExtensionModeAfterAFaultInTheSecondStage)
{
    logger.update([](sim::State& s) { s.address = 254; });
    master.setParameter("mscp_dest", "254");
    load(standard_file.text());
    update.rfu_start();
    runToEnd(950);
    ASSERT_EQ(update.state(), 950u) << failureText();
    arm(Tfault::closed, {sim::port::redp, sim::redp::mem_write}, 1);
    runToEnd();
    EXPECT_EQ(failureText(), "ERROR : firmware update : connection to the logger lost: the logger runs its RFU "
                             "program, the new firmware is not complete; press \"Program\" again");
    recover(Tfault::closed);
    // The link is still at the update program's rate and address, where it is found.
    EXPECT_EQ(master.mscp_dest, 1);
    EXPECT_TRUE(program()) << failureText();
    EXPECT_FALSE(recorded::log_contains("-->asking"));
    EXPECT_EQ(master.mscp_dest, 254);
    EXPECT_EQ(master.getModeFlag("extension"), 1);
    EXPECT_TRUE(pump.until([&] { return logger.lineBaud() == 9600u; }));
    EXPECT_EQ(logger.read([](const sim::State& s) { return s.address; }), 254);
    expectUpdated(standard_file);
}

TEST_F(FirmwareUpdateRecovery, ExtensionModeFindsTheFirmwareAgainAfterARestartInTheSecondStage)
{
    logger.update([](sim::State& s) { s.address = 254; });
    master.setParameter("mscp_dest", "254");
    load(standard_file.text());
    update.rfu_start();
    runToEnd(950);
    ASSERT_EQ(update.state(), 950u) << failureText();
    // Gone at the update program's init, before it cleared anything: the
    // restart starts the old firmware, at its own rate and address.
    arm(Tfault::gone_and_back, {sim::port::redp, sim::redp::set}, 0);
    runToEnd();
    EXPECT_TRUE(plain_refusal(failureText()));
    recover(Tfault::gone_and_back);
    EXPECT_EQ(master.mscp_dest, 1);
    EXPECT_TRUE(program()) << failureText();
    EXPECT_TRUE(recorded::log_contains("-->asking the firmware @ 9600 addr 254"));
    EXPECT_EQ(master.mscp_dest, 254);
    EXPECT_EQ(logger.read([](const sim::State& s) { return s.address; }), 254);
    expectUpdated(standard_file);
}

// ---- generated files, a fault at a random step, then a second update ----

// Runs of consecutive lines with gaps between them, from start on; the last
// run may end at the top of memory.
std::vector<Tline> generated_lines(std::mt19937& random, uint32_t start, bool to_the_top)
{
    std::vector<Tline> lines;
    const unsigned runs = std::uniform_int_distribution<unsigned>(1, 4)(random);
    uint64_t address = start;
    for (unsigned run = 0; run < runs; ++run) {
        const unsigned count = std::uniform_int_distribution<unsigned>(1, 8)(random);
        for (unsigned i = 0; i < count && address + 16 <= 0x100000000ull; ++i, address += 16) {
            Bytes data(16);
            for (uint8_t& b : data)
                b = static_cast<uint8_t>(random());
            lines.push_back({static_cast<uint32_t>(address), data});
        }
        address += std::uniform_int_distribution<unsigned>(1, 65536)(random);
    }
    if (to_the_top) {
        // The last line ends at the last byte of memory.
        Bytes data(16);
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(random());
        if (lines.back().address + 16u <= 0xFFFFFFF0u)
            lines.push_back({0xFFFFFFF0u, data});
    }
    return lines;
}

std::vector<uint32_t> generated_checks(std::mt19937& random, const std::vector<Tline>& lines)
{
    std::vector<uint32_t> checks;
    for (const Tline& line : lines)
        if (checks.empty() || line.address >= checks.back() + 256 || random() % 4 == 0)
            if (checks.empty() || line.address != checks.back())
                checks.push_back(line.address);
    return checks;
}

// The seeds of the property run: CALYXO_FIRMWARE_SEEDS more than the fixed ones.
unsigned property_seeds()
{
    constexpr unsigned fixed = 12;
    return fixed + seed_count("CALYXO_FIRMWARE_SEEDS", 0);
}

TEST_F(FirmwareUpdateRecovery, GeneratedFilesWithAFaultAtARandomStepThenASecondUpdate)
{
    const sim::Command commands[] = {{sim::port::redp, sim::redp::get},
                                     {sim::port::redp, sim::redp::set},
                                     {sim::port::redp, sim::redp::mem_write},
                                     {sim::port::redp, sim::redp::mem_read}};
    const unsigned seeds = property_seeds();
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(seed);
        Tfirmware_file file;
        file.updater = generated_lines(random, std::uniform_int_distribution<uint32_t>(0, 4096)(random), false);
        file.updater_checks = generated_checks(random, file.updater);
        file.firmware = generated_lines(random, 0xFFF00000u + std::uniform_int_distribution<uint32_t>(0, 15)(random),
                                        random() % 2 == 0);
        file.firmware_checks = generated_checks(random, file.firmware);
        const Tfault fault = static_cast<Tfault>(random() % 3);
        const sim::Command command = commands[random() % 4];
        const unsigned after = random() % 12;
        const std::string what = "seed " + std::to_string(seed) + ", " + fault_name(fault) + " after " +
                                 std::to_string(after) + " answers to x" + std::to_string(static_cast<unsigned>(command.command));
        SCOPED_TRACE(what);

        logger.update([](sim::State& s) { s.update = sim::FirmwareUpdate(); });
        logger.clearReceived();
        load(file.text());
        arm(fault, command, after);
        program();
        recover(fault);
        expectSecondUpdateEnds(file, what);
        // Whatever the second one did, a third ends with the file everywhere.
        EXPECT_TRUE(program()) << what << ": " << failureText();
        expectUpdated(file);
    }
}

}  // namespace
