// Setup files of any bytes: whatever a station compiles to, every text record
// of its image holds one attribute value of the file whole, as the XML reader
// decoded it (or the bytes of a generic record's hex, which the setup writer
// gives for records it has no element for). A text cut to its room, or put
// together from pieces, breaks the property.
#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "base/xml.h"
#include "data/eeprom_configurer.h"
#include "data/setup.h"
#include "tests/support/recording_program.h"

namespace {

const unsigned pages[] = {0, 1, 2, 3, 4, 5, 6, 7, 250};

// Text records and the bytes before their text: the plain texts, STRING
// (index), SMS_TEXT_FORMAT (index, format, 0), HTTP_HOST (port) and GPRS_TCP
// (address and port).
unsigned text_offset(unsigned tag, bool* is_text)
{
    *is_text = true;
    if ((tag >= 1 && tag <= 4) || (tag >= 97 && tag <= 103) || (tag >= 113 && tag <= 116) ||
        (tag >= 118 && tag <= 123))
        return 0;
    switch (tag) {
    case 106: return 1;
    case 105: return 3;
    case 124: return 1;
    case 117: return 5;
    default: *is_text = false; return 0;
    }
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every attribute value of the document, and the hex bytes of the generic
// records (hN size=".." hex=".."), decoded here on their own.
void collect(pugi::xml_node node, std::set<std::string>* texts)
{
    for (pugi::xml_node element = node.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        for (pugi::xml_attribute attribute : element.attributes())
            texts->insert(attribute.value());
        const std::string name = element.name();
        if (name.size() > 1 && name[0] == 'h') {
            std::string bytes;
            int high = -1;
            for (const char* p = element.attribute("hex").value(); *p; ++p) {
                const int digit = hex_digit(*p);
                if (digit < 0)
                    continue;
                if (high < 0) {
                    high = digit;
                } else {
                    bytes += static_cast<char>(high * 16 + digit);
                    high = -1;
                }
            }
            texts->insert(bytes);
        }
        collect(element, texts);
    }
}

void check(const Teeprom_configurer& image, const std::set<std::string>& texts)
{
    for (unsigned page : pages) {
        const unsigned length = image.getPageLength(page);
        for (unsigned offset = 0; offset + 1 < length;) {
            const unsigned tag = image.byteAt(page, offset);
            if (tag == eeprom_end_mark)
                break;
            if (tag >= 0x80) {
                offset += 5;
                continue;
            }
            const unsigned data_length = image.byteAt(page, offset + 1);
            bool is_text = false;
            const unsigned head = text_offset(tag, &is_text);
            if (is_text && data_length >= head && offset + 2 + data_length <= length) {
                std::string text;
                for (unsigned i = head; i < data_length; ++i)
                    text += static_cast<char>(image.byteAt(page, offset + 2 + i));
                if (!text.empty() && texts.count(text) == 0)
                    std::abort();
            }
            offset += 2 + data_length;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The log is recorded: kept from input to input, it would grow for the whole run.
    recorded::clear_log();
    const std::string text(reinterpret_cast<const char*>(data), size);
    myXMLdocument doc;
    Txml_element root = xml_ParseText(text.c_str(), &doc);
    if (!root)
        return 0;
    std::set<std::string> texts;
    collect(*doc.document, &texts);

    Tsetup setup;
    if (setup.readText(text.c_str()) == 0)
        for (int i = 0; i < setup.stations.count(); ++i)
            check(setup.stations.at(i)->configuration, texts);
    for (bool layout_32 : {false, true}) {
        Teeprom_configurer image;
        if (image.parseStation(root, 1, "", layout_32) == 0)
            check(image, texts);
    }
    return 0;
}
