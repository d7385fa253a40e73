#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/flash_records.h"
#include "data/measurement_xml_writer.h"

class Tmy_string;

// Turns a download file (an XML header line, then the logger's flash records)
// into a measurement XML file, and single records into their XML text. Radio
// telegrams and live values go to the hooks its caller gives it, by default
// the installed ones.
class Tflash_parser {
public:
    Tflash_parser() = default;
    Tflash_parser(const Tflash_parser&) = delete;
    Tflash_parser& operator=(const Tflash_parser&) = delete;

    // 0 on success, 1 on failure: the download file unreadable, its header
    // broken or holding a value that does not read whole as its field, no
    // record bytes after the header, or the output not written; a failed
    // conversion places no measurement file. Bytes that are no records
    // below the end of the data (an end marker, erased flash, a byte of no
    // record type, a record longer than what is left) are passed over up to
    // the next place where whole records go on, and logged; with no such
    // place the records stop there. A record cut off by the end of the data is
    // left out (the bytes that came are no record yet); where the data reach
    // the logger's write pointer (setDataReachWritePointer) the logger is still
    // writing it, and its time step is left out. The file's header names the
    // first flash address not in its data, past the bytes passed over.
    // out_path (when given) gets the path of the file written if it fits, ""
    // when none was written. An existing file of the name is never replaced:
    // the next free numbered name is taken.
    int convertToXml(const char* output_directory, const char* download_path, char* out_path, int out_size);
    void setDataReachWritePointer(bool reach) { data_reach_write_pointer = reach; }
    // With false, data that hold no whole record give no measurement file
    // (recordBytes() still counts the bytes passed over): a download that
    // brought nothing new leaves no empty file.
    void setFileWithoutRecords(bool write) { file_without_records = write; }
    // Where telegrams are decoded and live values go; null: nowhere. A
    // conversion on a worker gives hooks that leave the live view alone
    // (Tflash_decoding_hooks), since that belongs to the GUI thread.
    void setHooks(Tflash_parser_hooks* hooks);
    // The data stop before the end of what the logger holds (a transfer that
    // ended early, a size that ends inside a time step): the last time step may
    // lack records that follow it in the flash, so it is left out from its time
    // record on, for the next download to fetch whole.
    void setDataEndBeforeLoggerEnd(bool early) { data_end_early = early; }
    // Bytes of the data, from their start, that the last conversion took as
    // whole records or passed over, up to an end marker, bytes that are no
    // records, a record cut off or a time step left out; when the data end
    // before the logger's end, past erased flash that follows the records.
    uint32_t recordBytes() const { return record_bytes; }
    // The XML text of one record (no line end); nothing for a null pointer or
    // fewer than 2 bytes. A record may come in a 0xC6 or 0xCA CRC frame.
    void parseRecord(Tmy_string* text, const uint8_t* record, unsigned length);

    const Tdownload_header& downloadHeader() const { return header; }
    uint32_t lastTime() const { return decoder.last_time; }

private:
    // False (logged) when the header is missing its '>', is not XML or holds
    // a value that does not read whole as its field; *records_start is where
    // the records begin.
    bool readHeader(const char* path, const uint8_t* bytes, std::size_t size, std::size_t* records_start);
    // Decodes the whole records of [from, end) into the output; start is
    // where the data begin.
    void parseRecords(const uint8_t* bytes, std::size_t end, std::size_t from, std::size_t start);
    // The parts of the data that hold whole records (kept) and where the
    // records end (*end): the end of the data, an end marker followed by
    // erased flash, bytes that are no records with no place after them where
    // records go on, a record cut off, or, when the data end early, the start
    // of the last time step (logged as left out).
    void planRecords(const uint8_t* bytes, std::size_t size, std::size_t start, std::size_t* end);
    // Where the next download goes on: at the records' end (end), or, when
    // the data end before the logger's end and erased flash follows the
    // records (a lone time record with it), past it (logged): where the data
    // end or where a time step begins that the data's end cuts.
    std::size_t passedOverErasedRun(const uint8_t* bytes, std::size_t size, std::size_t start,
                                    std::size_t end) const;
    // Whether, with the data ending before the logger's end, a plain time
    // record stands at `at` with only erased flash after it to the data's end.
    bool endsAtLoneTime(const uint8_t* bytes, std::size_t size, std::size_t at) const;
    struct Tgap {
        std::size_t start;
        unsigned type;
        bool cut;            // a record longer than what is left
        std::size_t needed;  // the bytes of that record
        bool lone_time;      // it begins with a time record that no record follows
    };
    // Logs the bytes from the gap to resume as passed over.
    void passOver(const uint8_t* bytes, const Tgap& gap, std::size_t resume, std::size_t start) const;
    void logCutOff(unsigned type, std::size_t record_start, std::size_t start, std::size_t present,
                   std::size_t count) const;
    // Logs the time step at time_start (its value bytes, null when the time
    // record itself is cut off) as left out; gives where the kept data end.
    std::size_t leaveLastStepOut(std::size_t time_start, const uint8_t* seconds_bytes, std::size_t start) const;
    unsigned flashAddress(std::size_t offset, std::size_t start) const;
    // Records before the first time record belong to the time step before the
    // download: they go into a continued_step element, which readers of time
    // steps pass over.
    void noteBeforeFirstTime(unsigned type, std::size_t record_start, std::size_t start);
    void endBeforeFirstTime();

    Tdownload_header header;
    Tflash_record_decoder decoder;
    Tmeasurement_xml_writer output;
    bool data_reach_write_pointer = false;
    bool data_end_early = false;
    bool file_without_records = true;
    // [from, to) offsets of the data parts converted.
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    uint32_t record_bytes = 0;
    // No time record (or timestamp_info) seen yet in the records.
    bool before_first_time = true;
    bool continued_step_open = false;
    unsigned continued_count = 0;
    std::string continued_list;
};
