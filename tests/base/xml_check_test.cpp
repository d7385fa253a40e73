/*
 * Tests the XML pre-check and the parse and load functions that refuse what it refuses.
 * xml_check_text gives one of three verdicts: sound, fault, or cut for a text ending inside its
 * document. A fault fills a Tfile_read_error with the byte offset, line, spot, element, attribute,
 * reason and quoted subject. Fixed cases cover a corpus of hostile faults, faults of structure and
 * encoding, quoting of long names, decoded values and cut texts. A property test builds random
 * documents with Tdocument_maker, judging each piece with reference functions written here from
 * the UTF-8 and XML rules. The check's verdict must match the reference's, and each sound
 * document's root attribute values must match the reference's decoding.
 */
#include "base/xml_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "base/xml.h"
#include "tests/support/hostile_xml.h"
#include "tests/support/temp_dir.h"
#include "tests/support/seed_count.h"

namespace {

// A file of every slot, the refusals' places spread over its lines.
const hostile_xml::Tfile plain_file = {
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "{prolog}<R>\n"
    "  <!-- a comment & a <tag> -->\n"
    "  <E id=\"7\" v=\"1{attribute}\"{tag} w='2'/>\n"
    "  <C>text{content}</C>\n"
    "</R>\n"
    "{after_root}\n",
    "E", "v", "C", "R"};

// Every fault of the corpus is refused, by text and by file, naming its line,
// element and attribute and why; the same file without it is read.
TEST(XmlCheck, EveryFaultOfTheCorpusIsRefusedWhereItStands)
{
    Ttemp_dir dir;
    const std::string path = dir.file("plain.xml");
    myXMLdocument doc;
    // The document without any fault parses, so each refusal below comes from the inserted fault
    // alone.
    ASSERT_NE(xml_ParseText(hostile_xml::filled(plain_file, nullptr).c_str(), &doc), nullptr);
    for (const hostile_xml::Tcase& fault : hostile_xml::corpus()) {
        SCOPED_TRACE(fault.what);
        const std::string text = hostile_xml::filled(plain_file, &fault);
        Tfile_read_error error;
        EXPECT_EQ(xml_ParseText(text.c_str(), &doc, &error), nullptr);
        // A refused parse leaves no root behind.
        EXPECT_EQ(doc.root, nullptr);
        EXPECT_EQ(file_read_error_text(error), hostile_xml::refusal(plain_file, fault));
        ASSERT_TRUE(write_file_bytes(path, text));
        // Reset so the file load's report is not mixed with the text parse's.
        error = Tfile_read_error();
        EXPECT_EQ(xml_LoadFile(path.c_str(), &doc, &error), nullptr);
        EXPECT_EQ(file_read_error_text(error), hostile_xml::refusal(plain_file, fault));
    }
    // The sound document re-encoded as UTF-16 in either byte order is refused by the file loader
    // with the UTF-16 refusal.
    for (const bool little_endian : {true, false}) {
        const std::string sound = hostile_xml::filled(plain_file, nullptr);
        ASSERT_TRUE(write_file_bytes(path, hostile_xml::utf16(sound, little_endian)));
        Tfile_read_error error;
        EXPECT_EQ(xml_LoadFile(path.c_str(), &doc, &error), nullptr);
        EXPECT_EQ(file_read_error_text(error), hostile_xml::utf16_refusal()) << little_endian;
    }
}

// The faults the corpus does not hold, with each part of the place: the
// structure of the document, and bytes a text in memory cannot hold.
TEST(XmlCheck, FaultsOfStructureNameTheirPlace)
{
    const struct {
        std::string text;
        std::size_t line;
        Txml_spot spot;
        const char* element;
        const char* attribute;
        const char* reason;
        const char* subject;
    } cases[] = {
        {"<A>\n<B></A></B>", 2, Txml_spot::content, "B", "", xml_fault_end_tag, "</A>"},
        {"<A></A></A>", 1, Txml_spot::after_root, "A", "", xml_fault_end_tag, "</A>"},
        {"<A>\n  <B x=\"1\" y='2' x=\"3\"/></A>", 2, Txml_spot::attribute, "B", "x", xml_fault_attribute_twice, ""},
        {"<A/>\n<!-- fine -->\n<?pi fine?>\n<A/>", 4, Txml_spot::after_root, "A", "", xml_fault_second_root, "<A>"},
        {"<A/><![CDATA[x]]>", 1, Txml_spot::after_root, "A", "", xml_fault_text_beside_root, ""},
        {"<!-- only a comment -->\n", 0, Txml_spot::content, "", "", xml_fault_no_element, ""},
        {"<A b=\"1\"c=\"2\"/>", 1, Txml_spot::tag, "A", "", xml_fault_tag, ""},
        {"<A b=1/>", 1, Txml_spot::attribute, "A", "b", xml_fault_tag, ""},
        {"<A><B\x01/></A>", 1, Txml_spot::tag, "B", "", xml_fault_character, "U+0001"},
        {"<A>< B/></A>", 1, Txml_spot::content, "A", "", xml_fault_tag, ""},
        {"<A><!ELEMENT x></A>", 1, Txml_spot::content, "A", "", xml_fault_tag, ""},
        {"<?xml version='1.0' encoding='ISO-8859-1'?>\n<A>\n\n caf\xE9</A>", 4, Txml_spot::content, "A", "",
         xml_fault_not_utf8, "ISO-8859-1 (0xE9)"},
        {"<?xml version='1.0' encoding='utf-8'?><A v='\xE9t\xE9'/>", 1, Txml_spot::attribute, "A", "v",
         xml_fault_not_utf8, "Latin-1 (0xE9)"},
        // UTF-8 declared without its hyphen is still UTF-8: the bytes name the encoding they are in.
        {"<?xml version='1.0' encoding='UTF8'?><A v='\x93'/>", 1, Txml_spot::attribute, "A", "v", xml_fault_not_utf8,
         "Windows-1252 (0x93)"},
        {"<A>\xF4\x90\x80\x80</A>", 1, Txml_spot::content, "A", "", xml_fault_not_utf8, "Latin-1 (0xF4)"},
        {"<A>\xEF\xBF\xBF</A>", 1, Txml_spot::content, "A", "", xml_fault_character, "U+FFFF"},
        {"<A/>\n\xE2\x82", 2, Txml_spot::after_root, "A", "", xml_fault_not_utf8, "Latin-1 (0xE2)"},
        {"<A v='&#x0000000000000000041;&#00000000000000000000065;&#99999999999999999999999;'/>", 1,
         Txml_spot::attribute, "A", "v", xml_fault_character_reference, "&#99999999999999999999999;"},
        {"<A>&#X41;</A>", 1, Txml_spot::content, "A", "", xml_fault_bare_ampersand, "&#"},
        {"<A>&#xG;</A>", 1, Txml_spot::content, "A", "", xml_fault_bare_ampersand, "&#x"},
        {std::string("<A>a\0b</A>", 10), 1, Txml_spot::content, "A", "", xml_fault_character, "U+0000"},
        {std::string("\0<\0A\0/\0>", 8), 1, Txml_spot::content, "", "", xml_fault_not_utf8, "UTF-16"},
        {"\xFE\xFF", 1, Txml_spot::content, "", "", xml_fault_not_utf8, "UTF-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Tfile_read_error error;
        // Data and size are passed explicitly, so bytes after an embedded NUL are still checked.
        ASSERT_EQ(xml_check_text(c.text.data(), c.text.size(), &error), Txml_check_result::fault);
        EXPECT_EQ(error.fault, Tfile_fault::no_xml);
        EXPECT_EQ(error.place.line, c.line);
        EXPECT_EQ(error.place.spot, c.spot);
        EXPECT_EQ(error.place.element, c.element);
        EXPECT_EQ(error.place.attribute, c.attribute);
        EXPECT_EQ(error.detail, c.reason);
        EXPECT_EQ(error.subject, c.subject);
    }
}

// A long name or reference is quoted by its start, cut between characters.
TEST(XmlCheck, LongTextsAreQuotedByTheirStart)
{
    // "N" plus 40 two-byte units makes 81 bytes. The quoted start of 63 bytes is "N" and 31 whole
    // units, so the cut falls between characters.
    std::string long_name = "N";
    for (int i = 0; i < 40; ++i)
        long_name += "\xC3\xA9";
    const std::string text = "<" + long_name + "/><" + long_name + "/>";
    Tfile_read_error error;
    ASSERT_EQ(xml_check_text(text.data(), text.size(), &error), Txml_check_result::fault);
    // The repeated name makes the second tag a second root, which gives an element and subject to
    // quote.
    EXPECT_EQ(error.place.element, long_name.substr(0, 63) + "...");
    EXPECT_EQ(error.subject, "<" + long_name.substr(0, 63) + "...>");
    const std::string reference = "<A>&#" + std::string(100000, '9') + ";</A>";
    ASSERT_EQ(xml_check_text(reference.data(), reference.size(), &error), Txml_check_result::fault);
    // The reference is quoted as "&#" and 62 digits, then "...", no matter how many digits follow.
    EXPECT_EQ(error.subject, "&#" + std::string(62, '9') + "...");
}

// What a sound text holds reads as written: comments, PIs and CDATA sections
// hold what they like, references decode to their characters.
TEST(XmlCheck, SoundTextsReadAsWritten)
{
    // The first case has a byte-order mark and CRLF line ends. Tabs and newlines inside attribute
    // values come back as written.
    const struct {
        const char* text;
        const char* attribute;  // the root's "v"
        const char* content;    // the root's first text
    } cases[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<A v=\"1\">t</A>\r\n", "1", "t"},
        {"<A v=\"a&lt;&amp;&quot;&apos;&gt;\">a&lt;&amp;&quot;&apos;&gt;</A>", "a<&\"'>", "a<&\"'>"},
        {"<A v='&#233;&#x20AC;&#65;&#x10FFFF;&#xE000;&#xFFFD;&#9;'>&#233;&#x20ac;&#x41;</A>",
         "\xC3\xA9\xE2\x82\xAC" "A\xF4\x8F\xBF\xBF\xEE\x80\x80\xEF\xBF\xBD\t", "\xC3\xA9\xE2\x82\xAC" "A"},
        {"<A v=\"tab\there\nline 'q' >\">  x\n y  </A>", "tab\there\nline 'q' >", "  x\n y  "},
        {"<A v=\"\"><!-- & < &#0; --> <![CDATA[ a < b & &#0; ]]>after</A>", "", " a < b & &#0; "},
        {"<?pi & < x?><A v=\"1\">\n  <B/>  tail </A><!-- after --><?after?> \n", "1", "  tail "},
        {"<n\xC3\xA9 v=\"\xE2\x82\xAC \x7F \xC2\x85 \xF0\x9F\x98\x80\">\xC3\xA9</n\xC3\xA9>",
         "\xE2\x82\xAC \x7F \xC2\x85 \xF0\x9F\x98\x80", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        myXMLdocument doc;
        Tfile_read_error error;
        // On failure the refusal text is printed next to the case.
        ASSERT_NE(xml_ParseText(c.text, &doc, &error), nullptr) << file_read_error_text(error);
        EXPECT_STREQ(xml_FindAttributeValue(doc.root, "v"), c.attribute);
        EXPECT_STREQ(xml_GetText(doc.root, false), c.content);
    }
    // A tag of many attributes, all of other names.
    std::string wide = "<A";
    // 20000 distinct names are sound. A copy of the last name, appended at the end, is found, so
    // names are checked against all earlier ones, not only neighbours.
    for (int i = 0; i < 20000; ++i)
        wide += " a" + std::to_string(i) + "=\"1\"";
    wide += "/>";
    EXPECT_EQ(xml_check_text(wide.data(), wide.size(), nullptr), Txml_check_result::sound);
    const std::string twice = wide.substr(0, wide.size() - 2) + " a19999=\"2\"/>";
    Tfile_read_error error;
    ASSERT_EQ(xml_check_text(twice.data(), twice.size(), &error), Txml_check_result::fault);
    EXPECT_EQ(error.place.attribute, "a19999");
}

// A text that ends inside its document is for the parser to place (a
// measurement file cut short is read up to the cut).
TEST(XmlCheck, TextsEndingInsideTheirDocumentAreCut)
{
    // Each text stops inside a tag, value, reference, character, comment, CDATA section, PI or end
    // tag; the check says cut and the parse returns null.
    for (const char* text : {"<A>", "<A><B v=\"1", "<A><B v=\"1\"", "<A>&am", "<A>&#12", "<A>\xC3", "<A><!-- x",
                             "<A><!-", "<A><![CDA", "<A><?pi ?", "<A></A", "<A><B/", "<", "<A v='\xE2\x82"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(xml_check_text(text, std::strlen(text), nullptr), Txml_check_result::cut);
        myXMLdocument doc;
        EXPECT_EQ(xml_ParseText(text, &doc), nullptr);
    }
}

// A byte that ends a run of plain bytes is found at every place of a long run,
// whatever the way the run is read, and a byte that ends no run passes
// wherever it stands.
TEST(XmlCheck, EveryPlaceOfALongRunIsLookedAt)
{
    struct Tcontext {
        const char* name;
        std::string before, after;
        std::vector<std::string> refused;  // each ends the run, refused where it stands
        std::vector<std::string> taken;    // each ends no run, or one that goes on
    };
    const std::vector<Tcontext> contexts = {
        {"content", "<r>", "</r>", {"\x01", "\x1F", "\x80", "\xFF", "&"}, {"\t", "\n", "\r", ">", "\"", "'", "]", "-", "\x7F", "\xC3\xA9"}},
        {"value", "<r a=\"", "\"/>", {"\x01", "\x80", "\xFF", "<", "&"}, {"\t", "\n", "\r", ">", "'", "=", "/", "\x7F", "\xE2\x82\xAC"}},
        {"name", "<", "/>", {"\x01", "\x80", "\xFF"}, {"-", ".", ":", "_", "\x7F", "\xC3\xA9"}},
        {"comment", "<r><!--", "--></r>", {"\x01", "\x0B", "\x80", "\xFF"}, {"<", "&", ">", "\"", "?", "]", "\t", "\xF0\x9F\x98\x80"}},
    };
    // The tested byte goes at each offset from 0 to 39, with 'x' bytes on both sides. error.at
    // must equal its offset: for content at offset 5, "<r>" plus 5 gives 8.
    constexpr std::size_t run_length = 40;
    for (const Tcontext& context : contexts) {
        for (std::size_t offset = 0; offset < run_length; ++offset) {
            const auto text_with = [&](const std::string& byte) {
                return context.before + std::string(offset, 'x') + byte + std::string(run_length - offset, 'x') +
                       context.after;
            };
            for (const std::string& byte : context.refused) {
                const std::string text = text_with(byte);
                SCOPED_TRACE(std::string(context.name) + " at " + std::to_string(offset) + ": " + text);
                Tfile_read_error error;
                ASSERT_EQ(xml_check_text(text.data(), text.size(), &error), Txml_check_result::fault);
                EXPECT_EQ(error.at, context.before.size() + offset);
            }
            for (const std::string& byte : context.taken) {
                const std::string text = text_with(byte);
                SCOPED_TRACE(std::string(context.name) + " at " + std::to_string(offset) + ": " + text);
                Tfile_read_error error;
                EXPECT_EQ(xml_check_text(text.data(), text.size(), &error), Txml_check_result::sound)
                    << file_read_error_text(error);
            }
        }
    }
}

// --- the check against a reference written apart ------------------------------

// The code points of UTF-8 bytes by the textbook formula, the shortest form
// only, no surrogate, none beyond U+10FFFF; false for any other bytes.
bool reference_code_points(const std::string& bytes, std::vector<uint32_t>* out)
{
    // The lead byte sets the length: below 0x80 gives 1, 0xC0–0xDF gives 2, 0xE0–0xEF gives 3,
    // 0xF0–0xF7 gives 4. Continuation bytes and 0xF8 or higher get 0 and are refused, and a
    // sequence running past the end is refused.
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int length = b < 0x80 ? 1 : b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size())
            return false;
        // The mask keeps the lead byte's payload bits: 0xFF >> 3 = 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        uint32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            // Each following byte must have the form 10xxxxxx.
            if ((next >> 6) != 2)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest code point each length may carry refuses longer-than-needed forms. For
        // example, C1 81 decodes to 0x41, which is below 0x80, so it is refused.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
        out->push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return true;
}

bool reference_is_char(uint32_t c)
{
    // XML takes tab, LF and CR among the controls, and everything else up to U+10FFFF except
    // surrogates, U+FFFE and U+FFFF.
    const bool control = c < 0x20 && c != 9 && c != 10 && c != 13;
    return !control && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Standard UTF-8 encoding; callers pass only values up to U+10FFFF. For example, 0xE9 becomes C3
// A9.
std::string reference_utf8(uint32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The character a reference's body (between "&" and ";") stands for, false
// when it stands for none: digits are compared as a text against the largest
// code point, never read into a word that could wrap.
bool reference_body(const std::string& body, std::string* decoded)
{
    static const std::pair<const char*, const char*> named[] = {
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
    for (const auto& [name, text] : named)
        if (body == name) {
            *decoded += text;
            return true;
        }
    // A numeric reference needs "#" and at least one more character; any other body is refused.
    if (body.size() < 2 || body[0] != '#')
        return false;
    // Only a lowercase x marks hex, so "#X41" keeps the X among its digits and is refused by the
    // digit check.
    const bool hex = body[1] == 'x';
    std::string digits = body.substr(hex ? 2 : 1);
    const std::string allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos)
        return false;
    // Leading zeros are dropped but one digit is kept: "0041" becomes "41" and "000" becomes "0".
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // 0x10FFFF has 6 hex digits and 1114111 has 7 decimal digits. A longer body is beyond any code
    // point, so stoul never sees more digits than it can hold.
    if (digits.size() > (hex ? 6u : 7u))
        return false;
    const auto c = static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
    if (!reference_is_char(c))
        return false;
    *decoded += reference_utf8(c);
    return true;
}

// A text of an attribute value (or of an element's content) decoded; false
// when XML does not take it there.
bool reference_decode(const std::string& raw, bool attribute, std::string* decoded)
{
    std::vector<uint32_t> points;
    if (!reference_code_points(raw, &points))
        return false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const uint32_t c = points[i];
        // "<" is refused only inside attribute values; run never puts one in content.
        if (!reference_is_char(c) || (attribute && c == '<'))
            return false;
        if (c != '&') {
            *decoded += reference_utf8(c);
            continue;
        }
        std::string body;
        std::size_t j = i + 1;
        // The body runs to the next ";"; with none left, the whole text is refused.
        for (; j < points.size() && points[j] != ';'; ++j)
            body += reference_utf8(points[j]);
        if (j == points.size() || !reference_body(body, decoded))
            return false;
        // The loop continues after the ";", so the body's characters are not read again as plain
        // text.
        i = j;
    }
    return true;
}

// The characters of a comment, PI or CDATA section.
bool reference_markup(const std::string& raw)
{
    std::vector<uint32_t> points;
    if (!reference_code_points(raw, &points))
        return false;
    for (const uint32_t c : points)
        if (!reference_is_char(c))
            return false;
    return true;
}

// Random XML-ish documents, sound or not, and the reference's verdict.
class Tdocument_maker {
public:
    explicit Tdocument_maker(uint64_t seed) : random(seed) {}

    // Each document starts from a clean verdict, with an optional prolog, things outside the root,
    // the root element, then things after it.
    void make()
    {
        text.clear();
        sound = true;
        refused.clear();
        // Half the documents are made of pieces that are mostly sound, so
        // that the verdicts split about evenly.
        tame = chance(2);
        root_values.clear();
        if (chance(2))
            text += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        outside(false);
        element(0);
        outside(true);
    }

    std::string text;
    bool sound = true;
    std::string refused;  // the first piece the reference refused
    std::vector<std::pair<std::string, std::string>> root_values;  // name, decoded value

private:
    // Keeps only the first refused piece for the failure message. Once false, sound stays false.
    void judge(bool taken, const std::string& piece)
    {
        if (!taken && sound)
            refused = piece;
        sound = sound && taken;
    }

    // True with probability 1 / in: chance(2) is a coin flip.
    bool chance(int in) { return std::uniform_int_distribution<int>(0, in - 1)(random) == 0; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    template <std::size_t n>
    const char* pick(const char* const (&from)[n])
    {
        return from[below(static_cast<int>(n))];
    }

    std::string digits(const char* alphabet)
    {
        // Zero to two leading zeros, then 8–22 digits in a quarter of the cases and 1–7 otherwise,
        // so both sides of the 6- and 7-digit limits are reached.
        std::string out(static_cast<std::size_t>(below(3)), '0');
        const int count = chance(4) ? 8 + below(15) : 1 + below(7);
        for (int i = 0; i < count; ++i)
            out += alphabet[below(static_cast<int>(std::strlen(alphabet)))];
        return out;
    }

    // A run of pieces of text; markup_close is the byte a comment, PI or
    // CDATA section leaves out, "" for values and content.
    std::string run(char quote, char markup_close)
    {
        static const char* const plain[] = {"a", "Z", "7", " ", "\t", "\n", ">", "'", "\"", "=", "/", "?", "!", ";"};
        static const char* const entity_bodies[] = {"lt;", "gt;", "amp;", "quot;", "apos;", "nbsp;", "num;", "lt",
                                                    "",    " ",   "#",    "#;",    "#x;",   "#X41;", "a-b.c;"};
        static const char* const bytes[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD",
                                            "\xEF\xBF\xBE", "\xED\xA0\x80", "\x7F", "\xC2\x85", "\xE9", "\xC0\xAF",
                                            "\xF4\x90\x80\x80", "\x80", "\xF0\x9F\x98\x80", "\xC3", "\x01", "\x1F",
                                            "\x0B", "\xF8\x88\x80\x80\x80"};
        std::string out;
        // Zero to seven pieces per run.
        const int pieces = below(8);
        for (int i = 0; i < pieces; ++i) {
            const int kind = below(20);
            std::string piece;
            // Tame runs turn kinds 9–19 into entities (9–10), numeric references (11–14: decimal,
            // then hex) or one of the first four byte strings (15–19). A random code point may
            // still land on a surrogate or U+FFFE/U+FFFF, so tame pieces can be refused.
            if (tame && kind >= 9) {
                // One of XML's entities, a reference to a character drawn from all of Unicode, or a character.
                const auto c = static_cast<unsigned>(std::uniform_int_distribution<uint32_t>(0x20, 0x10FFFF)(random));
                char reference[16];
                std::snprintf(reference, sizeof reference, kind < 13 ? "&#%u;" : "&#x%X;", c);
                piece = kind < 11   ? std::string("&") + entity_bodies[below(5)]
                        : kind < 15 ? reference
                                    : bytes[below(4)];
            } else if (kind < 9)
                piece = pick(plain);
            else if (kind < 11)
                piece = std::string("&") + pick(entity_bodies);
            else if (kind < 13)
                piece = "&#" + digits("0123456789") + (chance(8) ? "" : ";");
            else if (kind < 15)
                piece = "&#x" + digits("0123456789abcdefABCDEF") + (chance(8) ? "" : ";");
            else if (kind < 16)
                piece = "<";
            else
                piece = chance(3) ? pick(bytes) : pick(bytes) + std::string("a");
            // A piece holding the quote or the markup's closing byte is dropped, so a run never
            // ends its value, comment ("-"), PI ("?") or CDATA section ("]") early.
            if (piece.find(quote) != std::string::npos ||
                (markup_close && piece.find(markup_close) != std::string::npos))
                continue;
            // In content, "<" would begin markup: it stands only where no reference checker needs a lexer.
            if (!quote && !markup_close && piece.find('<') != std::string::npos)
                continue;
            out += piece;
        }
        return out;
    }

    void outside(bool after_root)
    {
        // Zero to two pieces. Kinds 0–2 add untame faults, where a second element is added only
        // after the root; 3–5 add a comment, 6–7 a PI and the rest whitespace.
        const int pieces = below(3);
        for (int i = 0; i < pieces; ++i) {
            switch (below(12)) {
            case 0:
                if (!tame) {
                    text += "<!DOCTYPE R>";
                    judge(false, "<!DOCTYPE R>");
                }
                break;
            case 1:
                if (!tame) {
                    text += "x";
                    judge(false, "x");
                }
                break;
            case 2:
                if (after_root && !tame) {
                    text += "<SECOND/>";
                    judge(false, "<SECOND/>");
                }
                break;
            case 3:
            case 4:
            case 5:
                comment();
                break;
            case 6:
            case 7:
                instruction();
                break;
            default:
                text += pick({" ", "\n", "\t\n  "});
                break;
            }
        }
    }

    void comment()
    {
        // A zero quote byte filters nothing, since no piece holds a NUL.
        const std::string inside = run('\0', '-');
        judge(reference_markup(inside), inside);
        text += "<!--" + inside + "-->";
    }

    void instruction()
    {
        const std::string inside = run('\0', '?');
        judge(reference_markup(inside), inside);
        text += "<?pi " + inside + "?>";
    }

    void element(int depth)
    {
        static const char* const names[] = {"A", "B", "STATION", "a145", "n\xC3\xA9"};
        static const char* const attribute_names[] = {"a", "b", "v", "id"};
        const std::string name = pick(names);
        text += "<" + name;
        std::set<std::string> given;
        const int attributes = below(4);
        for (int i = 0; i < attributes; ++i) {
            const std::string attribute = pick(attribute_names);
            // Tame documents skip a repeated name. Otherwise the repeat is written and judged
            // refused at the insert below.
            if (tame && given.count(attribute))
                continue;
            const char quote = chance(2) ? '"' : '\'';
            const std::string raw = run(quote, '\0');
            std::string decoded;
            // insert(...).second is false for a name already given, which makes the document
            // unsound.
            judge(given.insert(attribute).second, attribute);
            judge(reference_decode(raw, true, &decoded), raw);
            // Only root values are recorded; a document with a repeat is unsound, so its values
            // are never compared.
            if (depth == 0)
                root_values.emplace_back(attribute, decoded);
            text += " " + attribute + "=" + quote + raw + quote;
        }
        // Nesting stops at depth 3, and an element with no children closes itself half the time.
        const int children = depth < 3 ? below(4) : 0;
        if (children == 0 && chance(2)) {
            text += "/>";
            return;
        }
        text += ">";
        // Runs of text that follow each other are one text: judged whole
        // where markup ends it.
        std::string content;
        // Adjacent runs are judged as one text: an "&" in one run and a ";" in the next form one
        // reference, so the verdict depends on both.
        const auto end_content = [&] {
            std::string decoded;
            judge(reference_decode(content, false, &decoded), content);
            text += content;
            content.clear();
        };
        for (int i = 0; i < children; ++i) {
            const int kind = below(5);
            if (kind >= 3) {
                content += run('\0', '\0');
                continue;
            }
            end_content();
            if (kind == 0) {
                element(depth + 1);
            } else if (kind == 1) {
                comment();
            } else {
                // CDATA runs leave out "]", so "]]>" cannot appear inside them.
                const std::string inside = run('\0', ']');
                judge(reference_markup(inside), inside);
                text += "<![CDATA[" + inside + "]]>";
            }
        }
        end_content();
        text += "</" + name + ">";
    }

    std::mt19937_64 random;
    bool tame = false;
};

// CALYXO_PROPERTY_SEEDS=N runs N seeds instead of the one of CI.
int property_seeds()
{
    // Defaults to one seed when the variable is unset.
    return static_cast<int>(seed_count("CALYXO_PROPERTY_SEEDS", 1));
}

TEST(XmlCheck, TakesExactlyWhatAReferenceCheckerTakes)
{
    constexpr int documents_per_seed = 4000;
    for (int seed = 0; seed < property_seeds(); ++seed) {
        // Each seed gives a fixed sequence of documents, so a failure repeats with the seed
        // printed in the message.
        Tdocument_maker maker(20261212u + static_cast<uint64_t>(seed));
        int sound = 0;
        for (int i = 0; i < documents_per_seed; ++i) {
            maker.make();
            const std::string& text = maker.text;
            Tfile_read_error error;
            const Txml_check_result checked = xml_check_text(text.data(), text.size(), &error);
            // The maker always closes what it opens, so a cut verdict is never correct here.
            ASSERT_NE(checked, Txml_check_result::cut) << text;
            ASSERT_EQ(checked == Txml_check_result::sound, maker.sound)
                << "seed " << seed << ": " << text << "\nthe check: " << file_read_error_text(error)
                << "\nthe reference refused: " << maker.refused;
            if (!maker.sound)
                continue;
            ++sound;
            // What is taken reads as the reference decodes it.
            myXMLdocument doc;
            ASSERT_NE(xml_ParseText(text.c_str(), &doc, &error), nullptr)
                << text << "\n" << file_read_error_text(error);
            for (const auto& [name, value] : maker.root_values)
                EXPECT_EQ(xml_GetAttributeString(doc.root, name.c_str()), value) << text;
        }
        // Both verdicts are well represented, so that neither side is idle.
        EXPECT_GT(sound, documents_per_seed / 5);
        EXPECT_LT(sound, documents_per_seed * 4 / 5);
    }
}

}  // namespace
