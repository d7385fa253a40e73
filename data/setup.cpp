#include "data/setup.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/default_folders.h"
#include "base/log.h"
#include "base/params.h"
#include "base/parse.h"
#include "base/paths.h"
#include "base/regular_file.h"
#include "data/eeprom_attributes.h"

namespace {

const char* const path_keys[] = {"PATH_DATA_BIN", "PATH_DATA_XML", "PATH_STATUS_LOG", "PATH_SETUP_LOG"};
constexpr int path_count = sizeof path_keys / sizeof path_keys[0];
// The two data paths are resolved even when empty; the log paths only when given.
constexpr int always_resolved_paths = 2;

const char* const empty_text = "";

int path_index(const char* key)
{
    for (int i = 0; key && i < path_count; ++i)
        if (text_compare_nocase(key, path_keys[i]) == 0)
            return i;
    return -1;
}

// Logs an error line of the setup file and keeps the first one of a read in
// *first (for the box that says why nothing was uploaded).
void report(Tmy_string* first, const std::string& line)
{
    log_printf("ERROR : %s", line.c_str());
    if (first && !first->c_str()[0])
        first->assign(line.c_str());
}

// A text attribute into its fixed field whole: missing leaves it empty; a
// longer text is refused, the room named in bytes, and leaves it empty (a cut
// text would be another phone number, PIN or port). True when refused.
template <size_t size>
bool read_text(Txml_element element, const char* name, char (&field)[size], Tmy_string* first)
{
    field[0] = '\0';
    const char* text = xml_FindAttributeValue(element, name);
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    if (length < size) {
        std::memcpy(field, text, length + 1);
        return false;
    }
    report(first, eeprom::room_refusal(xml_GetName(element), name, text, size - 1));
    return true;
}

// An element the reader would pass over is named, never dropped without a word.
void refuse_child(Txml_element parent, Txml_element child, const char* takes, Tmy_string* first)
{
    report(first, eeprom::child_refusal(parent, child, takes));
}

// True, named, when an element that holds neither elements nor a text holds one.
bool refuse_children(Txml_element element, Tmy_string* first)
{
    if (Txml_element child = xml_FirstChildEntity(element)) {
        refuse_child(element, child, "it holds no elements", first);
        return true;
    }
    const std::string text = eeprom::text_content_refusal(element);
    if (!text.empty())
        report(first, text);
    return !text.empty();
}

const eeprom::Tword_value comport_types[] = {
    {"direct", Tcomport::TYPE_DIRECT}, {"modem", Tcomport::TYPE_MODEM}, {"lan", Tcomport::TYPE_LAN}, {"tcp", Tcomport::TYPE_TCP}};
constexpr unsigned comport_type_count = sizeof comport_types / sizeof comport_types[0];

// A 32-bit number of a setup attribute: a whole number (optional sign, decimal
// digits, blanks around at most); ids also reach up to 2^32 - 1, as they are
// written unsigned. A text that is no such number, or one beyond 32 bits, is
// refused with a line naming the element, never read in part or wrapped into
// another number. True when out was set.
bool read_number32(Txml_element element, const char* name, uint32_t* out, long long min, long long max,
                   Tmy_string* first)
{
    const char* text = xml_FindAttributeValue(element, name);
    if (!text)
        return false;
    long long value = 0;
    bool beyond = false;
    if (!parse_whole_number(text, min, max, &value, &beyond)) {
        *out = static_cast<uint32_t>(value);
        return true;
    }
    report(first, std::string(xml_GetName(element)) + " " + name + "=\"" + text + "\" " +
                      (beyond ? "is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")"
                              : std::string("is not a whole number")));
    return false;
}

// The lists own their items, which Tlist cannot free by their type.
template <class T>
void delete_items(Tlist& list)
{
    for (Tlist::Tnode* node = list.nodeAt(0); node; node = node->next)
        delete static_cast<T*>(node->item);
    list.clear(false);
}

}  // namespace

// --- Tcomport ------------------------------------------------------------------

bool Tcomport::parse(Txml_element element, Tmy_string* first)
{
    type = TYPE_DIRECT;
    rate = 0;
    bool refused = refuse_children(element, first);
    if (const char* word = xml_FindAttributeValue(element, "type")) {
        int value = TYPE_DIRECT;
        if (eeprom::word_value(word, comport_types, comport_type_count, &value)) {
            type = static_cast<uint8_t>(value);
        } else {
            report(first, std::string("COMPORT type=\"") + word + "\" " +
                              eeprom::words_reason(comport_types, comport_type_count));
            refused = true;
        }
    }
    refused |= read_text(element, "port", port, first);
    refused |= read_text(element, "description", description, first);
    // A baud rate is a positive number.
    uint32_t value = 0;
    if (read_number32(element, "rate", &value, 1, INT32_MAX, first))
        rate = static_cast<int32_t>(value);
    else
        refused |= xml_FindAttributeValue(element, "rate") != nullptr;
    return refused;
}

const char* Tcomport::getTypeName() const
{
    static const char* const names[] = {"direct", "modem", "lan", "tcp"};
    return type <= TYPE_TCP ? names[type] : "???";
}

// --- Tcomports -----------------------------------------------------------------

Tcomports::~Tcomports()
{
    clear();
}

void Tcomports::clear()
{
    delete_items<Tcomport>(items);
}

int Tcomports::parse(Txml_element element, Tmy_string* first)
{
    clear();
    int result = 0;
    for (Txml_element child = xml_FirstChildEntity(element); child; child = xml_NextEntity(child)) {
        if (!xml_IsEntity(child, "COMPORT")) {
            refuse_child(element, child, "its entries are COMPORT", first);
            result |= eeprom_result_error;
            continue;
        }
        Tcomport* comport = new (std::nothrow) Tcomport;
        if (!comport)
            return result | eeprom_result_error;
        // A port refused is not offered: it would open another port than written.
        if (comport->parse(child, first)) {
            delete comport;
            result |= eeprom_result_error;
            continue;
        }
        items.append(comport);
    }
    return result;
}

int Tcomports::count() const
{
    return items.count();
}

Tcomport* Tcomports::at(int index) const
{
    return index < 0 ? nullptr : static_cast<Tcomport*>(items.itemAt(index));
}

// --- Tstation ------------------------------------------------------------------

int Tstation::parse(Txml_element element)
{
    layout_32bit = false;
    field_error.clear();
    bool refused =
        xml_FindAttributeValue(element, "id") && !read_number32(element, "id", &id, INT32_MIN, UINT32_MAX, &field_error);
    refused |= read_text(element, "phone_nbr", phone_nbr, &field_error);
    refused |= read_text(element, "pin", pin, &field_error);
    refused |= read_text(element, "description", description, &field_error);
    refused |= read_text(element, "display_type", display_type, &field_error);
    if (xml_AttributeIs(element, "version", "klvr32")) {
        layout_32bit = true;
        log_printf("INFO  : version 32");
    }
    // A refused field compiles nothing: an id or PIN of another station, or a
    // station told apart from others by a cut text.
    int result = eeprom_result_error;
    if (refused)
        configuration.clear();
    else
        result = configuration.parseStation(element, id, pin, layout_32bit);
    if (result != 0)
        log_printf("ERROR : Erreur lors de la lecture du fichier de configuration ");
    return result;
}

const char* Tstation::firstError() const
{
    return field_error.c_str()[0] ? field_error.c_str() : configuration.firstError();
}

// --- Tstations -----------------------------------------------------------------

Tstations::~Tstations()
{
    clear();
}

void Tstations::clear()
{
    delete_items<Tstation>(items);
}

int Tstations::parse(Txml_element element, Tmy_string* first)
{
    clear();
    if (!element)
        return eeprom_result_error;
    int result = 0;
    for (Txml_element child = xml_FirstChildEntity(element); child; child = xml_NextEntity(child)) {
        if (!xml_IsEntity(child, "STATION")) {
            refuse_child(element, child, "its entries are STATION", first);
            result |= eeprom_result_error;
            continue;
        }
        Tstation* station = new (std::nothrow) Tstation;
        if (!station)
            return result | eeprom_result_error;
        result |= station->parse(child);
        items.append(station);
    }
    return result;
}

int Tstations::count() const
{
    return items.count();
}

Tstation* Tstations::at(int index) const
{
    return index < 0 ? nullptr : static_cast<Tstation*>(items.itemAt(index));
}

Tstation* Tstations::getFirst() const
{
    return static_cast<Tstation*>(items.first());
}

// --- Tsetup --------------------------------------------------------------------

Tsetup::Tsetup()
{
    std::memset(raw_paths, 0, sizeof raw_paths);
    std::memset(resolved_paths, 0, sizeof resolved_paths);
    get_current_dir(&base_directory);
    setDefaultPath(0, default_folder_data_bin);
    setDefaultPath(1, default_folder_data_xml);
}

bool setup_file_too_large(const char* path, Tmy_string* reason)
{
    if (!path)
        return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size <= static_cast<std::uintmax_t>(setup_file_max_bytes))
        return false;
    reason->printf("\"%s\" of %llu bytes is larger than a setup file (at most %lld bytes)", path,
                   static_cast<unsigned long long>(size), setup_file_max_bytes);
    return true;
}

int Tsetup::readFile(const char* path)
{
    Tmy_string too_large;
    if (setup_file_too_large(path, &too_large)) {
        log_printf("ERROR : %s", too_large.c_str());
        upload_error.assign(too_large.c_str());
        return eeprom_result_error;
    }
    myXMLdocument doc;
    Tfile_read_error error;
    Txml_element root = xml_LoadFile(path, &doc, &error);
    if (!root) {
        log_unreadable_file(path, error);
        upload_error.printf("the file %s", file_read_error_text(error).c_str());
        return eeprom_result_error;
    }
    log_printf("      : reading setup file \"%s\"", path);
    return parse(root);
}

int Tsetup::readText(const char* text)
{
    myXMLdocument doc;
    Tfile_read_error error;
    Txml_element root = xml_ParseText(text, &doc, &error);
    if (!root) {
        upload_error.printf("the setup text %s", file_read_error_text(error).c_str());
        log_printf("ERROR : %s", upload_error.c_str());
        log_printf("ERROR : unable to read setup text correctly");
        return eeprom_result_error;
    }
    return parse(root);
}

bool Tsetup::setPath(Txml_element element, int index, const char* raw)
{
    // A path goes into its field whole: a cut one names another folder. A
    // refused path leaves the one read before.
    if (std::strlen(raw) >= PATH_SIZE) {
        report(&setup_error, eeprom::room_refusal(xml_GetName(element), "path", raw, PATH_SIZE - 1));
        return true;
    }
    char resolved[PATH_SIZE];
    bool differs = false;
    if (resolvePath(raw, index, resolved, &differs)) {
        report(&setup_error, std::string(xml_GetName(element)) + " path=\"" + raw + "\" resolved against \"" +
                                 base_directory.c_str() + "\" takes more than " + std::to_string(PATH_SIZE - 1) +
                                 " bytes");
        return true;
    }
    std::memcpy(raw_paths[index], raw, std::strlen(raw) + 1);
    std::memcpy(resolved_paths[index], resolved, sizeof resolved);
    log_printf("%s = \"%s\"", path_keys[index], raw_paths[index]);
    if (differs)
        log_printf("%s = \"%s\"", path_keys[index], resolved_paths[index]);
    return false;
}

void Tsetup::setDefaultPath(int index, const char* raw)
{
    // The defaults are short paths under $HOME: a home too deep for them
    // leaves the path empty, and the first use names the folder it lacks.
    bool differs = false;
    if (text_copy_bounded(raw_paths[index], raw, PATH_SIZE) == 0 ||  // refused whole: the room is left empty
        resolvePath(raw_paths[index], index, resolved_paths[index], &differs))
        resolved_paths[index][0] = '\0';
}

bool Tsetup::resolvePath(const char* raw, int index, char (&resolved)[PATH_SIZE], bool* differs) const
{
    resolved[0] = '\0';
    *differs = false;
    if (raw[0] == '\0' && index >= always_resolved_paths)
        return false;
    // A Windows drive path becomes the same path under $HOME.
    Tmy_string local;
    local_path(&local, raw);
    if (is_absolute_path(local.c_str())) {
        *differs = std::strcmp(local.c_str(), raw) != 0;
        // Whole or refused (setPath names the room in bytes); nothing of a path that does not fit is kept.
        return text_copy_bounded(resolved, local.c_str(), PATH_SIZE) == 0 && local.c_str()[0];  // refused whole
    }
    *differs = true;
    return path_join(resolved, PATH_SIZE, base_directory.c_str(), local.c_str()) == 0 &&
           (base_directory.c_str()[0] || local.c_str()[0]);
}

int Tsetup::parse(Txml_element root)
{
    if (!root)
        return eeprom_result_error;
    stations.clear();
    comports.clear();
    std::memset(raw_paths, 0, sizeof raw_paths);
    std::memset(resolved_paths, 0, sizeof resolved_paths);
    setup_error.clear();
    int result = 0;
    for (Txml_element child = xml_FirstChildEntity(root); child; child = xml_NextEntity(child)) {
        const char* name = xml_GetName(child);
        const int index = path_index(name);
        if (index >= 0) {
            const char* path = xml_FindAttributeValue(child, "path");
            if (refuse_children(child, &setup_error) || (path && setPath(child, index, path)))
                result |= eeprom_result_error;
        } else if (std::strcmp(name, "COMPORTS") == 0) {
            result |= comports.parse(child, &setup_error);
        } else if (std::strcmp(name, "STATIONS") == 0) {
            result |= stations.parse(child, &setup_error);
        } else {
            refuse_child(root, child, "it holds PATH_DATA_BIN, PATH_DATA_XML, PATH_STATUS_LOG, PATH_SETUP_LOG, "
                                      "COMPORTS and STATIONS",
                         &setup_error);
            result |= eeprom_result_error;
        }
    }
    // A file without stations still gives its paths (the result viewer reads
    // no more), but nothing to upload: a measurement file is no setup file.
    upload_error.assign(stations.getFirst() ? setup_error.c_str()
                                            : "the file holds no STATIONS/STATION: it is no setup file");
    for (int i = 0; i < stations.count() && !upload_error.c_str()[0]; ++i)
        upload_error.assign(stations.at(i)->firstError());
    return result;
}

const char* Tsetup::getPath(const char* key) const
{
    const int index = path_index(key);
    return index < 0 ? empty_text : resolved_paths[index];
}

const char* Tsetup::getRawPath(const char* key) const
{
    const int index = path_index(key);
    return index < 0 ? empty_text : raw_paths[index];
}
