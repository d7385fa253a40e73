#include "data/flash_parser.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/log.h"
#include "base/my_string.h"
#include "base/parse.h"
#include "base/paths.h"
#include "base/regular_file.h"
#include "base/time_calendar.h"
#include "base/xml.h"
#include "data/crc16_modbus.h"
#include "data/flash_record_cursor.h"

namespace {

// The header's status text grows with every status read: room for a great many.
constexpr std::size_t header_limit = 1u << 20;
constexpr int output_path_size = 512;

// A download holds its header and at most the whole 32-bit flash address space.
constexpr uint64_t download_file_limit = header_limit + (uint64_t(1) << 32);

// The whole download file into bytes; "" when read, else why not, as a clause
// after the file's name. A file larger than a download can be is refused
// before its bytes are held.
std::string read_download_file(const char* path, std::vector<uint8_t>* bytes)
{
    Tfile_read_error error;
    FILE* file = open_regular_file(path, &error);
    if (!file)
        return file_read_error_text(error);
    const auto too_large = [&](uint64_t size) {
        std::fclose(file);
        error.fault = Tfile_fault::too_large;
        error.at = static_cast<std::size_t>(size);
        error.limit = static_cast<std::size_t>(download_file_limit);
        return file_read_error_text(error);
    };
    // Sized up front when the size is known; a stream that grows still reads whole.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0 && static_cast<uint64_t>(size) > download_file_limit)
            return too_large(static_cast<uint64_t>(size));
        if (size > 0)
            bytes->reserve(static_cast<std::size_t>(size));
        std::rewind(file);
    }
    uint8_t block[1u << 14];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        if (bytes->size() + got > download_file_limit)
            return too_large(bytes->size() + got);
        bytes->insert(bytes->end(), block, block + got);
    }
    const bool failed = std::ferror(file) != 0;
    const int read_errno = errno;
    std::fclose(file);
    if (!failed)
        return "";
    error.fault = Tfile_fault::unreadable;
    error.error_number = read_errno != 0 ? read_errno : EIO;
    return file_read_error_text(error);
}

// A 32-bit word of the header (a flash address, a size, the time): written
// unsigned, or as the signed number of the same 32 bits by older files. False,
// with the refusal logged, when the value does not read whole as such a word;
// a missing one is 0.
bool header_word(const char* path, Txml_element root, const char* name, long long min, uint32_t* out)
{
    *out = 0;
    const char* text = xml_FindAttributeValue(root, name);
    if (!text)
        return true;
    long long word = 0;
    if (parse_whole_number(text, min, UINT32_MAX, &word, nullptr)) {
        log_printf("ERROR : download file \"%s\": header value %s=\"%s\" is no whole number from %lld to %u: the "
                   "file is not converted",
                   path, name, text, min, UINT32_MAX);
        return false;
    }
    *out = static_cast<uint32_t>(word);
    return true;
}

bool all_erased(const uint8_t* bytes, std::size_t count)
{
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == flash_erased_byte; });
}

// One record of the data as the walk finds it: whole, cut off by the end of
// the data, or a byte that opens no record (an end marker or an unknown type).
struct Trecord_at {
    enum Tkind { whole, cut, no_record } kind = whole;
    unsigned type = 0;
    std::size_t start = 0;
    const uint8_t* length = nullptr;  // the length field of a short or long record
    const uint8_t* payload = nullptr;
    unsigned count = 0;
    std::size_t needed = 0;  // the bytes of the whole record
};

Trecord_at next_record(Tflash_record_cursor& cursor)
{
    Trecord_at r;
    r.start = cursor.offset();
    r.type = cursor.byte();
    if (flash_is_value_record(r.type)) {
        r.count = flash_value_size;
        r.needed = 1 + flash_value_size;
        if (cursor.take(flash_value_size, &r.payload))
            r.kind = Trecord_at::cut;
    } else if (flash_is_short_record(r.type) || flash_is_long_record(r.type)) {
        const std::size_t length_size = flash_is_short_record(r.type) ? 1 : 2;
        r.needed = 1 + length_size;
        if (cursor.take(length_size, &r.length)) {
            r.kind = Trecord_at::cut;
            return r;
        }
        r.count = length_size == 1 ? flash_short_length(r.length[0]) : flash_long_length(read_be16(r.length));
        r.needed += r.count;
        if (cursor.take(r.count, &r.payload))
            r.kind = Trecord_at::cut;
    } else {
        r.kind = Trecord_at::no_record;
    }
    return r;
}

// The seconds of a whole time record, plain or framed.
uint32_t time_of(const Trecord_at& r)
{
    return read_be32(r.type == flash_time_type ? r.payload : r.payload + 1);
}

// Where a walk over whole records from a record start ends: at the time
// record it reaches, at the end of the data, or at a byte that opens no whole
// record (a gap), as an offset.
class Tstep_walks {
public:
    Tstep_walks(const uint8_t* bytes, std::size_t count) : data(bytes), size(count) {}

    std::size_t from(std::size_t at)
    {
        std::vector<std::size_t> passed;
        Tflash_record_cursor cursor(data, size, at);
        std::size_t outcome = size;
        while (!cursor.atEnd()) {
            const auto known = leads_to.find(cursor.offset());
            if (known != leads_to.end()) {
                outcome = known->second;
                break;
            }
            const Trecord_at r = next_record(cursor);
            if (r.kind != Trecord_at::whole || flash_step_type(r.type, r.payload, r.count) == flash_time_type) {
                outcome = r.start;
                break;
            }
            passed.push_back(r.start);
        }
        // Walks from places inside the data meet the same records again: each
        // record start is walked from once.
        for (const std::size_t start : passed)
            leads_to[start] = outcome;
        return outcome;
    }

    // The seconds of the whole time record at `at`; false when there is none.
    bool timeAt(std::size_t at, uint32_t* seconds) const
    {
        Tflash_record_cursor cursor(data, size, at);
        const Trecord_at r = next_record(cursor);
        if (r.kind != Trecord_at::whole || flash_step_type(r.type, r.payload, r.count) != flash_time_type)
            return false;
        *seconds = time_of(r);
        return true;
    }

private:
    const uint8_t* data;
    std::size_t size;
    std::unordered_map<std::size_t, std::size_t> leads_to;
};

// Where whole records go on after bytes that are none, searched from `start`:
// a time record, not before the last time read, from which records parse
// whole up to the next time record (not before it either), or, holding a
// record besides the time, to the end of the data or to a further gap after
// which records go on so (not before it). size when there is no such place: bytes that merely look like records must
// never give values, and a time that goes back tells them.
class Tresume_search {
public:
    Tresume_search(const uint8_t* bytes, std::size_t count) : data(bytes), size(count), walks(bytes, count)
    {
        while (erased_tail > 0 && data[erased_tail - 1] == flash_erased_byte)
            --erased_tail;
    }

    std::size_t from(std::size_t start, bool time_read, uint32_t last_time, unsigned depth = 0)
    {
        const int64_t earliest = time_read ? int64_t(last_time) : 0;
        for (std::size_t at = candidateFrom(start, depth, earliest); at + 1 + flash_value_size <= size;
             at = candidateFrom(at + 1, depth, earliest)) {
            // Asked whatever its time, a place from which records do not go
            // on, or go on from too early a time, is passed over in one jump
            // by every later search it does not fit.
            if (!goesOn(at, depth)) {
                passed[depth].emplace(at, Tjump{at + 1, -1});
                continue;
            }
            const uint32_t seconds = read_be32(data + at + 1);
            if (seconds >= earliest)
                return at;
            passed[depth].emplace(at, Tjump{at + 1, seconds});
        }
        return size;
    }

private:
    // From a time type byte over places known at a depth: to where, and the
    // latest time of a place among them from which records go on (-1: none).
    struct Tjump {
        std::size_t to;
        int64_t latest;
    };

    // The first time type byte from `at` on that is not known to be no place
    // for a search that needs a time from `earliest` on (size when none).
    // Searches from many places, after many gaps, meet the same places again:
    // the jumps they take are joined, so that a gap after every step costs no
    // search to the end of the data each.
    std::size_t candidateFrom(std::size_t at, unsigned depth, int64_t earliest)
    {
        std::unordered_map<std::size_t, Tjump>& known = passed[depth];
        std::vector<std::pair<std::size_t, int64_t>> jumped;
        for (;;) {
            const void* hit = at < size ? std::memchr(data + at, flash_time_type, size - at) : nullptr;
            at = hit ? static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - data) : size;
            const auto next = known.find(at);
            if (next == known.end() || next->second.latest >= earliest)
                break;
            jumped.emplace_back(at, next->second.latest);
            at = next->second.to;
        }
        int64_t latest = -1;
        for (auto place = jumped.rbegin(); place != jumped.rend(); ++place) {
            latest = std::max(latest, place->second);
            known[place->first] = Tjump{at, latest};
        }
        return at;
    }

    // Whether records go on whole from the time record at `at`, as above.
    bool goesOn(std::size_t at, unsigned depth)
    {
        const uint64_t key = (uint64_t(at) << 4) | depth;
        const auto known = told.find(key);
        if (known != told.end())
            return known->second;
        const uint32_t seconds = read_be32(data + at + 1);
        const std::size_t end = walks.from(at + 1 + flash_value_size);
        uint32_t next_seconds = 0;
        // A time record right before a gap or the end of the data holds
        // nothing to tell it from noise.
        const bool holds_records = end > at + 1 + flash_value_size;
        bool goes_on = false;
        if (recordsEndAt(end))
            goes_on = holds_records;
        else if (walks.timeAt(end, &next_seconds))
            goes_on = next_seconds >= seconds;
        else if (holds_records && depth < max_gaps_ahead)
            goes_on = from(end + 1, true, seconds, depth + 1) != size;
        told[key] = goes_on;
        return goes_on;
    }

    // Whether the records end at `at` as at the end of the data: an end
    // marker followed only by erased flash is where the logger stopped
    // writing, not a gap; nor is a record cut off by the end of the data.
    bool recordsEndAt(std::size_t at) const
    {
        if (at == size || at >= erased_tail || (data[at] == 0x00 && at + 1 >= erased_tail))
            return true;
        // A record cut off by the end of the data: the rest of it lies beyond
        // (or the logger is still writing it), so the data end there.
        Tflash_record_cursor cursor(data, size, at);
        return next_record(cursor).kind == Trecord_at::cut;
    }

    // How many steps ending at further gaps a place may be told by: the
    // search, and its stack, stay bounded in data made of gaps.
    static constexpr unsigned max_gaps_ahead = 8;
    const uint8_t* data;
    std::size_t size;
    // Where the erased flash that runs to the end of the data begins.
    std::size_t erased_tail = size;
    Tstep_walks walks;
    std::unordered_map<uint64_t, bool> told;
    // Per depth, the jumps over places known to the searches.
    std::array<std::unordered_map<std::size_t, Tjump>, max_gaps_ahead + 1> passed;
};

}  // namespace

unsigned Tflash_parser::flashAddress(std::size_t offset, std::size_t start) const
{
    return header.download_address + static_cast<unsigned>(offset - start);
}

void Tflash_parser::logCutOff(unsigned type, std::size_t record_start, std::size_t start, std::size_t present,
                              std::size_t count) const
{
    const unsigned address = flashAddress(record_start, start);
    log_printf("WARNING : record 0x%02X @pos %u (flash address %u) is cut off by the end of the data, %u of its %u "
               "bytes are there: it is left out, a download from %u fetches it whole",
               type, static_cast<unsigned>(record_start), address, static_cast<unsigned>(present),
               static_cast<unsigned>(count), address);
}

std::size_t Tflash_parser::leaveLastStepOut(std::size_t time_start, const uint8_t* seconds_bytes,
                                            std::size_t start) const
{
    const unsigned address = flashAddress(time_start, start);
    if (!seconds_bytes) {
        log_printf("WARNING : the time record at flash address %u is cut off by the end of the data: the time step "
                   "before it is whole, the measurement file's data end at %u",
                   address, address);
        return time_start;
    }
    const uint32_t seconds = read_be32(seconds_bytes);
    Tmy_string iso;
    flash_append_iso(&iso, seconds, decoder.zone_offset);
    log_printf("WARNING : the data end before the logger's end: time step %u (%s) at flash address %u may lack "
               "records that follow it, it is left out of the measurement file, whose data end at %u",
               static_cast<unsigned>(seconds), iso.c_str(), address, address);
    return time_start;
}

void Tflash_parser::passOver(const uint8_t* bytes, const Tgap& gap, std::size_t resume, std::size_t start) const
{
    const std::size_t count = resume - gap.start;
    const auto all = [&](uint8_t b) { return std::all_of(bytes + gap.start, bytes + resume, [b](uint8_t x) { return x == b; }); };
    char cause[96];
    bool explained = false;
    if (gap.lone_time) {
        std::snprintf(cause, sizeof cause, "a time record with no record after it");
    } else if (gap.cut) {
        std::snprintf(cause, sizeof cause, "record 0x%02X of %u bytes, longer than what is left", gap.type,
                      static_cast<unsigned>(gap.needed));
    } else if (gap.type == 0x00) {
        std::snprintf(cause, sizeof cause, "END");
        explained = all(0x00);
    } else if (gap.type == flash_erased_byte) {
        std::snprintf(cause, sizeof cause, "erased");
        explained = all(flash_erased_byte);
    } else {
        std::snprintf(cause, sizeof cause, "0x%02X, no record type", gap.type);
        explained = count == 1;
    }
    log_printf("WARNING : flash addresses %u to %u (%u byte%s: %s%s) hold no records: passed over, the records go on "
               "at %u",
               flashAddress(gap.start, start), flashAddress(resume, start), static_cast<unsigned>(count),
               count == 1 ? "" : "s", cause, explained ? "" : ", then bytes up to the next whole time step",
               flashAddress(resume, start));
}

std::size_t Tflash_parser::passedOverErasedRun(const uint8_t* bytes, std::size_t size, std::size_t start,
                                              std::size_t end) const
{
    // Erased flash below the write pointer is a write the logger cut (a power
    // loss) and went on after: it never gets a record. Left for the next
    // download, a run longer than the downloads' size would stop every one
    // of them at its start.
    if (!data_end_early || end == size)
        return end;
    std::size_t resume = end;
    // A time record with no record after it, right before the run, is one
    // whose write was cut, its last bytes erased: it goes with the run.
    const bool lone_time = endsAtLoneTime(bytes, size, end);
    if (lone_time)
        resume += 1 + flash_value_size;
    if (bytes[resume] != flash_erased_byte)
        return end;
    while (resume < size && bytes[resume] == flash_erased_byte)
        ++resume;
    // After the run only a time step that the data's end cuts may follow: the
    // next download then begins at its time record, never inside a record.
    if (resume < size) {
        if (bytes[resume] != flash_time_type)
            return end;
        Tflash_record_cursor cursor(bytes, size, resume);
        Trecord_at r;
        while (!cursor.atEnd() && (r = next_record(cursor)).kind == Trecord_at::whole) {
        }
        if (r.kind == Trecord_at::no_record)
            return end;
    }
    const std::size_t count = resume - end;
    log_printf("WARNING : flash addresses %u to %u (%u byte%s: %serased, below MMS_PT) hold no records: passed over, "
               "the next download goes on at %u",
               flashAddress(end, start), flashAddress(resume, start), static_cast<unsigned>(count),
               count == 1 ? "" : "s", lone_time ? "a time record with no record after it, then " : "",
               flashAddress(resume, start));
    return resume;
}

bool Tflash_parser::endsAtLoneTime(const uint8_t* bytes, std::size_t size, std::size_t at) const
{
    const std::size_t after = at + 1 + flash_value_size;
    return data_end_early && bytes[at] == flash_time_type && after < size && all_erased(bytes + after, size - after);
}

void Tflash_parser::planRecords(const uint8_t* bytes, std::size_t size, std::size_t start, std::size_t* end)
{
    kept.clear();
    *end = size;
    // Where the records of the part being walked began: the data's start, or
    // where they went on after a gap.
    std::size_t segment = start;
    Tflash_record_cursor cursor(bytes, size, start);
    // The last time record's start and its 4 value bytes (null while cut off).
    std::size_t last_time = size;
    const uint8_t* last_seconds = nullptr;
    const uint8_t* time_before_last = nullptr;
    bool walked_to_end = true;
    // One search for every gap: what it learns of the data holds for all.
    Tresume_search search(bytes, size);
    while (!cursor.atEnd()) {
        const Trecord_at r = next_record(cursor);
        if (r.kind == Trecord_at::whole) {
            if (flash_step_type(r.type, r.payload, r.count) == flash_time_type) {
                last_time = r.start;
                time_before_last = last_seconds;
                last_seconds = r.type == flash_time_type ? r.payload : r.payload + 1;
            }
            continue;
        }
        walked_to_end = false;
        const std::size_t present = size - r.start;
        if (r.kind == Trecord_at::cut && !data_reach_write_pointer) {
            // Cut off by the end of the data, short of the write pointer: the
            // rest of the record lies beyond.
            if (data_end_early && r.type == flash_time_type)
                *end = leaveLastStepOut(r.start, nullptr, start);
            else if (data_end_early && last_time != size)
                *end = leaveLastStepOut(last_time, last_seconds, start);
            else {
                logCutOff(r.type, r.start, start, present, r.needed);
                *end = r.start;
            }
            break;
        }
        if (r.kind == Trecord_at::no_record) {
            const char* kind = r.type == 0x00 ? "END (00)" : r.type == flash_erased_byte ? "END (FF)" : "UNKNOWN";
            log_printf("%s element @pos %u", kind, static_cast<unsigned>(r.start + 1));
            // An end marker followed only by erased flash is where the records end.
            const bool marker = r.type == 0x00 || r.type == flash_erased_byte;
            if (marker && all_erased(bytes + r.start + 1, present - 1)) {
                const std::size_t erased = r.type == 0x00 ? r.start + 1 : r.start;
                if (data_reach_write_pointer && erased < size)
                    log_printf("WARNING : the %u bytes from %u to MMS_PT %u are erased: the logger counts them as "
                               "written",
                               static_cast<unsigned>(size - erased), flashAddress(erased, start),
                               flashAddress(size, start));
                *end = r.start;
                // Short of the write pointer, a time record whose write was
                // cut before the erased run stays out of the file with it.
                if (last_time != size && last_time >= segment && endsAtLoneTime(bytes, size, last_time))
                    *end = last_time;
                break;
            }
        }
        // A time record right before the gap, with no record after it, may
        // be one whose write was cut, its last bytes erased: it belongs to
        // the gap, and the time read before it stays the last.
        const bool lone_time = last_time != size && last_time >= segment && bytes[last_time] == flash_time_type &&
                               last_time + 1 + flash_value_size == r.start;
        const Tgap gap{lone_time ? last_time : r.start, r.type, r.kind == Trecord_at::cut, r.needed, lone_time};
        const uint8_t* seconds_before = lone_time ? time_before_last : last_seconds;
        const std::size_t resume =
            search.from(r.start + 1, seconds_before != nullptr, seconds_before ? read_be32(seconds_before) : 0);
        if (resume != size) {
            passOver(bytes, gap, resume, start);
            kept.push_back({segment, gap.start});
            segment = resume;
            cursor = Tflash_record_cursor(bytes, size, resume);
            walked_to_end = true;
            continue;
        }
        if (gap.cut) {
            // The logger writes whole records up to its write pointer: one cut
            // there is still being written, and so is its time step.
            log_printf("WARNING : record 0x%02X at flash address %u needs %u bytes, the data up to the logger's write "
                       "pointer hold %u: the logger is still writing it",
                       r.type, flashAddress(r.start, start), static_cast<unsigned>(r.needed),
                       static_cast<unsigned>(present));
            *end = r.start;
            if (last_time != size) {
                *end = last_time;
                log_printf("WARNING : the time step at flash address %u is not yet whole: it is left out of the "
                           "measurement file, whose data end at %u",
                           flashAddress(last_time, start), flashAddress(last_time, start));
            }
            break;
        }
        log_printf("WARNING : the records stop at flash address %u: the %u bytes from there to the end of the data "
                   "hold no record that can be read; %s%u",
                   flashAddress(gap.start, start), static_cast<unsigned>(size - gap.start),
                   gap.start == segment && kept.empty() ? "no record comes before them, the data end at "
                                                        : "the records before them are kept, the measurement file's "
                                                          "data end at ",
                   flashAddress(gap.start, start));
        *end = gap.start;
        break;
    }
    // Short of the logger's end the last time step may go on in the flash.
    if (walked_to_end && data_end_early && last_time != size)
        *end = leaveLastStepOut(last_time, last_seconds, start);
    if (*end > segment)
        kept.push_back({segment, *end});
}

void Tflash_parser::noteBeforeFirstTime(unsigned type, std::size_t record_start, std::size_t start)
{
    if (!before_first_time)
        return;
    if (type == flash_time_type || type == flash_timestamp_info_type) {
        endBeforeFirstTime();
        return;
    }
    if (!continued_step_open) {
        char line[96];
        const int length =
            std::snprintf(line, sizeof line, "<continued_step download_address=\"%u\">\r\n", header.download_address);
        output.write(line, static_cast<std::size_t>(length));
        continued_step_open = true;
        // Their values are written as inside the time element they belong to.
        decoder.in_time_block = true;
    }
    ++continued_count;
    // Enough of them to find the step they belong to; the count says the rest.
    constexpr unsigned listed = 16;
    if (continued_count <= listed) {
        char item[48];
        std::snprintf(item, sizeof item, "%sa%u @%u", continued_count > 1 ? ", " : "", type,
                      flashAddress(record_start, start));
        continued_list += item;
    } else if (continued_count == listed + 1) {
        continued_list += ", ...";
    }
}

void Tflash_parser::endBeforeFirstTime()
{
    before_first_time = false;
    if (!continued_step_open)
        return;
    const char close[] = "</continued_step>\r\n";
    output.write(close, sizeof close - 1);
    continued_step_open = false;
    decoder.in_time_block = false;
    log_printf("WARNING : %u records of the download from %u stand before its first time record (%s): they belong "
               "to the time step before this download and are kept in its continued_step element",
               continued_count, header.download_address, continued_list.c_str());
}

bool Tflash_parser::readHeader(const char* path, const uint8_t* bytes, std::size_t size, std::size_t* records_start)
{
    header = Tdownload_header{};
    *records_start = 0;
    if (size == 0 || bytes[0] != '<')
        return true;
    const std::size_t searched = std::min(size, header_limit);
    const uint8_t* close = std::find(bytes, bytes + searched, '>');
    if (close == bytes + searched) {
        if (searched < size)
            log_printf("ERROR : download file header longer than %u bytes", static_cast<unsigned>(header_limit));
        else
            log_printf("ERROR : download file header without '>'");
        return false;
    }
    const std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(close - bytes) + 1);
    myXMLdocument document;
    Tfile_read_error refusal;
    Txml_element root = xml_ParseText(text.c_str(), &document, &refusal);
    if (!root) {
        log_printf("ERROR : download file header %s", file_read_error_text(refusal).c_str());
        return false;
    }
    header.present = true;
    if (!header_word(path, root, "station_id", 0, &header.station_id) ||
        !header_word(path, root, "download_address", INT32_MIN, &header.download_address) ||
        !header_word(path, root, "download_size", INT32_MIN, &header.download_size) ||
        !header_word(path, root, "timestamp", INT32_MIN, &header.timestamp))
        return false;
    if (xml_FindAttributeValue(root, "timestamp")) {
        time_fields fields;
        time_to_local_fields(&fields, header.timestamp, true);
        header.year = fields.year;
        header.month = fields.month;
        header.day = fields.day;
        header.hour = fields.hour;
        header.minute = fields.minute;
        header.second = fields.second;
    }
    *records_start = static_cast<std::size_t>(close - bytes) + 1;
    return true;
}

void Tflash_parser::parseRecords(const uint8_t* bytes, std::size_t end, std::size_t from, std::size_t start)
{
    Tflash_record_cursor cursor(bytes, end, from);
    while (!cursor.atEnd()) {
        const Trecord_at r = next_record(cursor);
        Tmy_string text;
        if (flash_is_value_record(r.type)) {
            noteBeforeFirstTime(r.type, r.start, start);
            decoder.decodeValue(&text, r.type, r.payload, "");
        } else {
            noteBeforeFirstTime(flash_step_type(r.type, r.payload, r.count), r.start, start);
            if (flash_is_short_record(r.type))
                decoder.decodeShort(&text, r.type, r.length[0], r.payload, r.count);
            else
                decoder.decodeLong(&text, r.type, r.payload, r.count);
        }
        text.append("\r\n", 2);
        output.write(text.c_str(), text.length());
    }
}

int Tflash_parser::convertToXml(const char* output_directory, const char* download_path, char* out_path,
                                int out_size)
{
    if (out_path && out_size > 0)
        out_path[0] = '\0';
    header = Tdownload_header{};
    record_bytes = 0;
    std::vector<uint8_t> bytes;
    const std::string unread = read_download_file(download_path, &bytes);
    if (!unread.empty()) {
        log_printf("ERROR : cannot read download file \"%s\": it %s", download_path ? download_path : "",
                   unread.c_str());
        return 1;
    }
    std::size_t records_start = 0;
    if (!readHeader(download_path, bytes.data(), bytes.size(), &records_start))
        return 1;

    if (records_start == bytes.size()) {
        log_printf("ERROR : download file \"%s\" holds no record bytes after its header: there is nothing to "
                   "convert, no measurement file is written",
                   download_path);
        return 1;
    }
    // Where the whole records end is known before the file's header says it.
    std::size_t end = 0;
    planRecords(bytes.data(), bytes.size(), records_start, &end);
    const std::size_t passed = passedOverErasedRun(bytes.data(), bytes.size(), records_start, end);
    // The first address after the data must be a flash address of its own.
    if (header.present && uint64_t(header.download_address) + (passed - records_start) > UINT32_MAX) {
        log_printf("ERROR : download file \"%s\": %zu bytes of records from download_address %u run past the "
                   "last flash address %u",
                   download_path, passed - records_start, header.download_address, UINT32_MAX);
        return 1;
    }
    if (kept.empty() && !file_without_records) {
        record_bytes = static_cast<uint32_t>(passed - records_start);
        return 0;
    }

    char name[64];
    std::snprintf(name, sizeof name, "measures_%08u_%04d%02d%02d%02d%02d%02d.xml",
                  static_cast<unsigned>(header.station_id), header.year, header.month, header.day, header.hour,
                  header.minute, header.second);
    const char* directory = output_directory ? output_directory : "";
    char path[output_path_size];
    if (path_join(path, sizeof path, directory, name) == 0) {
        log_printf("ERROR : output path too long in \"%s\"", directory);
        return 1;
    }
    if (*directory)
        make_dir_path(directory);
    if (!output.open(path))
        return 1;

    record_bytes = static_cast<uint32_t>(passed - records_start);
    // The first flash address not in the file's data; unknown without a header.
    output.writeHead(header, header.present ? header.download_address + record_bytes : 0);
    decoder.in_time_block = false;
    before_first_time = true;
    continued_step_open = false;
    continued_count = 0;
    continued_list.clear();
    for (const auto& part : kept)
        parseRecords(bytes.data(), part.second, part.first, records_start);
    endBeforeFirstTime();
    output.writeTail(decoder.in_time_block);
    bool written = output.commit();
    // An existing file of that name is kept: the path taken may differ. A
    // caller that cannot be told where the file went has no file: it is
    // taken back, so that no success stands without its measurement file.
    if (written && out_path && out_size > 0) {
        if (output.placedPath().size() < static_cast<std::size_t>(out_size)) {
            text_copy_bounded(out_path, output.placedPath().c_str(), out_size);
        } else {
            log_printf("ERROR : measurement file path \"%s\" longer than the %d characters it may take",
                       output.placedPath().c_str(), out_size - 1);
            std::remove(output.placedPath().c_str());
            written = false;
        }
    }
    if (!written)
        record_bytes = 0;
    return written ? 0 : 1;
}

void Tflash_parser::setHooks(Tflash_parser_hooks* hooks)
{
    decoder.hooks = hooks ? hooks : flash_parser_empty_hooks();
}

void Tflash_parser::parseRecord(Tmy_string* text, const uint8_t* record, unsigned length)
{
    if (!text)
        return;
    text->clear();
    if (!record || length < 2)
        return;
    const uint8_t* r = record;
    unsigned n = length;
    const char* crc = "";
    if (r[0] == flash_framed_type && n >= 5 && n == read_be16(r + 1) + 3 && flash_crc_follows(r + 3, n - 5)) {
        r += 3;
        n -= 5;
        crc = flash_crc_ok;
    } else if (r[0] == 0xCA) {
        // The frame's four bytes after its length are not part of the record.
        if (n < 9 || n != read_be16(r + 1) + 7 || !flash_crc_follows(r, n - 2))
            return;
        r += 7;
        n -= 9;
        crc = flash_crc_ok;
    }
    if (n < 2)
        return;
    const unsigned type = r[0];
    if (type != 128)
        decoder.in_time_block = true;
    if (flash_is_value_record(type) && n >= 1 + flash_value_size) {
        decoder.decodeValue(text, type, r + 1, crc);
    } else if (flash_is_long_record(type) && n > 3) {
        const unsigned count = std::min(flash_long_length(read_be16(r + 1)), n - 3);
        decoder.decodeLong(text, type, r + 3, count);
    } else if (flash_is_short_record(type) && n > 2) {
        const unsigned count = std::min(flash_short_length(r[1]), n - 2);
        decoder.decodeShort(text, type, r[1], r + 2, count);
    }
}
