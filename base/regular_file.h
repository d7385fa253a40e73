#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Why a file could not be read or written. Every reader of the programs opens
// its file through open_regular_file, and every writer through
// open_regular_file_for_writing or write_file_replacing (base/paths.h), so
// that a FIFO, a device or a folder chosen in place of a file is refused with
// its reason instead of blocking the program on the open or being read as an
// endless or empty stream, or written into.
enum class Tfile_fault {
    none,
    missing,      // no file of that name
    folder,
    special,      // a FIFO, a device or a socket
    unreadable,   // the open or the read failed (error_number says why)
    unwritable,   // the open for writing or the write failed (error_number says why)
    too_large,    // larger than its reader takes (at: its size, limit: the most taken)
    no_xml,       // the text is no XML (at says where, or detail what)
    cut,          // the XML ends before its document does (at: the length)
    wrong_kind,   // XML, but not of the kind wanted (detail: its root's name)
};

// The details of a text that is no XML, as the readers give them; some are
// followed by what was found (Tfile_read_error::subject).
constexpr char xml_fault_no_element[] = "no element";
constexpr char xml_fault_text_beside_root[] = "text beside the root element";
constexpr char xml_fault_too_deep[] = "elements nested too deep";
constexpr char xml_fault_attribute_twice[] = "an attribute given twice";
constexpr char xml_fault_doctype[] = "a DOCTYPE declaration";
constexpr char xml_fault_entity[] = "an entity reference XML does not define";
constexpr char xml_fault_character_reference[] = "a character reference to no XML character";
constexpr char xml_fault_bare_ampersand[] = "a \"&\" that begins no reference";
constexpr char xml_fault_lt_in_attribute[] = "a \"<\" in an attribute value";
constexpr char xml_fault_second_root[] = "a second root element";
constexpr char xml_fault_not_utf8[] = "an encoding other than UTF-8";
constexpr char xml_fault_character[] = "a character XML does not allow";
constexpr char xml_fault_end_tag[] = "an end tag that does not match the open element";
constexpr char xml_fault_tag[] = "a tag XML cannot read";
constexpr char file_fault_empty[] = "an empty file";

// Where in an XML text a fault lies: in the content of element (before the
// root element when element is ""), in its tag, in the value or name of one
// of its attributes, or after the root element's end.
enum class Txml_spot { content, tag, attribute, after_root };

struct Txml_place {
    std::size_t line = 0;  // from 1; 0 when the fault has no place
    Txml_spot spot = Txml_spot::content;
    std::string element;
    std::string attribute;
};

struct Tfile_read_error {
    Tfile_fault fault = Tfile_fault::none;
    int error_number = 0;
    std::size_t at = 0;
    std::size_t limit = 0;
    std::string detail;
    // For no_xml: what was found («&num;», «<B>», «Latin-1 (0xE9)»), and where.
    std::string subject;
    Txml_place place;
};

// The reason in English, as a clause after the file's name («is a FIFO, not a
// regular file»), or in French as a clause of its own («c'est un dossier, pas
// un fichier»), for the windows that speak it.
std::string file_read_error_text(const Tfile_read_error& error);
std::string file_read_error_text_fr(const Tfile_read_error& error);

// Why a write was refused or failed, as a clause of its own: the system's
// words for a failed step or a folder («Is a directory», «File too large»),
// else the kind named («it is a FIFO, not a regular file»); in French for
// the windows that speak it.
std::string file_write_error_text(const Tfile_read_error& error);
std::string file_write_error_text_fr(const Tfile_read_error& error);

// path opened for reading when it is a regular file; null otherwise, with the
// reason in *error (may be null). The file is looked at before it is opened,
// and opened without waiting for a writer, then looked at again, so that a
// FIFO put in its place in between does not block either.
FILE* open_regular_file(const char* path, Tfile_read_error* error);

// How a file is opened for writing.
enum class Twrite_mode {
    replace,     // emptied, or made ("wb")
    append,      // written at its end, or made ("ab")
    create_new,  // made; an existing file of that name is left alone ("wbx")
};

// path opened for writing when nothing or a regular file stands at it; null
// otherwise, with the reason in *error (may be null). As for reading, the
// path is looked at before it is opened, opened without waiting for a reader,
// and looked at again before anything in it is emptied, so that a FIFO,
// device, socket or folder is neither written nor waited for.
FILE* open_regular_file_for_writing(const char* path, Twrite_mode mode, Tfile_read_error* error);

// False when nothing or a regular file stands at path (it may be written
// there); true otherwise, with the reason in *error (may be null).
bool refuse_unless_writable_path(const char* path, Tfile_read_error* error);

// The reason a write failed (errno error_number) for *error (may be null).
void note_write_failure(Tfile_read_error* error, int error_number);

// Run, when set, by open_regular_file and open_regular_file_for_writing
// between their look at the path and its open, with the path: what another
// process may do to the path in that moment, done there at will by a test.
// Null (as at start): nothing runs.
using Tbefore_open_hook = void (*)(const char* path);
void set_before_open_hook(Tbefore_open_hook hook);

// The whole regular file into bytes; false with the reason otherwise.
bool read_regular_file(const char* path, std::string* bytes, Tfile_read_error* error);
