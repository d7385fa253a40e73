// The one well-formedness check of XML texts over arbitrary bytes. A text it
// takes and the parser reads holds, in every attribute value and text of its
// tree, only UTF-8 of characters XML allows: no byte comes from a reference
// XML does not define, from digits read modulo 2^32, or from a file in
// another encoding. A text it refuses is refused with a reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <pugixml.hpp>

#include "base/xml.h"
#include "base/xml_check.h"

namespace {

// UTF-8 of XML characters, checked apart from the check: each sequence
// decoded by its length, then held against the shortest form and the ranges.
bool xml_characters(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned lead = *p;
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0)
            return false;
        uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i] & 0x3Fu);
        }
        static const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (c < shortest[length] || !allowed)
            return false;
        p += length;
    }
    return true;
}

bool tree_holds_xml_characters(pugi::xml_node node)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (!xml_characters(a.value()))
            return false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!xml_characters(child.value()) || !xml_characters(child.name()))
            return false;
        if (child.type() == pugi::node_element && !tree_holds_xml_characters(child))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tfile_read_error error;
    const Txml_check_result checked = xml_check_text(text.data(), text.size(), &error);
    if (checked == Txml_check_result::fault && (error.fault != Tfile_fault::no_xml || error.detail.empty()))
        std::abort();
    if (checked != Txml_check_result::sound)
        return 0;
    // A sound text holds no NUL: as a C text it is the same text.
    myXMLdocument doc;
    if (text.find('\0') != std::string::npos)
        std::abort();
    if (xml_ParseText(text.c_str(), &doc) && !tree_holds_xml_characters(*doc.document))
        std::abort();
    return 0;
}
