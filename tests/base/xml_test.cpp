/*
 * Exercises the XML helper layer through its free functions: parsing text or files into a
 * myXMLdocument, finding elements by path, name or attribute, reading attributes as typed values
 * with a reason on refusal, building trees, and dumping elements to the log. The fixture tests
 * parse one shared text into a fixture-owned document before each test and inspect the result. The
 * log tests clear a recording log and then compare the lines written afterwards. A parse or load
 * replaces the document's root, and a failed one leaves the root null instead of keeping earlier
 * content. Null arguments are expected to give null, false or empty results.
 */
#include "base/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/my_string.h"
#include "base/params.h"
#include "base/regular_file.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"

namespace {

using Tlines = std::vector<std::string>;

// The shared text mixes in comments, loose text and a childless GAUGE between STATION siblings.
// The second station spells its attribute as upper-case ID. VALUES holds one attribute for each
// typed-read outcome: a trailing letter, a padded negative, a value above the signed range,
// exponent notation, a comma decimal, a six-byte text, a three-byte text and a mixed-case word.
const char* const setup_text =
    "<?xml version=\"1.0\"?>\n"
    "<SETUP>\n"
    "  <!-- stations follow -->\n"
    "  <STATIONS count=\"2\">\n"
    "    <STATION id=\"7\" name=\"Lake\"/>\n"
    "    loose text\n"
    "    <!-- second -->\n"
    "    <STATION ID=\"8\" name=\"River\">\n"
    "      <CHANNEL nr=\"1\"/>\n"
    "    </STATION>\n"
    "    <GAUGE/>\n"
    "    <STATION id=\"9\"/>\n"
    "  </STATIONS>\n"
    "  <VALUES int=\"12x\" neg=\" -12 \" uint=\"4000000000\" real=\"1.5e3\" comma=\"12,5\""
    " text=\"abcdef\" three=\"abc\" word=\"Yes\"/>\n"
    "</SETUP>\n";

// Each test gets a fresh parse of setup_text into doc. The recording log is cleared first, so
// tests that check log lines see only their own output. A fatal failure in SetUp keeps the test
// body from running.
class XmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorded::clear_log();
        ASSERT_NE(xml_ParseText(setup_text, &doc), nullptr);
    }

    // Paths resolve from the root element rather than from the document, so "" yields SETUP itself
    // and "STATIONS" names a child of SETUP.
    Txml_element at(const char* path) { return xml_FindPath(doc.root, path); }

    // Element handles returned by at() point into this document.
    myXMLdocument doc;
};

// A path and what it leads to: a name, "(null)" for nothing, or a text.
struct Tpath_case {
    const char* path;
    const char* expected;
};

// The element's name, or "(null)", so that a table can state a missing result.
std::string name_of(Txml_element node)
{
    // Returns std::string so that EXPECT_EQ compares content. A null element maps to "(null)",
    // which no element name in these fixtures uses.
    return node ? xml_GetName(node) : "(null)";
}

// A whole number the test knows to be there; a refusal fails the test.
int int_of(Txml_element node, const char* attribute)
{
    // value starts at 0, so a refused read returns 0 while the failed expectation prints the
    // refusal text from why.
    int value = 0;
    Tmy_string why;
    EXPECT_TRUE(xml_GetAttributeInt(node, attribute, &value, &why)) << why.c_str();
    return value;
}

TEST(XmlDocumentTest, RootNameGivesRootElement)
{
    // Giving the constructor a name creates a root element of that name, and "/" through the
    // document resolves to that root. The default-constructed document below has no root, so the
    // same lookup gives null.
    myXMLdocument named("STATION");
    ASSERT_NE(named.root, nullptr);
    EXPECT_STREQ(xml_GetName(named.root), "STATION");
    EXPECT_EQ(xml_FindDocumentPath(&named, "/"), named.root);

    myXMLdocument empty;
    EXPECT_EQ(empty.root, nullptr);
    EXPECT_EQ(xml_FindDocumentPath(&empty, "/"), nullptr);
}

TEST(XmlDocumentTest, ParseTextSetsRootOrNullOnFailure)
{
    myXMLdocument doc;
    // A comment before the root element is skipped, and the returned element is the same pointer
    // stored in doc.root.
    Txml_element root = xml_ParseText("<!-- c --><A><B/></A>", &doc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, doc.root);
    EXPECT_STREQ(xml_GetName(root), "A");

    // Each text is malformed in a different way: a mismatched close tag, no input, text with no
    // element, a duplicate attribute on the root, content after the root, and a duplicate
    // attribute that is not adjacent on a child. The first of these follows a successful parse, so
    // the failure must also clear the root set before.
    for (const char* bad : {"<A><B></A>", "", "just text", "<A x='1' x='2'/>", "<A/>text after the root",
                            "<A><B y='1' z='2' y='3'/></A>"}) {
        EXPECT_EQ(xml_ParseText(bad, &doc), nullptr) << bad;
        EXPECT_EQ(doc.root, nullptr) << bad;
    }

    ASSERT_NE(xml_ParseText("<A/>", &doc), nullptr);
    // A null text is refused too, and it still clears the root that the line before set.
    EXPECT_EQ(xml_ParseText(nullptr, &doc), nullptr);
    EXPECT_EQ(doc.root, nullptr);
}

// Nesting is bounded, so that a hostile file cannot drive the recursive walks
// over a tree off the stack.
TEST(XmlDocumentTest, NestingDeeperThanTheLimitIsRefused)
{
    // Builds the given number of nested E elements around one x; for example, levels 2 gives
    // "<E><E>x</E></E>".
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<E>";
        text += "x";
        for (int i = 0; i < levels; ++i)
            text += "</E>";
        return text;
    };
    myXMLdocument doc;
    // Exactly xml_depth_max levels is accepted. The root counts as level one, so xml_depth_max - 1
    // steps of FirstChildEntity reach the innermost E, whose text is x.
    Txml_element root = xml_ParseText(nested(xml_depth_max).c_str(), &doc);
    ASSERT_NE(root, nullptr);
    Txml_element deepest = root;
    for (int level = 1; level < xml_depth_max; ++level)
        deepest = xml_FirstChildEntity(deepest);
    EXPECT_STREQ(xml_GetText(deepest, false), "x");

    // One level more is refused, and so is a far deeper text, which must fail without building the
    // tree.
    EXPECT_EQ(xml_ParseText(nested(xml_depth_max + 1).c_str(), &doc), nullptr);
    EXPECT_EQ(doc.root, nullptr);
    EXPECT_EQ(xml_ParseText(nested(100000).c_str(), &doc), nullptr);
}

TEST(XmlDocumentTest, LoadFileReplacesContentsAndFailsSoftly)
{
    Ttemp_dir dir;
    // Four files: a valid one with an attribute to read back, a minimal valid one, one with a
    // mismatched close tag, and an empty one.
    ASSERT_TRUE(write_file_bytes(dir.file("one.xml"), "<ONE><X v=\"1\"/></ONE>"));
    ASSERT_TRUE(write_file_bytes(dir.file("two.xml"), "<TWO/>"));
    ASSERT_TRUE(write_file_bytes(dir.file("broken.xml"), "<ONE><X></ONE>"));
    ASSERT_TRUE(write_file_bytes(dir.file("empty.xml"), ""));

    // The document starts with a root named OLD, which the first load replaces.
    myXMLdocument doc("OLD");
    Txml_element one = xml_LoadFile(dir.file("one.xml").c_str(), &doc);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(xml_GetName(one), "ONE");
    // "/X" through the document resolves below the new root, so this shows the content of one.xml
    // was read in.
    EXPECT_EQ(int_of(xml_FindDocumentPath(&doc, "/X"), "v"), 1);

    // The second load replaces the first document, it does not add to it.
    ASSERT_NE(xml_LoadFile(dir.file("two.xml").c_str(), &doc), nullptr);
    EXPECT_STREQ(xml_GetName(doc.root), "TWO");
    // The loaded root has no sibling, so nothing from the earlier file remains beside it.
    EXPECT_EQ(xml_NextEntity(doc.root), nullptr);

    // A missing file, a malformed file, an empty file and a directory all fail, and each failure
    // leaves the root null.
    for (const std::string& bad : {dir.file("missing.xml"), dir.file("broken.xml"),
                                   dir.file("empty.xml"), dir.path()}) {
        EXPECT_EQ(xml_LoadFile(bad.c_str(), &doc), nullptr) << bad;
        EXPECT_EQ(doc.root, nullptr) << bad;
    }

    ASSERT_NE(xml_LoadFile(dir.file("two.xml").c_str(), &doc), nullptr);
    // A null file name also clears the root that the load just before it had set.
    EXPECT_EQ(xml_LoadFile(nullptr, &doc), nullptr);
    EXPECT_EQ(doc.root, nullptr);
}

// A character reference to NUL would cut the value short («12&#0;ab» read as
// 12), and one whose digits a 32-bit reader wraps would read as another
// character: each spelling is refused, naming its element and attribute,
// wherever the attribute stands in its tag. The same text in a comment or a
// CDATA section, or escaped, reads as written.
TEST(XmlDocumentTest, AReferenceToNoCharacterInAnAttributeValueRefusesTheDocument)
{
    const struct {
        const char* value;
        const char* read;  // the value read; null when refused
    } cases[] = {
        {"12&#0;ab", nullptr},
        {"&#x0;", nullptr},
        {"5&#00;99", nullptr},
        {"1.2.3.4&#x00;.9", nullptr},
        {"&#4294967296;", nullptr},
        {"&#x100000000;", nullptr},
        {"&#48;&#x31;", "01"},
        {"12&amp;#0;ab", "12&#0;ab"},
    };
    Ttemp_dir dir;
    for (const auto& c : cases) {
        // Each value is tried inside double quotes and inside single quotes.
        for (const char* quote : {"\"", "'"}) {
            SCOPED_TRACE(std::string(c.value) + " in " + quote);
            const std::string text = std::string("<SETUP a=\"1\">\n  <!-- &#0; -->\n  <STATIONS>&#48;<![CDATA[&#0;]]>"
                                                 "<STATION id=\"7\" x=\"a>b/c='d'&amp;#0;\"\n           time_zone = ") +
                                     quote + c.value + quote + " name=\"&#x30;\"/></STATIONS></SETUP>";
            const std::string path = dir.file("setup.xml");
            ASSERT_TRUE(write_file_bytes(path, text));
            myXMLdocument doc;
            Tfile_read_error error;
            // The third argument receives the reason for a failed load, which file_read_error_text
            // turns into the message checked below.
            const Txml_element root = xml_LoadFile(path.c_str(), &doc, &error);
            if (!c.read) {
                EXPECT_EQ(root, nullptr);
                EXPECT_EQ(doc.root, nullptr);
                // The message quotes the reference from its ampersand through its semicolon. For
                // "5&#00;99", find('&') gives "&#00;99", and cutting after the ';' leaves "&#00;".
                const std::string reference = std::string(c.value).substr(std::string(c.value).find('&'));
                EXPECT_EQ(file_read_error_text(error),
                          "is not XML (line 4, attribute \"time_zone\" of <STATION>: a character reference to no XML "
                          "character: " + reference.substr(0, reference.find(';') + 1) + ")");
                continue;
            }
            // Accepted cases must load, and the attribute reads as its decoded value.
            ASSERT_NE(root, nullptr) << file_read_error_text(error);
            EXPECT_STREQ(xml_GetAttributeString(xml_FindPath(root, "STATIONS/STATION"), "time_zone"), c.read);
        }
    }
}

TEST_F(XmlTest, FindPathWalksNamedChildren)
{
    // Empty segments from repeated, leading or trailing slashes are skipped. Names match
    // case-sensitively and whole, so a prefix or a longer name misses. Only direct children are
    // searched at each step. The search follows the first STATION without trying the later ones,
    // so the CHANNEL under the second station is not found.
    const Tpath_case cases[] = {
        {"STATIONS/STATION", "STATION"},
        {"STATIONS//STATION/", "STATION"},
        {"/STATIONS/STATION", "STATION"},
        {"STATIONS/GAUGE", "GAUGE"},
        {"", "SETUP"},
        {"///", "SETUP"},
        {"STATIONS/MISSING", "(null)"},
        {"MISSING/STATION", "(null)"},
        {"stations/station", "(null)"},
        {"STATION", "(null)"},
        {"STATIONS/STATION/CHANNEL", "(null)"},  // the first STATION has no channel
        {"STATIONS/STAT", "(null)"},
        {"STATIONS/STATIONX", "(null)"},
    };
    for (const Tpath_case& c : cases)
        EXPECT_EQ(name_of(at(c.path)), c.expected) << c.path;

    // Both spellings give the very same element pointer, not just an element with the same name.
    EXPECT_EQ(at("STATIONS//STATION/"), at("STATIONS/STATION"));
    // id 7 shows that the first STATION in document order is the one reached.
    EXPECT_EQ(int_of(at("STATIONS/STATION"), "id"), 7);
    EXPECT_EQ(at(""), doc.root);
}

TEST(XmlPathTest, OverlongSegmentFindsNothing)
{
    myXMLdocument doc("ROOT");
    Txml_element a = xml_NewEntity(doc.root, "a");
    // A child name exactly xml_path_segment_max characters long is the largest segment a path can
    // still match.
    const std::string longest(xml_path_segment_max, 'n');
    Txml_element named = xml_NewEntity(a, longest.c_str());
    ASSERT_NE(named, nullptr);

    EXPECT_EQ(xml_FindPath(doc.root, ("a/" + longest).c_str()), named);
    // One more character: not the parent "a" reached so far, but nothing.
    EXPECT_EQ(xml_FindPath(doc.root, ("a/" + longest + "n").c_str()), nullptr);
    // An overlong first segment also finds nothing, even though a shorter path below it would
    // exist.
    EXPECT_EQ(xml_FindPath(doc.root, (std::string(1000, 'x') + "/a").c_str()), nullptr);
}

TEST_F(XmlTest, FindDocumentPathStartsBelowRoot)
{
    // A document path must start with "/", which stands for the root. Names after the slash are
    // children of the root, so naming SETUP again, leaving out the slash, or giving "" yields
    // null.
    const Tpath_case cases[] = {
        {"/", "SETUP"},
        {"/STATIONS", "STATIONS"},
        {"//STATIONS/STATION", "STATION"},
        {"/VALUES", "VALUES"},
        {"STATIONS", "(null)"},
        {"/SETUP/STATIONS", "(null)"},
        {"", "(null)"},
    };
    for (const Tpath_case& c : cases)
        EXPECT_EQ(name_of(xml_FindDocumentPath(&doc, c.path)), c.expected) << c.path;
}

TEST_F(XmlTest, WalksSeeElementsOnly)
{
    Txml_element stations = xml_FirstChildEntity(doc.root);
    EXPECT_EQ(name_of(stations), "STATIONS");

    std::vector<std::string> walked;
    // Comments and loose text between the stations are not visited. The second station reads as
    // "STATION:" because it spells its attribute ID, and attribute names are matched exactly, with
    // a missing attribute read as "".
    for (Txml_element e = xml_FirstChildEntity(stations); e; e = xml_NextEntity(e))
        walked.push_back(name_of(e) + ":" + xml_GetAttributeString(e, "id"));
    EXPECT_EQ(walked, (std::vector<std::string>{"STATION:7", "STATION:", "GAUGE:", "STATION:9"}));

    // A self-closed element has no first child, and the last child of the root has no next
    // sibling.
    EXPECT_EQ(xml_FirstChildEntity(at("STATIONS/GAUGE")), nullptr);
    EXPECT_EQ(xml_NextEntity(at("VALUES")), nullptr);
}

TEST_F(XmlTest, EntityNameSearchesFollowingSiblingsOnly)
{
    Txml_element first = at("STATIONS/STATION");
    // The search starts at the sibling after the given element, so passing the first station never
    // returns that station itself.
    Txml_element second = xml_EntityName(first, "STATION");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_STREQ(xml_GetAttributeString(second, "name"), "River");

    // Past GAUGE to the third station, then nothing more.
    Txml_element third = xml_EntityName(second, "STATION");
    EXPECT_EQ(int_of(third, "id"), 9);
    EXPECT_EQ(xml_EntityName(third, "STATION"), nullptr);

    // GAUGE is found by skipping past the second station. The element name must match in case.
    // Searching from the only GAUGE finds nothing after it.
    EXPECT_EQ(name_of(xml_EntityName(first, "GAUGE")), "GAUGE");
    EXPECT_EQ(xml_EntityName(first, "gauge"), nullptr);
    EXPECT_EQ(xml_EntityName(at("STATIONS/GAUGE"), "GAUGE"), nullptr);
}

TEST_F(XmlTest, FindChildEntityIgnoresCaseOfNamesAndValue)
{
    Txml_element stations = at("STATIONS");
    struct Tcase {
        const char* entity;
        const char* attribute;
        const char* value;
        const char* station_name;
    };
    const Tcase cases[] = {
        {"station", "ID", "7", "Lake"},
        {"STATION", "id", "8", "River"},  // written ID="8"
        {"Station", "NAME", "river", "River"},
        {"STATION", "id", "9", ""},
        {"STATION", "id", "10", "(none)"},
        {"GAUGE", "id", "7", "(none)"},
        {"STATION", "nr", "1", "(none)"},  // a grandchild's attribute
    };
    for (const Tcase& c : cases) {
        // Only direct children of STATIONS are searched. Element name, attribute name and
        // attribute value are each compared without regard to case, so "id" matches ID="8" and
        // "river" matches "River". In the table, "(none)" marks a row where no element is found,
        // and "" marks a found station that has no name attribute.
        Txml_element found = xml_FindChildEntity(stations, c.entity, c.attribute, c.value);
        EXPECT_EQ(found ? xml_GetAttributeString(found, "name") : "(none)", std::string(c.station_name))
            << c.entity << " " << c.attribute << "=" << c.value;
    }
}

TEST_F(XmlTest, NamesCompareExactly)
{
    Txml_element values = at("VALUES");
    // Unlike the case-blind child search above, xml_IsEntity needs the exact name: a different
    // case or a prefix of the name fails.
    EXPECT_TRUE(xml_IsEntity(values, "VALUES"));
    EXPECT_FALSE(xml_IsEntity(values, "values"));
    EXPECT_FALSE(xml_IsEntity(values, "VALUE"));
    EXPECT_STREQ(xml_GetName(values), "VALUES");
}

TEST(XmlTextTest, FirstTextChildIncludingCdata)
{
    myXMLdocument doc;
    // PLAIN has an escaped < to decode. AFTER has its first text only after a child element. CDATA
    // is read raw. NONE holds only an element and a comment, and EMPTY holds nothing.
    ASSERT_NE(xml_ParseText("<R>"
                            "<PLAIN>a &lt; b</PLAIN>"
                            "<AFTER><X/>tail<Y/>second</AFTER>"
                            "<CDATA><![CDATA[x < y & z]]></CDATA>"
                            "<NONE><X/><!-- c --></NONE>"
                            "<EMPTY></EMPTY>"
                            "</R>",
                            &doc),
              nullptr);
    const Tpath_case cases[] = {
        {"PLAIN", "a < b"},
        {"AFTER", "tail"},
        {"CDATA", "x < y & z"},
    };
    // With real text present, both values of the flag give the same result: the first text or
    // CDATA child, decoded, with later text pieces ignored.
    for (const Tpath_case& c : cases) {
        EXPECT_STREQ(xml_GetText(xml_FindPath(doc.root, c.path), false), c.expected) << c.path;
        EXPECT_STREQ(xml_GetText(xml_FindPath(doc.root, c.path), true), c.expected) << c.path;
    }
    // The flag matters only when there is no text: false gives null, and true gives "".
    for (const char* path : {"NONE", "EMPTY"}) {
        EXPECT_EQ(xml_GetText(xml_FindPath(doc.root, path), false), nullptr) << path;
        EXPECT_STREQ(xml_GetText(xml_FindPath(doc.root, path), true), "") << path;
    }
}

// A number read in part, or missing, is no number: the caller gets the
// refusal naming element, attribute, text and range, and its value is left.
TEST_F(XmlTest, TypedAttributeReadsGiveTheRefusal)
{
    // The kind picks which of the three readers a row calls.
    enum Tkind { whole, natural, decimal };
    const struct {
        Tkind kind;
        const char* attribute;
        double read;      // the value; unread when why is not empty
        const char* why;
    } cases[] = {
        {whole, "neg", -12, ""},
        {whole, "int", 0, "attribute \"int\" of <VALUES>: \"12x\" is no whole number from -2147483648 to 2147483647"},
        {whole, "uint", 0,
         "attribute \"uint\" of <VALUES>: \"4000000000\" is no whole number from -2147483648 to 2147483647"},
        {whole, "missing", 0, "<VALUES> has no attribute \"missing\""},
        {natural, "uint", 4000000000.0, ""},
        {natural, "neg", 0, "attribute \"neg\" of <VALUES>: \" -12 \" is no whole number from 0 to 4294967295"},
        {natural, "missing", 0, "<VALUES> has no attribute \"missing\""},
        {decimal, "real", 1500, ""},
        {decimal, "neg", -12, ""},
        {decimal, "comma", 0, "attribute \"comma\" of <VALUES>: \"12,5\" is no number (decimals after a point)"},
        {decimal, "text", 0, "attribute \"text\" of <VALUES>: \"abcdef\" is no number (decimals after a point)"},
    };
    Txml_element values = at("VALUES");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        // Every output starts at 77, so the test can see that a refused read leaves it unchanged.
        // why starts out non-empty, and it is checked only after a refusal.
        constexpr int untouched = 77;
        int integer = untouched;
        unsigned natural_number = untouched;
        double real = untouched;
        Tmy_string why("earlier");
        const bool read = c.kind == whole     ? xml_GetAttributeInt(values, c.attribute, &integer, &why)
                          : c.kind == natural ? xml_GetAttributeUnsigned(values, c.attribute, &natural_number, &why)
                                              : xml_GetAttributeDouble(values, c.attribute, &real, &why);
        // Whichever output was filled is converted to double for one comparison; 4000000000 and
        // -12 are both exact in a double.
        const double value = c.kind == whole ? integer : c.kind == natural ? natural_number : real;
        // A row succeeds exactly when its why is empty. For example, " -12 " reads as -12 through
        // the signed and decimal readers despite its spaces, while the unsigned reader refuses it.
        EXPECT_EQ(read, c.why[0] == '\0');
        EXPECT_EQ(value, read ? c.read : untouched);
        if (!read) {
            EXPECT_STREQ(why.c_str(), c.why);
        }
        // No reason asked for: the same answer.
        EXPECT_EQ(read, c.kind == whole     ? xml_GetAttributeInt(values, c.attribute, nullptr, nullptr)
                        : c.kind == natural ? xml_GetAttributeUnsigned(values, c.attribute, nullptr, nullptr)
                                            : xml_GetAttributeDouble(values, c.attribute, nullptr, nullptr));
    }

    // FindAttributeValue gives null for a missing attribute and matches the name exactly, while
    // GetAttributeString turns a missing attribute into "".
    EXPECT_STREQ(xml_FindAttributeValue(values, "text"), "abcdef");
    EXPECT_EQ(xml_FindAttributeValue(values, "missing"), nullptr);
    EXPECT_EQ(xml_FindAttributeValue(values, "TEXT"), nullptr);
    EXPECT_STREQ(xml_GetAttributeString(values, "missing"), "");

    // The whole value must match, ignoring case, but the attribute name must match exactly. A
    // missing attribute or a null expected value gives false.
    EXPECT_TRUE(xml_AttributeIs(values, "word", "yes"));
    EXPECT_TRUE(xml_AttributeIs(values, "word", "YES"));
    EXPECT_FALSE(xml_AttributeIs(values, "word", "ye"));
    EXPECT_FALSE(xml_AttributeIs(values, "WORD", "Yes"));
    EXPECT_FALSE(xml_AttributeIs(values, "missing", ""));
    EXPECT_FALSE(xml_AttributeIs(values, "word", nullptr));
    // None of these reads writes to the log.
    EXPECT_TRUE(recorded::log_lines().empty());
}

TEST_F(XmlTest, TypedReadsRefuseTextsLongerThanTheirRoomAndForeignCharacters)
{
    Txml_element values = at("VALUES");

    // A text goes into its buffer whole or not at all, the room named in bytes.
    char text[4] = "zz";
    Tmy_string why;
    EXPECT_FALSE(xml_GetAttribute(values, "text", VALUE_TEXT, text, sizeof text, nullptr, &why));
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(why.c_str(), "attribute \"text\" of <VALUES> takes at most 3 bytes; \"abcdef\" has 6");
    EXPECT_TRUE(xml_GetAttribute(values, "three", VALUE_TEXT, text, sizeof text, nullptr));
    EXPECT_STREQ(text, "abc");
    // A missing attribute empties the text buffer as well.
    EXPECT_FALSE(xml_GetAttribute(values, "missing", VALUE_TEXT, text, sizeof text, nullptr));
    EXPECT_STREQ(text, "");

    int number = -1;
    // For the number kinds the size argument is 0. A refused whole-number read leaves number at
    // -1.
    EXPECT_FALSE(xml_GetAttribute(values, "int", VALUE_INT, &number, 0, nullptr));
    EXPECT_EQ(number, -1);
    EXPECT_TRUE(xml_GetAttribute(values, "neg", VALUE_INT, &number, 0, nullptr));
    EXPECT_EQ(number, -12);

    unsigned unsigned_number = 0;
    EXPECT_TRUE(xml_GetAttribute(values, "uint", VALUE_UINT, &unsigned_number, 0, nullptr));
    EXPECT_EQ(unsigned_number, 4000000000u);

    double real = 0.0;
    EXPECT_FALSE(xml_GetAttribute(values, "comma", VALUE_DOUBLE, &real, 0, nullptr));
    EXPECT_DOUBLE_EQ(real, 0.0);
    EXPECT_TRUE(xml_GetAttribute(values, "real", VALUE_DOUBLE, &real, 0, nullptr));
    EXPECT_DOUBLE_EQ(real, 1500.0);

    Tmy_string string;
    EXPECT_TRUE(xml_GetAttribute(values, "text", VALUE_MY_STRING, &string, 0, nullptr));
    EXPECT_STREQ(string.c_str(), "abcdef");

    // A kind value outside the named kinds is refused.
    EXPECT_FALSE(xml_GetAttribute(values, "int", 9, &number, 0, nullptr));

    // A buffer without room for the terminator is left alone.
    char untouched[2] = {'q', 'q'};
    // A size of 0 leaves no room even for the terminator, so the buffer is left as it was. A size
    // that is merely too small empties the buffer instead.
    EXPECT_FALSE(xml_GetAttribute(values, "three", VALUE_TEXT, untouched, 0, nullptr));
    EXPECT_EQ(untouched[0], 'q');
    EXPECT_TRUE(recorded::log_lines().empty());
}

TEST_F(XmlTest, TypedReadsTraceOnlySuccesses)
{
    Txml_element values = at("VALUES");
    char text[8];
    int number = 0;
    unsigned unsigned_number = 0;
    double real = 0.0;
    Tmy_string string;

    // The last argument is a trace prefix. A successful read with a prefix may log one line made
    // of the prefix, a space, an empty element slot, a space and name="value". For example,
    // "SETUP" gives "SETUP  three=\"abc\"".
    EXPECT_TRUE(xml_GetAttribute(values, "three", VALUE_TEXT, text, sizeof text, "SETUP"));
    EXPECT_TRUE(xml_GetAttribute(values, "neg", VALUE_INT, &number, 0, "SETUP"));
    EXPECT_TRUE(xml_GetAttribute(values, "real", VALUE_DOUBLE, &real, 0, "SETUP"));
    EXPECT_TRUE(xml_GetAttribute(values, "uint", VALUE_UINT, &unsigned_number, 0, "SETUP"));
    EXPECT_TRUE(xml_GetAttribute(values, "text", VALUE_MY_STRING, &string, 0, "SETUP"));
    EXPECT_FALSE(xml_GetAttribute(values, "int", VALUE_INT, &number, 0, "SETUP"));
    EXPECT_FALSE(xml_GetAttribute(values, "missing", VALUE_INT, &number, 0, "SETUP"));
    EXPECT_TRUE(xml_GetAttribute(values, "neg", VALUE_INT, &number, 0, nullptr));

    // The expected lines come from the text, int and double reads only. The unsigned and
    // Tmy_string reads, the two failures and the read with a null prefix add none. A double is
    // printed with six decimals, so 1500 shows as 1500.000000.
    EXPECT_EQ(recorded::log_lines(), (Tlines{"SETUP  three=\"abc\"", "SETUP  neg=\"-12\"",
                                             "SETUP  real=\"1500.000000\""}));
}

TEST_F(XmlTest, TraceAttributeFormatsByType)
{
    const int number = -3;
    const double real = 0.25;
    const unsigned unsigned_number = 5;
    // Each line is the prefix, a space, the element, a space and name="value". Text is printed as
    // given, without escaping, so A<1 stays A<1.
    xml_TraceAttribute("INFO  :", "STATION", "id", "A<1", VALUE_TEXT);
    xml_TraceAttribute("INFO  :", "STATION", "nr", &number, VALUE_INT);
    xml_TraceAttribute("INFO  :", "STATION", "gain", &real, VALUE_DOUBLE);
    xml_TraceAttribute("INFO  :", "STATION", "snr", &unsigned_number, VALUE_UINT);
    xml_TraceAttribute("INFO  :", "STATION", "id", nullptr, VALUE_TEXT);
    // The expected lines match the first three calls. The unsigned value and the null value add
    // nothing.
    EXPECT_EQ(recorded::log_lines(), (Tlines{"INFO  : STATION id=\"A<1\"", "INFO  : STATION nr=\"-3\"",
                                             "INFO  : STATION gain=\"0.250000\""}));
}

TEST_F(XmlTest, EntityAttributeNeedsTheEntityName)
{
    Txml_element values = at("VALUES");
    int number = 0;
    // The element's name is checked without regard to case before the attribute is read, so
    // "values" matches VALUES. The mismatched name "VALUE" is refused, number stays 0, and no
    // trace line is written.
    EXPECT_TRUE(xml_GetEntityAttribute(values, "values", "neg", VALUE_INT, &number, 0, "V"));
    EXPECT_EQ(number, -12);
    number = 0;
    EXPECT_FALSE(xml_GetEntityAttribute(values, "VALUE", "neg", VALUE_INT, &number, 0, "V"));
    EXPECT_EQ(number, 0);
    EXPECT_EQ(recorded::log_lines(), (Tlines{"V  neg=\"-12\""}));
}

TEST(XmlBuildTest, BuiltTreeReadsBack)
{
    myXMLdocument doc("STATION");
    Txml_element configuration = xml_NewEntity(doc.root, "CONFIGURATION");
    // The integer is stored as attribute text, which int_of reads back below.
    xml_SetAttributeInt(configuration, "value", 3);
    Txml_element weight = xml_NewEntity(configuration, "CONST_WEIGHT");
    xml_SetAttribute(weight, "value_float", "0.10");
    xml_SetAttribute(weight, "value_float", "0.01");  // replaces
    Txml_element snr = xml_NewEntity(configuration, "CONST_SNR");
    // The minimum int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // an int. It is stored as the text "-2147483648".
    xml_SetAttributeInt(snr, "value_int", -2147483647 - 1);

    EXPECT_EQ(int_of(xml_FindDocumentPath(&doc, "/CONFIGURATION"), "value"), 3);
    EXPECT_STREQ(xml_GetAttributeString(xml_FindPath(doc.root, "CONFIGURATION/CONST_WEIGHT"), "value_float"),
                 "0.01");
    EXPECT_STREQ(xml_FindAttributeValue(snr, "value_int"), "-2147483648");
    // Added as last children, in order.
    EXPECT_EQ(xml_NextEntity(weight), snr);
    // The two children added under configuration come back in the order they were added.
    EXPECT_EQ(xml_FirstChildEntity(configuration), weight);

    // A null value leaves the existing attribute as it was.
    xml_SetAttribute(snr, "value_int", nullptr);
    EXPECT_STREQ(xml_FindAttributeValue(snr, "value_int"), "-2147483648");
    // A null name or a null parent gives no element.
    EXPECT_EQ(xml_NewEntity(doc.root, nullptr), nullptr);
    EXPECT_EQ(xml_NewEntity(nullptr, "FREE"), nullptr);
}

class XmlLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorded::clear_log();
        // A small tree with an escaped quote and an escaped ampersand in an attribute, an escaped
        // < in text, and two levels of children, used to check the log layout.
        ASSERT_NE(xml_ParseText("<STATION id=\"7\" name=\"a&quot;b&amp;c\">"
                                "<CONFIGURATION value=\"3\"><CONST_SNR value_int=\"5\"/></CONFIGURATION>"
                                "<NOTE>x&lt;y</NOTE>"
                                "</STATION>",
                                &doc),
                  nullptr);
    }

    // Clears the log so each call in a test compares only its own output. level sets the
    // indentation at four spaces per level. child_levels limits how many levels below node are
    // shown; -1 shows all of them.
    Tlines logged(Txml_element node, int level, int child_levels)
    {
        recorded::clear_log();
        xml_LogEntity(node, level, child_levels);
        return recorded::log_lines();
    }

    myXMLdocument doc;
};

TEST_F(XmlLogTest, AllLevels)
{
    // Attributes after the first go on continuation lines inside the same log line, joined by
    // "\r\n". They are padded to align under the first attribute: "<STATION" is 8 characters, so
    // the padding is 9 spaces. Stored text is escaped again on output. An element with children or
    // text ends its tag with " >" and gets a closing line, a childless one ends with "/>", and
    // text goes on its own line at the element's indent.
    EXPECT_EQ(logged(doc.root, 0, -1), (Tlines{
                                           "<STATION id=\"7\"\r\n"
                                           "         name=\"a&quot;b&amp;c\" >",
                                           "    <CONFIGURATION value=\"3\" >",
                                           "        <CONST_SNR value_int=\"5\"/>",
                                           "    </CONFIGURATION>",
                                           "    <NOTE >",
                                           "    x&lt;y",
                                           "    </NOTE>",
                                           "</STATION>",
                                       }));
}

TEST_F(XmlLogTest, ChildLevelsLimitTheDepth)
{
    // At level 1 the continuation padding is 4 + 9 = 13 spaces. child_levels 1 shows CONFIGURATION
    // but not CONST_SNR, so CONFIGURATION is printed self-closed.
    EXPECT_EQ(logged(doc.root, 1, 1), (Tlines{
                                          "    <STATION id=\"7\"\r\n"
                                          "             name=\"a&quot;b&amp;c\" >",
                                          "        <CONFIGURATION value=\"3\"/>",
                                          "        <NOTE >",
                                          "        x&lt;y",
                                          "        </NOTE>",
                                          "    </STATION>",
                                      }));
    // With no child levels the root is printed as a single self-closed tag.
    EXPECT_EQ(logged(doc.root, 0, 0), (Tlines{"<STATION id=\"7\"\r\n"
                                              "         name=\"a&quot;b&amp;c\"/>"}));
    // Text is shown even when no children are.
    EXPECT_EQ(logged(xml_FindPath(doc.root, "NOTE"), 0, 0), (Tlines{"<NOTE >", "x&lt;y", "</NOTE>"}));
}

TEST_F(XmlLogTest, IndentationAndPaddingAreCapped)
{
    // Level 25 would indent 100 spaces, but the line comes out with 80. A negative level indents
    // nothing.
    EXPECT_EQ(logged(xml_FindPath(doc.root, "CONFIGURATION/CONST_SNR"), 25, -1),
              (Tlines{std::string(80, ' ') + "<CONST_SNR value_int=\"5\"/>"}));
    EXPECT_EQ(logged(xml_FindPath(doc.root, "CONFIGURATION/CONST_SNR"), -4, -1),
              (Tlines{"<CONST_SNR value_int=\"5\"/>"}));

    myXMLdocument holder("H");
    const std::string name(300, 'W');
    Txml_element element = xml_NewEntity(holder.root, name.c_str());
    xml_SetAttribute(element, "a", "1");
    xml_SetAttribute(element, "b", "2");
    xml_SetAttribute(element, "c", "3");
    // For a 300-character name the alignment padding would be 302 spaces, but each continuation
    // line carries 251 after the four-space indent.
    const std::string continuation = "\r\n" + std::string(4, ' ') + " " + std::string(250, ' ');
    EXPECT_EQ(logged(element, 1, -1),
              (Tlines{"    <" + name + " a=\"1\"" + continuation + " b=\"2\"" + continuation + " c=\"3\"/>"}));
}

// A bounded dump shows the first elements in document order, then one line
// for the rest where the first left out stands, and closes what it opened.
TEST(XmlLogBoundedTest, ShowsTheFirstElementsThenCountsTheRest)
{
    myXMLdocument doc;
    // The tree holds eight elements in document order: R, the first C, a D, the second C, two Ds,
    // the third C and E.
    ASSERT_NE(xml_ParseText("<R><C n=\"1\"><D/></C><C n=\"2\"><D/><D/></C><C n=\"3\"/><E>t</E></R>", &doc), nullptr);
    // With bound 4, R, the first C, its D and the second C are shown. The count line then stands
    // where the second C's first D would be, covering 8 - 4 = 4 elements, and the open C and R are
    // still closed. Bound 0 leaves only the count line, at level 0.
    const struct {
        long long bound;
        Tlines lines;
    } cases[] = {
        {4, {"<R >", "    <C n=\"1\" >", "        <D/>", "    </C>", "    <C n=\"2\" >",
             "        ... 4 more elements not shown", "    </C>", "</R>"}},
        {1, {"<R >", "    ... 7 more elements not shown", "</R>"}},
        {0, {"... 8 more elements not shown"}},
        {8, {"<R >", "    <C n=\"1\" >", "        <D/>", "    </C>", "    <C n=\"2\" >", "        <D/>",
             "        <D/>", "    </C>", "    <C n=\"3\"/>", "    <E >", "    t", "    </E>", "</R>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        recorded::clear_log();
        xml_LogEntityBounded(doc.root, c.bound);
        EXPECT_EQ(recorded::log_lines(), c.lines);
    }
    // Unbounded, the dump is the whole tree, as the bound of all its elements gives.
    recorded::clear_log();
    // The unbounded dump matches the bound of 8, which covers every element.
    xml_LogEntity(doc.root, 0, -1);
    EXPECT_EQ(recorded::log_lines(), cases[3].lines);
    recorded::clear_log();
    xml_LogEntityBounded(nullptr, 5);
    EXPECT_TRUE(recorded::log_lines().empty());
}

TEST(XmlNullTest, EveryFunctionToleratesNulls)
{
    // Clears the log so the final expectations see only this test's output.
    recorded::clear_log();
    myXMLdocument doc("ROOT");
    Txml_element root = doc.root;
    int number = 5;
    char text[4] = "abc";

    // A null document is refused for both loading and parsing.
    EXPECT_EQ(xml_LoadFile("x.xml", nullptr), nullptr);
    EXPECT_EQ(xml_ParseText("<A/>", nullptr), nullptr);

    EXPECT_EQ(xml_FindPath(nullptr, "a"), nullptr);
    EXPECT_EQ(xml_FindPath(nullptr, ""), nullptr);
    EXPECT_EQ(xml_FindPath(root, nullptr), nullptr);
    EXPECT_EQ(xml_FindDocumentPath(nullptr, "/"), nullptr);
    EXPECT_EQ(xml_FindDocumentPath(&doc, nullptr), nullptr);
    EXPECT_EQ(xml_FirstChildEntity(nullptr), nullptr);
    EXPECT_EQ(xml_NextEntity(nullptr), nullptr);
    EXPECT_EQ(xml_EntityName(nullptr, "A"), nullptr);
    EXPECT_EQ(xml_EntityName(root, nullptr), nullptr);
    EXPECT_EQ(xml_FindChildEntity(nullptr, "A", "id", "1"), nullptr);
    EXPECT_EQ(xml_FindChildEntity(root, nullptr, "id", "1"), nullptr);
    EXPECT_EQ(xml_FindChildEntity(root, "A", nullptr, "1"), nullptr);
    EXPECT_EQ(xml_FindChildEntity(root, "A", "id", nullptr), nullptr);
    EXPECT_FALSE(xml_IsEntity(nullptr, "ROOT"));
    EXPECT_FALSE(xml_IsEntity(root, nullptr));
    EXPECT_EQ(xml_GetName(nullptr), nullptr);
    EXPECT_EQ(xml_GetText(nullptr, false), nullptr);
    EXPECT_STREQ(xml_GetText(nullptr, true), "");

    EXPECT_EQ(xml_FindAttributeValue(nullptr, "a"), nullptr);
    EXPECT_EQ(xml_FindAttributeValue(root, nullptr), nullptr);
    int integer = 5;
    unsigned natural = 5;
    double real = 5;
    Tmy_string why;
    EXPECT_FALSE(xml_GetAttributeInt(nullptr, "a", &integer, &why));
    // A null element is refused with the reason "no element", and the outputs below keep their
    // value of 5.
    EXPECT_STREQ(why.c_str(), "no element");
    EXPECT_FALSE(xml_GetAttributeInt(root, nullptr, &integer, &why));
    EXPECT_FALSE(xml_GetAttributeUnsigned(nullptr, "a", &natural, &why));
    EXPECT_FALSE(xml_GetAttributeDouble(nullptr, "a", &real, &why));
    EXPECT_EQ(integer, 5);
    EXPECT_EQ(natural, 5u);
    EXPECT_EQ(real, 5.0);
    EXPECT_STREQ(xml_GetAttributeString(nullptr, "a"), "");
    EXPECT_STREQ(xml_GetAttributeString(root, nullptr), "");
    EXPECT_FALSE(xml_AttributeIs(nullptr, "a", "b"));
    EXPECT_FALSE(xml_AttributeIs(root, nullptr, "b"));

    // n is set so that the refusals that follow come from the null arguments, not from a missing
    // attribute.
    xml_SetAttributeInt(root, "n", 1);
    EXPECT_FALSE(xml_GetAttribute(nullptr, "n", VALUE_INT, &number, 0, "P"));
    EXPECT_FALSE(xml_GetAttribute(root, nullptr, VALUE_INT, &number, 0, "P"));
    EXPECT_FALSE(xml_GetAttribute(root, "n", VALUE_INT, nullptr, 0, "P"));
    EXPECT_FALSE(xml_GetEntityAttribute(nullptr, "ROOT", "n", VALUE_INT, &number, 0, "P"));
    EXPECT_FALSE(xml_GetEntityAttribute(root, nullptr, "n", VALUE_INT, &number, 0, "P"));
    EXPECT_FALSE(xml_GetEntityAttribute(root, "ROOT", nullptr, VALUE_TEXT, text, sizeof text, "P"));
    EXPECT_EQ(number, 5);
    EXPECT_STREQ(text, "abc");

    EXPECT_EQ(xml_NewEntity(nullptr, nullptr), nullptr);
    xml_SetAttribute(nullptr, "a", "b");
    xml_SetAttribute(root, nullptr, "b");
    xml_SetAttributeInt(nullptr, "a", 1);
    xml_SetAttributeInt(root, nullptr, 1);
    // The null-argument setters and the null-name NewEntity added no child to the root.
    EXPECT_EQ(xml_FirstChildEntity(root), nullptr);

    xml_TraceAttribute(nullptr, nullptr, nullptr, nullptr, VALUE_INT);
    xml_LogEntity(nullptr, 0, -1);
    // A trace with a null value and a dump of a null element log nothing.
    EXPECT_TRUE(recorded::log_lines().empty());

    // Null texts in a trace simply print nothing.
    xml_TraceAttribute(nullptr, nullptr, nullptr, &number, VALUE_INT);
    // Each null text prints as empty, which leaves the two separator spaces followed by ="5".
    EXPECT_EQ(recorded::log_lines(), (Tlines{"  =\"5\""}));
}

}  // namespace
