#include "link/firmware_update.h"

#include "base/log.h"
#include "base/my_string.h"
#include "base/regular_file.h"
#include "link/calyxo_master.h"
#include "link/firmware_file.h"
#include "link/rfu_window_port.h"

namespace {

// REDP variables of the update and the values that unlock them.
constexpr uint8_t probe_id = 10;
constexpr uint8_t init_id = 0xF0;
constexpr uint32_t init_value = 26034;
constexpr uint8_t clear_id = 0xF1;
constexpr uint32_t clear_value = 26044;
constexpr uint8_t jump_id = 0xF2;
constexpr uint32_t jump_value = 26054;
// A CRC check reads 4 bytes and is answered with 2.
constexpr unsigned crc_read_count = 4;
constexpr unsigned crc_answer_count = 2;
// Consecutive memory lines merged into one write at most.
constexpr unsigned lines_per_write = 3;

constexpr int updater_start_ms = 4000;
constexpr int baud_switch_ms = 1000;
constexpr int firmware_start_ms = 2500;

// The second stage's states are the first stage's plus this; the check of
// the update program through the new firmware, when this run did not write
// it, has the first stage's CRC states plus final_check.
constexpr uint32_t second_stage = 1000;
constexpr uint32_t final_check = 2000;

// What the probe (REDP variable 10) answers: the update program its one
// identity, a firmware its version 0x00MMmmpp with a major MM of 1 or more.
// Anything else is a program the update does not know: it is never written
// over on a guess.
constexpr uint32_t updater_identity = 0x00000901;
constexpr unsigned probe_answer_count = 4;
constexpr uint32_t firmware_version_min = 0x00010000;
constexpr uint32_t firmware_version_max = 0x00FFFFFF;

enum class Tprogram { firmware, updater, unknown };

Tprogram program_of(uint32_t probe_answer)
{
    if (probe_answer == updater_identity)
        return Tprogram::updater;
    if (probe_answer >= firmware_version_min && probe_answer <= firmware_version_max)
        return Tprogram::firmware;
    return Tprogram::unknown;
}

enum : uint32_t {
    STEP_IDLE = 0,
    STEP_PROBE = 100,
    STEP_INIT = 200,
    STEP_CLEAR = 300,
    STEP_DATA_LIST = 500,
    STEP_DATA = 501,
    STEP_CRC_LIST = 505,
    STEP_CRC = 506,
    STEP_UPDATER_JUMP = 900,
    STEP_BAUD_SWITCH = 950,
    STEP_FIRMWARE_JUMP = 1900,
    STEP_FIRMWARE_PROBE = 1950,
};

const char* const error_init = "Error : could not start init  ";
const char* const error_clear = "Error : could not start clearing flash ";
const char* const error_send = "Error : could not start sending data ";
const char* const error_check = "Error : could not start checking the CRC ";

struct Tstage_lists {
    const char* data_path;
    const char* data_line;
    const char* crc_path;
    const char* crc_line;
};

// The update program's lists, the new firmware's, and the update program's
// checks through the new firmware.
const Tstage_lists stage_lists[] = {
    {"/RFU/DATA", "- Send RFU Data", "/RFU/CRC", "- Check RFU Data"},
    {"/FIRMWARE/DATA", "- Send Firmware Data", "/FIRMWARE/CRC", "- Check Firmware Data"},
    {"/RFU/DATA", "- Send RFU Data", "/RFU/CRC", "- Check RFU Data kept in the logger"},
};

const Tstage_lists& lists_of(uint32_t state)
{
    return stage_lists[state >= final_check ? 2 : state >= second_stage ? 1 : 0];
}

// Where the update stands when the probe found no program it knows.
const char* unknown_program_text(uint32_t state)
{
    switch (state) {
    case STEP_PROBE:
        return "nothing was programmed";
    case STEP_PROBE + second_stage:
        return "the RFU program was written, the new firmware not";
    default:
        return "both were written, but what runs after the jump into the new firmware is neither";
    }
}

// What an update broken off at a step left in the logger, and what to do.
const char* left_behind(uint32_t state)
{
    if (state == STEP_PROBE)
        return "nothing was programmed; check the link to the logger and press \"Program\" again";
    if (state < STEP_UPDATER_JUMP)
        return "the logger runs its firmware, its RFU program is not complete; press \"Program\" again";
    if (state < STEP_INIT + second_stage)
        return "the logger may have started its RFU program; press \"Program\" again, which asks it first";
    if (state < STEP_FIRMWARE_JUMP)
        return "the logger runs its RFU program, the new firmware is not complete; press \"Program\" again";
    return "the logger may have started the new firmware; press \"Program\" again, which asks it first";
}

// For a line about an entry the file's check has read already.
unsigned address_of(Txml_element entry)
{
    unsigned address = 0;
    xml_GetAttributeUnsigned(entry, "address", &address, nullptr);
    return address;
}

}  // namespace

Tfirmware_update::Tfirmware_update(Tcalyxo_master& owner) : master(owner) {}

void Tfirmware_update::log(const char* text)
{
    if (window)
        window->rfu_log(text);
}

void Tfirmware_update::progress(int kind, int value)
{
    if (window)
        window->rfu_progress(kind, value);
}

void Tfirmware_update::wait(int ms)
{
    if (window)
        window->rfu_wait(ms);
}

void Tfirmware_update::fail(const char* text)
{
    update_state = STEP_IDLE;
    log_printf("%s", text);
    if (window)
        window->rfu_failed(text);
}

void Tfirmware_update::failHere(const char* what)
{
    Tmy_string text;
    text.printf("ERROR : firmware update : %s: %s", what, left_behind(update_state));
    fail(text.c_str());
}

void Tfirmware_update::sent(bool refused)
{
    if (refused)
        fail("ERROR : firmware update : the logger link is busy, request not sent");
}

int Tfirmware_update::rfu_load_file(const char* path)
{
    data_cursor = nullptr;
    crc_cursor = nullptr;
    file_loaded = false;
    Tfile_read_error read_error;
    if (!xml_LoadFile(path, &document, &read_error)) {
        log_unreadable_file(path, read_error);
        return 1;
    }
    Tmy_string error;
    if (firmware_file_check(&document, &error)) {
        log_printf("ERROR : firmware file : %s", error.c_str());
        log_printf("ERROR : unable to read \"%s\" file correctly", path);
        return 1;
    }
    file_loaded = true;
    log_printf("      : reading firmware file \"%s\"", path);
    return 0;
}

void Tfirmware_update::rfu_start()
{
    log(nullptr);
    if (!file_loaded) {
        fail("ERROR : no valid firmware file loaded, nothing programmed");
        return;
    }
    log("- Start");
    // link_switched stays: after a failure in the second stage the link is
    // still at the update program's rate and address, where it is asked first.
    other_link_asked = false;
    first_stage_skipped = false;
    firmware_jump_answered = false;
    update_state = STEP_PROBE;
    rfu_step(STEP_PROBE);
}

int Tfirmware_update::startList(bool data, uint32_t next_state)
{
    const Tstage_lists& lists = lists_of(next_state);
    Txml_element first =
        xml_FirstChildEntity(xml_FindDocumentPath(&document, data ? lists.data_path : lists.crc_path));
    int entries = 0;
    for (Txml_element entry = first; entry; entry = xml_NextEntity(entry))
        ++entries;
    progress(2, entries);
    count = 0;
    (data ? data_cursor : crc_cursor) = first;
    if (!first)
        return 1;
    log(data ? lists.data_line : lists.crc_line);
    update_state = next_state;
    if (data)
        sendEntry();
    else
        checkEntry();
    return 0;
}

int Tfirmware_update::nextEntry(bool data)
{
    Txml_element& cursor = data ? data_cursor : crc_cursor;
    cursor = xml_NextEntity(cursor);
    if (!cursor)
        return 1;
    if (data)
        sendEntry();
    else
        checkEntry();
    return 0;
}

bool Tfirmware_update::entryNumber(Txml_element entry, const char* attribute, unsigned* out)
{
    Tmy_string why;
    if (xml_GetAttributeUnsigned(entry, attribute, out, &why))
        return true;
    Tmy_string text;
    text.printf("ERROR : firmware file : %s, nothing more programmed", why.c_str());
    fail(text.c_str());
    return false;
}

void Tfirmware_update::sendEntry()
{
    uint8_t bytes[lines_per_write * firmware_line_bytes];
    unsigned address = 0;
    if (!entryNumber(data_cursor, "address", &address))
        return;
    firmware_line_data(data_cursor, bytes);
    unsigned length = firmware_line_bytes;
    ++count;
    // Lines that follow without a gap go out in the same write.
    while (length < sizeof bytes) {
        // A line whose address cannot be read goes alone, and is refused in its turn.
        Txml_element next = xml_NextEntity(data_cursor);
        unsigned next_address = 0;
        if (!next || !xml_GetAttributeUnsigned(next, "address", &next_address, nullptr) ||
            next_address != address + length)
            break;
        data_cursor = next;
        firmware_line_data(next, bytes + length);
        length += firmware_line_bytes;
        ++count;
    }
    sent(master.redp_mem_write(address, bytes, length));
    progress(1, count);
}

void Tfirmware_update::checkEntry()
{
    unsigned value = 0;
    unsigned address = 0;
    if (!entryNumber(crc_cursor, "value", &value) || !entryNumber(crc_cursor, "address", &address))
        return;
    // The file's check held every value to 16 bits.
    expected_crc = static_cast<uint16_t>(value);
    ++count;
    progress(1, count);
    sent(master.redp_mem_read(address, crc_read_count));
}

int Tfirmware_update::rfu_step(uint32_t step_state)
{
    switch (step_state) {
    case STEP_PROBE:
    case STEP_PROBE + second_stage:
        sent(master.redp_get(probe_id));
        return 0;
    case STEP_INIT:
    case STEP_INIT + second_stage:
        sent(master.redp_set(init_id, init_value));
        return 0;
    case STEP_CLEAR:
    case STEP_CLEAR + second_stage:
        sent(master.redp_set(clear_id, clear_value));
        return 0;
    case STEP_DATA_LIST:
    case STEP_DATA_LIST + second_stage:
        return startList(true, step_state + (STEP_DATA - STEP_DATA_LIST));
    case STEP_DATA:
    case STEP_DATA + second_stage:
        return nextEntry(true);
    case STEP_CRC_LIST:
    case STEP_CRC_LIST + second_stage:
    case STEP_CRC_LIST + final_check:
        return startList(false, step_state + (STEP_CRC - STEP_CRC_LIST));
    case STEP_CRC:
    case STEP_CRC + second_stage:
    case STEP_CRC + final_check:
        return nextEntry(false);
    case STEP_UPDATER_JUMP:
        sent(master.redp_set(jump_id, jump_value));
        log("- RFU start .... (wait 5 sec)");
        wait(updater_start_ms);
        return 0;
    case STEP_FIRMWARE_JUMP:
        log("--> New firmware Jump");
        sent(master.redp_set(jump_id, jump_value));
        wait(firmware_start_ms);
        return 0;
    case STEP_FIRMWARE_PROBE:
        sent(master.redp_get(probe_id));
        return 0;
    default:
        return 0;
    }
}

void Tfirmware_update::advance(uint32_t next_state, const char* error)
{
    update_state = next_state;
    if (rfu_step(next_state) == 1)
        fail(error);
}

void Tfirmware_update::on_redp_get_done(uint32_t value)
{
    const uint32_t probed = update_state;
    if (probed != STEP_PROBE && probed != STEP_PROBE + second_stage && probed != STEP_FIRMWARE_PROBE)
        return;
    // The hook's value reads a short answer as zeros: only 4 bytes are a version.
    const uint8_t* answer = nullptr;
    const unsigned answer_length = master.redp_answer(&answer);
    const Tprogram program = answer_length == probe_answer_count ? program_of(value) : Tprogram::unknown;
    if (program == Tprogram::unknown) {
        Tmy_string read;
        read.assign(answer_length ? "x" : "no data");
        for (unsigned i = 0; i < answer_length; ++i)
            read.appendf("%02X", answer[i]);
        if (answer_length != probe_answer_count)
            read.appendf(" (%u bytes)", answer_length);
        Tmy_string text;
        text.printf("ERROR : firmware update : the logger answered %s to the probe of its program (REDP variable "
                    "%u), which is neither a firmware (x%08X to x%08X) nor the RFU program (x%08X): %s; the logger "
                    "runs a program this update does not know, have it checked",
                    read.c_str(), probe_id, firmware_version_min, firmware_version_max, updater_identity,
                    unknown_program_text(probed));
        fail(text.c_str());
        return;
    }
    if (probed == STEP_PROBE) {
        if (program == Tprogram::firmware) {
            advance(STEP_INIT, error_init);
            return;
        }
        // An earlier update stopped in its second stage: the update program
        // runs and must not be written into the memory it programs.
        first_stage_skipped = true;
        log("- RFU already running - Clearing memory");
        advance(STEP_INIT + second_stage, error_init);
    } else if (probed == STEP_PROBE + second_stage) {
        if (program == Tprogram::firmware) {
            fail("ERROR : firmware update : the logger still runs its firmware after the jump into the RFU program: "
                 "the new firmware was not written; press \"Program\" again");
            return;
        }
        log("- RFU started - Clearing memory");
        advance(STEP_INIT + second_stage, error_init);
    } else if (program == Tprogram::updater) {
        fail("ERROR : firmware update : the logger still runs its RFU program after the jump into the new firmware; "
             "press \"Program\" again: the RFU program takes the new firmware once more");
    } else if (first_stage_skipped) {
        // The update program came from an earlier run: the new firmware reads
        // back the memory it lies in.
        advance(STEP_CRC_LIST + final_check, error_check);
    } else {
        finish();
    }
}

void Tfirmware_update::on_redp_set_done()
{
    switch (update_state) {
    case STEP_INIT:
    case STEP_INIT + second_stage:
        advance(update_state + (STEP_CLEAR - STEP_INIT), error_clear);
        break;
    case STEP_CLEAR:
    case STEP_CLEAR + second_stage:
        advance(update_state + (STEP_DATA_LIST - STEP_CLEAR), error_send);
        break;
    case STEP_UPDATER_JUMP:
        // An answered jump waits for the timer as a silent one does: the
        // update program must be up, and in extension mode be reached at its
        // rate and address, before it is probed.
        break;
    case STEP_FIRMWARE_JUMP:
        // Answered before the restart: the new firmware is asked on the timer
        // whether it runs, as after a silent jump.
        firmware_jump_answered = true;
        break;
    default:
        break;
    }
}

void Tfirmware_update::on_redp_mem_w_range_done()
{
    if (update_state != STEP_DATA && update_state != STEP_DATA + second_stage)
        return;
    if (rfu_step(update_state) == 1)
        advance(update_state + (STEP_CRC_LIST - STEP_DATA), error_check);
}

void Tfirmware_update::on_redp_mem_r_range_done(const uint8_t* data, unsigned length)
{
    const uint32_t checking = update_state;
    if (checking != STEP_CRC && checking != STEP_CRC + second_stage && checking != STEP_CRC + final_check)
        return;
    if (length != crc_answer_count) {
        Tmy_string text;
        text.printf("ERROR : CRC read returned %u bytes, not %u", length, crc_answer_count);
        fail(text.c_str());
        return;
    }
    const uint16_t rx = static_cast<uint16_t>((data[0] << 8) | data[1]);
    if (rx != expected_crc) {
        Tmy_string text;
        if (checking == STEP_CRC) {
            text.printf("ERROR : CRC wrong ! rx=x%04x  expected=x%04x", rx, expected_crc);
        } else if (checking == STEP_CRC + second_stage) {
            log("!!! Data verification error");
            text.printf("ERROR : CRC wrong !");
        } else {
            text.printf("ERROR : firmware update : the new firmware runs, but the RFU program in the logger is not the "
                        "file's (CRC at %u: rx=x%04x  expected=x%04x); press \"Program\" again to write it",
                        address_of(crc_cursor), rx, expected_crc);
        }
        fail(text.c_str());
        return;
    }
    if (rfu_step(checking) != 1)
        return;
    if (checking == STEP_CRC)
        advance(STEP_UPDATER_JUMP, nullptr);
    else if (checking == STEP_CRC + second_stage)
        advance(STEP_FIRMWARE_JUMP, nullptr);
    else
        finish();
}

void Tfirmware_update::on_redp_timeout()
{
    // A program that jumps does not answer its jump; the timer goes on from there.
    if (update_state == STEP_IDLE || update_state == STEP_UPDATER_JUMP || update_state == STEP_FIRMWARE_JUMP)
        return;
    // In extension mode the firmware and the update program listen at
    // different rates and addresses: a logger silent at the one is asked at
    // the other before the update gives up.
    const bool at_firmware_link = master.getModeFlag("extension") == 1;
    if (update_state == STEP_PROBE && !other_link_asked && (at_firmware_link || link_switched)) {
        other_link_asked = true;
        if (at_firmware_link) {
            enterUpdateProgram();
            log_printf("-->asking the RFU program @ 38400 addr 1");
        } else {
            leaveUpdateProgram();
            log_printf("-->asking the firmware @ 9600 addr 254");
        }
        rfu_step(STEP_PROBE);
        return;
    }
    failHere("no answer from the logger");
}

void Tfirmware_update::on_redp_line_lost()
{
    if (update_state == STEP_IDLE)
        return;
    failHere("connection to the logger lost");
}

void Tfirmware_update::on_redp_refused(uint8_t command, uint8_t code)
{
    if (update_state == STEP_IDLE)
        return;
    Tmy_string what;
    what.printf("request x%02X refused by the logger (x%02X)", command, code);
    failHere(what.c_str());
}

void Tfirmware_update::enterUpdateProgram()
{
    master.redp_restart_session();
    master.setParameter("baudrate", "38400");
    master.setParameter("mscp_dest", "1");
    link_switched = true;
}

void Tfirmware_update::finish()
{
    update_state = STEP_IDLE;
    if (firmware_jump_answered) {
        log_printf("------------------------------ <DONE> ----------------");
        return;
    }
    master.stop(nullptr);
    log_printf("------------------------------ <DONE - CHECK device> ----------------");
}

void Tfirmware_update::leaveUpdateProgram()
{
    master.redp_restart_session();
    if (link_switched) {
        master.setParameter("baudrate", "9600");
        master.setParameter("mscp_dest", "254");
        link_switched = false;
    }
}

void Tfirmware_update::rfu_on_timer()
{
    switch (update_state) {
    case STEP_UPDATER_JUMP:
        // The jump restarted the logger's program: a new session with the
        // update program, whether the jump was answered or not.
        master.redp_stop();
        // The update program listens at 38400 baud on address 1.
        if (master.getModeFlag("extension") == 1)
            enterUpdateProgram();
        else
            master.redp_restart_session();
        wait(baud_switch_ms);
        update_state = STEP_BAUD_SWITCH;
        break;
    case STEP_BAUD_SWITCH:
        log_printf("-->starting RFU program @ 38400 addr 1");
        advance(STEP_PROBE + second_stage, error_send);
        break;
    case STEP_FIRMWARE_JUMP:
        // Whether the jump was answered or not, the update is done only when
        // the new firmware says that it runs.
        master.redp_stop();
        leaveUpdateProgram();
        advance(STEP_FIRMWARE_PROBE, nullptr);
        break;
    default:
        break;
    }
}
