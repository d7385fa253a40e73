// CCP on the GTP port against the simulated logger over a pseudo-terminal:
// the product's link stack (serial link, link selector, module resource and its
// socket) with the tick driven by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "link/mlp_io.h"
#include "link/module_resource.h"
#include "link/module_view.h"
#include "link/mscp_ccp_socket.h"
#include "tests/link/link_test_support.h"
#include "tools/logger_sim/logger.h"

namespace {

using namespace std::chrono_literals;

// Exercises the CCP layer of the GTP socket against the simulated logger on a pseudo-terminal,
// with the 1 Hz tick called by hand so each repeat and time-out falls on a known second. SetUp
// starts the logger, wires the serial link, the module resource and the listener together, and
// opens the COM link at 38400 baud. Each test sets a misbehaviour in the logger's state and starts
// a read. It then checks the frames the logger received, the socket's state and sequence numbers,
// the trace log and the listener's end events. logger_time is the clock the logger starts with,
// and the value a successful TIME read must return.
constexpr uint32_t logger_time = 1700000000;

class CcpSocket : public ::testing::Test {
protected:
    // The links must point at each other and at the listener before request(1) opens the port. A
    // false return is taken as accepted, and the link is used only after the listener has seen
    // io:SUCCESS once.
    void SetUp() override
    {
        ASSERT_TRUE(link_test::start_logger(logger, ports, logger_time));
        io.setMaster(&listener);
        io.setModuleResource(&module);
        module.setOwner(&listener);
        module.setMlpIo(&io);
        io.setParameter("sel_com_interface", "COM");
        io.setParameter("port", link_test::com_port_name(logger.comNumber()).c_str());
        io.setParameter("baudrate", "38400");
        ASSERT_FALSE(io.request(1));
        ASSERT_TRUE(pump.until([&] { return listener.count("io:SUCCESS") == 1; }));
    }

    Tmscp_ccpSocket& gtp() { return module.gtpSocket(); }

    // Stands for one second: On_1Hz advances the socket's repeat and time-out counting, then
    // settle processes the traffic that second caused before any assertion looks at it.
    void tick()
    {
        module.On_1Hz();
        ASSERT_TRUE(pump.settle(io));
    }

    // The status read of the TIME variable alone: INIT, then one VARGET.
    void startTimeRead()
    {
        module_view.setPresentAll(0);
        // A false return from start_status means the read started. pumpAll lets the first frame
        // reach the port.
        ASSERT_FALSE(module.start_status());
        pump.window.pumpAll();
    }

    // Polls the logger with a zero wait inside pump.until, so the program's event loop keeps
    // running between polls. The result is empty if until gives up.
    std::optional<sim::Received> nextFromProgram(uint8_t command)
    {
        std::optional<sim::Received> frame;
        pump.until([&] {
            frame = logger.waitFor({sim::port::gtp, command}, 0ms);
            return frame.has_value();
        });
        return frame;
    }

    // Counts only valid GTP frames of that command. Every repeat counts, while corrupted frames do
    // not.
    unsigned receivedCount(uint8_t command) const
    {
        unsigned count = 0;
        for (const sim::Received& frame : logger.received())
            count += frame.valid && frame.port == sim::port::gtp && frame.command() == command ? 1 : 0;
        return count;
    }

    // Variable reads are answered PENDING; the answer waits for releaseLate().
    void holdLateAnswers()
    {
        logger.update([](sim::State& s) {
            // The rule is keyed by port and command, so only VARGET on GTP is held.
            s.misbehaviour.pending[{sim::port::gtp, sim::gtp::var_get}] = sim::LateRule{true, 0ms};
        });
    }

    bool ended(const char* how) { return pump.until([&] { return listener.count(how) == 1; }); }

    // A corrupted or misaddressed answer to INIT: ignored, INIT repeated at
    // the third tick, then the read goes through.
    void expectIgnoredInitAnswer(const std::function<void(sim::Misbehaviour&)>& misbehave,
                                 const std::function<void(sim::Misbehaviour&)>& behave)
    {
        // The trace is switched on so that the arrival of the bad answer can be waited on through
        // the log.
        module.trace = 0x100;
        logger.update([&](sim::State& s) { misbehave(s.misbehaviour); });
        startTimeRead();
        ASSERT_TRUE(nextFromProgram(sim::ccp::init));
        ASSERT_TRUE(pump.untilLogged("#>mlpOnRx"));
        pump.window.pumpAll();
        // The bad answer leaves the socket waiting for the INIT acknowledge, with sequence 20
        // unchanged.
        EXPECT_EQ(gtp().state, Tmscp_ccpSocket::WAIT_INIT_ACK);
        EXPECT_EQ(gtp().seq, 20);

        // Normal behaviour is restored before the ticks so that the repeated INIT gets a good
        // answer. The repeat keeps number 20.
        logger.update([&](sim::State& s) { behave(s.misbehaviour); });
        for (int i = 0; i < 3; ++i)
            tick();
        const auto repeated = nextFromProgram(sim::ccp::init);
        ASSERT_TRUE(repeated);
        EXPECT_EQ(repeated->sequence(), 20);
        ASSERT_TRUE(ended("module resource:SUCCESS"));
        EXPECT_EQ(module_view.time(), logger_time);
    }

    link_test::Tevent_pump pump;
    link_test::Tports_folder ports;
    sim::Logger logger;
    link_test::Tlistener listener;
    Tmlp_io io;
    Tmodule_resource module;
};

TEST_F(CcpSocket, FirstRequestStartsWithInitAndTheNextRequestGoesOutDirectly)
{
    startTimeRead();
    const auto init = nextFromProgram(sim::ccp::init);
    ASSERT_TRUE(init);
    EXPECT_EQ(init->dest, 1);
    EXPECT_EQ(init->src, 0);
    // INIT takes number 20, and the request that follows takes 21.
    EXPECT_EQ(init->sequence(), 20);
    const auto request = nextFromProgram(sim::gtp::var_get);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->sequence(), 21);
    ASSERT_TRUE(ended("module resource:SUCCESS"));
    EXPECT_EQ(module_view.time(), logger_time);

    // The end of an operation closes the socket: the next one starts with INIT.
    EXPECT_EQ(gtp().state, Tmscp_ccpSocket::CLOSED);
    startTimeRead();
    const auto again = nextFromProgram(sim::ccp::init);
    ASSERT_TRUE(again);
    // Closing the socket does not reset the numbering: the next INIT takes 22 after 20 and 21. The
    // two VARGETs show each operation sent one request.
    EXPECT_EQ(again->sequence(), 22);
    ASSERT_TRUE(pump.until([&] { return listener.count("module resource:SUCCESS") == 2; }));
    EXPECT_EQ(receivedCount(sim::gtp::var_get), 2u);
}

TEST_F(CcpSocket, LostInitIsRepeatedAtTheThirdTick)
{
    // The first frame the logger sends, the answer to INIT, is lost.
    logger.update([](sim::State& s) { s.misbehaviour.drop_frame = 1; });
    gtp().trace = Tmscp_ccpSocket::TRACE_RETRANSMIT;
    startTimeRead();
    ASSERT_TRUE(nextFromProgram(sim::ccp::init));
    tick();
    tick();
    // Two ticks are not enough: the socket is still waiting and nothing has been repeated.
    EXPECT_EQ(gtp().state, Tmscp_ccpSocket::WAIT_INIT_ACK);
    EXPECT_EQ(link_test::count_logged("Re-Transmit"), 0);
    tick();
    EXPECT_EQ(link_test::count_logged("Re-Transmit"), 1);
    const auto repeated = nextFromProgram(sim::ccp::init);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->sequence(), 20);
    ASSERT_TRUE(ended("module resource:SUCCESS"));
    // The logger saw the original INIT and one repeat.
    EXPECT_EQ(receivedCount(sim::ccp::init), 2u);
    EXPECT_EQ(module_view.time(), logger_time);
}

TEST_F(CcpSocket, TimesOutAtTheEighteenthTickAfterTheFifthRepeat)
{
    // Every answer to VARGET is dropped, while the INIT exchange goes through.
    logger.update([](sim::State& s) { s.misbehaviour.drop_answers_to.insert({sim::port::gtp, sim::gtp::var_get}); });
    module.trace = 0x2;
    gtp().trace = Tmscp_ccpSocket::TRACE_RETRANSMIT;
    startTimeRead();
    ASSERT_TRUE(nextFromProgram(sim::gtp::var_get));
    // With a repeat every third tick, 17 ticks give five repeats and no time-out. The 18th tick
    // ends the wait.
    for (int second = 1; second <= 17; ++second) {
        tick();
        ASSERT_FALSE(recorded::log_contains("Timeout")) << "tick " << second;
    }
    EXPECT_EQ(link_test::count_logged("Re-Transmit"), 5);
    tick();
    EXPECT_TRUE(recorded::log_contains("ERROR : Timeout - No Answer"));
    ASSERT_TRUE(ended("module resource:ERROR"));
    EXPECT_TRUE(recorded::log_contains("ERROR : module resource : terminated TERMINATE_ERROR"));
    // After the error, both the module resource and the socket are back at rest.
    EXPECT_EQ(module.state, 0);
    EXPECT_EQ(gtp().state, Tmscp_ccpSocket::CLOSED);

    // Six copies went out, all with the request's number; the logger ran it once.
    ASSERT_TRUE(pump.until([&] { return receivedCount(sim::gtp::var_get) == 6; }));
    for (const sim::Received& frame : logger.received())
        if (frame.valid && frame.command() == sim::gtp::var_get) {
            EXPECT_EQ(frame.sequence(), 21);
        }
    EXPECT_EQ(logger.executions({sim::port::gtp, sim::gtp::var_get}), 1u);
}

// Answers that come, but with another sequence number than the request's,
// end the wait as a time-out would; the end says that answers came and which.
TEST_F(CcpSocket, AnswersOfAnotherSequenceEndTheWaitNamingBothNumbers)
{
    // Every answer, the one to INIT first, carries its number plus one.
    logger.update([](sim::State& s) { s.misbehaviour.wrong_sequence_answers = 100; });
    startTimeRead();
    ASSERT_TRUE(nextFromProgram(sim::ccp::init));
    // Waits until the socket has recorded an answer whose number did not match.
    ASSERT_TRUE(pump.until([&] { return gtp().other_sequence_seen != 0; }));
    // Bounded at the 18 ticks of a normal wait, stopping early once the error is reported.
    for (int second = 1; second <= 18 && listener.count("module resource:ERROR") == 0; ++second)
        tick();
    ASSERT_TRUE(ended("module resource:ERROR"));
    // The number stays 20 because INIT was never acknowledged, so no request was sent.
    EXPECT_EQ(gtp().seq, 20);
    EXPECT_TRUE(recorded::log_contains("ERROR : no answer to the request: answers came with sequence 21, the request "
                                       "was 20"));
    EXPECT_FALSE(recorded::log_contains("Timeout - No Answer"));
}

TEST_F(CcpSocket, RepeatedRequestGetsTheStoredAnswerWithoutRunningTwice)
{
    // The first frame answers INIT, the second the request: that one is lost.
    logger.update([](sim::State& s) { s.misbehaviour.drop_frame = 2; });
    startTimeRead();
    ASSERT_TRUE(nextFromProgram(sim::gtp::var_get));
    // Three ticks bring the repeat.
    for (int i = 0; i < 3; ++i)
        tick();
    const auto copy = nextFromProgram(sim::gtp::var_get);
    ASSERT_TRUE(copy);
    // The repeat carries 21, and the logger answers it without running the request again.
    EXPECT_EQ(copy->sequence(), 21);
    ASSERT_TRUE(ended("module resource:SUCCESS"));
    EXPECT_EQ(module_view.time(), logger_time);
    EXPECT_EQ(logger.executions({sim::port::gtp, sim::gtp::var_get}), 1u);
}

TEST_F(CcpSocket, PendingThenLateAnswerIsAcknowledged)
{
    holdLateAnswers();
    module.trace = 0x8;
    startTimeRead();
    ASSERT_TRUE(pump.untilLogged("INFO  : PENDING........"));
    EXPECT_EQ(gtp().state, Tmscp_ccpSocket::REQUEST_MODE_WAIT_LATE);
    // The PENDING answer starts the long wait and sets the ping countdown.
    EXPECT_EQ(module.activity.ping_countdown, 20);
    // The wait for a late answer neither repeats the request nor gives up soon.
    for (int i = 0; i < 30; ++i)
        tick();
    // Thirty ticks is well past the 18 that end a normal wait, yet the socket still waits and sent
    // VARGET only once.
    EXPECT_EQ(gtp().state, Tmscp_ccpSocket::REQUEST_MODE_WAIT_LATE);
    EXPECT_EQ(receivedCount(sim::gtp::var_get), 1u);

    logger.releaseLate();
    // Once the late answer arrives, the program acknowledges it with the request's number, 21.
    const auto ack = nextFromProgram(sim::ccp::late_ack);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->sequence(), 21);
    ASSERT_TRUE(ended("module resource:SUCCESS"));
    EXPECT_EQ(module_view.time(), logger_time);
    EXPECT_EQ(logger.executions({sim::port::gtp, sim::gtp::var_get}), 1u);
}

TEST_F(CcpSocket, PendingWithoutLateAnswerTimesOutAfterTheLongWait)
{
    holdLateAnswers();
    startTimeRead();
    ASSERT_TRUE(pump.until([&] { return gtp().state == Tmscp_ccpSocket::REQUEST_MODE_WAIT_LATE; }));
    // The pings of the wait go out as they would with the program's loop
    // running between the seconds.
    for (int second = 1; second < 600; ++second) {
        module.On_1Hz();
        ASSERT_TRUE(pump.settle(io));
    }
    EXPECT_EQ(listener.count("module resource:ERROR"), 0);
    tick();
    ASSERT_TRUE(ended("module resource:ERROR"));
    EXPECT_TRUE(recorded::log_contains("ERROR : Timeout - No Answer"));
}

TEST_F(CcpSocket, MultiPartAnswerIsFetchedPartByPart)
{
    const std::string mac = "70-B3-D5-12-34-56";
    // The logger splits the answer to the parameter read into parts of 5 bytes.
    logger.update([](sim::State& s) { s.misbehaviour.multipart[{sim::port::gtp, sim::gtp::parameter_get}] = 5; });
    ASSERT_FALSE(module.mscp_gtp_sendGetParameter(162));
    ASSERT_TRUE(pump.until([&] { return gtp().state == Tmscp_ccpSocket::READY; }));
    // parts gathers the whole value across every part.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gtp().parts), gtp().parts_total), mac);
    // 5 + 5 + 5 + 2 bytes: three parts fetched with NEXT, the last one closes.
    EXPECT_EQ(receivedCount(sim::ccp::next), 3u);
    const Tmlp_message& answer = *gtp().getAnswer();
    // The last answer is OK, and its payload from byte 6 holds the final 2-byte part.
    EXPECT_EQ(answer.bytes[4], sim::ccp::ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.bytes + 6), 2u), "56");
    EXPECT_EQ(logger.executions({sim::port::gtp, sim::gtp::parameter_get}), 1u);
}

TEST_F(CcpSocket, CorruptedChecksumIsIgnored)
{
    // Only the first frame, the answer to INIT, is corrupted, so the second callback has nothing
    // to undo.
    expectIgnoredInitAnswer([](sim::Misbehaviour& m) { m.corrupt_frame = 1; }, [](sim::Misbehaviour&) {});
    EXPECT_TRUE(recorded::log_contains("ERROR : module resource : check sum (A)"));
}

TEST_F(CcpSocket, AnswerFromAWrongSourceIsIgnored)
{
    // wrong_source stays on until cleared, so the second callback turns it off before the repeat.
    expectIgnoredInitAnswer([](sim::Misbehaviour& m) { m.wrong_source = true; },
                            [](sim::Misbehaviour& m) { m.wrong_source = false; });
}

}  // namespace
