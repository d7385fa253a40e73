// calyxo_basic's commands through its windows against the simulated logger:
// Get Status fills the status page, Get Health the health page, Set time
// writes the logger's clock, Upload EEPROM from a setup file is verified and
// held by the logger, and Download all ends in the result table; each with the
// logger's state checked afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>
#include <string>

#include <sys/stat.h>

#include "base/time_calendar.h"
#include "base/xml.h"
#include "data/eeprom_configurer.h"
#include "link/calyxo_master.h"
#include "link/module_view.h"
#include "platform/widgets/recording_dialogs.h"
#include "programs/basic/basic_program.h"
#include "programs/basic/wask_pulse.h"
#include "programs/basic/wgsm_console.h"
#include "programs/basic/modem_images.h"
#include "programs/basic/wmain.h"
#include "programs/basic/wselstation.h"
#include "tests/basic/basic_program_fixture.h"
#include "tests/basic/basic_test_support.h"
#include "tests/link/link_test_support.h"
#include "tests/support/recording_program.h"
#include "tools/logger_sim/flash_records.h"
#include "tools/logger_sim/logger.h"
#include "tools/logger_sim/port_registry.h"
#include "tools/logger_sim/pty_line.h"
#include "ui/faffiche.h"

namespace {


// The station id the logger is given, written into its flash records and its variables, and
// expected back on the status page as lb_station_id.
constexpr uint32_t station = 812;
// A setup file for station 499, which differs from the logger's 812, yet the upload below is still
// verified; the tests check that ACQ_INTERVAL0 (900) and GSM_INTERVAL (3600) land in the logger's
// variables.
const char* const setup_text =
    "<SETUP><STATIONS><STATION id=\"499\" pin=\"4729\">"
    "<CONFIGURATION value=\"0\"><ACQ_INTERVAL0 value=\"900\"/><ACQ_INTERVAL1 value=\"3600\"/></CONFIGURATION>"
    "<CONFIGURATION value=\"6\"><GSM_INTERVAL value=\"3600\"/><GSM_DURATION value=\"300\"/>"
    "<HTTP_URL value=\"/upload\"/></CONFIGURATION>"
    "</STATION></STATIONS></SETUP>";

// Each test starts with the simulated logger serving six acquisitions and the program connected to
// it through the test ports folder, so a test only triggers commands and reads back the logger's
// state.
class CommandsAgainstLogger : public Tbasic_program_fixture {
protected:
    void SetUp() override
    {
        Tbasic_program_fixture::SetUp();
        // The logger must be listening before the program is made, because the connection started
        // by the splash looks for it in ports.path().
        ASSERT_TRUE(logger.start({0, ports.path()})) << logger.error();
        const sim::Bytes flash = sim::acquisition_series(1700000000, 600, 6, station);
        flash_size = static_cast<uint32_t>(flash.size());
        // update takes the logger's state under the logger's own access, so the flash, the station
        // id and the acquisition flag are all in place before the program first asks.
        logger.update([&flash](sim::State& s) {
            s.flash = flash;
            s.variables[sim::var::station_id] = station;
            s.variables[sim::var::acq_enable] = 1;
        });
        // module_view is reset here and again in TearDown, so that no value from an earlier test
        // is seen by this one.
        module_view = Tmodule_view();
        makeProgram(false);

        program->preInitialise();
        program->createForms();
        // onApplicationReady comes after createForms because the connection waited on below is
        // started from the windows it shows.
        program->onApplicationReady();
        useTestPortsAndWorkFolder();
        chooseTestPortWhenAsked();
        // The splash's first tick starts the connection, as in the program; a
        // connection made here as well would meet the splash's one later.
        ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    }
    void TearDown() override
    {
        // Disconnecting first lets the master end its link while the windows that show it still
        // exist; the forms are destroyed only after that.
        if (program) {
            program->master.start_disconnect();
            idleWith(Tcalyxo_master::LINK_DISCONNECTED);
        }
        forward_program_interface(nullptr, false);
        program->destroyForms();
        Tbasic_program_fixture::TearDown();
        // The logger is stopped only after the base fixture's teardown, so the program's port is
        // not left talking to a line that has gone.
        logger.stop();
        module_view = Tmodule_view();
    }

    // The command triggered as the user does; true once the master is idle again.
    bool run(const char* action)
    {
        // The action is looked up by object name under the main window; child_of is expected to
        // fail the test if there is no such child.
        child_of<QAction>(program->main_form, action)->trigger();
        return idleWith(Tcalyxo_master::LINK_CONNECTED);
    }
    std::string label(const char* name) { return child_of<QLabel>(program->main_form, name)->text().toStdString(); }
    // Reads one logger variable by id inside logger.read, so the value is taken under the same
    // access that update uses.
    uint32_t variable(uint8_t id)
    {
        return logger.read([id](const sim::State& s) { return s.variables.at(id); });
    }

    sim::Logger logger;
    uint32_t flash_size = 0;
    // file_answers feeds the file dialogs that the program opens, and boxes collects the text of
    // each message box it shows, so no test waits on a real dialog.
    Trecording_dialogs dialogs;
};

TEST_F(CommandsAgainstLogger, GetStatusAndGetHealthFillTheirPages)
{
    ASSERT_TRUE(run("GetStatus1"));
    EXPECT_EQ(label("lb_acq_enabled"), "ENABLED");
    // The flash label shows the byte count of the flash written in SetUp, so flash_size is the
    // expected text.
    EXPECT_EQ(label("lb_flash_txt"), std::to_string(flash_size));
    EXPECT_EQ(label("lb_station_id"), std::to_string(station));
    // "-" is what the label holds before any status read, as the disconnect test below shows, so
    // any other text means the time was read.
    EXPECT_NE(label("lb_time_txt"), "-");
    program->main_form->show();
    grab(program->main_form, "e2e_status_page");

    ASSERT_TRUE(run("GetHealth1"));
    // "----" is the unread health placeholder; both labels must have changed after Get Health.
    EXPECT_NE(label("lb145"), "----");
    EXPECT_NE(label("lb163"), "----");
    grab(program->main_form, "e2e_health_page");
    // The health read leaves the logger's acquisition as it was.
    EXPECT_EQ(variable(sim::var::acq_enable), 1u);
}

TEST_F(CommandsAgainstLogger, SetTimeWritesTheLoggersClock)
{
    // The clock is moved first so that a clock near time_now() afterwards can only come from the
    // program's write.
    logger.update([](sim::State& s) { s.clock.set(1000000000); });
    child_of<QPushButton>(program->main_form, "bt_setTime")->click();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    EXPECT_TRUE(recorded::log_contains("START   : set Time"));
    const uint32_t logger_time = logger.read([](const sim::State& s) { return s.clock.now(); });
    const uint32_t now = time_now();
    // The two checks allow five seconds either way between the program's write and this read, for
    // example now = 100 accepts any logger time from 95 to 105.
    EXPECT_LE(logger_time, now + 5);
    EXPECT_GE(logger_time + 5, now);
}

TEST_F(CommandsAgainstLogger, UploadFromASetupFileIsVerifiedAndHeld)
{
    const std::string setup_file = work.file("station.xml");
    ASSERT_TRUE(write_file_bytes(setup_file, setup_text));
    // The next file dialog answers with this path, just as a user picking the file would.
    dialogs.file_answers = {setup_file};
    child_of<QPushButton>(program->main_form, "bt_upload")->click();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    // An empty list of boxes means that neither a read error nor a verification error was shown.
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(recorded::log_contains("SUCCESS : EEPROM Verification ok"));
    // Both values come from setup_text: 900 from configuration page 0 and 3600 from page 6.
    EXPECT_EQ(variable(sim::var::acq_interval0), 900u);
    EXPECT_EQ(variable(sim::var::gsm_interval), 3600u);

    // A file that cannot be read: the box names it and says why, nothing sent.
    dialogs.file_answers = {work.file("missing.xml")};
    // There is no idleWith here: the box is expected at once, before any command is sent, since
    // the file is refused while it is being read.
    child_of<QPushButton>(program->main_form, "bt_upload")->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "Erreur de lecture du fichier de configuration ! Voir log\n" + work.file("missing.xml") +
                  " : il n'existe pas");
    // Nor is a FIFO waited on.
    const std::string fifo = work.file("fifo.xml");
    // A FIFO with no writer would block a blocking read-only open, so the box below shows that the
    // program checks the file type before it reads.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    dialogs.file_answers = {fifo};
    child_of<QPushButton>(program->main_form, "bt_upload")->click();
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].text, "Erreur de lecture du fichier de configuration ! Voir log\n" + fifo +
                                         " : c'est un FIFO, pas un fichier ordinaire");
    // The log states the same refusal in English, with the path quoted.
    EXPECT_TRUE(recorded::log_contains("ERROR : \"" + fifo + "\" is a FIFO, not a regular file"));
}


// One value its field cannot hold stops the whole upload: the logger keeps
// every page it held, and the box names the file and the value.
TEST_F(CommandsAgainstLogger, UploadOfAFileWithOneRefusedValueSendsNothing)
{
    // All eight EEPROM pages are copied in one read, so the comparison sees every page and not
    // only those the file names.
    const auto pages = [this] {
        return logger.read([](const sim::State& s) {
            std::vector<sim::Eeprom::Page> all;
            for (uint8_t page = 0; page < 8; ++page)
                all.push_back(s.eeprom.page(page));
            return all;
        });
    };
    const auto before = pages();
    const uint32_t interval_before = variable(sim::var::acq_interval0);
    const uint32_t gsm_before = variable(sim::var::gsm_interval);
    const std::string setup_file = work.file("refused.xml");
    // ACQ_INTERVAL0 1200 and GSM_INTERVAL 60 are in this file next to the refused SYSCTRL
    // time_zone, so unchanged variables show that the values a field can hold were not sent
    // either.
    ASSERT_TRUE(write_file_bytes(setup_file,
                                 "<SETUP><STATIONS><STATION id=\"499\">"
                                 "<CONFIGURATION value=\"0\"><ACQ_INTERVAL0 value=\"1200\"/>"
                                 "<SYSCTRL acq_enabled=\"on\" time_zone=\"300\"/></CONFIGURATION>"
                                 "<CONFIGURATION value=\"6\"><GSM_INTERVAL value=\"60\"/></CONFIGURATION>"
                                 "</STATION></STATIONS></SETUP>"));
    // The log is cleared so that the absence of "EEPROM Verification" below concerns this upload
    // only, not the one made in an earlier test.
    recorded::clear_log();
    dialogs.file_answers = {setup_file};
    child_of<QPushButton>(program->main_form, "bt_upload")->click();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Erreur de lecture du fichier de configuration ! Voir log\n" + setup_file +
                                         " : Teeprom_configurer, SYSCTRL time_zone=\"300\" is out of range");
    EXPECT_TRUE(recorded::log_contains("ERROR : Teeprom_configurer, SYSCTRL time_zone=\"300\" is out of range"));
    EXPECT_FALSE(recorded::log_contains("EEPROM Verification"));
    // Equality of every page, together with the two variables, shows that nothing at all was
    // written.
    EXPECT_EQ(pages(), before);
    EXPECT_EQ(variable(sim::var::acq_interval0), interval_before);
    EXPECT_EQ(variable(sim::var::gsm_interval), gsm_before);
}

TEST_F(CommandsAgainstLogger, DownloadAllEndsInTheResultTable)
{
    // The dialog's "all": from 0 up to the logger's write pointer, so that the
    // last acquisition is known whole.
    program->main_form->ask_download_range = [](uint32_t* start, uint32_t* count, uint8_t* incremental) {
        *start = 0;
        *count = 0;
        *incremental = 0;
        return true;
    };
    ASSERT_TRUE(run("Downloadall1"));
    EXPECT_TRUE(recorded::log_contains("START   : download"));
    // converted_xml is a character buffer; a first byte of '\0' would mean that no measurement
    // file name was set.
    ASSERT_NE(program->master.converted_xml[0], '\0');
    // The result window reads the file on its worker and fills when it is read.
    ASSERT_TRUE(loop_until([&] { return !program->result_window->loading(); }));
    auto* grid = child_of<QTableView>(program->result_window, "StringGrid1");
    ASSERT_NE(grid->model(), nullptr);
    // One row for each of the six acquisitions at least.
    EXPECT_GE(grid->model()->rowCount(), 6);
    EXPECT_TRUE(program->result_window->isVisible());
    grab(program->result_window, "e2e_download_result");
    EXPECT_EQ(variable(sim::var::acq_enable), 1u);
}

// Flash addresses are unsigned 32-bit end to end: a next download address
// above 2^31 goes from the status page into the download dialog's start, and
// the download from it writes it unsigned into the download file's and the
// measurement file's headers.
TEST_F(CommandsAgainstLogger, AnAddressAboveTheSignedRangeGoesFromTheStatusPageThroughTheDialogIntoTheFiles)
{
    // This origin is above 2^31 = 2147483648, so any signed 32-bit step on the way would turn it
    // negative and change the text compared below.
    constexpr uint32_t origin = 3000000000u;
    const sim::Bytes first = sim::acquisition_records(1700000000, station);
    // next is the address just after the first acquisition's records, so the download from next
    // leaves that first one out.
    const uint32_t next = origin + static_cast<uint32_t>(first.size());
    const uint32_t write_pointer = origin + flash_size;
    logger.update([&](sim::State& s) {
        s.flash_origin = origin;
        // The flash size is set to the largest 32-bit value so that no address near the origin is
        // refused as lying outside the flash.
        s.flash_size = 0xFFFFFFFFu;
        s.variables[sim::var::next_download_address] = next;
    });
    ASSERT_TRUE(run("GetStatus1"));
    EXPECT_EQ(label("lb_next_download_address_id"), std::to_string(next));

    // The dialog shows that start and takes it: "up to the end".
    bool asked = false;
    // The handler runs on the modal download dialog once it opens, before run returns.
    when_modal([&](QWidget* dialog) {
        asked = true;
        EXPECT_EQ(child_of<QLineEdit>(dialog, "ed_start_download")->text().toStdString(), std::to_string(next));
        grab(dialog, "e2e_download_select_high_address");
        child_of<QPushButton>(dialog, "bt_up_to")->click();
        // A dialog still visible after "up to" means it refused the start; Cancel closes it so
        // that run does not wait on an open dialog.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog refused its start: "
                          << child_of<QLabel>(dialog, "lb_error")->text().toStdString();
            child_of<QPushButton>(dialog, "bt_cancel")->click();
        }
    });
    ASSERT_TRUE(run("Downloadall1"));
    ASSERT_TRUE(asked);
    EXPECT_EQ(program->module.download_start, next);

    const std::string download = read_file_bytes(program->module.download_file_name);
    // The bytes from next to the write pointer: flash_size minus the first acquisition's size,
    // since both addresses share the origin.
    const uint32_t size = write_pointer - next;
    EXPECT_NE(download.find(" download_address=\"" + std::to_string(next) + "\" download_size=\"" +
                            std::to_string(size) + "\""),
              std::string::npos)
        << download.substr(0, 300);
    EXPECT_NE(download.find(" next_download_address=\"" + std::to_string(write_pointer) + "\"/>"), std::string::npos);
    ASSERT_NE(program->master.converted_xml[0], '\0');
    const std::string measurement = read_file_bytes(program->master.converted_xml);
    EXPECT_NE(measurement.find(" download_address=\"" + std::to_string(next) + "\" download_size=\"" +
                               std::to_string(size) + "\" next_download_address=\"" + std::to_string(write_pointer) +
                               "\"/>"),
              std::string::npos)
        << measurement.substr(0, 400);
    // The records of the acquisitions from there: five time steps.
    myXMLdocument document;
    Txml_element data = xml_LoadFile(program->master.converted_xml, &document)
                            ? xml_FindDocumentPath(&document, "/DATA")
                            : nullptr;
    ASSERT_NE(data, nullptr);
    int steps = 0;
    // Each child of DATA named "time" is one time step; other children are not counted.
    for (Txml_element e = xml_FirstChildEntity(data); e; e = xml_NextEntity(e))
        steps += std::string(xml_GetName(e)) == "time";
    // Six acquisitions in flash less the first one skipped by starting at next gives five.
    EXPECT_EQ(steps, 5);
    // A range moves no NEXT_DOWNLOAD_ADDRESS.
    EXPECT_EQ(variable(sim::var::next_download_address), next);
}

// A console line longer than one BASICIO command carries goes out whole, in
// order, in commands of at most 58 bytes with its CR in the last; the next
// command follows on its own line and the modem answers both.
TEST_F(CommandsAgainstLogger, GsmConsoleLinesOfAnyLengthReachTheModemWholeBeforeTheNextCommand)
{
    auto* console = program->gsm_console;
    auto* memo = child_of<QPlainTextEdit>(program->main_form, "Memo1");
    // Lengths around the 58-byte limit: 57 plus CR makes one 58-byte command, 58 plus CR makes 58
    // then "\r", and 70 plus CR makes 58 then 13.
    for (std::size_t length : {57u, 58u, 70u}) {
        SCOPED_TRACE(length);
        // A setting the modem takes with OK, padded to the length.
        const std::string line = "AT+CSGT=1,\"" + std::string(length - 12, 'x') + "\"";
        ASSERT_EQ(line.size(), length);
        child_of<QLineEdit>(console, "Edit_d2")->setText(QString::fromStdString(line));
        child_of<QLineEdit>(console, "Edit_d3")->setText("AT+CSQ");
        memo->clear();
        // Clearing what the logger received keeps frames from the previous length out of this
        // count.
        logger.clearReceived();
        child_of<QPushButton>(console, "bt_send_d2")->click();
        // The second send is clicked straight after the first, so the first line may still be
        // going out when the second is asked for.
        child_of<QPushButton>(console, "bt_send_d3")->click();
        // What the modem gets, command by command.
        const std::string whole = line + "\r" + "AT+CSQ\r";
        std::vector<std::string> commands;
        ASSERT_TRUE(loop_until([&] {
            commands.clear();
            std::string heard;
            for (const sim::Received& frame : logger.received())
                if (frame.port == sim::port::basicio && frame.command() == 'C') {
                    commands.emplace_back(frame.payload.begin() + 1, frame.payload.end());
                    heard += commands.back();
                }
            // The loop waits until as many bytes have arrived as both lines hold together, and
            // then the exact split into commands is compared.
            return heard.size() >= whole.size();
        }));
        std::vector<std::string> expected;
        const std::string first = line + "\r";
        // first is cut into 58-byte pieces, the last one shorter and ending in the CR.
        for (std::size_t at = 0; at < first.size(); at += 58)
            expected.push_back(first.substr(at, 58));
        expected.push_back("AT+CSQ\r");
        EXPECT_EQ(commands, expected);
        // The modem heard both lines as typed: the echo of each, then its answer.
        QStringList lines;
        ASSERT_TRUE(loop_until([&] {
            lines = memo->toPlainText().split('\n');
            // "+CSQ: 17" is the answer to the second line, so by then the echo of the first has
            // had time to reach the memo.
            return lines.contains("+CSQ: 17");
        }));
        EXPECT_TRUE(lines.contains(QString::fromStdString(line)));
        EXPECT_TRUE(lines.contains("AT+CSQ"));
        EXPECT_FALSE(lines.contains("ERROR"));
    }
}

TEST_F(CommandsAgainstLogger, GsmConsoleLinesSentInTheSameInstantBothReachTheModemInOrder)
{
    auto* console = program->gsm_console;
    child_of<QLineEdit>(console, "Edit_d2")->setText("AT+CSQ");
    child_of<QLineEdit>(console, "Edit_d3")->setText("AT+CREG?");
    logger.clearReceived();
    // The second line is asked for while the first is still going out.
    child_of<QPushButton>(console, "bt_send_d2")->click();
    child_of<QPushButton>(console, "bt_send_d3")->click();
    std::vector<std::string> lines;
    ASSERT_TRUE(loop_until([&] {
        lines.clear();
        for (const sim::Received& frame : logger.received())
            if (frame.port == sim::port::basicio && frame.command() == 'C')
                lines.emplace_back(frame.payload.begin() + 1, frame.payload.end());
        // Two console commands are enough: the two short lines each fit into one command.
        return lines.size() >= 2;
    }));
    EXPECT_EQ(lines, (std::vector<std::string>{"AT+CSQ\r", "AT+CREG?\r"}));
    EXPECT_FALSE(recorded::log_contains("ERROR"));
}

TEST_F(CommandsAgainstLogger, GsmConsoleCommandsGetTheModemsAnswersInTheLog)
{
    auto* console = program->gsm_console;
    auto* main = program->main_form;
    auto* memo = child_of<QPlainTextEdit>(main, "Memo1");
    // The log's lines from the echo of a command on, once its answer is in.
    auto answer_to = [&](const char* button, const QString& echo, const QString& last) {
        child_of<QPushButton>(console, button)->click();
        QStringList lines;
        loop_until([&] {
            lines = memo->toPlainText().split('\n');
            const int from = static_cast<int>(lines.lastIndexOf(echo));
            lines = from < 0 ? QStringList() : lines.mid(from);
            return lines.contains(last);
        });
        return lines.join(" | ").toStdString();
    };
    // The signal quality is explained in the log and drawn as bars (17 is the fifth picture).
    EXPECT_EQ(answer_to("Button25", "AT+CSQ", "+CSQ: 17"), "AT+CSQ | +CSQ: 17");
    EXPECT_TRUE(main->modemImage("img_csq4")->isVisibleTo(main));
    EXPECT_FALSE(main->modemImage("img_csq_qm")->isVisibleTo(main));
    // The SIM waits for its PIN until "Send PIN" gives the one in Edit8.
    EXPECT_EQ(answer_to("Button22", "AT+CPIN?", "+CPIN: SIM PIN (waiting for PIN code)"),
              "AT+CPIN? | +CPIN: SIM PIN (waiting for PIN code)");
    EXPECT_EQ(answer_to("Button26", "AT+CREG?", "+CREG: 0,0 (searching for network)"),
              "AT+CREG? | +CREG: 0,0 (searching for network)");
    // Edit8 already holds this PIN command; the test does not type it, and Button21 sends it as it
    // is.
    EXPECT_EQ(child_of<QLineEdit>(console, "Edit8")->text().toStdString(), "AT+CPIN=\"7906\"");
    // Its OK is two bytes, which the log leaves out: the echo shows the modem heard it.
    EXPECT_EQ(answer_to("Button21", "AT+CPIN=\"7906\"", "AT+CPIN=\"7906\""), "AT+CPIN=\"7906\"");
    // After the PIN the same questions get new answers, so the simulated modem kept the PIN
    // between commands.
    EXPECT_EQ(answer_to("Button22", "AT+CPIN?", "+CPIN: READY (PIN ok)"), "AT+CPIN? | +CPIN: READY (PIN ok)");
    EXPECT_EQ(answer_to("Button26", "AT+CREG?", "+CREG: 0,1 (network ok)"), "AT+CREG? | +CREG: 0,1 (network ok)");
    // A command the modem does not know, from the Debug page.
    child_of<QLineEdit>(console, "Edit_d4")->setText("AT+NOSUCH");
    EXPECT_EQ(answer_to("bt_send_d4", "AT+NOSUCH", "ERROR"), "AT+NOSUCH | ERROR");
    grab(main, "e2e_gsm_console_answers");
}

// What the main window shows of a logger goes with its link: after
// Disconnect, and on a port where no logger answers, neither the serial
// number, the status page nor the modem pictures show the last logger's.
TEST_F(CommandsAgainstLogger, APortWithoutALoggerShowsNothingOfThePreviousLogger)
{
    auto* main = program->main_form;
    // modem_image_groups holds arrays of names, each ended by a null pointer; the names collected
    // are those of the pictures the main window is showing.
    auto shown_pictures = [&] {
        std::vector<std::string> names;
        for (const auto& group : modem_image_groups)
            for (const char* const* name = group; *name; ++name)
                if (main->modemImage(*name)->isVisibleTo(main))
                    names.emplace_back(*name);
        return names;
    };
    // With no logger, only img_off may show.
    const std::vector<std::string> no_modem{"img_off"};
    ASSERT_TRUE(run("GetStatus1"));
    ASSERT_EQ(label("lb_station_id"), std::to_string(station));
    ASSERT_EQ(label("lb_acq_enabled"), "ENABLED");
    const auto background = [&](const char* name) {
        return child_of<QLabel>(main, name)->palette().color(QPalette::Window);
    };
    // lb_flash_txt's background is not changed by the status read, so it serves as the colour of a
    // label that has not been read.
    const QColor unread = background("lb_flash_txt");
    ASSERT_NE(background("lb_acq_enabled"), unread);
    ASSERT_TRUE(run("GetHealth1"));
    ASSERT_NE(label("lb145"), "----");
    // Button25 sends AT+CSQ, whose answer 17 shows img_csq4, so a modem picture is visible before
    // the disconnect.
    child_of<QPushButton>(program->gsm_console, "Button25")->click();
    ASSERT_TRUE(loop_until([&] { return main->modemImage("img_csq4")->isVisibleTo(main); }));
    ASSERT_NE(shown_pictures(), no_modem);
    ASSERT_EQ(label("pl_operation"), "GSM Communication underway");

    // Its serial number, modem pictures, status flags and probes' health go with it.
    const auto expect_nothing_of_a_logger = [&] {
        EXPECT_EQ(shown_pictures(), no_modem);
        EXPECT_EQ(label("lb_station_id"), "-");
        EXPECT_EQ(label("lb_acq_enabled"), "-");
        EXPECT_EQ(background("lb_acq_enabled"), unread);
        EXPECT_EQ(background("lb_gsm_enabled"), unread);
        EXPECT_EQ(label("lb145"), "----");
        EXPECT_EQ(label("lb163"), "----");
    };
    child_of<QAction>(main, "Disconnect1")->trigger();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_DISCONNECTED));
    expect_nothing_of_a_logger();

    // A bare pseudo-terminal in the test's ports folder: nobody answers on it.
    sim::PtyLine silent;
    ASSERT_TRUE(silent.open()) << silent.error();
    sim::PortRegistry registry;
    ASSERT_TRUE(registry.add(ports.path(), 0, silent.devicePath())) << registry.error();
    // The port list shows entries ending in ": COMn", so they are matched by their ending.
    const QString entry = QString::asprintf(": COM%d", registry.com());
    when_modal([&](QWidget* dialog) {
        auto* list = child_of<QListWidget>(dialog, "lb_comports");
        const QList<QListWidgetItem*> found = list->findItems(entry, Qt::MatchEndsWith);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.front());
        // Return on the list chooses the selected port, just as a user's Enter in the dialog does.
        type_key(list, Qt::Key_Return);
    });
    child_of<QAction>(main, "Connect1")->trigger();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    // entry.mid(2) drops the leading ": ", leaving "COMn".
    EXPECT_TRUE(child_of<QLabel>(main, "pl_com_port")->text().endsWith(entry.mid(2)));
    child_of<QAction>(main, "GetStatus1")->trigger();
    // The status command gets no answer, so the wait is for the timeout log and for the master's
    // idle state rather than for idleWith.
    ASSERT_TRUE(loop_until([&] {
        return recorded::log_contains("Timeout - No Answer") &&
               program->master.state == Tcalyxo_master::STATE_IDLE;
    }));
    expect_nothing_of_a_logger();
    EXPECT_EQ(label("pl_operation"), "---");
    program->main_form->show();
    grab(main, "e2e_port_without_logger");
    // The registry entry is removed so that later port lists no longer offer the pseudo-terminal.
    registry.remove();
}

// Page 6 as the EEPROM compiler makes it from a station's COM configuration.
void compile_com_page(const std::string& records, Teeprom_configurer* image)
{
    myXMLdocument doc;
    const std::string text = "<STATION><CONFIGURATION value=\"6\">" + records + "</CONFIGURATION></STATION>";
    // The records are wrapped in a station with configuration 6 so that parseStation fills page 6
    // of image.
    Txml_element root = xml_ParseText(text.c_str(), &doc);
    ASSERT_NE(root, nullptr);
    // The ASSERT in a void helper returns only from this helper; the caller goes on afterwards.
    ASSERT_EQ(image->parseStation(root, 0, "", false), 0);
}

// The bytes of one record of page 6: tag, then a length and data (tags up to
// 0x7F) or four bytes of value.
std::vector<uint8_t> com_record(const std::vector<uint8_t>& page, uint8_t tag)
{
    // The page is loaded into its own configurer only to find the record's offset.
    Teeprom_configurer image;
    image.loadPage(6, page.data(), eeprom_page_size);
    const unsigned offset = image.findRecord(6, tag);
    if (offset == eeprom_absent)
        return {};
    // Tags up to 0x7F are followed by a length byte: 2 plus that length, for example 2 + 8 = 10
    // for an 8-byte text; tag 134 (0x86) is a fixed 5 bytes.
    const unsigned size = tag <= 0x7F ? 2u + page.at(offset + 1) : 5u;
    return {page.begin() + offset, page.begin() + offset + size};
}

std::vector<uint8_t> com_page_of(const Teeprom_configurer& image)
{
    // Page 6 is copied byte by byte through byteAt, eeprom_page_size bytes in all.
    std::vector<uint8_t> page(eeprom_page_size);
    for (unsigned i = 0; i < eeprom_page_size; ++i)
        page[i] = image.byteAt(6, i);
    return page;
}

TEST_F(CommandsAgainstLogger, ComSettingsAreReadEditedAndWrittenAsTheCompilerWritesThem)
{
    Teeprom_configurer before;
    compile_com_page("<GSM_INTERVAL value=\"1800\"/><HTTP_HOST host=\"data.example.org\" port=\"81\"/>"
                     "<HTTP_URL value=\"/gprs/in.php\"/><GPRS_APN_NAME value=\"internet\"/>",
                     &before);
    const std::vector<uint8_t> initial = com_page_of(before);
    // The logger is given the page exactly as the compiler builds it, so the read below starts
    // from the compiler's own layout.
    logger.update([&initial](sim::State& s) { s.eeprom.setPage(6, initial); });

    // Button2 reads the COM page into the fields, and Button3, which writes them, is expected to
    // be enabled after that read.
    child_of<QPushButton>(program->main_form, "Button2")->click();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    auto* main = program->main_form;
    EXPECT_EQ(child_of<QLineEdit>(main, "ed_HTTP_HOST")->text().toStdString(), "data.example.org");
    EXPECT_EQ(child_of<QLineEdit>(main, "ed_port")->text().toStdString(), "81");
    EXPECT_EQ(child_of<QLineEdit>(main, "ed_GSM_INTERVAL")->text().toStdString(), "1800");
    ASSERT_TRUE(child_of<QPushButton>(main, "Button3")->isEnabled());

    child_of<QLineEdit>(main, "ed_GSM_INTERVAL")->setText("600");
    child_of<QLineEdit>(main, "ed_APN")->setText("web.sim");
    child_of<QLineEdit>(main, "ed_HTTP_HOST")->setText("upload.example.net");
    child_of<QLineEdit>(main, "ed_port")->setText("255");
    child_of<QLineEdit>(main, "ed_USERNAME")->setText("station");
    child_of<QPushButton>(main, "Button3")->click();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    EXPECT_TRUE(recorded::log_contains("START   : EEPROM change & upload (COM)"));

    // The expected page is compiled from the edited values together with the HTTP_URL the read
    // showed, since that field was left untouched.
    Teeprom_configurer expected;
    compile_com_page("<GSM_INTERVAL value=\"600\"/><HTTP_HOST host=\"upload.example.net\" port=\"255\"/>"
                     "<HTTP_URL value=\"/gprs/in.php\"/><GPRS_APN_NAME value=\"web.sim\"/>"
                     "<USERNAME value=\"station\"/>",
                     &expected);
    const std::vector<uint8_t> compiled = com_page_of(expected);
    const auto stored = logger.read([](const sim::State& s) { return s.eeprom.page(6); });
    // Each tag must be present in the compiled page, so that the comparison cannot pass on two
    // empty records.
    for (uint8_t tag : {134, 124, 118, 123, 119}) {
        EXPECT_FALSE(com_record(compiled, tag).empty()) << int(tag);
        EXPECT_EQ(com_record(std::vector<uint8_t>(stored.begin(), stored.end()), tag), com_record(compiled, tag))
            << "record " << int(tag);
    }
}

// Typed values against the logger: each text of a table is typed as a
// technician types it, and the logger afterwards holds the value typed, or,
// for a text that is refused, still the value it had (nothing was sent).

TEST_F(CommandsAgainstLogger, ValuePromptSendsOnlyAWholeNumberInItsRange)
{
    // Each case starts from counter 5, so an unchanged 5 shows that nothing was sent.
    constexpr uint32_t before = 5;
    const struct {
        const char* typed;
        bool sent;
        uint32_t value;
    } cases[] = {
        {"-5", false, 0},         {"4294967296", false, 0}, {"4294967295", false, 0}, {"12ab", false, 0},
        {"1e6", false, 0},        {"1,5", false, 0},        {"", false, 0},           {"2147483648", false, 0},
        {"0", true, 0},           {" 1000 ", true, 1000},   {"2147483647", true, 2147483647u},
        // The old scanner sent 1000, 12, 5, 5 and 123 for these.
        {" 1 000", false, 0},     {"1+2", false, 0},        {"5+", false, 0},         {"++5", false, 0},
        {"1 2 3", false, 0},      {"5-", false, 0},         {"-", false, 0},          {"+", false, 0},
    };
    // The cases show the range 0 to 2147483647, with blanks around the digits allowed: 2147483648
    // and 4294967295 are refused even though they fit in 32 bits unsigned.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        logger.update([](sim::State& s) { s.variables[sim::var::acq_counter] = before; });
        recorded::clear_log();
        bool stayed_open = false;
        when_modal([&](QWidget* dialog) {
            auto* field = child_of<QLineEdit>(dialog, "ed_SNR");
            field->setText(QString::fromUtf8(c.typed));
            type_key(field, Qt::Key_Return);
            // A prompt still visible after Return means it refused the text; Escape then closes it
            // without sending anything.
            stayed_open = dialog->isVisible();
            if (stayed_open) {
                EXPECT_NE(child_of<QLabel>(dialog, "lb_error")->text().toStdString().find("ACQ counter"),
                          std::string::npos);
                type_key(field, Qt::Key_Escape);
            }
        });
        ASSERT_TRUE(run("SetACQcounter1"));
        EXPECT_EQ(stayed_open, !c.sent);
        EXPECT_EQ(variable(sim::var::acq_counter), c.sent ? c.value : before);
        // The START line is logged only when a value is sent.
        EXPECT_EQ(recorded::log_contains("START   : set ACQ_counter : "), c.sent);
    }
}

TEST_F(CommandsAgainstLogger, ComSettingsSendOnlyNumbersTheirFieldsHold)
{
    Teeprom_configurer before;
    compile_com_page("<GSM_INTERVAL value=\"1800\"/><HTTP_HOST host=\"data.example.org\" port=\"81\"/>"
                     "<GPRS_APN_NAME value=\"internet\"/>",
                     &before);
    const std::vector<uint8_t> initial = com_page_of(before);
    logger.update([&initial](sim::State& s) { s.eeprom.setPage(6, initial); });
    auto* main = program->main_form;
    child_of<QPushButton>(main, "Button2")->click();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
    auto stored = [this](uint8_t tag) {
        const auto page = logger.read([](const sim::State& s) { return s.eeprom.page(6); });
        return com_record(std::vector<uint8_t>(page.begin(), page.end()), tag);
    };
    // 1800 is 0x0708, stored big-endian after the tag: 134, 0, 0, 0x07, 0x08.
    const std::vector<uint8_t> interval_before = stored(134);
    ASSERT_EQ(interval_before, (std::vector<uint8_t>{134, 0, 0, 0x07, 0x08}));

    const struct {
        const char* field;
        const char* typed;
        uint8_t tag;
        std::vector<uint8_t> record;  // empty: refused, the page as it was
    } cases[] = {
        {"ed_GSM_INTERVAL", "4294967296", 134, {}},
        {"ed_GSM_INTERVAL", "4294967301", 134, {}},
        {"ed_GSM_INTERVAL", " -5", 134, {}},
        {"ed_GSM_INTERVAL", "0", 134, {}},
        {"ed_GSM_INTERVAL", "12ab", 134, {}},
        {"ed_GSM_INTERVAL", "", 134, {}},
        {"ed_MAX_DATA_SIZE", "4294967296", 140, {}},
        {"ed_MAX_DATA_SIZE", " -5", 140, {}},
        {"ed_MAX_DATA_SIZE", "1,5", 140, {}},
        {"ed_GSM_INTERVAL", "4294967295", 134, {134, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"ed_MAX_DATA_SIZE", "4294967295", 140, {140, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"ed_GSM_INTERVAL", " 3600", 134, {134, 0, 0, 0x0E, 0x10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const std::vector<uint8_t> page_before = stored(c.tag);
        // Both fields are reset on each case so that only the case's field differs;
        // ed_GSM_INTERVAL goes back to the 1800 the page holds.
        child_of<QLineEdit>(main, "ed_GSM_INTERVAL")->setText("1800");
        child_of<QLineEdit>(main, "ed_MAX_DATA_SIZE")->setText("");
        child_of<QLineEdit>(main, c.field)->setText(QString::fromUtf8(c.typed));
        recorded::clear_log();
        dialogs.boxes.clear();
        child_of<QPushButton>(main, "Button3")->click();
        ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
        if (c.record.empty()) {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            // c.field + 3 skips "ed_", so the box must name GSM_INTERVAL or MAX_DATA_SIZE.
            EXPECT_NE(dialogs.boxes[0].text.find(c.field + 3), std::string::npos) << dialogs.boxes[0].text;
            EXPECT_FALSE(recorded::log_contains("START   : EEPROM change & upload (COM)"));
            // A refused case leaves the record as it was before this case.
            EXPECT_EQ(stored(c.tag), page_before);
        } else {
            EXPECT_TRUE(recorded::log_contains("START   : EEPROM change & upload (COM)"));
            // " 3600" is sent as 0x0E10: 14 × 256 + 16 = 3600.
            EXPECT_EQ(stored(c.tag), c.record);
        }
    }
}

TEST_F(CommandsAgainstLogger, PulseMeterIndexIsSentOnlyAsACountTheLoggerHolds)
{
    constexpr uint32_t before = 77;
    TFormAsk_pulse* pulse = program->pulse;
    const struct {
        const char* typed;
        int weight_entry;
        bool sent;
        uint32_t pulses;
    } cases[] = {
        {"12abc", 0, false, 0},       {"1,5", 0, false, 0},          {"-3", 0, false, 0},
        {"1e12", 0, false, 0},        {"1e309", 0, false, 0},        {"", 0, false, 0},
        {"42949673", 2, false, 0},    {"4294967296", 0, false, 0},   {"0.29", 2, true, 29},
        {"4294967295", 0, true, 4294967295u}, {"1.5e3", 1, true, 15000},
        // The old scanner sent 1.23, 12, 31.6, 5, 0, 1.2, 12 and 0 for these.
        {"1.2.3", 0, false, 0},       {"1+2", 0, false, 0},          {"1e1.5", 0, false, 0},
        {"5e", 0, false, 0},          {"e5", 0, false, 0},           {"1..2", 0, false, 0},
        {"12e-", 0, false, 0},        {"-", 0, false, 0},            {"1 2", 0, false, 0},
        {"0e999", 0, true, 0},        {" +12.5e1 ", 0, true, 125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        logger.update([](sim::State& s) { s.variables[sim::var::pulse_counter0] = before; });
        recorded::clear_log();
        // Field 1 holds the serial 1234 named in the log line below; field 0 is the index being
        // tested.
        pulse->pulse_dialog_set(1, "1234");
        pulse->pulse_dialog_set(0, c.typed);
        child_of<QComboBox>(pulse, "cb_weight")->setCurrentIndex(c.weight_entry);
        pulse->pulse_dialog_show();
        child_of<QPushButton>(pulse, "bt_OK")->click();
        ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
        // A refused index keeps the dialog open, with its reason in lb_error.
        EXPECT_EQ(pulse->isVisible(), !c.sent);
        EXPECT_EQ(variable(sim::var::pulse_counter0), c.sent ? c.pulses : before);
        EXPECT_EQ(recorded::log_contains("INFO  : Programming pulse meter SNR=1234"), c.sent);
        if (!c.sent) {
            const std::string why = child_of<QLabel>(pulse, "lb_error")->text().toStdString();
            EXPECT_NE(why.find("index actuel"), std::string::npos) << why;
            if (std::string(c.typed) == "1e12")
                grab(pulse, "e2e_pulse_index_refused");
            // The dialog is hidden so that the next case opens it fresh.
            pulse->hide();
        }
    }
}

TEST_F(CommandsAgainstLogger, NextOnTimeIsSentOnlyWhenEveryFieldIsInItsRange)
{
    const char* const fields[] = {"ed_gsm_next_year", "ed_gsm_next_month", "ed_gsm_next_day",
                                  "ed_gsm_next_hour", "ed_gsm_next_minutes", "ed_gsm_next_seconds"};
    constexpr uint32_t before = 123456;
    const struct {
        std::vector<const char*> typed;
        const char* field_named;  // null: sent
        // 2028 is a leap year, so Feb 29 is valid; with the zone at 0, 2028-02-29 23:59:59 is
        // 1835395200 for that day's midnight plus 86399 = 1835481599.
        uint32_t time;
    } cases[] = {
        {{"2030", "13", "01", "12", "00", "00"}, "month", 0},
        {{"2030", "02", "31", "12", "00", "00"}, "day", 0},
        {{"2030", "06", "15", "-1", "00", "00"}, "hour", 0},
        {{"2030", "06", "15", "12", "99", "00"}, "minute", 0},
        {{"2030", "06", "15", "12", "30", "1e1"}, "second", 0},
        {{"2028", "02", "29", "23", "59", "59"}, nullptr, 1835481599u},
    };
    auto* zone = child_of<QComboBox>(program->main_form, "timezone_gsm_next");
    // The zone entry whose data is 0 is chosen, so the time expected in the last case needs no
    // offset.
    zone->setCurrentIndex(zone->findData(0));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed[1]) + "-" + c.typed[2] + " " + c.typed[3] + ":" + c.typed[4]);
        logger.update([](sim::State& s) { s.variables[sim::var::gsm_next] = before; });
        for (int i = 0; i < 6; ++i)
            child_of<QLineEdit>(program->main_form, fields[i])->setText(c.typed[i]);
        dialogs.boxes.clear();
        child_of<QPushButton>(program->main_form, "bt_gsm_next")->click();
        ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_CONNECTED));
        if (c.field_named) {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            // rfind at position 0 checks that the box text begins with the field's name.
            EXPECT_EQ(dialogs.boxes[0].text.rfind(c.field_named, 0), 0u) << dialogs.boxes[0].text;
            // The box also states the allowed range, shown by " from ".
            EXPECT_NE(dialogs.boxes[0].text.find(" from "), std::string::npos) << dialogs.boxes[0].text;
            EXPECT_EQ(variable(sim::var::gsm_next), before);
        } else {
            EXPECT_TRUE(dialogs.boxes.empty());
            EXPECT_EQ(variable(sim::var::gsm_next), c.time);
        }
    }
}

// The logger pulled out while connected: the window's log says which port
// was lost and why, once, and the panel shows the link down.
TEST_F(CommandsAgainstLogger, ALoggerGoneWhileConnectedIsToldInTheWindowsLogOnce)
{
    auto* memo = child_of<QPlainTextEdit>(program->main_form, "Memo1");
    memo->clear();
    // The expected message names the logger's COM number and stops before the reason, which
    // follows in parentheses.
    const std::string lost = "ERROR : the link to COM" + std::to_string(logger.comNumber()) +
                             " was lost: the device went away (";
    // Stopping the logger while the program is connected stands in for the device being pulled
    // out.
    logger.stop();
    ASSERT_TRUE(idleWith(Tcalyxo_master::LINK_DISCONNECTED));
    ASSERT_TRUE(loop_until([&] { return memo->toPlainText().toStdString().find(lost) != std::string::npos; }));
    // The seconds go on without the line: nothing more is said of it.
    for (int second = 0; second < 10; ++second)
        program->main_form->On_1Hz();
    const std::string shown = memo->toPlainText().toStdString();
    // The message is known to be present from the wait above, so an equal first and last position
    // means it appears exactly once.
    EXPECT_EQ(shown.find(lost), shown.rfind(lost)) << shown;
    EXPECT_EQ(label("pl_com_status"), "Disconnected");
}

}  // namespace
