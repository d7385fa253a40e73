#include "base/xml_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

using Tbyte = unsigned char;

// Longest name or found text a refusal quotes.
constexpr std::size_t shown_max = 64;
// The attributes of a tag are compared pairwise for one given twice up to
// this many; beyond, by a set (a cut sensor dump has thousands).
constexpr std::size_t attributes_compared_max = 16;
// How far into the text the encoding of an XML declaration is looked for.
constexpr std::size_t declaration_max = 256;

constexpr uint32_t unicode_last = 0x10FFFF;

// The bytes that end a run of plain bytes, one bit per kind of run.
enum : Tbyte {
    stops_content = 1,  // element content: '<', '&'
    stops_value = 2,    // an attribute value: '<', '&', the quotes
    stops_name = 4,     // a name: blanks and the characters of markup
    stops_markup = 8,   // a comment, a PI or CDATA: the first byte of its end
};

// Every run also stops at a control byte XML does not allow and at a byte of
// a multibyte sequence, which are looked at one by one.
const std::array<Tbyte, 256> stops = [] {
    std::array<Tbyte, 256> table{};
    constexpr Tbyte all = stops_content | stops_value | stops_name | stops_markup;
    for (int c = 0; c < 256; ++c)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x80)
            table[static_cast<std::size_t>(c)] = all;
    for (const char c : {'<', '&'})
        table[static_cast<Tbyte>(c)] |= stops_content | stops_value | stops_name;
    for (const char c : {'"', '\''})
        table[static_cast<Tbyte>(c)] |= stops_value | stops_name;
    for (const char c : {' ', '\t', '\n', '\r', '/', '>', '='})
        table[static_cast<Tbyte>(c)] |= stops_name;
    for (const char c : {'-', '?', ']'})
        table[static_cast<Tbyte>(c)] |= stops_markup;
    return table;
}();

bool is_blank(Tbyte c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Char of XML 1.0.
bool is_xml_character(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= unicode_last);
}

// The characters an entity name is read over; anything else ends it.
bool is_entity_name_byte(Tbyte c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':';
}

int digit_value(Tbyte c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const Tbyte lower = static_cast<Tbyte>(c | 0x20);
    if (hex && lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

std::string code_point_text(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// At most shown_max bytes of a text, cut between two characters.
std::string shown(const Tbyte* from, std::size_t length)
{
    if (length <= shown_max)
        return std::string(reinterpret_cast<const char*>(from), length);
    std::size_t cut = shown_max;
    while (cut > 0 && (from[cut] & 0xC0) == 0x80)
        --cut;
    return std::string(reinterpret_cast<const char*>(from), cut) + "...";
}

bool starts_nocase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((text[i] | 0x20) != (prefix[i] | 0x20))
            return false;
    return true;
}

// The encoding an XML declaration at the text's start names; "" without one.
std::string declared_encoding(const Tbyte* begin, const Tbyte* end)
{
    const std::string_view text(reinterpret_cast<const char*>(begin),
                                std::min(static_cast<std::size_t>(end - begin), declaration_max));
    if (text.rfind("<?xml", 0) != 0)
        return std::string();
    const std::size_t close = text.find("?>");
    const std::size_t key = text.find("encoding");
    if (close == std::string_view::npos || key == std::string_view::npos || key > close)
        return std::string();
    std::size_t at = key + std::strlen("encoding");
    while (at < close && is_blank(static_cast<Tbyte>(text[at])))
        ++at;
    if (at >= close || text[at] != '=')
        return std::string();
    ++at;
    while (at < close && is_blank(static_cast<Tbyte>(text[at])))
        ++at;
    if (at >= close || (text[at] != '"' && text[at] != '\''))
        return std::string();
    const std::size_t value = at + 1;
    std::size_t value_end = value;
    while (value_end < close && is_entity_name_byte(static_cast<Tbyte>(text[value_end])))
        ++value_end;
    if (value_end >= close || text[value_end] != text[at] || value_end == value)
        return std::string();
    return std::string(text.substr(value, value_end - value));
}

// Where a fault found while reading a run lies.
enum class Twhere { content, tag, attribute };

class Tscanner {
public:
    Tscanner(const char* text, std::size_t size, Tfile_read_error* error_)
        : begin(reinterpret_cast<const Tbyte*>(text)), end(begin + size), p(begin), error(error_)
    {
    }

    Txml_check_result run();

private:
    struct Tname {
        const Tbyte* at = nullptr;
        std::size_t length = 0;
        std::string_view view() const { return std::string_view(reinterpret_cast<const char*>(at), length); }
    };

    Txml_check_result topLevel();
    Txml_check_result noElement();
    Txml_check_result content();
    Txml_check_result markup();
    Txml_check_result startTag();
    Txml_check_result attributeValue(Tbyte quote);
    Txml_check_result endTag();
    Txml_check_result declaration();
    Txml_check_result skipTo(const char* close);
    Txml_check_result reference(Twhere where);
    Txml_check_result multibyte(Twhere where);
    Txml_check_result notUtf8(Twhere where);
    Txml_check_result name(Tname* out, Twhere where);
    Txml_check_result unexpected(Twhere where);
    bool givenTwice(std::string_view name);

    Txml_check_result fault(Twhere where, const Tbyte* at, const char* reason, std::string subject = std::string());

    const Tbyte* const begin;
    const Tbyte* const end;
    const Tbyte* p;
    Tfile_read_error* error;

    Tname open[xml_depth_max];
    int depth = 0;
    bool root_seen = false;
    Tname root;
    Tname tag;        // the element whose tag is being read
    Tname attribute;  // the attribute whose value is being read
    std::array<std::string_view, attributes_compared_max> attributes;
    std::size_t attribute_count = 0;
    std::unordered_set<std::string_view> attribute_set;
};

Txml_check_result Tscanner::fault(Twhere where, const Tbyte* at, const char* reason, std::string subject)
{
    if (!error)
        return Txml_check_result::fault;
    *error = Tfile_read_error();
    error->fault = Tfile_fault::no_xml;
    error->at = static_cast<std::size_t>(at - begin);
    error->detail = reason;
    error->subject = std::move(subject);
    Txml_place& place = error->place;
    place.line = xml_line_of(reinterpret_cast<const char*>(begin), error->at);
    if (where == Twhere::content) {
        if (depth > 0) {
            place.element = shown(open[depth - 1].at, open[depth - 1].length);
        } else if (root_seen) {
            place.spot = Txml_spot::after_root;
            place.element = shown(root.at, root.length);
        }
        return Txml_check_result::fault;
    }
    place.spot = where == Twhere::tag ? Txml_spot::tag : Txml_spot::attribute;
    place.element = shown(tag.at, tag.length);
    if (where == Twhere::attribute)
        place.attribute = shown(attribute.at, attribute.length);
    return Txml_check_result::fault;
}

Txml_check_result Tscanner::run()
{
    static const Tbyte bom[] = {0xEF, 0xBB, 0xBF};
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (size >= 3 && std::memcmp(begin, bom, 3) == 0)
        p += 3;
    // A UTF-16 text begins with its byte order mark, or with "<" beside a
    // zero byte.
    if (size >= 2 && ((begin[0] == 0xFF && begin[1] == 0xFE) || (begin[0] == 0xFE && begin[1] == 0xFF) ||
                      (begin[0] == 0 && begin[1] == '<') || (begin[0] == '<' && begin[1] == 0)))
        return fault(Twhere::content, begin, xml_fault_not_utf8, "UTF-16");
    for (;;) {
        if (depth == 0) {
            while (p < end && is_blank(*p))
                ++p;
            if (p == end)
                return root_seen ? Txml_check_result::sound : noElement();
        }
        const Txml_check_result step = depth == 0 ? topLevel() : content();
        if (step != Txml_check_result::sound)
            return step;
    }
}

Txml_check_result Tscanner::noElement()
{
    if (error) {
        *error = Tfile_read_error();
        error->fault = Tfile_fault::no_xml;
        error->at = static_cast<std::size_t>(end - begin);
        error->detail = xml_fault_no_element;
    }
    return Txml_check_result::fault;
}

// At a byte that is no blank before or after the root element: a comment,
// a PI or the root element.
Txml_check_result Tscanner::topLevel()
{
    if (*p == '<') {
        ++p;
        return markup();
    }
    // Bytes that are no UTF-8, or a control character, say more than "text".
    const Tbyte* const at = p;
    if (*p < 0x20)
        return unexpected(Twhere::content);
    if (*p >= 0x80) {
        // A sequence the text ends inside is no cut out here: no document is open.
        const Txml_check_result step = multibyte(Twhere::content);
        if (step != Txml_check_result::sound)
            return step == Txml_check_result::fault ? step : notUtf8(Twhere::content);
    }
    return fault(Twhere::content, at, xml_fault_text_beside_root);
}

// The content of the innermost open element, up to the next markup.
Txml_check_result Tscanner::content()
{
    for (;;) {
        while (p < end && !(stops[*p] & stops_content))
            ++p;
        if (p == end)
            return Txml_check_result::cut;
        if (*p == '<') {
            ++p;
            return markup();
        }
        const Txml_check_result step = *p == '&'   ? reference(Twhere::content)
                                       : *p >= 0x80 ? multibyte(Twhere::content)
                                                    : unexpected(Twhere::content);
        if (step != Txml_check_result::sound)
            return step;
    }
}

// After a "<".
Txml_check_result Tscanner::markup()
{
    if (p == end)
        return Txml_check_result::cut;
    switch (*p) {
    case '/':
        return endTag();
    case '?':
        ++p;
        return skipTo("?>");
    case '!':
        return declaration();
    default:
        return startTag();
    }
}

// After "<!": a comment, a CDATA section in an element, or a DOCTYPE.
Txml_check_result Tscanner::declaration()
{
    const Tbyte* const at = p - 1;
    const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
    for (const std::string_view opening : {std::string_view("!--"), std::string_view("![CDATA["),
                                           std::string_view("!DOCTYPE")}) {
        if (rest.size() < opening.size() && opening.substr(0, rest.size()) == rest)
            return Txml_check_result::cut;
        if (rest.substr(0, opening.size()) != opening)
            continue;
        if (opening[1] == 'D')
            return fault(Twhere::content, at, xml_fault_doctype);
        if (opening[1] == '[' && depth == 0)
            return fault(Twhere::content, at, xml_fault_text_beside_root);
        p += opening.size();
        return skipTo(opening[1] == '-' ? "-->" : "]]>");
    }
    return fault(Twhere::content, at, xml_fault_tag);
}

// Past the close of a comment, PI or CDATA section, its characters checked.
Txml_check_result Tscanner::skipTo(const char* close)
{
    const std::size_t close_length = std::strlen(close);
    for (;;) {
        while (p < end && !(stops[*p] & stops_markup))
            ++p;
        if (p == end)
            return Txml_check_result::cut;
        if (*p == static_cast<Tbyte>(close[0])) {
            const std::size_t left = static_cast<std::size_t>(end - p);
            if (left >= close_length && std::memcmp(p, close, close_length) == 0) {
                p += close_length;
                return Txml_check_result::sound;
            }
            if (left < close_length && std::memcmp(p, close, left) == 0)
                return Txml_check_result::cut;
            ++p;
            continue;
        }
        if (*p < 0x80 && (stops[*p] & stops_content) == 0) {
            ++p;  // the first byte of another kind's close
            continue;
        }
        const Txml_check_result step = *p >= 0x80 ? multibyte(Twhere::content) : unexpected(Twhere::content);
        if (step != Txml_check_result::sound)
            return step;
    }
}

// A name (of an element or attribute) at p, over the bytes that end no name.
Txml_check_result Tscanner::name(Tname* out, Twhere where)
{
    out->at = p;
    for (;;) {
        while (p < end && !(stops[*p] & stops_name))
            ++p;
        if (p == end)
            return Txml_check_result::cut;
        if (*p < 0x80)
            break;
        const Txml_check_result step = multibyte(where);
        if (step != Txml_check_result::sound)
            return step;
    }
    out->length = static_cast<std::size_t>(p - out->at);
    return Txml_check_result::sound;
}

// After "<": the element's name and attributes, up to ">" or "/>".
Txml_check_result Tscanner::startTag()
{
    const Tbyte* const at = p - 1;
    Txml_check_result step = name(&tag, Twhere::content);
    if (step != Txml_check_result::sound)
        return step;
    if (tag.length == 0)
        return unexpected(Twhere::content);
    if (depth == 0 && root_seen)
        return fault(Twhere::content, at, xml_fault_second_root, "<" + shown(tag.at, tag.length) + ">");
    if (depth == xml_depth_max)
        return fault(Twhere::content, at, xml_fault_too_deep);
    attribute_count = 0;
    for (;;) {
        const Tbyte* const after_last = p;
        while (p < end && is_blank(*p))
            ++p;
        if (p == end)
            return Txml_check_result::cut;
        if (*p == '>' || *p == '/') {
            const bool empty = *p == '/';
            if (empty && p + 1 == end)
                return Txml_check_result::cut;
            if (empty && p[1] != '>')
                return fault(Twhere::tag, p, xml_fault_tag);
            p += empty ? 2 : 1;
            if (depth == 0) {
                root_seen = true;
                root = tag;
            }
            if (!empty)
                open[depth++] = tag;
            return Txml_check_result::sound;
        }
        // Attributes are parted by blanks.
        if (p == after_last)
            return unexpected(Twhere::tag);
        step = name(&attribute, Twhere::tag);
        if (step != Txml_check_result::sound)
            return step;
        if (attribute.length == 0)
            return unexpected(Twhere::tag);
        if (givenTwice(attribute.view()))
            return fault(Twhere::attribute, attribute.at, xml_fault_attribute_twice);
        while (p < end && is_blank(*p))
            ++p;
        if (p < end && *p == '=')
            ++p;
        else if (p < end)
            return unexpected(Twhere::attribute);
        while (p < end && is_blank(*p))
            ++p;
        if (p == end)
            return Txml_check_result::cut;
        if (*p != '"' && *p != '\'')
            return unexpected(Twhere::attribute);
        ++p;
        step = attributeValue(p[-1]);
        if (step != Txml_check_result::sound)
            return step;
    }
}

// After the opening quote: past the closing one.
Txml_check_result Tscanner::attributeValue(Tbyte quote)
{
    for (;;) {
        while (p < end && !(stops[*p] & stops_value))
            ++p;
        if (p == end)
            return Txml_check_result::cut;
        const Tbyte c = *p;
        if (c == quote) {
            ++p;
            return Txml_check_result::sound;
        }
        Txml_check_result step = Txml_check_result::sound;
        if (c == '"' || c == '\'')
            ++p;
        else if (c == '<')
            step = fault(Twhere::attribute, p, xml_fault_lt_in_attribute);
        else if (c == '&')
            step = reference(Twhere::attribute);
        else
            step = c >= 0x80 ? multibyte(Twhere::attribute) : unexpected(Twhere::attribute);
        if (step != Txml_check_result::sound)
            return step;
    }
}

// After "<": "/", the name, blanks and ">"; the name must be the innermost open element's.
Txml_check_result Tscanner::endTag()
{
    const Tbyte* const at = p - 1;
    ++p;
    Tname closed;
    Txml_check_result step = name(&closed, Twhere::content);
    if (step != Txml_check_result::sound)
        return step;
    while (p < end && is_blank(*p))
        ++p;
    if (p == end)
        return Txml_check_result::cut;
    if (*p != '>')
        return unexpected(Twhere::content);
    if (depth == 0 || open[depth - 1].view() != closed.view())
        return fault(Twhere::content, at, xml_fault_end_tag, "</" + shown(closed.at, closed.length) + ">");
    ++p;
    --depth;
    return Txml_check_result::sound;
}

// At "&": past a reference to one of XML's five entities or to an XML character.
Txml_check_result Tscanner::reference(Twhere where)
{
    const Tbyte* const at = p;
    const Tbyte* q = p + 1;
    if (q == end)
        return Txml_check_result::cut;
    if (*q == '#') {
        ++q;
        const bool hex = q < end && *q == 'x';
        if (hex)
            ++q;
        const Tbyte* const digits = q;
        // Read whole: once beyond Unicode it stays beyond, whatever follows.
        uint32_t value = 0;
        for (int digit; q < end && (digit = digit_value(*q, hex)) >= 0; ++q)
            if (value <= unicode_last)
                value = value * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
        if (q == end)
            return Txml_check_result::cut;
        if (q == digits || *q != ';')
            return fault(where, at, xml_fault_bare_ampersand, shown(at, static_cast<std::size_t>(q - at)));
        ++q;
        if (!is_xml_character(value))
            return fault(where, at, xml_fault_character_reference, shown(at, static_cast<std::size_t>(q - at)));
        p = q;
        return Txml_check_result::sound;
    }
    while (q < end && is_entity_name_byte(*q))
        ++q;
    if (q == end)
        return Txml_check_result::cut;
    if (q == at + 1 || *q != ';')
        return fault(where, at, xml_fault_bare_ampersand, shown(at, static_cast<std::size_t>(q - at)));
    const std::string_view entity(reinterpret_cast<const char*>(at + 1), static_cast<std::size_t>(q - at - 1));
    ++q;
    if (entity != "lt" && entity != "gt" && entity != "amp" && entity != "quot" && entity != "apos")
        return fault(where, at, xml_fault_entity, shown(at, static_cast<std::size_t>(q - at)));
    p = q;
    return Txml_check_result::sound;
}

// At a byte of 0x80 or more: past one UTF-8 sequence of a character XML allows.
Txml_check_result Tscanner::multibyte(Twhere where)
{
    const Tbyte lead = *p;
    std::size_t length = 0;
    Tbyte low = 0x80;  // the second byte's range, which leaves out overlong
    Tbyte high = 0xBF; // forms, surrogates and what lies beyond U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    bool sound = length > 0;
    for (std::size_t i = 1; sound && i < length; ++i) {
        if (p + i == end)
            return Txml_check_result::cut;
        sound = p[i] >= (i == 1 ? low : 0x80) && p[i] <= (i == 1 ? high : 0xBF);
    }
    if (!sound)
        return notUtf8(where);
    if (lead == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)
        return fault(where, p, xml_fault_character, code_point_text(p[2] == 0xBE ? 0xFFFE : 0xFFFF));
    p += length;
    return Txml_check_result::sound;
}

// At a byte that begins no UTF-8 sequence: the encoding the text is in, as
// its declaration names it, or else as its bytes suggest.
Txml_check_result Tscanner::notUtf8(Twhere where)
{
    std::string encoding = declared_encoding(begin, end);
    if (encoding.empty() || starts_nocase(encoding, "utf-8") || starts_nocase(encoding, "utf8"))
        encoding = *p < 0xA0 ? "Windows-1252" : "Latin-1";
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", *p);
    return fault(where, p, xml_fault_not_utf8, encoding + " (" + byte + ")");
}

// At a byte where the run cannot go on: a control character, or a character of markup out of place.
Txml_check_result Tscanner::unexpected(Twhere where)
{
    if (*p < 0x20)
        return fault(where, p, xml_fault_character, code_point_text(*p));
    return fault(where, p, xml_fault_tag);
}

bool Tscanner::givenTwice(std::string_view name)
{
    if (attribute_count < attributes_compared_max) {
        for (std::size_t i = 0; i < attribute_count; ++i)
            if (attributes[i] == name)
                return true;
        attributes[attribute_count++] = name;
        return false;
    }
    if (attribute_count == attributes_compared_max) {
        attribute_set.clear();
        attribute_set.insert(attributes.begin(), attributes.end());
    }
    ++attribute_count;
    return !attribute_set.insert(name).second;
}

}  // namespace

Txml_check_result xml_check_text(const char* text, std::size_t size, Tfile_read_error* error)
{
    if (!text)
        size = 0;
    return Tscanner(text ? text : "", size, error).run();
}

std::size_t xml_line_of(const char* text, std::size_t at)
{
    return 1 + static_cast<std::size_t>(std::count(text, text + at, '\n'));
}
