/*
 * Writes a measurement XML file into a ".part" file beside the target, through a 64 KiB buffer. In
 * commit it moves the file into place only when every write, the flush and the close succeeded.
 * Calls run open, writeHead, write for each record, writeTail, then commit or discard. A failed
 * write is remembered and later writes are skipped, so one check at commit covers the whole file.
 */
#include "data/measurement_xml_writer.h"

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "base/my_string.h"
#include "base/paths.h"
#include "base/regular_file.h"

namespace {

constexpr std::size_t output_buffer_size = 1u << 16;

}  // namespace

Tmeasurement_xml_writer::~Tmeasurement_xml_writer()
{
    discard();
}

bool Tmeasurement_xml_writer::open(const char* path)
{
    // Opening again drops and removes an earlier file that was not committed.
    discard();
    if (!path)
        return false;
    final_path = path;
    temporary_path = final_path + ".part";
    Tfile_read_error refused;
    file = open_regular_file_for_writing(temporary_path.c_str(), Twrite_mode::replace, &refused);
    if (!file) {
        log_printf("ERROR : cannot create \"%s\": %s", temporary_path.c_str(), file_write_error_text(refused).c_str());
        return false;
    }
    buffer.resize(output_buffer_size);
    // The buffer is a member, so it outlives the stream until fclose.
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    write_failed = false;
    return true;
}

void Tmeasurement_xml_writer::write(const char* text, std::size_t length)
{
    // After one failed write nothing more is written, and commit reports the failure.
    if (!file || write_failed || length == 0)
        return;
    if (std::fwrite(text, 1, length, file) != length)
        write_failed = true;
}

void Tmeasurement_xml_writer::writeHead(const Tdownload_header& h, uint32_t next_address)
{
    Tmy_string head;
    head.append("<?xml version='1.0' encoding='utf-8' ?>\r\n<FLASH_CONTENT>\r\n");
    head.appendf("    <DOWNLOAD timestamp=\"%u\" year=\"%04d\" month=\"%02d\" day=\"%02d\"", h.timestamp, h.year,
                 h.month, h.day);
    head.appendf(" hour=\"%02d\" minute=\"%02d\" seconds=\"%02d\"", h.hour, h.minute, h.second);
    head.appendf(" station_id=\"%u\" download_address=\"%u\" download_size=\"%u\"", h.station_id, h.download_address,
                 h.download_size);
    head.appendf(" next_download_address=\"%u\"/>\r\n<DATA>\r\n", next_address);
    write(head.c_str(), head.length());
}

void Tmeasurement_xml_writer::writeTail(bool close_time_element)
{
    // 9 is the length of "</time>\r\n".
    if (close_time_element)
        write("</time>\r\n", 9);
    static const char tail[] = "</DATA>\r\n</FLASH_CONTENT>\r\n";
    write(tail, sizeof tail - 1);
}

bool Tmeasurement_xml_writer::commit()
{
    if (!file)
        return false;
    // An error from the flush, the stream's error flag or the close each counts as a failed write.
    if (std::fflush(file) != 0 || std::ferror(file))
        write_failed = true;
    if (std::fclose(file) != 0)
        write_failed = true;
    // With file null, the destructor's discard removes nothing, so a committed file stays.
    file = nullptr;
    placed_path.clear();
    char placed[4096];
    // A zero result from place_file is taken as success, and placed then holds the path the file
    // went to.
    if (!write_failed && !place_file(temporary_path.c_str(), final_path.c_str(), placed, sizeof placed)) {
        placed_path = placed;
        return true;
    }
    log_printf("ERROR : cannot write \"%s\": %s", final_path.c_str(), std::strerror(errno));
    // On failure the partial file is removed, and whatever was at the final path is left as it
    // was.
    std::remove(temporary_path.c_str());
    return false;
}

void Tmeasurement_xml_writer::discard()
{
    if (!file)
        return;
    std::fclose(file);
    file = nullptr;
    // Only the temporary file is removed; the final path is not touched.
    std::remove(temporary_path.c_str());
}
