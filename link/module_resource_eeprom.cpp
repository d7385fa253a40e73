// EEPROM upload with read-back verification and EEPROM download of the
// image. Acquisition is switched off around the transfer and put back to what
// it was by the closing step, which also runs after a cancel or an error.
#include "base/log.h"
#include "base/my_string.h"
#include "link/module_resource.h"
#include "link/mscp_ccp_socket.h"
#include "link/sequence_report.h"

namespace {

// Data bytes of one 'X' or 'Z' request.
// The upload walk is over after page 250.
constexpr unsigned page_walk_end = 256;
// Last page of the low block: next_walk_page jumps from it to eeprom_high_page, and the download
// stops after it.
constexpr unsigned last_low_page = 7;
// Control commands that make the logger take its new configuration.
constexpr uint8_t CONTROL_RELOAD = 0;
constexpr uint8_t CONTROL_RESTART_ACQ = 8;

// States of both runs. Each run's numbers lie inside its module_states range, and the interval
// writes are ten apart so that state + 10 reaches the next one.
enum : int {
    STATE_UP_READ_ACQ = module_states::eeprom_upload.first,
    STATE_UP_ACQ_OFF = 2003,
    STATE_UP_BEGIN = 2006,
    STATE_UP_WRITE = 2010,
    STATE_UP_WRITTEN = 2020,
    STATE_UP_VERIFY_BEGIN = 2070,
    STATE_UP_VERIFY_READ = 2080,
    STATE_UP_COMPARE = 2090,
    STATE_UP_INTERVAL_FIRST = 2100,
    STATE_UP_INTERVAL_LAST = 2130,
    STATE_UP_RELOAD = 2140,
    STATE_UP_RESTART = 2150,
    STATE_UP_CLOSE = 2199,
    STATE_DOWN_READ_ACQ = module_states::eeprom_download.first,
    STATE_DOWN_ACQ_OFF = 1503,
    STATE_DOWN_BEGIN = 1506,
    STATE_DOWN_PAGE = 1508,
    STATE_DOWN_READ = 1510,
    STATE_DOWN_STORE = 1520,
    STATE_DOWN_NEXT_PAGE = 1530,
    STATE_DOWN_CLOSE = 1599,
};
// Only the closing states are checked, as they are the highest number of each run.
static_assert(module_states::eeprom_upload.holds(STATE_UP_CLOSE), "upload states in their range");
static_assert(module_states::eeprom_download.holds(STATE_DOWN_CLOSE), "download states in their range");

// The interval records that an upload also writes into the running logger.
struct Tinterval_write {
    // State in which this record is written.
    int state;
    // Tag that findValue looks up in the EEPROM image.
    unsigned char tag;
    // Variable number sent with mscp_gtp_sendSetVar.
    uint8_t variable;
};
// Kept ten apart in state order: runEepromUpload goes 2100, 2110, 2120, 2130 by adding 10, and
// then to STATE_UP_RELOAD.
const Tinterval_write interval_writes[] = {
    {2100, 133, 1},   // ACQ_INTERVAL0
    {2110, 136, 4},   // ACQ_INTERVAL1
    {2120, 134, 32},  // GSM_INTERVAL
    {2130, 135, 34},  // GSM_DURATION
};

// Returns nullptr for any state outside the four interval states, which sends runEepromUpload into
// its switch.
const Tinterval_write* find_interval_write(int state)
{
    for (const Tinterval_write& write : interval_writes)
        if (write.state == state)
            return &write;
    return nullptr;
}

// Order of every page walk: 0, 1, ... 7, then eeprom_high_page, then page_walk_end. Page 7 jumps
// to the high page, and the high page or any other number ends the walk.
unsigned next_walk_page(unsigned page)
{
    if (page < last_low_page)
        return page + 1;
    return page == last_low_page ? eeprom_high_page : page_walk_end;
}

}  // namespace

// Returns true, changing nothing, when an operation is already running. Otherwise it selects all
// eight low pages plus the high page, signals the start event and returns false.
bool Tmodule_resource::start_eeprom_upload_all()
{
    if (state != STATE_IDLE)
        return true;
    page_mask = 0xFF;
    include_page_250 = true;
    START_EEPROM_UPLOAD.signal();
    return false;
}

// Like start_eeprom_upload_all but only the pages whose bits are set in mask, without the high
// page; mask 0x05 selects pages 0 and 2.
bool Tmodule_resource::start_eeprom_upload_pages(uint8_t mask)
{
    if (state != STATE_IDLE)
        return true;
    page_mask = mask;
    include_page_250 = false;
    START_EEPROM_UPLOAD.signal();
    return false;
}

// The download uses only bits 0 to 7 of page_mask; include_page_250 is left as it was.
bool Tmodule_resource::start_eeprom_download(uint8_t mask)
{
    if (state != STATE_IDLE)
        return true;
    page_mask = mask;
    START_EEPROM_DOWNLOAD.signal();
    return false;
}

// The high page is written but never read back, and only when include_page_250 is set. A low page
// takes part when its bit in page_mask is set; other page numbers never do.
bool Tmodule_resource::takesPart(unsigned page, bool read_back) const
{
    if (page == eeprom_high_page)
        return include_page_250 && !read_back;
    return page <= last_low_page && (page_mask & (1u << page)) != 0;
}

// Sends the next chunk of the walk from transfer_page and transfer_offset. It passes over pages
// that do not take part or whose bytes are done, resetting the offset to 0. Returns true once one
// chunk was sent or refused, false when no page is left, which the callers turn into SKIP.
bool Tmodule_resource::sendNextUploadChunk(bool read_back)
{
    for (; transfer_page != page_walk_end; transfer_page = next_walk_page(transfer_page), transfer_offset = 0) {
        const unsigned length = eeprom.getPageLength(transfer_page);
        if (!takesPart(transfer_page, read_back) || length <= transfer_offset)
            continue;
        // The chunk is the rest of the page capped at max_chunk; with example values of 70 bytes
        // left and max_chunk 32, it is 32, then 32, then 6.
        chunk_length = static_cast<uint16_t>(length - transfer_offset < max_chunk ? length - transfer_offset : max_chunk);
        // EEPROM address of the chunk: page 3 at offset 32 gives 3 * eeprom_page_size + 32.
        const uint32_t address = transfer_page * eeprom_page_size + transfer_offset;
        bool refused = false;
        upload_request.printf("the %s of page %u (%u bytes at EEPROM address %u)", read_back ? "read-back" : "write",
                              transfer_page, static_cast<unsigned>(chunk_length), static_cast<unsigned>(address));
        // A read-back leaves transfer_offset alone; STATE_UP_COMPARE moves it once the answer has
        // been compared.
        if (read_back) {
            refused = mscp_gtp_sendEepromRead(address, static_cast<uint8_t>(chunk_length));
        } else {
            uint8_t data[max_chunk];
            for (unsigned i = 0; i < chunk_length; ++i)
                data[i] = eeprom.byteAt(transfer_page, transfer_offset + i);
            refused = mscp_gtp_sendMemWrite(address, static_cast<uint8_t>(chunk_length), data);
            // A write moves the offset at once, so notePageWritten can tell when the page's last
            // chunk was answered.
            transfer_offset += chunk_length;
            // The logger may take the chunk even when its answer never comes.
            upload_page_in_part = static_cast<int>(transfer_page);
        }
        // A refused send is handed to failIfRefused; true is still returned so the caller does not
        // signal SKIP.
        failIfRefused(refused);
        return true;
    }
    return false;
}

namespace {

// Bit of a page in the upload's page sets: n for page n, 8 for page 250.
unsigned page_bit(unsigned page)
{
    // Bit 8 lies above the eight low-page bits, which is why the written and verified sets are
    // kept as 16-bit values.
    return page == eeprom_high_page ? 1u << (last_low_page + 1) : 1u << page;
}

}  // namespace

// Runs after a write is answered. Only when the offset has reached the page length does the page
// count as written and stop being the page in part.
void Tmodule_resource::notePageWritten()
{
    if (transfer_offset >= eeprom.getPageLength(transfer_page)) {
        upload_pages_written = static_cast<uint16_t>(upload_pages_written | page_bit(transfer_page));
        upload_page_in_part = -1;
    }
}

// Logs which pages the cut-off upload wrote and left unwritten, and, if read-back had begun, which
// it verified. Pages of length 0 are not listed, and the page in part is named on its own. On an
// error it also names the request that failed.
void Tmodule_resource::reportUploadPages(uint8_t kind)
{
    Tmy_string written;
    Tmy_string not_written;
    for (unsigned page = 0; page != page_walk_end; page = next_walk_page(page)) {
        if (!takesPart(page, false) || eeprom.getPageLength(page) == 0 || static_cast<int>(page) == upload_page_in_part)
            continue;
        Tmy_string& list = (upload_pages_written & page_bit(page)) ? written : not_written;
        list.appendf(" %u", page);
    }
    Tmy_string text;
    text.printf("ERROR : EEPROM upload cut off: pages written:%s", written.length() ? written.c_str() : " none");
    if (upload_page_in_part >= 0)
        text.appendf(", page %d not confirmed", upload_page_in_part);
    text.appendf(", pages not written:%s", not_written.length() ? not_written.c_str() : " none");
    if (upload_verifying) {
        Tmy_string verified;
        Tmy_string not_verified;
        for (unsigned page = 0; page != page_walk_end; page = next_walk_page(page)) {
            if (!takesPart(page, true) || eeprom.getPageLength(page) == 0)
                continue;
            Tmy_string& list = (upload_pages_verified & page_bit(page)) ? verified : not_verified;
            list.appendf(" %u", page);
        }
        text.appendf(", pages verified:%s", verified.length() ? verified.c_str() : " none");
        text.appendf(", pages not verified:%s", not_verified.length() ? not_verified.c_str() : " none");
    }
    log_printf("%s", text.c_str());
    // A cancel names nothing: no request failed.
    if (kind != TERMINATE_ERROR)
        return;
    // A request saved at the closing step comes first, because by then upload_request names the
    // closing write.
    const Tmy_string& failed = upload_failed_request.length() ? upload_failed_request : upload_request;
    if (!failed.length())
        return;
    // Starts false when no read-back ran; the verified wording is used only when every read-back
    // page with bytes has its verified bit.
    bool all_verified = upload_verifying;
    for (unsigned page = 0; page != page_walk_end && all_verified; page = next_walk_page(page))
        if (takesPart(page, true) && eeprom.getPageLength(page) != 0 && !(upload_pages_verified & page_bit(page)))
            all_verified = false;
    if (all_verified)
        log_printf("ERROR : the EEPROM upload was cut off after its pages were verified: %s failed", failed.c_str());
    else
        log_printf("ERROR : the EEPROM upload was cut off at %s", failed.c_str());
}

// Runs one step of the upload when state is in its range, and returns false otherwise so another
// run can take the state. Requests go out only when consumed is set, and the onEvent calls name
// where each answer leads. Unless a case clears closes, a STOP or ERROR leads to STATE_UP_CLOSE,
// so acquisition is put back.
bool Tmodule_resource::runEepromUpload()
{
    if (!module_states::eeprom_upload.holds(state))
        return false;
    bool refused = false;
    bool closes = true;  // STOP and ERROR lead to the closing step
    const Tinterval_write* interval = find_interval_write(state);
    if (interval) {
        unsigned value = 0;
        if (consumed) {
            upload_request.printf("the write of variable %u", interval->variable);
            // With no value for the tag in the image nothing is sent, and SKIP moves on to the
            // next record.
            if (eeprom.findValue(interval->tag, &value))
                refused = mscp_gtp_sendSetVar(interval->variable, value, 0);
            else
                SKIP.signal();
        }
        // From 2110 the next state is 2120; from 2130 it is STATE_UP_RELOAD.
        const int next = state == STATE_UP_INTERVAL_LAST ? STATE_UP_RELOAD : state + 10;
        onEvent(&SKIP, next);
        onEvent(&SET_DONE, next);
    } else {
        switch (state) {
        // Nothing on the logger has changed yet, so a STOP or ERROR ends the run here instead of
        // going through the closing step.
        case STATE_UP_READ_ACQ:
            if (consumed)
                refused = readAcquisition();
            onEvent(&GET_DONE, STATE_UP_ACQ_OFF);
            closes = false;
            endOnStopOrError();
            break;
        case STATE_UP_ACQ_OFF:
            if (consumed)
                refused = switchAcquisitionOff(false);
            onEvent(&SET_DONE, STATE_UP_BEGIN);
            onEvent(&DONE, STATE_UP_BEGIN);
            break;
        // One entry for both walks, each starting again at page 0, offset 0.
        case STATE_UP_BEGIN:
        case STATE_UP_VERIFY_BEGIN:
            if (consumed) {
                transfer_page = 0;
                transfer_offset = 0;
                // What was written stays to be told until the upload ends, read-back and closing write included.
                if (state == STATE_UP_BEGIN) {
                    upload_failed_request.clear();
                    upload_writing = true;
                    upload_pages_written = 0;
                    upload_page_in_part = -1;
                }
                // The verified set is reset for both walks; upload_verifying tells
                // reportUploadPages whether to list it.
                upload_verifying = state == STATE_UP_VERIFY_BEGIN;
                upload_pages_verified = 0;
                DONE.signal();
            }
            onEvent(&DONE, state == STATE_UP_BEGIN ? STATE_UP_WRITE : STATE_UP_VERIFY_READ);
            break;
        // Write loop: each SET_DONE goes through STATE_UP_WRITTEN and back here for the next
        // chunk. When the walk ends, SKIP starts the read-back.
        case STATE_UP_WRITE:
            if (consumed && !sendNextUploadChunk(false))
                SKIP.signal();
            if (onEvent(&SET_DONE, STATE_UP_WRITTEN))
                notePageWritten();
            onEvent(&SKIP, STATE_UP_VERIFY_BEGIN);
            break;
        case STATE_UP_WRITTEN:
            if (consumed)
                DONE.signal();
            onEvent(&DONE, STATE_UP_WRITE);
            break;
        // Read-back loop: each GET_DONE answer is compared in STATE_UP_COMPARE. When every page is
        // read, SKIP goes on to the interval writes.
        case STATE_UP_VERIFY_READ:
            if (consumed && !sendNextUploadChunk(true))
                SKIP.signal();
            onEvent(&GET_DONE, STATE_UP_COMPARE);
            onEvent(&SKIP, STATE_UP_INTERVAL_FIRST);
            break;
        // Compares eeprom_read_buffer with the image at the same offset, and marks a page verified
        // when its last chunk matches. A mismatch names the page in upload_request and signals
        // ERROR, which closeOnStopOrError turns into the closing step.
        case STATE_UP_COMPARE:
            if (consumed) {
                bool equal = true;
                for (unsigned i = 0; i < chunk_length; ++i)
                    equal = equal && eeprom_read_buffer[i] == eeprom.byteAt(transfer_page, transfer_offset + i);
                transfer_offset += chunk_length;
                if (equal && transfer_offset >= eeprom.getPageLength(transfer_page))
                    upload_pages_verified = static_cast<uint16_t>(upload_pages_verified | page_bit(transfer_page));
                if (!equal)
                    upload_request.printf("the read-back of page %u, which differs from the image", transfer_page);
                (equal ? DONE : ERROR).signal();
            }
            onEvent(&DONE, STATE_UP_VERIFY_READ);
            break;
        // Control 0 goes first, then control 8, each waiting for CONTROL_DONE.
        case STATE_UP_RELOAD:
        case STATE_UP_RESTART:
            if (consumed) {
                upload_request.printf("%s", state == STATE_UP_RELOAD ? "control 0 (take the new configuration)"
                                                                     : "the closing control 8 (restart acquisition)");
                control_block.setControl(state == STATE_UP_RELOAD ? CONTROL_RELOAD : CONTROL_RESTART_ACQ, nullptr, 0);
                refused = mscp_gtp_sendControl(control_block);
            }
            onEvent(&CONTROL_DONE, state == STATE_UP_RELOAD ? STATE_UP_RESTART : STATE_UP_CLOSE);
            break;
        // Reached after success, cancel or error; the verification lines are passed to
        // runClosingStep in each case.
        case STATE_UP_CLOSE: {
            static const Tclosing_lines verification{"SUCCESS : EEPROM Verification ok",
                                                     "ERROR : EEPROM Verification Cancelled !",
                                                     "ERROR : EEPROM Verification Failed !"};
            if (consumed) {
                // What failed before is what the closing write follows.
                if (pending_result == STATE_FAILED && !upload_failed_request.length())
                    upload_failed_request = upload_request;
                // From here upload_request names the closing write, so a failure of that write is
                // reported as such.
                upload_request.printf("the closing write of ACQ_ENABLE");
            }
            runClosingStep(&verification);
            // Cleared so that closeOnStopOrError is not called from the closing step itself.
            closes = false;
            break;
        }
        default:
            return false;
        }
    }
    failIfRefused(refused);
    if (closes)
        closeOnStopOrError(STATE_UP_CLOSE);
    return true;
}

// Reads the selected low pages of the logger's EEPROM into the image, chunk by chunk. It follows
// the same rules as the upload for consumed, failIfRefused and the closing step.
bool Tmodule_resource::runEepromDownload()
{
    if (!module_states::eeprom_download.holds(state))
        return false;
    bool refused = false;
    bool closes = true;
    switch (state) {
    // As in the upload, a STOP or ERROR before acquisition is switched off ends the run directly.
    case STATE_DOWN_READ_ACQ:
        if (consumed)
            refused = readAcquisition();
        onEvent(&GET_DONE, STATE_DOWN_ACQ_OFF);
        closes = false;
        endOnStopOrError();
        break;
    case STATE_DOWN_ACQ_OFF:
        if (consumed)
            refused = switchAcquisitionOff(true);
        onEvent(&SET_DONE, STATE_DOWN_BEGIN);
        break;
    case STATE_DOWN_BEGIN:
        if (consumed) {
            download_page_index = 0;
            DONE.signal();
        }
        onEvent(&DONE, STATE_DOWN_PAGE);
        break;
    // A selected page is cleared in the image and read from index * eeprom_page_size; an
    // unselected page is skipped. Only pages 0 to 7 are read, never the high page.
    case STATE_DOWN_PAGE:
        if (consumed) {
            if (page_mask & (1u << download_page_index)) {
                transfer_offset = download_page_index * eeprom_page_size;
                eeprom.clearPage(download_page_index);
                page_bytes_left = eeprom_page_size;
                CONTINUE.signal();
            } else {
                SKIP.signal();
            }
        }
        onEvent(&CONTINUE, STATE_DOWN_READ);
        onEvent(&SKIP, STATE_DOWN_NEXT_PAGE);
        break;
    case STATE_DOWN_READ:
        if (consumed) {
            // n is 0 only when no bytes are left to read at this point, and then DONE ends the
            // page.
            const unsigned n = page_bytes_left < static_cast<int32_t>(max_chunk) ? page_bytes_left : max_chunk;
            if (n == 0) {
                DONE.signal();
            } else {
                chunk_length = static_cast<uint16_t>(n);
                refused = mscp_gtp_sendEepromRead(transfer_offset, static_cast<uint8_t>(n));
            }
        }
        onEvent(&GET_DONE, STATE_DOWN_STORE);
        onEvent(&DONE, STATE_DOWN_NEXT_PAGE);
        break;
    case STATE_DOWN_STORE:
        if (consumed) {
            eeprom.setBytes(transfer_offset, eeprom_read_buffer, chunk_length);
            // With example values of a 100-byte page and max_chunk 32, the reads are 32, 32, 32
            // and 4, after which DONE ends the page.
            page_bytes_left -= chunk_length;
            transfer_offset += chunk_length;
            (page_bytes_left > 0 ? LOOP : DONE).signal();
        }
        onEvent(&LOOP, STATE_DOWN_READ);
        onEvent(&DONE, STATE_DOWN_NEXT_PAGE);
        break;
    case STATE_DOWN_NEXT_PAGE:
        if (consumed) {
            // After page 7 the index passes last_low_page and the run goes to the closing step.
            ++download_page_index;
            (download_page_index > last_low_page ? DONE : LOOP).signal();
        }
        onEvent(&LOOP, STATE_DOWN_PAGE);
        onEvent(&DONE, STATE_DOWN_CLOSE);
        break;
    case STATE_DOWN_CLOSE: {
        static const Tclosing_lines download{"INFO  : EEPROM Download ok", "ERROR : EEPROM Download Cancelled !",
                                             "ERROR : EEPROM Download Failed !"};
        // The closing lines are printed only when TRACE_OPERATOR is on; otherwise null is passed.
        runClosingStep(trace & TRACE_OPERATOR ? &download : nullptr);
        closes = false;
        break;
    }
    default:
        return false;
    }
    failIfRefused(refused);
    if (closes)
        closeOnStopOrError(STATE_DOWN_CLOSE);
    return true;
}
