// Closing calyxo_basic while other threads still log: the result window's
// reader warning about a cut file, and the serial worker dumping what the
// simulated logger sends. No thread but the GUI thread reaches a window in
// any order of the way out (scripts/test --tsan runs this under
// ThreadSanitizer), and the day log keeps every line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "base/event.h"
#include "base/event_resource.h"
#include "link/calyxo_master.h"
#include "programs/basic/basic_program.h"
#include "programs/basic/wmain.h"
#include "tests/basic/basic_program_fixture.h"
#include "tests/basic/basic_test_support.h"
#include "tests/link/link_test_support.h"
#include "tests/support/recording_program.h"
#include "tests/support/shutdown_files.h"
#include "tests/support/temp_dir.h"
#include "tools/logger_sim/flash_records.h"
#include "tools/logger_sim/logger.h"
#include "ui/faffiche.h"

namespace {

constexpr uint32_t station = 813;

// Records the events that reach it.
class Treceiver : public Tevent_resource {
public:
    void OnNotification(Tmy_event* event) override { received.emplace_back(event->getName()); }
    std::vector<std::string> received;
};

class ClosingWithThreads : public Tbasic_program_fixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Tbasic_program_fixture::SetUp());
        makeProgram(true);
        program->preInitialise();
        program->createForms();
    }
    void TearDown() override
    {
        Tbasic_program_fixture::TearDown();
        logger.stop();
    }

    sim::Logger logger;
};

TEST_F(ClosingWithThreads, WhileTheReaderOfACutFileLogs)
{
    const std::string file = work.file("cut.xml");
    ASSERT_TRUE(write_cut_measurement_file(file, 40000));
    bool filled = false;
    ASSERT_TRUE(program->result_window->startLoad(file, false, [&] { filled = true; }));
    program->main_form->close();
    program->destroyForms();
    EXPECT_EQ(program->main_form, nullptr);
    EXPECT_TRUE(program->forms().empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(filled);
    // Logged on the reader's thread while or after the windows went.
    const std::string day_log = read_day_logs(work.path());
    EXPECT_EQ(count_of(day_log, "WARNING : measurement file " + file + " is cut at byte"), 1) << day_log;
}

TEST_F(ClosingWithThreads, WhileTheSerialWorkerLogsWhatTheLoggerSends)
{
    ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
    const sim::Bytes flash = sim::acquisition_series(1700000000, 600, 60, station);
    logger.update([&flash](sim::State& s) {
        s.flash = flash;
        s.variables[sim::var::station_id] = station;
        s.pace_output = true;
    });
    useTestPortsAndWorkFolder();
    chooseTestPortWhenAsked();
    Tcalyxo_master& master = program->master;
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    // Every byte that comes is dumped by the serial worker, one line a byte
    // (the link reads them one by one); the line is quiet now.
    const Tserial_resource_win32& serial = *program->io.com.serial.win32;
    const unsigned long received_before = serial.bytes_received.load();
    program->io.setParameter("debug_IO", "1");
    ASSERT_FALSE(master.start_download(0, static_cast<uint32_t>(flash.size()), false));
    ASSERT_TRUE(loop_until([] { return recorded::log_contains("serial RX "); }));
    QPlainTextEdit* memo = child_of<QPlainTextEdit>(program->main_form, "Memo1");
    const int shown = count_of(memo->toPlainText().toStdString(), "serial RX ");
    // A line of the worker waits for the GUI thread as the close begins: a
    // byte dumped whose line has not reached the program's log sink.
    // The worker reads the next byte once the GUI thread has taken the last.
    auto line_waits = [&] {
        return serial.bytes_received.load() - received_before >
               static_cast<unsigned long>(link_test::count_logged("serial RX "));
    };
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!line_waits() && std::chrono::steady_clock::now() < patience)
        QCoreApplication::processEvents();
    ASSERT_TRUE(line_waits());

    // From the close on no line reaches the window, though the GUI thread
    // takes the waiting lines while it stops the work.
    int shown_while_closing = 0;
    QObject::connect(memo, &QPlainTextEdit::textChanged, [&] { ++shown_while_closing; });
    program->destroyForms();
    EXPECT_TRUE(program->forms().empty());
    EXPECT_EQ(shown_while_closing, 0);
    // The worker has ended: each byte it took is in the day log once, whether
    // its line reached the window on the GUI thread before the close or was
    // handed to the day log by the close. A line left waiting for windows
    // that are gone, or written twice, shows here.
    const unsigned long dumped = serial.bytes_received.load() - received_before;
    const std::string day_log = read_day_logs(work.path());
    EXPECT_EQ(static_cast<unsigned long>(count_of(day_log, "serial RX ")), dumped);
    EXPECT_GT(shown, 0);
    // Nothing reaches the program's windows or its log sink after the close,
    // even when the loop runs again.
    const std::size_t logged = recorded::log_lines().size();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorded::log_lines().size(), logged);
}

// Closed while a wake-up is posted to the program's signal window: the
// event queued before the close is not dispatched, however the loop runs on.
TEST_F(ClosingWithThreads, WhileAWakeUpIsPosted)
{
    QCoreApplication::processEvents();
    Treceiver receiver;
    Tmy_event posted;
    posted.init("POSTED", &receiver);
    posted.signal();
    program->destroyForms();
    EXPECT_TRUE(program->forms().empty());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(receiver.received.empty());
}

}  // namespace
