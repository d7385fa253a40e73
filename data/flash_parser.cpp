#include "data/flash_parser.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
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

// A number of the header from low to high. One the header lacks is 0; one
// that is no such number is 0 too, and said.
long long header_number(Txml_element root, const char* name, long long low, long long high)
{
    long long number = 0;
    Tmy_string why;
    if (!xml_GetAttributeWhole(root, name, low, high, &number, &why) && xml_FindAttributeValue(root, name))
        log_printf("WARNING : download file header: %s, taken as 0", why.c_str());
    return number;
}

// A 32-bit word of the header (a flash address, a size, the time): written
// unsigned, or as the signed number of the same 32 bits by older files.
uint32_t header_word(Txml_element root, const char* name)
{
    return static_cast<uint32_t>(header_number(root, name, INT32_MIN, UINT32_MAX));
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

bool Tflash_parser::recordsStop(std::size_t at, std::size_t size, std::size_t start, std::size_t* end) const
{
    const unsigned address = flashAddress(at, start);
    if (at == start) {
        log_printf("ERROR : %u bytes left unparsed: the data from flash address %u hold no record",
                   static_cast<unsigned>(size - at), address);
        return false;
    }
    log_printf("WARNING : the records stop at flash address %u: the %u bytes from there to the end of the data are "
               "no records; the records before them are kept, the measurement file's data end at %u",
               address, static_cast<unsigned>(size - at), address);
    *end = at;
    return true;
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

bool Tflash_parser::recordsEnd(const uint8_t* bytes, std::size_t size, std::size_t start, std::size_t* end) const
{
    *end = size;
    Tflash_record_cursor cursor(bytes, size, start);
    // The last time record's start and its 4 value bytes (null while cut off).
    std::size_t last_time = size;
    const uint8_t* last_seconds = nullptr;
    while (!cursor.atEnd()) {
        const Trecord_at r = next_record(cursor);
        if (r.kind == Trecord_at::whole) {
            if (flash_step_type(r.type, r.payload, r.count) == flash_time_type) {
                last_time = r.start;
                last_seconds = r.type == flash_time_type ? r.payload : r.payload + 1;
            }
            continue;
        }
        if (r.kind == Trecord_at::no_record) {
            const char* kind = r.type == 0x00 ? "END (00)" : r.type == flash_erased_byte ? "END (FF)" : "UNKNOWN";
            log_printf("%s element @pos %u", kind, static_cast<unsigned>(cursor.offset()));
            // An end marker followed only by erased flash is the normal end of the records.
            const bool marker = r.type == 0x00 || r.type == flash_erased_byte;
            if (marker && all_erased(bytes + cursor.offset(), cursor.left())) {
                *end = r.start;
                return true;
            }
            return recordsStop(r.start, size, start, end);
        }
        // Cut off by the end of the data.
        const std::size_t present = size - r.start;
        if (data_reach_write_pointer) {
            // The logger writes whole records up to its write pointer.
            log_printf("WARNING : record 0x%02X @pos %u (flash address %u) needs %u bytes, the data up to the "
                       "logger's write pointer hold %u: these bytes are no records",
                       r.type, static_cast<unsigned>(r.start), flashAddress(r.start, start),
                       static_cast<unsigned>(r.needed), static_cast<unsigned>(present));
            return recordsStop(r.start, size, start, end);
        }
        if (data_end_early && r.type == flash_time_type) {
            *end = leaveLastStepOut(r.start, nullptr, start);
            return true;
        }
        if (data_end_early && last_time != size) {
            *end = leaveLastStepOut(last_time, last_seconds, start);
            return true;
        }
        logCutOff(r.type, r.start, start, present, r.needed);
        *end = r.start;
        return true;
    }
    // Short of the logger's end the last time step may go on in the flash.
    if (data_end_early && last_time != size)
        *end = leaveLastStepOut(last_time, last_seconds, start);
    return true;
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

bool Tflash_parser::readHeader(const uint8_t* bytes, std::size_t size, std::size_t* records_start)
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
    header.station_id = static_cast<int32_t>(header_number(root, "station_id", INT32_MIN, INT32_MAX));
    header.download_address = header_word(root, "download_address");
    header.download_size = header_word(root, "download_size");
    if (xml_FindAttributeValue(root, "timestamp")) {
        header.timestamp = header_word(root, "timestamp");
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

void Tflash_parser::parseRecords(const uint8_t* bytes, std::size_t end, std::size_t start)
{
    Tflash_record_cursor cursor(bytes, end, start);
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
    if (!readHeader(bytes.data(), bytes.size(), &records_start))
        return 1;

    // Where the whole records end is known before the file's header says it.
    std::size_t end = 0;
    if (!recordsEnd(bytes.data(), bytes.size(), records_start, &end))
        return 1;
    // The first address after the data must be a flash address of its own.
    if (header.present && uint64_t(header.download_address) + (end - records_start) > UINT32_MAX) {
        log_printf("ERROR : download file \"%s\": %zu bytes of records from download_address %u run past the "
                   "last flash address %u",
                   download_path, end - records_start, header.download_address, UINT32_MAX);
        return 1;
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

    record_bytes = static_cast<uint32_t>(end - records_start);
    // The first flash address not in the file's data; unknown without a header.
    output.writeHead(header, header.present ? header.download_address + record_bytes : 0);
    decoder.in_time_block = false;
    before_first_time = true;
    continued_step_open = false;
    continued_count = 0;
    continued_list.clear();
    parseRecords(bytes.data(), end, records_start);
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
