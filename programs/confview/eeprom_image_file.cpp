/*
 * Flattens the configurer's eight EEPROM pages, in page order, into one buffer and writes it as
 * the image file.
 */
#include "programs/confview/eeprom_image_file.h"

#include "base/paths.h"

bool save_eeprom_image(const Teeprom_configurer& image, const char* path, Tfile_read_error* error)
{
    unsigned char bytes[eeprom_image_file_size];
    // Byte (page, offset) goes to page times eeprom_page_size plus offset, so with 256-byte pages,
    // page 2 offset 5 lands at byte 517.
    for (unsigned page = 0; page < 8; ++page)
        for (unsigned offset = 0; offset < eeprom_page_size; ++offset)
            bytes[page * eeprom_page_size + offset] = image.byteAt(page, offset);
    return write_file_replacing(path, bytes, sizeof bytes, error);
}
