#pragma once

#include <string>
#include <vector>

// Texts that are no well-formed XML, one per fault the XML layer refuses, each
// put into a sound file of a reader's kind at a place of its own, so that the
// same corpus goes through every reader of XML files and each refusal can be
// held against the line, element and attribute the fault stands at.
namespace hostile_xml {

// Where in a file a fault is put.
enum class Tslot {
    prolog,      // before the root element
    attribute,   // in an attribute's value
    tag,         // in that attribute's start tag, after it
    content,     // in an element's content
    after_root,  // after the root element's end tag
};

struct Tcase {
    const char* what;
    Tslot slot;
    std::string bytes;   // "@" stands for the name of the slot's attribute
    std::string reason;  // the refusal's words after its place
};

const std::vector<Tcase>& corpus();

// A sound file of a reader's kind. text holds each slot once, as "{prolog}",
// "{attribute}", "{tag}", "{content}" and "{after_root}", each on a line of
// its own or inside one; the attribute and tag slots are in attribute of
// element, the content slot in content_element.
struct Tfile {
    std::string text;
    std::string element;
    std::string attribute;
    std::string content_element;
    std::string root;
};

// The file with the case's bytes in its slot and the other slots empty; the
// sound file for a null case.
std::string filled(const Tfile& file, const Tcase* fault);

// What a reader says after the file's name when it refuses the case:
// «is not XML (line 5, attribute "v" of <a145>: ...)».
std::string refusal(const Tfile& file, const Tcase& fault);

// The text in UTF-16: little-endian after a byte order mark, or big-endian
// without one.
std::string utf16(const std::string& text, bool little_endian_with_mark);
// What a reader says after the name of a file in UTF-16.
std::string utf16_refusal();

}  // namespace hostile_xml
