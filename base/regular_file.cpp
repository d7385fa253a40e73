/*
 * Opens, checks and reads files only when they are regular files, and turns a Tfile_read_error
 * into English or French text. Each opener stats the path before opening, so a folder, FIFO,
 * socket or device is refused without being opened. It then opens non-blocking, checks the
 * descriptor it got with fstat, and only then clears O_NONBLOCK and wraps it in a FILE. Every
 * failure goes through refuse, which fills the record and returns null, and every success resets
 * the record to its default. An optional hook, stored atomically by set_before_open_hook, is
 * called with the path just before each open.
 */
#include "base/regular_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A named constant because the same text is both the detail special_kind gives and the key french
// translates it by.
constexpr char kind_device[] = "device";

// Atomic so that set_before_open_hook may store a hook while other threads open files; null means
// no hook.
std::atomic<Tbefore_open_hook> before_open_hook{nullptr};

// Loads the hook once into a local, so the test and the call use the same value even if another
// thread stores a new hook in between.
void run_before_open_hook(const char* path)
{
    if (const Tbefore_open_hook hook = before_open_hook.load())
        hook(path);
}

Tfile_fault fault_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return Tfile_fault::none;
    return S_ISDIR(mode) ? Tfile_fault::folder : Tfile_fault::special;
}

// Any mode that is neither a FIFO nor a socket is named a device, for example a character or block
// device.
const char* special_kind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "FIFO";
    if (S_ISSOCK(mode))
        return "socket";
    return kind_device;
}

// Sets fault, error_number, at, limit and detail, and leaves place and subject as they were. A
// null record is skipped, and the null result lets an opener return this call directly.
FILE* refuse(Tfile_read_error* error, Tfile_fault fault, int error_number, std::string detail = std::string())
{
    if (error) {
        error->fault = fault;
        error->error_number = error_number;
        error->at = 0;
        error->limit = 0;
        error->detail = std::move(detail);
    }
    return nullptr;
}

// ENOENT and ENOTDIR both mean nothing is at the path, so both count as missing; any other errno
// counts as unreadable and is kept.
FILE* refuse_errno(Tfile_read_error* error, int error_number)
{
    return refuse(error, error_number == ENOENT || error_number == ENOTDIR ? Tfile_fault::missing
                                                                           : Tfile_fault::unreadable,
                  error_number);
}

// error_number is 0 and detail is the kind name; only the special fault's text reads that detail.
FILE* refuse_mode(Tfile_read_error* error, mode_t mode)
{
    return refuse(error, fault_of_mode(mode), 0, special_kind(mode));
}

// A writer says a folder as the system does ("Is a directory"), and names
// every other kind that is no regular file.
FILE* refuse_writing_mode(Tfile_read_error* error, mode_t mode)
{
    // A folder becomes unwritable with EISDIR, so file_write_error_text shows the system's own
    // text; other kinds are reported as special.
    if (S_ISDIR(mode))
        return refuse(error, Tfile_fault::unwritable, EISDIR);
    return refuse_mode(error, mode);
}

// The details that the readers give, in French.
std::string french(const std::string& detail)
{
    // Keyed by the English detail texts and compared by content. A detail with no row here is
    // shown in English unchanged.
    static const char* const texts[][2] = {
        {xml_fault_no_element, "aucun \xC3\xA9l\xC3\xA9ment"},
        {xml_fault_text_beside_root, "du texte \xC3\xA0 c\xC3\xB4t\xC3\xA9 de l'\xC3\xA9l\xC3\xA9ment racine"},
        {xml_fault_too_deep, "des \xC3\xA9l\xC3\xA9ments imbriqu\xC3\xA9s trop profond\xC3\xA9ment"},
        {xml_fault_attribute_twice, "un attribut donn\xC3\xA9 deux fois"},
        {xml_fault_doctype, "une d\xC3\xA9" "claration DOCTYPE"},
        {xml_fault_entity, "une r\xC3\xA9" "f\xC3\xA9rence d'entit\xC3\xA9 que XML ne d\xC3\xA9" "finit pas"},
        {xml_fault_character_reference,
         "une r\xC3\xA9" "f\xC3\xA9rence de caract\xC3\xA8re \xC3\xA0 aucun caract\xC3\xA8re XML"},
        {xml_fault_bare_ampersand, "un \"&\" qui ne commence aucune r\xC3\xA9" "f\xC3\xA9rence"},
        {xml_fault_lt_in_attribute, "un \"<\" dans la valeur d'un attribut"},
        {xml_fault_second_root, "un second \xC3\xA9l\xC3\xA9ment racine"},
        {xml_fault_not_utf8, "un autre encodage que l'UTF-8"},
        {xml_fault_character, "un caract\xC3\xA8re que XML ne permet pas"},
        {xml_fault_end_tag, "une balise de fin qui ne correspond pas \xC3\xA0 l'\xC3\xA9l\xC3\xA9ment ouvert"},
        {xml_fault_tag, "une balise que XML ne peut pas lire"},
        {file_fault_empty, "un fichier vide"},
        {kind_device, "p\xC3\xA9riph\xC3\xA9rique"},
    };
    for (const auto& text : texts)
        if (detail == text[0])
            return text[1];
    return detail;
}

// Why a text is no XML: where (line, element, attribute), the reason and what
// was found; without a reason, the byte where the parser stopped.
std::string no_xml_text(const Tfile_read_error& error, bool in_french)
{
    const Txml_place& place = error.place;
    std::string text;
    // A line of 0 means no place is known, so the text starts with the reason itself.
    if (place.line > 0) {
        text = (in_french ? "ligne " : "line ") + std::to_string(place.line);
        if (!place.element.empty()) {
            const std::string tag = "<" + place.element + ">";
            switch (place.spot) {
            case Txml_spot::content:
                text += (in_french ? ", dans " : ", in ") + tag;
                break;
            case Txml_spot::tag:
                text += (in_french ? ", dans la balise " : ", in the tag ") + tag;
                break;
            case Txml_spot::attribute:
                text += (in_french ? ", attribut \"" : ", attribute \"") + place.attribute +
                        (in_french ? "\" de " : "\" of ") + tag;
                break;
            case Txml_spot::after_root:
                text += (in_french ? ", apr\xC3\xA8s </" : ", after </") + place.element + ">";
                break;
            }
        }
        // French puts a space before the colon.
        text += in_french ? " : " : ": ";
    }
    if (error.detail.empty())
        return text + (in_french ? "erreur \xC3\xA0 l'octet " : "error at byte ") + std::to_string(error.at);
    text += in_french ? french(error.detail) : error.detail;
    // The subject, meaning what was found, follows the reason.
    if (!error.subject.empty())
        text += (in_french ? " : " : ": ") + error.subject;
    return text;
}

}  // namespace

// Gives a phrase that follows the file's name. For example, too_large with at 5000000 and limit
// 1048576 gives "is too large (5000000 bytes, at most 1048576)"; a fault outside the enum gives
// "".
std::string file_read_error_text(const Tfile_read_error& error)
{
    switch (error.fault) {
    case Tfile_fault::none:
        return "was read";
    case Tfile_fault::missing:
        return "does not exist";
    case Tfile_fault::folder:
        return "is a folder, not a file";
    case Tfile_fault::special:
        return "is a " + error.detail + ", not a regular file";
    case Tfile_fault::unreadable:
        return std::string("cannot be read: ") + std::strerror(error.error_number);
    case Tfile_fault::unwritable:
        return std::string("cannot be written: ") + std::strerror(error.error_number);
    case Tfile_fault::too_large:
        return "is too large (" + std::to_string(error.at) + " bytes, at most " + std::to_string(error.limit) + ")";
    case Tfile_fault::no_xml:
        return "is not XML (" + no_xml_text(error, false) + ")";
    case Tfile_fault::cut:
        return "is cut at byte " + std::to_string(error.at);
    case Tfile_fault::wrong_kind:
        return "is XML of another kind (its root is <" + error.detail + ">)";
    }
    return std::string();
}

std::string file_read_error_text_fr(const Tfile_read_error& error)
{
    switch (error.fault) {
    case Tfile_fault::none:
        return "il a \xC3\xA9t\xC3\xA9 lu";
    case Tfile_fault::missing:
        return "il n'existe pas";
    case Tfile_fault::folder:
        return "c'est un dossier, pas un fichier";
    case Tfile_fault::special:
        return "c'est un " + french(error.detail) + ", pas un fichier ordinaire";
    case Tfile_fault::unreadable:
        return std::string("il ne peut pas \xC3\xAAtre lu : ") + std::strerror(error.error_number);
    case Tfile_fault::unwritable:
        return std::string("il ne peut pas \xC3\xAAtre \xC3\xA9" "crit : ") + std::strerror(error.error_number);
    case Tfile_fault::too_large:
        return "il est trop grand (" + std::to_string(error.at) + " octets, au plus " + std::to_string(error.limit) +
               ")";
    case Tfile_fault::no_xml:
        return "ce n'est pas du XML (" + no_xml_text(error, true) + ")";
    case Tfile_fault::cut:
        return "il est coup\xC3\xA9 \xC3\xA0 l'octet " + std::to_string(error.at);
    case Tfile_fault::wrong_kind:
        return "c'est du XML d'une autre sorte (sa racine est <" + error.detail + ">)";
    }
    return std::string();
}

// unwritable gives the system text alone; other faults get "it " plus the read text, for example
// "it is a FIFO, not a regular file".
std::string file_write_error_text(const Tfile_read_error& error)
{
    if (error.fault == Tfile_fault::unwritable)
        return std::strerror(error.error_number);
    return "it " + file_read_error_text(error);
}

std::string file_write_error_text_fr(const Tfile_read_error& error)
{
    if (error.fault == Tfile_fault::unwritable)
        return std::strerror(error.error_number);
    // The French read texts already start with their own pronoun, so no prefix is added.
    return file_read_error_text_fr(error);
}

FILE* open_regular_file(const char* path, Tfile_read_error* error)
{
    // A null or empty path is reported as missing with ENOENT.
    if (!path || !*path)
        return refuse(error, Tfile_fault::missing, ENOENT);
    // Looked at first, so that a device is never opened (an open can act on it).
    struct stat info;
    // stat follows links, so a link to a regular file passes.
    if (stat(path, &info) != 0)
        return refuse_errno(error, errno);
    if (!S_ISREG(info.st_mode))
        return refuse_mode(error, info.st_mode);
    run_before_open_hook(path);
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO took the path's place after
    // the stat. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse_errno(error, errno);
    const int flags = fcntl(fd, F_GETFL);
    // fstat checks the file actually opened, so a swap after the stat is caught; blocking mode
    // comes back only once the file is known to be regular.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // errno is saved before close can change it.
        const int error_number = errno;
        close(fd);
        // A regular mode means fstat or fcntl failed, so its errno is reported; otherwise the kind
        // of the file actually opened is refused.
        return S_ISREG(info.st_mode) ? refuse_errno(error, error_number) : refuse_mode(error, info.st_mode);
    }
    // On success the FILE owns fd; on failure fd is still open and is closed here.
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        const int error_number = errno;
        close(fd);
        return refuse_errno(error, error_number);
    }
    if (error)
        *error = Tfile_read_error();
    return file;
}

bool refuse_unless_writable_path(const char* path, Tfile_read_error* error)
{
    // A missing path counts as unwritable, not missing, because a writer's report uses the
    // unwritable text.
    if (!path || !*path) {
        refuse(error, Tfile_fault::unwritable, ENOENT);
        return true;
    }
    // Looked at first, so that a device is never opened (an open can act on it).
    struct stat info;
    if (stat(path, &info) != 0) {
        const int error_number = errno;
        // Nothing there yet: the writer makes the file. A link that leads
        // nowhere is not followed to make one elsewhere.
        if (error_number == ENOENT && lstat(path, &info) != 0) {
            if (error)
                *error = Tfile_read_error();
            return false;
        }
        refuse(error, Tfile_fault::unwritable, error_number);
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        refuse_writing_mode(error, info.st_mode);
        return true;
    }
    if (error)
        *error = Tfile_read_error();
    return false;
}

void set_before_open_hook(Tbefore_open_hook hook)
{
    before_open_hook.store(hook);
}

void note_write_failure(Tfile_read_error* error, int error_number)
{
    refuse(error, Tfile_fault::unwritable, error_number);
}

FILE* open_regular_file_for_writing(const char* path, Twrite_mode mode, Tfile_read_error* error)
{
    if (refuse_unless_writable_path(path, error))
        return nullptr;
    // O_NONBLOCK makes opening a FIFO with no reader fail at once instead of waiting.
    int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // create_new adds O_EXCL, so an existing name fails with EEXIST; replace empties the file
    // later, after the checks.
    if (mode == Twrite_mode::append)
        flags |= O_APPEND;
    else if (mode == Twrite_mode::create_new)
        flags |= O_EXCL;
    // Without O_TRUNC: a file is emptied only once it is known to be a regular one.
    run_before_open_hook(path);
    // A new file gets 0666 under the umask.
    const int fd = open(path, flags, 0666);
    if (fd < 0)
        return refuse(error, Tfile_fault::unwritable, errno);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int error_number = errno;
        close(fd);
        return refuse(error, Tfile_fault::unwritable, error_number);
    }
    // The descriptor is closed before refusing, so nothing is left open.
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return refuse_writing_mode(error, info.st_mode);
    }
    const int open_flags = fcntl(fd, F_GETFL);
    // The file is truncated only in replace mode, and only after fstat has shown it is regular.
    if (open_flags < 0 || fcntl(fd, F_SETFL, open_flags & ~O_NONBLOCK) != 0 ||
        (mode == Twrite_mode::replace && ftruncate(fd, 0) != 0)) {
        const int error_number = errno;
        close(fd);
        return refuse(error, Tfile_fault::unwritable, error_number);
    }
    // "ab" matches the O_APPEND given to open; any other mode writes from the start.
    FILE* file = fdopen(fd, mode == Twrite_mode::append ? "ab" : "wb");
    if (!file) {
        const int error_number = errno;
        close(fd);
        return refuse(error, Tfile_fault::unwritable, error_number);
    }
    if (error)
        *error = Tfile_read_error();
    return file;
}

bool read_regular_file(const char* path, std::string* bytes, Tfile_read_error* error)
{
    // bytes must not be null. It is cleared first, so a failure always leaves it empty.
    bytes->clear();
    FILE* file = open_regular_file(path, error);
    // The opener has already filled the error record.
    if (!file)
        return false;
    // Reads in blocks of 64 KiB kept on the stack.
    char block[1u << 16];
    std::size_t got = 0;
    bool read = true;
    // A very large file can make append throw bad_alloc; it is reported as unreadable with ENOMEM.
    try {
        while ((got = std::fread(block, 1, sizeof block, file)) > 0)
            bytes->append(block, got);
    } catch (const std::bad_alloc&) {
        read = false;
        errno = ENOMEM;
    }
    // fread returns 0 both at the end and on an error, and ferror tells the two apart.
    read = read && !std::ferror(file);
    // errno is saved before fclose can change it.
    const int error_number = errno;
    std::fclose(file);
    if (!read) {
        bytes->clear();
        refuse(error, Tfile_fault::unreadable, error_number);
    }
    // Unlike the other functions in base/regular_file.cpp, true here means success.
    return read;
}
