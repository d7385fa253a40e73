// EEPROM operations of the master against the simulated logger: uploads from a
// setup file with read-back verification, serial numbers, pulse meters, COM
// settings, downloads and their decoding.
#include <algorithm>
#include <cstring>
#include <functional>

#include "data/eeprom_generator.h"
#include "tests/e2e/operations_fixture.h"

namespace {

using operations_test::master_cancelled;
using operations_test::master_error;
using operations_test::master_success;
using operations_test::Operations;

// Commands of the GTP port that the tests count on the logger or attach faults to.
const sim::Command mem_write{sim::port::gtp, sim::gtp::mem_write};
const sim::Command eeprom_read{sim::port::gtp, sim::gtp::eeprom_read};
const sim::Command control{sim::port::gtp, sim::gtp::control};

// One station with configurations 0, 2 and 6; the long SMS text makes page 2 longer than one
// 48-byte chunk of the upload.
const char* const setup_text =
    "<SETUP><STATIONS><STATION id=\"499\" pin=\"4729\">"
    "<CONFIGURATION value=\"0\"><ACQ_INTERVAL0 value=\"900\"/><ACQ_INTERVAL1 value=\"3600\"/></CONFIGURATION>"
    "<CONFIGURATION value=\"2\"><SMS_NUMBER_1 value=\"+41791234567\"/>"
    "<SMS_TEXT_1 value=\"River gauge: a level alarm that takes more than one chunk of the upload\"/>"
    "</CONFIGURATION>"
    "<CONFIGURATION value=\"6\"><GSM_INTERVAL value=\"3600\"/><GSM_DURATION value=\"300\"/>"
    "<HTTP_URL value=\"/upload\"/></CONFIGURATION>"
    "</STATION></STATIONS></SETUP>";

// Adds a setup file in a temporary folder to the operations fixture, written fresh for each test.
class EepromOperations : public Operations {
protected:
    void SetUp() override
    {
        Operations::SetUp();
        ASSERT_TRUE(write_file_bytes(setup_file, setup_text));
    }

    // Every written byte of the module image's pages 0 to 7 is on the logger.
    void expectLoggerHoldsImage()
    {
        // Pages 0 to 7 only; page 250 is not compared here.
        for (unsigned page = 0; page < 8; ++page) {
            const auto stored = logger.read([page](const sim::State& s) { return s.eeprom.page(static_cast<uint8_t>(page)); });
            for (unsigned i = 0; i < eeprom_page_size; ++i) {
                // Only bytes the module image marks as written are compared, so unwritten bytes on
                // the logger may hold anything.
                if (module.eeprom.isWritten(page, i)) {
                    ASSERT_EQ(stored[i], module.eeprom.byteAt(page, i)) << "page " << page << " byte " << i;
                }
            }
        }
    }

    Ttemp_dir files;
    std::string setup_file = files.file("setup.xml");
};

TEST_F(EepromOperations, AnUploadFromASetupFileIsVerifiedAndTakenIntoUse)
{
    // The upload starters return 0 when the operation was started.
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    EXPECT_EQ(finish(), master_success);
    EXPECT_TRUE(logged("SUCCESS : EEPROM Verification ok"));
    expectLoggerHoldsImage();
    EXPECT_GT(module.eeprom.getPageLength(2), 48u);  // more than one chunk
    // The intervals found in the image are written into the running logger.
    EXPECT_EQ(loggerVariable(sim::var::acq_interval0), 900u);
    EXPECT_EQ(loggerVariable(sim::var::acq_interval1), 3600u);
    EXPECT_EQ(loggerVariable(sim::var::gsm_interval), 3600u);
    EXPECT_EQ(loggerVariable(sim::var::gsm_duration), 300u);
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 1u);
    // Controls 0 and 8 by the upload, and 8 once more for a setup file.
    std::vector<uint8_t> controls;
    // The first body byte of each control frame the logger received, in the order received.
    for (const sim::Received& frame : logger.received())
        if (frame.port == sim::port::gtp && frame.command() == sim::gtp::control)
            controls.push_back(frame.body().at(0));
    const std::vector<uint8_t> expected = {0, 8, 8};
    EXPECT_EQ(controls, expected);
}

TEST_F(EepromOperations, ASetupThatCannotBeUsedIsReportedAndStartsNothing)
{
    // A missing file is refused, and so is a setup without stations (return 1); neither starts an
    // operation nor sends a frame.
    EXPECT_NE(master.start_eeprom_upload_file(files.file("missing.xml").c_str()), 0);
    ASSERT_TRUE(write_file_bytes(setup_file, "<SETUP><STATIONS/></SETUP>"));
    EXPECT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 1);
    EXPECT_EQ(master.state, 0);
    EXPECT_TRUE(logger.received().empty());
}

TEST_F(EepromOperations, AReadBackMismatchFailsTheUploadAndPutsAcquisitionBack)
{
    // EEPROM address 2*256+60 is byte 60 of page 2, inside the page's second chunk, since 60 is
    // past the first 48 bytes.
    logger.update([](sim::State& s) { s.eeprom.stuck.insert(2 * 256 + 60); });
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    EXPECT_EQ(finish(), master_error);
    EXPECT_TRUE(logged("ERROR : EEPROM Verification Failed !"));
    EXPECT_FALSE(logged("SUCCESS : EEPROM Verification ok"));
    // Acquisition is back on and no control command ran, so the failed image is not taken into
    // use.
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 1u);
    EXPECT_EQ(logger.executions(control), 0u);
}

TEST_F(EepromOperations, ARefusedWriteFailsTheUpload)
{
    // Every EEPROM write is refused by the logger.
    logger.update([](sim::State& s) { s.eeprom.write_protected = true; });
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    EXPECT_EQ(finish(), master_error);
    EXPECT_TRUE(logged("ERROR : EEPROM Verification Failed !"));
    EXPECT_TRUE(recorded::log_contains("ERROR : EEPROM upload cut off: pages written: none, page 0 not confirmed, "));
    // The upload stops at the first refused write.
    EXPECT_EQ(logger.executions(mem_write), 1u);
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 1u);
}

TEST_F(EepromOperations, ATimeOutInTheMiddleFailsTheUploadAndPutsAcquisitionBack)
{
    // Every page is written; the read-back gets no answer.
    logger.update([](sim::State& s) { s.misbehaviour.drop_answers_to.insert(eeprom_read); });
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    EXPECT_EQ(finish(true), master_error);
    EXPECT_TRUE(logged("ERROR : Timeout - No Answer"));
    EXPECT_TRUE(logged("ERROR : EEPROM Verification Failed !"));
    // More than three writes show the pages went out before the read-back failed.
    EXPECT_GT(logger.executions(mem_write), 3u);
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 1u);
}

TEST_F(EepromOperations, ACancelledUploadEndsCancelledWithAcquisitionAsItWas)
{
    // The first write is answered PENDING and its answer held back, so that
    // the cancel always finds the upload under way, however fast the rest
    // of it would run.
    logger.update([](sim::State& s) {
        // Acquisition starts off, so the check below proves the cancel leaves it off rather than
        // turning it back on.
        s.variables[sim::var::acq_enable] = 0;
        s.misbehaviour.pending[mem_write] = sim::LateRule{true, {}};
    });
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    // The cancel is signalled only once the held write has reached the logger.
    ASSERT_TRUE(waitExecuted(mem_write, 1));
    master.STOP.signal();
    EXPECT_EQ(finish(), master_cancelled);
    EXPECT_TRUE(logged("ERROR : EEPROM Verification Cancelled !"));
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 0u);
    EXPECT_EQ(logger.executions(control), 0u);
}

TEST_F(EepromOperations, ASerialNumberIsProgrammedWithoutTheExtraControl)
{
    EXPECT_EQ(master.start_program_snr(4711), 0);
    EXPECT_EQ(finish(), master_success);
    EXPECT_TRUE(logged("INFO  : Programming SNR 4711"));
    unsigned snr = 0;
    // Record 130 of the module image holds the programmed serial number.
    ASSERT_TRUE(module.eeprom.findValue(130, &snr));
    EXPECT_EQ(snr, 4711u);
    expectLoggerHoldsImage();
    EXPECT_EQ(logger.executions(control), 2u);  // 0 and 8 of the upload only
}

TEST_F(EepromOperations, PulseMeterConstantsGoUpAndComeBackRounded)
{
    // Serial number 1234, weight 0.01 and counter 0.29 are written into the logger in one
    // operation.
    master.start_macro_write(1234, 0.01f, 0.29);
    EXPECT_EQ(finish(), master_success);
    EXPECT_EQ(loggerVariable(sim::var::pulse_counter0), 29u);  // not the 28 of truncation

    // Zeroed so that the values shown after the read can only have come from the logger.
    master.pulse_weight = 0;
    master.pulse_snr = 0;
    master.start_macro_read();
    EXPECT_EQ(finish(), master_success);
    EXPECT_TRUE(logged("CONST_WEIGHT = 0.010000"));
    EXPECT_TRUE(logged("CONST_SNR = 1234"));
    EXPECT_TRUE(logged("CONST_CONFIG = 20"));
    // The form's fields in order: 0 the counter, 1 the serial number, 2 the weight.
    const std::vector<std::pair<int, std::string>> fields = {{0, "0.29"}, {1, "1234"}, {2, "0.010000"}};
    EXPECT_EQ(recorded::gui_calls(), fields);
    EXPECT_EQ(shown.pulse_meter_forms, 1);
}

TEST_F(EepromOperations, ADownloadShowsOnlyThePagesItRead)
{
    // Page 6 built by hand: records 134, 118, 124 and 157, then the end mark.
    Teeprom_generator page6;
    page6.clear();
    page6.addValue(134, 1800);
    page6.addString(118, "/gprs/in.php");
    page6.addByteAndString(124, 81, "data.example.org");
    page6.addValue(157, 42);  // a record the operator's page does not generate
    page6.addEnd();
    // An image compiled earlier holds pages the download does not read.
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    ASSERT_EQ(finish(), master_success);
    // Pages 6 and 0 on the logger now differ from the image just uploaded, and acquisition is off
    // so the download must leave it off.
    logger.update([&](sim::State& s) {
        s.eeprom.setPage(6, std::vector<uint8_t>(page6.getBuffer(), page6.getBuffer() + page6.getLength()));
        s.eeprom.setPage(0, {133, 0, 0, 3, 0x84, 0xFF});  // ACQ_INTERVAL0 = 900
        s.variables[sim::var::acq_enable] = 0;
    });
    recorded::clear_log();
    // Only the download's own EEPROM reads are counted below.
    const unsigned reads_before = logger.executions(eeprom_read);

    // Mask 0x41 has bits 0 and 6 set, so pages 0 and 6 are read.
    master.start_eeprom_download(0x41, 0);
    EXPECT_EQ(finish(), master_success);
    EXPECT_TRUE(logged("INFO  : EEPROM Download ok"));
    // Page 2 of the earlier image is dropped; only the pages just read remain.
    EXPECT_EQ(module.eeprom.getPageLength(2), 0u);
    EXPECT_EQ(module.eeprom.byteAt(6, 0), 134);
    for (const char* line : {"GSM_INTERVAL = 1800", "HTTP_HOST = data.example.org, port=81",
                             "HTTP_URL = /gprs/in.php", "ACQ_INTERVAL = 900"})
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_EQ(shown.com_settings["HTTP_HOST"], "data.example.org");
    EXPECT_EQ(shown.com_settings["GSM_INTERVAL"], "1800");
    EXPECT_FALSE(shown.text_window.empty());
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 0u);
    // At most 48 bytes a read: six reads cover 288 bytes, enough for a 256-byte page.
    EXPECT_EQ(logger.executions(eeprom_read) - reads_before, 12u);  // two pages of six reads

    // The COM settings go back with the foreign record kept.
    master.setParameter("GSM_INTERVAL", "600");
    master.start_com_settings_upload();
    EXPECT_EQ(finish(), master_success);
    const auto stored = logger.read([](const sim::State& s) { return s.eeprom.page(6); });
    // The page as stored on the logger, decoded again to check its records.
    Teeprom_configurer read_back;
    read_back.loadPage(6, stored.data(), eeprom_page_size);
    unsigned value = 0;
    ASSERT_TRUE(read_back.getValue(&value, 6, 134));
    EXPECT_EQ(value, 600u);
    ASSERT_TRUE(read_back.getValue(&value, 6, 157));
    EXPECT_EQ(value, 42u);
}

TEST_F(EepromOperations, AnUploadOfNoPagesStillSetsTheIntervalsAndTheControls)
{
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    ASSERT_EQ(finish(), master_success);
    // Only frames of this second upload are looked at below.
    logger.clearReceived();
    const unsigned writes = logger.executions(mem_write);
    const unsigned reads = logger.executions(eeprom_read);
    // A value that only the upload's interval write can turn back into 900.
    logger.update([](sim::State& s) { s.variables[sim::var::acq_interval0] = 1; });
    // An upload of no pages: false means it started; the end is awaited on the module, not the
    // master.
    ASSERT_FALSE(module.start_eeprom_upload_pages(0));
    ASSERT_TRUE(pump.until([&] { return module.state == 0 && logged("SUCCESS : EEPROM Verification ok"); }));
    EXPECT_EQ(logger.executions(mem_write), writes);
    EXPECT_EQ(logger.executions(eeprom_read), reads);
    EXPECT_EQ(loggerVariable(sim::var::acq_interval0), 900u);
    std::vector<uint8_t> controls;
    for (const sim::Received& frame : logger.received())
        if (frame.port == sim::port::gtp && frame.command() == sim::gtp::control)
            controls.push_back(frame.body().at(0));
    // Only control 0 and 8 of the upload itself; the second 8 of a setup-file upload is missing
    // here.
    const std::vector<uint8_t> expected = {0, 8};
    EXPECT_EQ(controls, expected);
}

TEST_F(EepromOperations, ACancelledDownloadEndsCancelledWithAcquisitionAsItWas)
{
    // Read answers are dropped, so the download is still waiting when it is cancelled.
    logger.update([](sim::State& s) { s.misbehaviour.drop_answers_to.insert(eeprom_read); });
    master.start_eeprom_download(0xFF, 0);
    ASSERT_TRUE(waitExecuted(eeprom_read, 1));
    master.STOP.signal();
    EXPECT_EQ(finish(), master_cancelled);
    EXPECT_TRUE(logged("ERROR : EEPROM Download Cancelled !"));
    // A cancelled download decodes nothing and leaves acquisition on.
    EXPECT_TRUE(shown.text_window.empty());
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 1u);
}

TEST_F(EepromOperations, AFailedDownloadDecodesNothing)
{
    logger.update([](sim::State& s) { s.misbehaviour.drop_answers_to.insert(eeprom_read); });
    // Mask 0x40 reads page 6 only; its answers never come.
    master.start_eeprom_download(0x40, 0);
    EXPECT_EQ(finish(true), master_error);
    EXPECT_TRUE(logged("ERROR : EEPROM Download Failed !"));
    EXPECT_TRUE(shown.com_settings.empty());
    EXPECT_TRUE(shown.text_window.empty());
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 1u);
}

}  // namespace

TEST_F(EepromOperations, AnUploadCutOffByALostDeviceSaysWhichPagesWereWritten)
{
    // Page lengths are taken from the module image after the upload has been started.
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    // The pages the upload writes, in its order; the device goes with the
    // first answer of the second one.
    std::vector<unsigned> pages;
    // Pages in the order the upload writes them, 250 last; pages of length 0 are skipped.
    for (unsigned page : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 250u})
        if (module.eeprom.getPageLength(page) > 0)
            pages.push_back(page);
    ASSERT_GE(pages.size(), 3u);
    // Chunks of the first page, rounded up: a page of 100 bytes gives (100 + 47) / 48 = 3.
    const unsigned first_page_chunks = (module.eeprom.getPageLength(pages[0]) + 47) / 48;
    // The line closes while answering the first write after the first page's chunks, the first
    // write of the second page, and stays closed.
    logger.update([first_page_chunks](sim::State& s) {
        s.misbehaviour.close_in_answer_to = mem_write;
        s.misbehaviour.close_after_frames = first_page_chunks;
        s.misbehaviour.close_for_good = true;
    });
    EXPECT_EQ(finish(), master_error);
    std::string not_written;
    // Every page after the second is never written.
    for (std::size_t i = 2; i < pages.size(); ++i)
        not_written += " " + std::to_string(pages[i]);
    EXPECT_TRUE(logged("ERROR : EEPROM upload cut off: pages written: " + std::to_string(pages[0]) + ", page " +
                       std::to_string(pages[1]) + " not confirmed, pages not written:" + not_written));
    // The cut write is the second page's first chunk, at most 48 bytes.
    const unsigned chunk = std::min(module.eeprom.getPageLength(pages[1]), 48u);
    EXPECT_TRUE(logged("ERROR : the EEPROM upload was cut off at the write of page " + std::to_string(pages[1]) + " (" +
                       std::to_string(chunk) + " bytes at EEPROM address " + std::to_string(pages[1] * 256) + ")"));
    EXPECT_TRUE(logged("ERROR : acquisition is left off on the logger"));
    EXPECT_TRUE(recorded::log_contains("ERROR : module resource : connection to the logger lost @ "));
    EXPECT_FALSE(recorded::log_contains("Timeout"));
    // The logger holds the first page and is left without acquisition.
    const auto stored = logger.read([&](const sim::State& s) { return s.eeprom.page(static_cast<uint8_t>(pages[0])); });
    for (unsigned i = 0; i < module.eeprom.getPageLength(pages[0]); ++i)
        ASSERT_EQ(stored[i], module.eeprom.byteAt(pages[0], i)) << "byte " << i;
    // All chunks of the first page plus the one write of the second page that went unanswered.
    EXPECT_EQ(logger.executions(mem_write), first_page_chunks + 1);
    // Acquisition stays off on the logger and no control ran.
    EXPECT_EQ(loggerVariable(sim::var::acq_enable), 0u);
    EXPECT_EQ(logger.executions(control), 0u);
}

// The pages an upload of the module image writes and those it reads back, in its order.
void upload_pages(const Teeprom_configurer& image, std::vector<unsigned>* written, std::vector<unsigned>* read_back)
{
    // Same order as the upload; page 250 is written but never read back.
    for (unsigned page : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 250u}) {
        if (image.getPageLength(page) == 0)
            continue;
        written->push_back(page);
        if (page != 250)
            read_back->push_back(page);
    }
}

// Each page preceded by a space, starting at index `from`; no pages give an empty string.
std::string page_list(const std::vector<unsigned>& pages, std::size_t from = 0)
{
    std::string text;
    for (std::size_t i = from; i < pages.size(); ++i)
        text += " " + std::to_string(pages[i]);
    return text;
}

TEST_F(EepromOperations, AnUploadSilentDuringItsReadBackSaysWhichPagesWereWrittenAndWhichVerified)
{
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    // Every page is written; the logger falls silent after the read-back of the first.
    std::vector<unsigned> written;
    std::vector<unsigned> read_back;
    upload_pages(module.eeprom, &written, &read_back);
    ASSERT_GE(read_back.size(), 2u);
    // The logger answers every read-back chunk of the first read-back page, then falls silent.
    const unsigned first_page_chunks = (module.eeprom.getPageLength(read_back[0]) + 47) / 48;
    logger.update([first_page_chunks](sim::State& s) {
        s.misbehaviour.silent_after_answer_to = eeprom_read;
        s.misbehaviour.silent_after_frames = first_page_chunks;
    });
    EXPECT_EQ(finish(true), master_error);
    // Every page was written, only the first read-back page was verified, and the rest were not.
    EXPECT_TRUE(logged("ERROR : EEPROM upload cut off: pages written:" + page_list(written) +
                       ", pages not written: none, pages verified: " + std::to_string(read_back[0]) +
                       ", pages not verified:" + page_list(read_back, 1)));
    const unsigned chunk = std::min(module.eeprom.getPageLength(read_back[1]), 48u);
    EXPECT_TRUE(logged("ERROR : the EEPROM upload was cut off at the read-back of page " + std::to_string(read_back[1]) +
                       " (" + std::to_string(chunk) + " bytes at EEPROM address " + std::to_string(read_back[1] * 256) +
                       ")"));
    EXPECT_TRUE(logged("ERROR : Timeout - No Answer"));
    EXPECT_TRUE(recorded::log_contains("ERROR : acquisition may be left off on the logger"));
    EXPECT_EQ(logger.executions(control), 0u);
}

TEST_F(EepromOperations, AnUploadSilentAtItsClosingWriteSaysEveryPageWasWrittenAndVerified)
{
    // A whole upload first, to count its variable writes: the last one puts acquisition back.
    const sim::Command var_set{sim::port::gtp, sim::gtp::var_set};
    // A clean upload first, to count its var_set commands.
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    ASSERT_EQ(finish(), master_success);
    const unsigned writes = logger.executions(var_set);
    ASSERT_GE(writes, 2u);
    std::vector<unsigned> written;
    std::vector<unsigned> read_back;
    upload_pages(module.eeprom, &written, &read_back);

    recorded::clear_log();
    logger.update([&](sim::State& s) {
        s.misbehaviour.silent_after_answer_to = var_set;
        // Silence falls after all but one var_set answer, so only the last one, the closing
        // ACQ_ENABLE write, goes unanswered.
        s.misbehaviour.silent_after_frames = writes - 1;
    });
    ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
    EXPECT_EQ(finish(true), master_error);
    // The second upload still sends every var_set; only the answer of the last is withheld.
    EXPECT_EQ(logger.executions(var_set), 2 * writes);
    EXPECT_TRUE(logged("ERROR : EEPROM upload cut off: pages written:" + page_list(written) +
                       ", pages not written: none, pages verified:" + page_list(read_back) +
                       ", pages not verified: none"));
    EXPECT_TRUE(logged("ERROR : the EEPROM upload was cut off after its pages were verified: the closing write of "
                       "ACQ_ENABLE failed"));
    EXPECT_TRUE(recorded::log_contains("ERROR : acquisition may be left off on the logger"));
}

// A control after the verified pages goes unanswered: the line names it and
// that the upload was cut off after its pages were verified. Then the logger
// answers again and the upload goes through.
TEST_F(EepromOperations, AnUploadWhoseControlAfterTheVerifiedPagesIsNotAnsweredNamesIt)
{
    // One fault on the control commands, with the log lines it must produce.
    struct Case {
        const char* name;
        std::function<void(sim::State&)> fault;
        std::vector<std::string> lines;  // in this order, others between
    };
    const Case cases[] = {
        {"the module's control 0",
         [](sim::State& s) { s.misbehaviour.drop_answers_to.insert(control); },
         {"ERROR : Timeout - No Answer",
          "ERROR : the EEPROM upload was cut off after its pages were verified: control 0 (take the new "
          "configuration) failed",
          master_error}},
        {"the module's closing control 8",
         [](sim::State& s) {
             // The first control, 0, is answered; the module's closing control 8 that follows gets
             // no answer.
             s.misbehaviour.mute_after_answer_to = control;
             s.misbehaviour.mute_after_frames = 1;
         },
         {"ERROR : Timeout - No Answer", "ERROR : EEPROM Verification Failed !",
          "ERROR : the EEPROM upload was cut off after its pages were verified: the closing control 8 (restart "
          "acquisition) failed",
          master_error}},
        {"the master's closing control 8",
         [](sim::State& s) {
             // Controls 0 and the module's 8 are answered; the master's extra control 8 goes
             // unanswered.
             s.misbehaviour.mute_after_answer_to = control;
             s.misbehaviour.mute_after_frames = 2;
         },
         {"SUCCESS : EEPROM Verification ok", "ERROR : Timeout - No Answer",
          "ERROR : the EEPROM upload was cut off after its pages were written and verified: the closing control 8 "
          "(restart acquisition) failed",
          master_error}},
    };
    // Each case starts from no faults, so faults of earlier cases do not add up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded::clear_log();
        logger.update([&](sim::State& s) {
            s.misbehaviour = sim::Misbehaviour{};
            c.fault(s);
        });
        ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
        EXPECT_EQ(finish(true), master_error);
        const std::vector<std::string> lines = recorded::log_lines();
        // A subsequence match: `at` moves on only when the next expected line is found, and other
        // lines may come between.
        std::size_t at = 0;
        for (const std::string& line : lines)
            if (at < c.lines.size() && line == c.lines[at])
                ++at;
        EXPECT_EQ(at, c.lines.size()) << "missing: " << (at < c.lines.size() ? c.lines[at] : "");
        expectLoggerHoldsImage();
        // In every case the image is on the logger and acquisition is on again.
        EXPECT_EQ(loggerVariable(sim::var::acq_enable), 1u);

        recorded::clear_log();
        // Without faults the same upload succeeds, showing the link recovered from the unanswered
        // control.
        logger.update([](sim::State& s) { s.misbehaviour = sim::Misbehaviour{}; });
        ASSERT_EQ(master.start_eeprom_upload_file(setup_file.c_str()), 0);
        EXPECT_EQ(finish(true), master_success);
        EXPECT_FALSE(recorded::log_contains("cut off"));
    }
}
