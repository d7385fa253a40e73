/*
 * Wraps pugixml behind Txml_element handles, raw node pointers that node_of turns back into
 * pugixml nodes at each call. Loading goes through take_root, which runs xml_check_text before the
 * pugixml parse and leaves the document empty on any failure. The walk helpers skip every
 * non-element child, so each handle they give is an element. Attribute readers pass the text to
 * the strict readers of base/typed_number.h, with a field name for refusals. The log functions
 * dump a subtree recursively, and a Tlog_budget shared down the recursion bounds how many elements
 * appear.
 */
#include "base/xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/my_string.h"
#include "base/params.h"
#include "base/parse.h"
#include "base/regular_file.h"
#include "base/typed_number.h"

namespace {

// Levels are clamped to this, so an indent is at most 80 blanks.
constexpr int log_indent_levels_max = 20;
// Caps the alignment pad, so an absurdly long element name cannot make a pad of its length.
constexpr std::size_t log_name_pad_max = 250;

// Texts and CDATA as written, the references of a checked text decoded;
// comments and the declaration are not kept. Attribute values keep their
// tabs and line breaks (line ends normalized to LF, as in texts). The bytes
// are UTF-8 (xml_check_text refuses any other), whatever the declaration
// says; a UTF-8 byte order mark is skipped.
constexpr unsigned parse_options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

// A null handle gives an empty pugixml node, whose accessors return empty values rather than fail.
pugi::xml_node node_of(Txml_element element)
{
    return pugi::xml_node(element);
}

// Text and CDATA children are stepped over; an empty node comes back when no element is left, and
// internal_object turns it into null.
pugi::xml_node first_element(pugi::xml_node node)
{
    pugi::xml_node child = node.first_child();
    while (child && child.type() != pugi::node_element)
        child = child.next_sibling();
    return child;
}

pugi::xml_node next_element(pugi::xml_node node)
{
    pugi::xml_node sibling = node.next_sibling();
    while (sibling && sibling.type() != pugi::node_element)
        sibling = sibling.next_sibling();
    return sibling;
}

// root := the document's first element when text is well-formed XML and
// parses. A failed parse may leave the part read before the fault: it is
// dropped, so that a broken file shows as no document at all. size is the
// length of the text: an error at its end is a text cut short.
Txml_element take_root(myXMLdocument* doc, const char* text, std::size_t size, Tfile_read_error* error)
{
    // The scratch lets every step below write a refusal without testing whether the caller asked
    // for one.
    Tfile_read_error scratch;
    Tfile_read_error* refusal = error ? error : &scratch;
    // Only a fault stops here; a text the check finds cut short still goes to the parser, whose
    // error offset then classifies it as cut below.
    if (xml_check_text(text, size, refusal) == Txml_check_result::fault)
        return nullptr;
    // load_buffer copies the text, so the caller's bytes need not outlive the document.
    const pugi::xml_parse_result parsed = doc->document->load_buffer(text, size, parse_options, pugi::encoding_utf8);
    // A parse can succeed and still hold no element; that counts as failure too.
    doc->root = parsed ? first_element(*doc->document).internal_object() : nullptr;
    if (doc->root)
        return doc->root;
    // Drops any partial tree left by a failed parse.
    doc->document->reset();
    *refusal = Tfile_read_error();
    const std::size_t at = parsed.offset > 0 ? static_cast<std::size_t>(parsed.offset) : 0;
    // With size 10, a parser error at offset 9 gives 9 + 1 >= 10, so it is cut and at becomes 10.
    // An error at offset 4 is no_xml with at 4, and its line is counted.
    const bool cut = !parsed && size > 0 && at + 1 >= size;
    refusal->fault = cut ? Tfile_fault::cut : Tfile_fault::no_xml;
    refusal->at = cut ? size : std::min(at, size);
    // A cut gets no line, since its place is simply the end of the text.
    if (parsed)
        refusal->detail = xml_fault_no_element;
    else if (!cut)
        refusal->place.line = xml_line_of(text, refusal->at);
    return nullptr;
}

// The first child element whose name is exactly the first length bytes of segment.
Txml_element child_named(Txml_element node, const char* segment, std::size_t length)
{
    // strncmp plus the terminator test make the match exact. With segment "STATIONS/STATION" and
    // length 8, "STATIONS" matches, while "STATIONSX" and "STATION" do not.
    for (pugi::xml_node child = first_element(node_of(node)); child; child = next_element(child)) {
        const char* name = child.name();
        if (std::strncmp(name, segment, length) == 0 && name[length] == '\0')
            return child.internal_object();
    }
    return nullptr;
}

// Returns the first attribute, in document order, whose name matches case-insensitively.
pugi::xml_attribute attribute_nocase(pugi::xml_node node, const char* attribute)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (text_compare_nocase(a.name(), attribute) == 0)
            return a;
    return pugi::xml_attribute();
}

// " a=\"1\"" for each attribute; from the second on, a line break and blanks
// put each under the first.
void append_log_attributes(Tmy_string* out, pugi::xml_node node, const std::string& indent)
{
    // The pad is as wide as the name, so continuation lines line up. For <AB x="1" y="2">, the
    // second line is indent, one blank for '<' and two for "AB", then " y", which puts it under "
    // x".
    const std::string pad(std::min(std::strlen(node.name()), log_name_pad_max), ' ');
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (a != node.first_attribute())
            out->appendf("\r\n%s %s", indent.c_str(), pad.c_str());
        out->appendf(" %s=\"%m\"", a.name(), a.value());
    }
}

}  // namespace

// The document is owned here and deleted by the destructor; copying is deleted so there is only
// one owner.
myXMLdocument::myXMLdocument(const char* root_name) : document(new pugi::xml_document()), root(nullptr)
{
    if (root_name)
        root = document->append_child(root_name).internal_object();
}

// Every element of the document goes with it, so any handle into it dangles after this.
myXMLdocument::~myXMLdocument()
{
    delete document;
}

Txml_element xml_LoadFile(const char* path, myXMLdocument* doc, Tfile_read_error* error)
{
    if (!doc)
        return nullptr;
    // Cleared before the read, so any failure leaves an empty document and a null root.
    doc->document->reset();
    doc->root = nullptr;
    std::string bytes;
    if (!read_regular_file(path, &bytes, error))
        return nullptr;
    // An empty file gets its own detail, file_fault_empty, rather than the checker's "no element".
    if (bytes.empty()) {
        if (error) {
            *error = Tfile_read_error();
            error->fault = Tfile_fault::no_xml;
            error->detail = file_fault_empty;
        }
        return nullptr;
    }
    return take_root(doc, bytes.data(), bytes.size(), error);
}

// Same contract as xml_LoadFile; a null text is reported as a document with no element.
Txml_element xml_ParseText(const char* text, myXMLdocument* doc, Tfile_read_error* error)
{
    if (!doc)
        return nullptr;
    doc->document->reset();
    doc->root = nullptr;
    if (!text) {
        if (error) {
            *error = Tfile_read_error();
            error->fault = Tfile_fault::no_xml;
            error->detail = xml_fault_no_element;
        }
        return nullptr;
    }
    // The length comes from strlen, so the text ends at its first zero byte.
    return take_root(doc, text, std::strlen(text), error);
}

Txml_element xml_FindPath(Txml_element node, const char* path)
{
    if (!path)
        return nullptr;
    const char* segment = path;
    while (node && *segment) {
        // Leading, doubled and trailing slashes are skipped, so "a//b/" walks the same as "a/b";
        // the loop also ends once a segment is not found.
        if (*segment == '/') {
            ++segment;
            continue;
        }
        const std::size_t length = std::strcspn(segment, "/");
        // No element is looked up by a name this long: treat it as not found
        // rather than stopping at a parent the caller did not ask for.
        if (length > xml_path_segment_max)
            return nullptr;
        node = child_named(node, segment, length);
        segment += length;
    }
    return node;
}

// Walks from the document's first element rather than from doc->root. "/" leaves an empty path,
// which gives that element itself.
Txml_element xml_FindDocumentPath(myXMLdocument* doc, const char* path)
{
    if (!doc || !path || path[0] != '/')
        return nullptr;
    return xml_FindPath(first_element(*doc->document).internal_object(), path + 1);
}

Txml_element xml_FirstChildEntity(Txml_element node)
{
    return node ? first_element(node_of(node)).internal_object() : nullptr;
}

Txml_element xml_NextEntity(Txml_element node)
{
    return node ? next_element(node_of(node)).internal_object() : nullptr;
}

// Names are compared case-sensitively here, unlike in xml_FindChildEntity.
Txml_element xml_EntityName(Txml_element node, const char* name)
{
    if (!node || !name)
        return nullptr;
    pugi::xml_node sibling = next_element(node_of(node));
    while (sibling && std::strcmp(sibling.name(), name) != 0)
        sibling = next_element(sibling);
    return sibling.internal_object();
}

// Only the first case-insensitive match of the attribute name on each child is compared with
// value.
Txml_element xml_FindChildEntity(Txml_element node, const char* entity, const char* attribute,
                                 const char* value)
{
    if (!node || !entity || !attribute || !value)
        return nullptr;
    for (pugi::xml_node child = first_element(node_of(node)); child; child = next_element(child)) {
        if (text_compare_nocase(child.name(), entity) != 0)
            continue;
        const pugi::xml_attribute found = attribute_nocase(child, attribute);
        if (found && text_compare_nocase(found.value(), value) == 0)
            return child.internal_object();
    }
    return nullptr;
}

bool xml_IsEntity(Txml_element node, const char* name)
{
    return node && name && std::strcmp(node_of(node).name(), name) == 0;
}

const char* xml_GetName(Txml_element node)
{
    return node ? node_of(node).name() : nullptr;
}

// Only the first text piece is returned, even one after child elements: for <a>x<b/>y</a> the
// result is "x". The pointer points into the document.
const char* xml_GetText(Txml_element node, bool empty_if_none)
{
    const char* none = empty_if_none ? "" : nullptr;
    if (!node)
        return none;
    for (pugi::xml_node child = node_of(node).first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return child.value();
    return none;
}

// The attribute name is looked up exactly; xml_AttributeIs and the typed readers rely on this
// lookup too.
const char* xml_FindAttributeValue(Txml_element node, const char* attribute)
{
    if (!node || !attribute)
        return nullptr;
    const pugi::xml_attribute found = node_of(node).attribute(attribute);
    return found ? found.value() : nullptr;
}

namespace {

// The attribute's text, or false with why it is missing.
bool attribute_text(Txml_element node, const char* attribute, const char** text, Tmy_string* why)
{
    *text = xml_FindAttributeValue(node, attribute);
    // A null text means a null node or attribute, or an element without that attribute; the
    // message tells those two cases apart.
    if (*text)
        return true;
    if (why) {
        if (node && attribute)
            why->printf("<%s> has no attribute \"%s\"", node_of(node).name(), attribute);
        else
            why->assign("no element");
    }
    return false;
}

// «attribute "v" of <X>», the field that a refusal of its number names.
std::string attribute_field(Txml_element node, const char* attribute)
{
    // Called only after attribute_text has succeeded, so node is never null here.
    return std::string("attribute \"") + attribute + "\" of <" + node_of(node).name() + ">";
}

}  // namespace

// The && short-circuits, so the field name is built only for an attribute that exists.
bool xml_GetAttributeWhole(Txml_element node, const char* attribute, long long low, long long high, long long* out,
                           Tmy_string* why)
{
    const char* text = nullptr;
    return attribute_text(node, attribute, &text, why) &&
           read_typed_whole_number(text, attribute_field(node, attribute).c_str(), low, high, out, why);
}

bool xml_GetAttributeInt(Txml_element node, const char* attribute, int* out, Tmy_string* why)
{
    long long value = 0;
    // On failure *out is left untouched; a null out still checks the text.
    if (!xml_GetAttributeWhole(node, attribute, INT32_MIN, INT32_MAX, &value, why))
        return false;
    if (out)
        *out = static_cast<int>(value);
    return true;
}

bool xml_GetAttributeUnsigned(Txml_element node, const char* attribute, unsigned* out, Tmy_string* why)
{
    long long value = 0;
    // UINT32_MAX fits in a long long, so the whole unsigned range is read without loss.
    if (!xml_GetAttributeWhole(node, attribute, 0, UINT32_MAX, &value, why))
        return false;
    if (out)
        *out = static_cast<unsigned>(value);
    return true;
}

bool xml_GetAttributeDouble(Txml_element node, const char* attribute, double* out, Tmy_string* why)
{
    const char* text = nullptr;
    // The range is all finite doubles, so only bad grammar and overflow are refused.
    return attribute_text(node, attribute, &text, why) &&
           read_typed_decimal(text, attribute_field(node, attribute).c_str(), -DBL_MAX, DBL_MAX, out, why);
}

// The pointer stays valid while the element's document lives.
const char* xml_GetAttributeString(Txml_element node, const char* attribute)
{
    const char* text = xml_FindAttributeValue(node, attribute);
    return text ? text : "";
}

// The name is matched exactly, but the value case-insensitively; a null value never matches.
bool xml_AttributeIs(Txml_element node, const char* attribute, const char* value)
{
    const char* text = xml_FindAttributeValue(node, attribute);
    return text && value && text_compare_nocase(text, value) == 0;
}

bool xml_GetAttribute(Txml_element node, const char* attribute, int type, void* out, int size,
                      const char* trace_prefix, Tmy_string* why)
{
    if (!node || !attribute || !out)
        return false;
    // The buffer is emptied before the lookup, so a missing attribute leaves "" in it.
    if (type == VALUE_TEXT) {
        // Not even the terminator fits: nothing may be written.
        if (size < 1)
            return false;
        static_cast<char*>(out)[0] = '\0';
    }
    const char* text = xml_FindAttributeValue(node, attribute);
    if (!text)
        return false;
    // A true result from convert_value is a refusal. Only a text refusal fills why, for example
    // size 32 gives "takes at most 31 bytes"; a refused number leaves why as it was.
    if (convert_value(text, out, type, size)) {
        if (why && type == VALUE_TEXT)
            why->assign((attribute_field(node, attribute) + " takes at most " + std::to_string(size - 1) +
                         " bytes; \"" + text + "\" has " + std::to_string(std::strlen(text)))
                            .c_str());
        return false;
    }
    // Only successes are traced.
    if (trace_prefix)
        xml_TraceAttribute(trace_prefix, "", attribute, out, type);
    return true;
}

bool xml_GetEntityAttribute(Txml_element node, const char* entity, const char* attribute, int type,
                            void* out, int size, const char* trace_prefix, Tmy_string* why)
{
    // The name test is case-insensitive, unlike xml_IsEntity.
    if (!node || !entity || text_compare_nocase(node_of(node).name(), entity) != 0)
        return false;
    return xml_GetAttribute(node, attribute, type, out, size, trace_prefix, why);
}

void xml_TraceAttribute(const char* prefix, const char* middle, const char* attribute,
                        const void* value, int type)
{
    if (!value)
        return;
    // Any other type, or an unknown one, logs nothing.
    switch (type) {
    case VALUE_TEXT:
        log_printf("%s %s %s=\"%s\"", prefix, middle, attribute, static_cast<const char*>(value));
        break;
    case VALUE_INT:
        log_printf("%s %s %s=\"%d\"", prefix, middle, attribute, *static_cast<const int*>(value));
        break;
    case VALUE_DOUBLE:
        log_printf("%s %s %s=\"%f\"", prefix, middle, attribute, *static_cast<const double*>(value));
        break;
    default:
        break;
    }
}

Txml_element xml_NewEntity(Txml_element parent, const char* name)
{
    if (!parent || !name)
        return nullptr;
    // The new element is appended after any existing children; the name is taken as given.
    return node_of(parent).append_child(name).internal_object();
}

void xml_SetAttribute(Txml_element element, const char* name, const char* value)
{
    if (!element || !name || !value)
        return;
    pugi::xml_node node = node_of(element);
    // An existing attribute is overwritten in place, keeping its position; a new one is appended
    // last.
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        attribute = node.append_attribute(name);
    attribute.set_value(value);
}

void xml_SetAttributeInt(Txml_element element, const char* name, int value)
{
    xml_SetAttribute(element, name, std::to_string(value).c_str());
}

namespace {

// The elements of the tree under node, node included; without recursion.
long long count_elements(pugi::xml_node node)
{
    // A pre-order walk over all nodes, counting only the elements.
    long long count = 0;
    const pugi::xml_node top = node;
    for (pugi::xml_node at = node; at;) {
        if (at.type() == pugi::node_element)
            ++count;
        if (at.first_child()) {
            at = at.first_child();
            continue;
        }
        // Climbs until a node has a next sibling, but never above top.
        while (at != top && !at.next_sibling())
            at = at.parent();
        // Stopping at top keeps the walk inside the subtree, off top's own siblings.
        at = at == top ? pugi::xml_node() : at.next_sibling();
    }
    return count;
}

// What is left to show of a bounded dump: elements, or -1 for all. The line
// that says how many were left out is written once, at the first one.
struct Tlog_budget {
    // -1 never counts down, so such a budget never runs out.
    long long left = -1;
    long long shown = 0;
    bool told = false;
    // The subtree whose total gives the count of elements left out.
    pugi::xml_node top;
};

void log_entity(Txml_element node, int level, int child_levels, Tlog_budget* budget)
{
    if (!node)
        return;
    level = std::clamp(level, 0, log_indent_levels_max);
    const std::string indent(4u * static_cast<unsigned>(level), ' ');
    // With 10 elements and a budget of 3, the fourth one reached prints "... 7 more elements not
    // shown", that is 10 minus 3 shown.
    if (budget->left == 0) {
        if (!budget->told)
            log_printf("%s... %lld more elements not shown", indent.c_str(),
                       count_elements(budget->top) - budget->shown);
        // Once told, the loops at every level stop visiting children, but each open parent still
        // logs its closing tag.
        budget->told = true;
        return;
    }
    if (budget->left > 0)
        --budget->left;
    ++budget->shown;
    Tmy_string attributes;
    const pugi::xml_node element = node_of(node);
    append_log_attributes(&attributes, element, indent);

    const char* text = xml_GetText(node, false);
    // child_levels 0 shows no children, and then an element without text is written as
    // self-closing.
    Txml_element child = child_levels != 0 ? xml_FirstChildEntity(node) : nullptr;
    if (!text && !child) {
        log_printf("%s<%s%s/>", indent.c_str(), element.name(), attributes.c_str());
        return;
    }
    log_printf("%s<%s%s >", indent.c_str(), element.name(), attributes.c_str());
    if (text)
        log_printf("%s%m", indent.c_str(), text);
    // -1 stays -1 for all levels; 2 gives 1 and then 0 further down.
    const int next_levels = child_levels > 0 ? child_levels - 1 : -1;
    for (; child && !budget->told; child = xml_NextEntity(child))
        log_entity(child, level + 1, next_levels, budget);
    log_printf("%s</%s>", indent.c_str(), element.name());
}

}  // namespace

void xml_LogEntity(Txml_element node, int level, int child_levels)
{
    // top stays empty, which is harmless since an unbounded budget never reaches the count.
    Tlog_budget all;
    all.left = -1;
    log_entity(node, level, child_levels, &all);
}

void xml_LogEntityBounded(Txml_element node, long long elements_max)
{
    Tlog_budget budget;
    // A negative maximum is taken as 0: the dump is then the single "... N more" line, with N the
    // whole tree's count.
    budget.left = elements_max < 0 ? 0 : elements_max;
    budget.top = node_of(node);
    log_entity(node, 0, -1, &budget);
}
