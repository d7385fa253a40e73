// Every end of a connection says which port and why, once: a port that
// cannot be opened (with the system's reason), a logger that does not
// answer after the wake-up (with how long the program waited), a device that
// goes away while connected. The same cause again is not repeated until the
// state changes; the master's own end lines follow the cause.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/calyxo_master.h"
#include "link/mlp_io.h"
#include "link/module_resource.h"
#include "link/mscp_ccp_socket.h"
#include "platform/port_list.h"
#include "tests/e2e/master_stack.h"
#include "tests/link/link_test_support.h"
#include "tests/support/temp_dir.h"
#include "tools/logger_sim/logger.h"

namespace {

constexpr const char* master_error = "ERROR : Tcalyxo_master : terminated TERMINATE_ERROR";
constexpr const char* master_success = "SUCCESS : Tcalyxo_master : terminated TERMINATE_SUCCESS";

// Where a line stands in the log, or -1.
int position_of(const std::string& text)
{
    const std::vector<std::string> lines = recorded::log_lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text)
            return static_cast<int>(i);
    return -1;
}

int lines_equal_to(const std::string& text)
{
    int n = 0;
    for (const std::string& line : recorded::log_lines())
        n += line == text ? 1 : 0;
    return n;
}

class ConnectionEnds : public ::testing::Test {
protected:
    void SetUp() override { master.setParameter("verbose", "0"); }

    int masterEnds() const
    {
        return link_test::count_logged(": Tcalyxo_master : terminated ") +
               link_test::count_logged("Tcalyxo_master : terminated TERMINATE_CANCELLED");
    }
    // Starts a connection to the chosen port and waits for the master's end.
    void connect()
    {
        const int before = masterEnds();
        ASSERT_FALSE(master.start_connect());
        ASSERT_TRUE(pump.until([&] { return master.state == 0 && masterEnds() > before; }));
    }
    // Reads the status, giving the one-second tick whenever the line is
    // quiet; ticks counts the ticks it gave.
    void readStatus(const sim::Logger& logger, int& ticks)
    {
        const int before = masterEnds();
        ASSERT_FALSE(master.start_status());
        const auto ended = [&] { return master.state == 0 && masterEnds() > before; };
        ticks = 0;
        for (int round = 0; round < 60 && !ended(); ++round) {
            ASSERT_TRUE(pump.untilQuiet(io, logger, ended));
            if (ended())
                break;
            master.On_1Hz();
            ++ticks;
        }
        ASSERT_TRUE(ended()) << "the status read did not end";
    }
    std::string portOf(const sim::Logger& logger) const { return "COM" + std::to_string(logger.comNumber()); }
    // How often the last request was sent: the copies at the end of what the
    // logger received.
    static unsigned trailing_copies(const sim::Logger& logger)
    {
        const std::vector<sim::Received> got = logger.received();
        unsigned copies = 0;
        for (auto it = got.rbegin(); it != got.rend() && it->raw == got.back().raw; ++it)
            ++copies;
        return copies;
    }

    link_test::Tevent_pump pump;
    link_test::Tports_folder ports;
    Ttemp_dir scratch;
    e2e_test::Tmaster_stack stack;
    Tmlp_io& io = stack.io;
    Tmodule_resource& module = stack.module;
    Tcalyxo_master& master = stack.master;
};

// A COM number that nothing on this machine takes.
int free_com_number()
{
    Tport_list list;
    list.scan();
    for (int number = Tport_list::max_number; number >= 1; --number)
        if (!list.isPresent(number))
            return number;
    return 0;
}

struct Topen_case {
    const char* what;
    // Makes the port; gives its path for the station and the reason expected.
    std::function<void(const std::string& ports, const std::string& scratch, sim::Logger& logger, std::string& port,
                        std::string& reason)>
        make;
    int rate = 38400;
};

const Topen_case open_cases[] = {
    {"a link in the ports folder to a device that is gone",
     [](const std::string& ports, const std::string& scratch, sim::Logger&, std::string& port, std::string& reason) {
         const std::string target = scratch + "/ttyUSB_gone";
         const std::string link = ports + "/com9";
         ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << std::strerror(errno);
         port = "\\\\.\\COM9";
         reason = "its link " + link + " leads to " + target + ": " + std::strerror(ENOENT);
     }},
    {"a link in the ports folder to a plain file",
     [](const std::string& ports, const std::string& scratch, sim::Logger&, std::string& port, std::string& reason) {
         const std::string target = scratch + "/plain";
         ASSERT_TRUE(write_file_bytes(target, "not a port"));
         const std::string link = ports + "/com12";
         ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << std::strerror(errno);
         port = "\\\\.\\COM12";
         reason = "its link " + link + " leads to " + target + ", which is not a serial device";
     }},
    {"a number that no device has",
     [](const std::string&, const std::string&, sim::Logger&, std::string& port, std::string& reason) {
         const int number = free_com_number();
         ASSERT_NE(number, 0);
         port = "COM" + std::to_string(number);
         reason = "no serial device of this machine is " + port;
     }},
    {"a device that is no terminal",
     [](const std::string&, const std::string&, sim::Logger&, std::string& port, std::string& reason) {
         port = "/dev/null";
         reason = port + ": " + std::strerror(ENOTTY);
     }},
    {"a baud rate that the system does not have",
     [](const std::string& ports, const std::string&, sim::Logger& logger, std::string& port, std::string& reason) {
         ASSERT_TRUE(logger.start({0, ports})) << logger.error();
         port = link_test::com_port_name(logger.comNumber());
         char device[4096] = {};
         ASSERT_NE(realpath(logger.devicePath().c_str(), device), nullptr);
         reason = std::string(device) + ": the baud rate 12345 is not one this system supports";
     },
     12345},
};

TEST_F(ConnectionEnds, APortThatCannotBeOpenedIsNamedWithTheSystemsReasonOnce)
{
    for (const Topen_case& row : open_cases) {
        SCOPED_TRACE(row.what);
        sim::Logger logger;
        std::string port;
        std::string reason;
        row.make(ports.path(), scratch.path(), logger, port, reason);
        if (HasFatalFailure())
            return;
        stack.choosePort(port, row.rate);
        recorded::clear_log();

        connect();
        const std::string cause = std::string("ERROR : ") + port_list_display_name(port.c_str()) +
                                  " could not be opened: " + reason;
        EXPECT_EQ(master.getLinkState(), Tcalyxo_master::LINK_DISCONNECTED);
        EXPECT_EQ(lines_equal_to(cause), 1) << "log:\n" << testing::PrintToString(recorded::log_lines());
        // Cause before effect.
        ASSERT_GE(position_of(cause), 0);
        EXPECT_LT(position_of(cause), position_of(master_error));

        // Tried again as it was: the end is logged, its cause not again.
        connect();
        connect();
        EXPECT_EQ(lines_equal_to(master_error), 3);
        EXPECT_EQ(lines_equal_to(cause), 1);
    }
}

TEST_F(ConnectionEnds, ASilentLoggerIsNamedWithHowLongTheProgramWaitedOnceUntilItAnswers)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    logger.update([](sim::State& s) { s.misbehaviour.silent = true; });
    stack.choosePort(link_test::com_port_name(logger.comNumber()));
    connect();
    // The port opened: nothing is known yet of who listens behind it.
    ASSERT_EQ(recorded::log_lines().back(), master_success);

    logger.clearReceived();
    int ticks = 0;
    readStatus(logger, ticks);
    const std::string cause = "ERROR : no logger answered on " + portOf(logger) + ": nothing came back within " +
                              std::to_string(ticks) + " s of the wake-up (sent " +
                              std::to_string(trailing_copies(logger)) + " times)";
    EXPECT_EQ(lines_equal_to(cause), 1) << "log:\n" << testing::PrintToString(recorded::log_lines());
    ASSERT_GE(position_of(cause), 0);
    EXPECT_LT(position_of(cause), position_of("ERROR : Timeout - No Answer"));
    EXPECT_LT(position_of(cause), position_of(master_error));
    // Every try went out with the wake-up.
    ASSERT_FALSE(logger.received().empty());
    EXPECT_EQ(logger.received().size(), trailing_copies(logger));

    // Asked again and again while it keeps silent: said once.
    readStatus(logger, ticks);
    readStatus(logger, ticks);
    EXPECT_EQ(lines_equal_to(master_error), 3);
    EXPECT_EQ(link_test::count_logged("no logger answered on "), 1);

    // It answers: the state changed, and a new silence is told again.
    logger.update([](sim::State& s) { s.misbehaviour.silent = false; });
    readStatus(logger, ticks);
    ASSERT_EQ(recorded::log_lines().back(), master_success);
    logger.update([](sim::State& s) { s.misbehaviour.silent = true; });
    // Past the time the logger's last exchange stays open: the next begins with INIT again.
    for (int second = 0; second <= module.gtpSocket().ready_time; ++second)
        master.On_1Hz();
    readStatus(logger, ticks);
    EXPECT_EQ(link_test::count_logged("no logger answered on "), 2);
}

TEST_F(ConnectionEnds, ALoggerThatStopsAnsweringInAnExchangeIsNamedWithHowLongTheProgramWaited)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    // The third variable read and all after it get no answer.
    logger.update([](sim::State& s) {
        s.misbehaviour.silent_after_answer_to = sim::Command{sim::port::gtp, sim::gtp::var_get};
        s.misbehaviour.silent_after_frames = 2;
    });
    stack.choosePort(link_test::com_port_name(logger.comNumber()));
    connect();
    int ticks = 0;
    readStatus(logger, ticks);
    const std::string cause = "ERROR : the logger on " + portOf(logger) + " stopped answering: nothing came back within " +
                              std::to_string(ticks) + " s (sent " + std::to_string(trailing_copies(logger)) +
                              " times)";
    EXPECT_EQ(lines_equal_to(cause), 1) << "log:\n" << testing::PrintToString(recorded::log_lines());
    ASSERT_GE(position_of(cause), 0);
    EXPECT_LT(position_of(cause), position_of(master_error));
    EXPECT_EQ(link_test::count_logged("no logger answered"), 0);
}

// How the device goes away while the port is open: at rest, or in the
// middle of a status read, which then ends in error after the cause.
struct Tloss_case {
    const char* what;
    bool during_read;
    std::function<void(sim::Logger&)> lose;
};

const Tloss_case loss_cases[] = {
    {"the logger's line is closed at rest", false, [](sim::Logger& logger) { logger.stop(); }},
    {"the line closes in the middle of an answer", true,
     [](sim::Logger& logger) {
         logger.update([](sim::State& s) {
             s.misbehaviour.close_in_answer_to = sim::Command{sim::port::gtp, sim::gtp::var_get};
             s.misbehaviour.close_after_frames = 1;
             s.misbehaviour.close_for_good = true;
         });
     }},
};

TEST_F(ConnectionEnds, ADeviceThatGoesAwayIsNamedOnceWithTheSystemsWord)
{
    for (const Tloss_case& row : loss_cases) {
        SCOPED_TRACE(row.what);
        sim::Logger logger;
        ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
        stack.choosePort(link_test::com_port_name(logger.comNumber()));
        connect();
        ASSERT_EQ(master.getLinkState(), Tcalyxo_master::LINK_CONNECTED);
        recorded::clear_log();
        stack.window.calls.clear();
        const std::string port = portOf(logger);
        row.lose(logger);
        if (row.during_read) {
            ASSERT_FALSE(master.start_status());
        }
        ASSERT_TRUE(pump.until([&] { return master.getLinkState() == Tcalyxo_master::LINK_DISCONNECTED; }));
        ASSERT_TRUE(pump.until([&] { return master.state == 0; }));
        pump.window.pumpAll();

        const std::string prefix = "ERROR : the link to " + port + " was lost: ";
        EXPECT_EQ(link_test::count_logged(prefix), 1) << "log:\n" << testing::PrintToString(recorded::log_lines());
        std::string cause;
        for (const std::string& line : recorded::log_lines())
            if (line.rfind(prefix, 0) == 0)
                cause = line;
        ASSERT_FALSE(cause.empty());
        // The device's doing, not the program's close. A pseudo-terminal whose
        // other side closed ends the next read, or hangs up when none waits.
        const std::string reason = cause.substr(prefix.size());
        EXPECT_TRUE(reason == "the device went away (end of its line)" || reason == "the device went away (it hung up)")
            << reason;
        // The windows forget the logger; a read under way ends after the cause.
        EXPECT_NE(std::find(stack.window.calls.begin(), stack.window.calls.end(), "forget logger"),
                  stack.window.calls.end());
        if (row.during_read) {
            EXPECT_LT(position_of(cause), position_of(master_error));
        }
        // Nothing of the line is heard again: the cause stands alone.
        for (int second = 0; second < 20; ++second)
            master.On_1Hz();
        pump.window.pumpAll();
        EXPECT_EQ(link_test::count_logged(prefix), 1);
        EXPECT_EQ(link_test::count_logged("no logger answered"), 0);
    }
}

TEST_F(ConnectionEnds, ADisconnectionAskedForIsNoLoss)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    stack.choosePort(link_test::com_port_name(logger.comNumber()));
    for (int round = 0; round < 2; ++round) {
        connect();
        ASSERT_EQ(master.getLinkState(), Tcalyxo_master::LINK_CONNECTED);
        ASSERT_FALSE(master.start_disconnect());
        ASSERT_TRUE(pump.until([&] { return master.state == 0 && master.getLinkState() == Tcalyxo_master::LINK_DISCONNECTED; }));
    }
    pump.window.pumpAll();
    EXPECT_EQ(link_test::count_logged("was lost"), 0);
    EXPECT_EQ(link_test::count_logged("could not be opened"), 0);
    EXPECT_EQ(link_test::count_logged(master_error), 0);
}

// A program whose windows go closes its port at once: that end is its own
// doing, not a lost link, whatever state the connection was in.
TEST_F(ConnectionEnds, APortClosedAtTheProgramsEndIsNoLoss)
{
    sim::Logger logger;
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    stack.choosePort(link_test::com_port_name(logger.comNumber()));
    connect();
    ASSERT_EQ(master.getLinkState(), Tcalyxo_master::LINK_CONNECTED);
    recorded::clear_log();
    io.stopWorker();
    ASSERT_TRUE(pump.until([&] { return master.getLinkState() == Tcalyxo_master::LINK_DISCONNECTED; }));
    pump.window.pumpAll();
    EXPECT_EQ(link_test::count_logged("was lost"), 0) << "log:\n" << testing::PrintToString(recorded::log_lines());
    EXPECT_EQ(link_test::count_logged(master_error), 0);
}

}  // namespace
