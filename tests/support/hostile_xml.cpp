/*
 * Holds a corpus of malformed XML cases and the expected parser refusal for each. A case names the
 * slot its bytes go into and the reason text the parser should give. filled() writes those bytes
 * into the chosen slot mark of a Tfile template and empties every other mark. refusal() builds the
 * matching message from the same template and case. utf16() re-encodes an ASCII file, and
 * utf16_refusal() gives the one message expected for it.
 */
#include "tests/support/hostile_xml.h"

#include <algorithm>
#include <cstddef>

namespace hostile_xml {

namespace {

// The order must match Tslot's enumerators, because mark_of indexes this array by the enum's
// numeric value.
const char* const slot_marks[] = {"{prolog}", "{attribute}", "{tag}", "{content}", "{after_root}"};

const char* mark_of(Tslot slot)
{
    return slot_marks[static_cast<std::size_t>(slot)];
}

// Only the first occurrence is replaced; if the mark is absent, the text is left unchanged.
void replace(std::string* text, const std::string& mark, const std::string& by)
{
    const std::size_t at = text->find(mark);
    if (at != std::string::npos)
        text->replace(at, mark.size(), by);
}

}  // namespace

const std::vector<Tcase>& corpus()
{
    // Built once on the first call and returned by reference. Each case's bytes stay on one line.
    // In bytes, "@" stands for the file's attribute name, which filled() substitutes.
    static const std::vector<Tcase> cases = {
        {"DOCTYPE with an internal entity", Tslot::prolog, "<!DOCTYPE R [<!ENTITY num \"+41791234567\">]>",
         "a DOCTYPE declaration"},
        {"DOCTYPE with an external entity", Tslot::prolog, "<!DOCTYPE R SYSTEM \"file:///etc/passwd\">",
         "a DOCTYPE declaration"},
        {"text before the root", Tslot::prolog, "x", "text beside the root element"},
        {"Latin-1 in a comment", Tslot::prolog, "<!-- caf\xE9 -->", "an encoding other than UTF-8: Latin-1 (0xE9)"},

        {"undefined entity", Tslot::attribute, "&num;", "an entity reference XML does not define: &num;"},
        {"HTML entity", Tslot::attribute, "&nbsp;", "an entity reference XML does not define: &nbsp;"},
        {"reference wrapping to 1", Tslot::attribute, "&#4294967297;",
         "a character reference to no XML character: &#4294967297;"},
        {"reference wrapping to '0'", Tslot::attribute, "&#4294967344;",
         "a character reference to no XML character: &#4294967344;"},
        {"reference beyond Unicode", Tslot::attribute, "&#x110000;",
         "a character reference to no XML character: &#x110000;"},
        {"surrogate reference", Tslot::attribute, "&#xD800;", "a character reference to no XML character: &#xD800;"},
        {"noncharacter reference", Tslot::attribute, "&#xFFFE;", "a character reference to no XML character: &#xFFFE;"},
        {"NUL reference", Tslot::attribute, "&#0;", "a character reference to no XML character: &#0;"},
        {"control reference", Tslot::attribute, "&#1;", "a character reference to no XML character: &#1;"},
        {"bare ampersand", Tslot::attribute, "& ", "a \"&\" that begins no reference: &"},
        {"unclosed reference", Tslot::attribute, "&#12a", "a \"&\" that begins no reference: &#12"},
        {"bare less-than", Tslot::attribute, "<", "a \"<\" in an attribute value"},
        {"Latin-1 byte", Tslot::attribute, "\xE9", "an encoding other than UTF-8: Latin-1 (0xE9)"},
        {"Windows-1252 byte", Tslot::attribute, "\x93", "an encoding other than UTF-8: Windows-1252 (0x93)"},
        {"overlong UTF-8", Tslot::attribute, "\xC0\xAF", "an encoding other than UTF-8: Latin-1 (0xC0)"},
        {"surrogate in UTF-8", Tslot::attribute, "\xED\xA0\x80", "an encoding other than UTF-8: Latin-1 (0xED)"},
        {"control byte", Tslot::attribute, "\x01", "a character XML does not allow: U+0001"},
        {"noncharacter", Tslot::attribute, "\xEF\xBF\xBE", "a character XML does not allow: U+FFFE"},

        {"attribute given twice", Tslot::tag, " @=\"2\"", "an attribute given twice"},

        {"undefined entity in text", Tslot::content, "&num;", "an entity reference XML does not define: &num;"},
        {"noncharacter reference in text", Tslot::content, "&#xFFFF;",
         "a character reference to no XML character: &#xFFFF;"},
        {"bare ampersand in text", Tslot::content, "a & b", "a \"&\" that begins no reference: &"},
        {"Latin-1 byte in text", Tslot::content, "caf\xE9", "an encoding other than UTF-8: Latin-1 (0xE9)"},
        {"control byte in text", Tslot::content, "\x0B", "a character XML does not allow: U+000B"},
        {"DOCTYPE in an element", Tslot::content, "<!DOCTYPE x>", "a DOCTYPE declaration"},

        {"second root element", Tslot::after_root, "<SECOND/>", "a second root element: <SECOND>"},
        {"text after the root", Tslot::after_root, "x", "text beside the root element"},
        {"reference after the root", Tslot::after_root, "&amp;", "text beside the root element"},
        {"Latin-1 after the root", Tslot::after_root, "\xE9", "an encoding other than UTF-8: Latin-1 (0xE9)"},
    };
    return cases;
}

std::string filled(const Tfile& file, const Tcase* fault)
{
    std::string text = file.text;
    // Each mark's first occurrence is replaced: the fault's slot gets its bytes and every other
    // slot gets an empty string. With a null fault, this yields the template with all marks
    // removed.
    for (const char* mark : slot_marks) {
        std::string bytes;
        if (fault && std::string(mark) == mark_of(fault->slot)) {
            bytes = fault->bytes;
            // Example: bytes " @=\"2\"" with attribute "id" become " id=\"2\"", which gives that
            // attribute a second time.
            replace(&bytes, "@", file.attribute);
        }
        replace(&text, mark, bytes);
    }
    return text;
}

std::string refusal(const Tfile& file, const Tcase& fault)
{
    // The fault's line is its slot's: every case's bytes stand on one line.
    const std::string marked = file.text;
    const std::size_t slot_at = marked.find(mark_of(fault.slot));
    const auto line = 1 + std::count(marked.begin(), marked.begin() + static_cast<std::ptrdiff_t>(slot_at), '\n');
    std::string place = "line " + std::to_string(line);
    // A prolog fault reports only its line; every other slot adds the element it falls in or
    // follows.
    switch (fault.slot) {
    case Tslot::prolog:
        break;
    case Tslot::attribute:
    case Tslot::tag:
        place += ", attribute \"" + file.attribute + "\" of <" + file.element + ">";
        break;
    case Tslot::content:
        place += ", in <" + file.content_element + ">";
        break;
    case Tslot::after_root:
        place += ", after </" + file.root + ">";
        break;
    }
    return "is not XML (" + place + ": " + fault.reason + ")";
}

std::string utf16(const std::string& text, bool little_endian_with_mark)
{
    // The little-endian form starts with the FF FE byte order mark; the big-endian form has no
    // mark.
    std::string out = little_endian_with_mark ? "\xFF\xFE" : "";
    // The sound files are ASCII: each byte is one code unit.
    for (const char c : text) {
        // For example, 'A' becomes 41 00 in the little-endian form and 00 41 in the big-endian
        // form.
        if (little_endian_with_mark) {
            out += c;
            out += '\0';
        } else {
            out += '\0';
            out += c;
        }
    }
    return out;
}

std::string utf16_refusal()
{
    // This is the single expected message for both forms utf16() produces.
    return "is not XML (line 1: an encoding other than UTF-8: UTF-16)";
}

}  // namespace hostile_xml
