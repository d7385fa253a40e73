#include "base/regular_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/my_string.h"
#include "base/paths.h"
#include "base/xml.h"
#include "tests/support/fifo_with_reader.h"
#include "tests/support/linked_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Every kind of name a file dialog can give, made in the test's own folder.
// A FIFO without a writer would block an ordinary open for good: the test
// would hang, not fail, if the readers opened it.
struct Tfile_kinds {
    Tfile_kinds()
    {
        EXPECT_TRUE(write_file_bytes(regular, "<A b=\"1\"/>"));
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        listening = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket_path.size() < sizeof address.sun_path) {
            socket_path.copy(address.sun_path, socket_path.size());
            bound = bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
    }
    ~Tfile_kinds()
    {
        if (listening >= 0)
            close(listening);
    }

    Ttemp_dir dir;
    std::string regular = dir.file("file.xml");
    std::string fifo = dir.file("fifo.xml");
    std::string socket_path = dir.file("s");
    int listening = -1;
    bool bound = false;
};

struct Tkind_case {
    std::string path;
    Tfile_fault fault;
    std::string english;
    std::string french;
};

std::vector<Tkind_case> refused_cases(const Tfile_kinds& kinds)
{
    std::vector<Tkind_case> cases = {
        {kinds.dir.file("missing.xml"), Tfile_fault::missing, "does not exist", "il n'existe pas"},
        {kinds.dir.file("missing/inner.xml"), Tfile_fault::missing, "does not exist", "il n'existe pas"},
        {"", Tfile_fault::missing, "does not exist", "il n'existe pas"},
        {kinds.dir.path(), Tfile_fault::folder, "is a folder, not a file", "c'est un dossier, pas un fichier"},
        {kinds.fifo, Tfile_fault::special, "is a FIFO, not a regular file",
         "c'est un FIFO, pas un fichier ordinaire"},
        {"/dev/null", Tfile_fault::special, "is a device, not a regular file",
         "c'est un p\xC3\xA9riph\xC3\xA9rique, pas un fichier ordinaire"},
    };
    if (kinds.bound)
        cases.push_back({kinds.socket_path, Tfile_fault::special, "is a socket, not a regular file",
                         "c'est un socket, pas un fichier ordinaire"});
    return cases;
}

}  // namespace

TEST(open_regular_file, OpensARegularFileAndRefusesEveryOtherKindWithItsReason)
{
    Tfile_kinds kinds;
    Tfile_read_error error;
    error.fault = Tfile_fault::cut;
    FILE* file = open_regular_file(kinds.regular.c_str(), &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error.fault, Tfile_fault::none);
    char bytes[16] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 10u);  // read as blocking again
    EXPECT_STREQ(bytes, "<A b=\"1\"/>");
    std::fclose(file);

    for (const Tkind_case& refused : refused_cases(kinds)) {
        SCOPED_TRACE(refused.path);
        error = Tfile_read_error();
        EXPECT_EQ(open_regular_file(refused.path.c_str(), &error), nullptr);
        EXPECT_EQ(error.fault, refused.fault);
        EXPECT_EQ(file_read_error_text(error), refused.english);
        EXPECT_EQ(file_read_error_text_fr(error), refused.french);
        EXPECT_EQ(open_regular_file(refused.path.c_str(), nullptr), nullptr);
    }
    EXPECT_EQ(open_regular_file(nullptr, &error), nullptr);
    EXPECT_EQ(error.fault, Tfile_fault::missing);
}

TEST(open_regular_file, AFileThatCannotBeOpenedSaysWhy)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a file without read permission";
    Ttemp_dir dir;
    const std::string locked = dir.file("locked.xml");
    ASSERT_TRUE(write_file_bytes(locked, "x"));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    Tfile_read_error error;
    EXPECT_EQ(open_regular_file(locked.c_str(), &error), nullptr);
    EXPECT_EQ(error.fault, Tfile_fault::unreadable);
    EXPECT_EQ(file_read_error_text(error), "cannot be read: Permission denied");
}

// The two whole-file readers of the base library refuse every kind the same way.
TEST(open_regular_file, TextAndXmlLoadsRefuseEveryKindThatIsNoRegularFile)
{
    Tfile_kinds kinds;
    Tmy_string text;
    Tfile_read_error error;
    EXPECT_EQ(text.loadFile(kinds.regular.c_str(), &error), 0);
    EXPECT_STREQ(text.c_str(), "<A b=\"1\"/>");
    myXMLdocument document;
    EXPECT_STREQ(xml_GetName(xml_LoadFile(kinds.regular.c_str(), &document, &error)), "A");
    EXPECT_EQ(error.fault, Tfile_fault::none);
    for (const Tkind_case& refused : refused_cases(kinds)) {
        SCOPED_TRACE(refused.path);
        text.assign("previous");
        EXPECT_EQ(text.loadFile(refused.path.c_str(), &error), 1);
        EXPECT_EQ(text.length(), 0u);
        EXPECT_EQ(error.fault, refused.fault);
        EXPECT_EQ(xml_LoadFile(refused.path.c_str(), &document, &error), nullptr);
        EXPECT_EQ(document.root, nullptr);
        EXPECT_EQ(file_read_error_text(error), refused.english);
    }
}

// What the XML load says of a regular file it cannot take.
TEST(xml_LoadFile, SaysWhyATextIsNoXmlDocument)
{
    Ttemp_dir dir;
    const struct {
        std::string text;
        std::string english;
        std::string french;
    } cases[] = {
        {"", "is not XML (an empty file)", "ce n'est pas du XML (un fichier vide)"},
        {"plain words", "is not XML (line 1: text beside the root element)",
         "ce n'est pas du XML (ligne 1 : du texte \xC3\xA0 c\xC3\xB4t\xC3\xA9 de l'\xC3\xA9l\xC3\xA9ment racine)"},
        {"<A>\n<B></A>", "is not XML (line 2, in <B>: an end tag that does not match the open element: </A>)",
         "ce n'est pas du XML (ligne 2, dans <B> : une balise de fin qui ne correspond pas \xC3\xA0 "
         "l'\xC3\xA9l\xC3\xA9ment ouvert : </A>)"},
        {"<A>\n\n<1/></A>", "is not XML (line 3: error at byte 6)",
         "ce n'est pas du XML (ligne 3 : erreur \xC3\xA0 l'octet 6)"},
        {"<A><B>", "is cut at byte 6", "il est coup\xC3\xA9 \xC3\xA0 l'octet 6"},
        {"<A x=\"1\"\n   x=\"2\"/>", "is not XML (line 2, attribute \"x\" of <A>: an attribute given twice)",
         "ce n'est pas du XML (ligne 2, attribut \"x\" de <A> : un attribut donn\xC3\xA9 deux fois)"},
        {"<R><A b=\"1\"/></R>\n<B/>", "is not XML (line 2, after </R>: a second root element: <B>)",
         "ce n'est pas du XML (ligne 2, apr\xC3\xA8s </R> : un second \xC3\xA9l\xC3\xA9ment racine : <B>)"},
        {"<A b='1'c='2'/>", "is not XML (line 1, in the tag <A>: a tag XML cannot read)",
         "ce n'est pas du XML (ligne 1, dans la balise <A> : une balise que XML ne peut pas lire)"},
        {"<!-- nothing -->", "is not XML (no element)", "ce n'est pas du XML (aucun \xC3\xA9l\xC3\xA9ment)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.file("case.xml");
        ASSERT_TRUE(write_file_bytes(path, c.text));
        myXMLdocument document;
        Tfile_read_error error;
        EXPECT_EQ(xml_LoadFile(path.c_str(), &document, &error), nullptr);
        EXPECT_EQ(file_read_error_text(error), c.english);
        EXPECT_EQ(file_read_error_text_fr(error), c.french);
    }
}

namespace {

// What stands at a path, to see that a refused write left it alone.
std::string kind_at(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return "nothing";
    if (S_ISFIFO(info.st_mode))
        return "FIFO";
    if (S_ISDIR(info.st_mode))
        return "folder";
    if (S_ISSOCK(info.st_mode))
        return "socket";
    if (S_ISCHR(info.st_mode))
        return "device";
    return S_ISREG(info.st_mode) ? "file" : "other";
}

}  // namespace

// Every writer opens through one check: a FIFO, a device, a socket or a
// folder is refused at once, named, and left as it was. The FIFO has a
// reader, so that a writer that opened it anyway would not block the test
// but put its bytes into it.
TEST(open_regular_file_for_writing, RefusesEveryKindThatIsNoRegularFileInEveryModeAndLeavesItAlone)
{
    Tfile_kinds kinds;
    const int reader = open(kinds.fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    struct Twrite_case {
        std::string path;
        Tfile_fault fault;
        std::string said;
    };
    std::vector<Twrite_case> cases = {
        {kinds.fifo, Tfile_fault::special, "it is a FIFO, not a regular file"},
        {"/dev/null", Tfile_fault::special, "it is a device, not a regular file"},
        {kinds.dir.path(), Tfile_fault::unwritable, "Is a directory"},
    };
    if (kinds.bound)
        cases.push_back({kinds.socket_path, Tfile_fault::special, "it is a socket, not a regular file"});
    for (const Twrite_case& refused : cases) {
        SCOPED_TRACE(refused.path);
        const std::string before = kind_at(refused.path);
        for (Twrite_mode mode : {Twrite_mode::replace, Twrite_mode::append, Twrite_mode::create_new}) {
            Tfile_read_error error;
            FILE* file = open_regular_file_for_writing(refused.path.c_str(), mode, &error);
            EXPECT_EQ(file, nullptr);
            if (file)
                std::fclose(file);
            EXPECT_EQ(error.fault, refused.fault);
            EXPECT_EQ(file_write_error_text(error), refused.said);
        }
        Tfile_read_error error;
        EXPECT_TRUE(write_file_replacing(refused.path.c_str(), "image", 5, &error));
        EXPECT_EQ(error.fault, refused.fault);
        EXPECT_EQ(file_write_error_text(error), refused.said);
        EXPECT_EQ(kind_at(refused.path), before);
    }
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "bytes went into the FIFO";
    close(reader);
    EXPECT_EQ(file_write_error_text_fr([&] {
                  Tfile_read_error error;
                  open_regular_file_for_writing(kinds.fifo.c_str(), Twrite_mode::append, &error);
                  return error;
              }()),
              "c'est un FIFO, pas un fichier ordinaire");
}

// A regular file, or none, is written as the mode says.
TEST(open_regular_file_for_writing, WritesARegularFileAsItsModeSays)
{
    Ttemp_dir dir;
    const std::string path = dir.file("day.log");
    auto write_with = [&](Twrite_mode mode, const char* text, Tfile_read_error* error) {
        FILE* file = open_regular_file_for_writing(path.c_str(), mode, error);
        if (!file)
            return false;
        const bool written = std::fputs(text, file) >= 0;
        return std::fclose(file) == 0 && written;
    };
    Tfile_read_error error;
    ASSERT_TRUE(write_with(Twrite_mode::append, "first\n", &error));  // made
    EXPECT_EQ(error.fault, Tfile_fault::none);
    ASSERT_TRUE(write_with(Twrite_mode::append, "second\n", &error));
    EXPECT_EQ(read_file_bytes(path), "first\nsecond\n");
    EXPECT_FALSE(write_with(Twrite_mode::create_new, "never\n", &error));
    EXPECT_EQ(error.fault, Tfile_fault::unwritable);
    EXPECT_EQ(error.error_number, EEXIST);
    EXPECT_EQ(read_file_bytes(path), "first\nsecond\n");
    ASSERT_TRUE(write_with(Twrite_mode::replace, "afresh\n", &error));
    EXPECT_EQ(read_file_bytes(path), "afresh\n");
    EXPECT_FALSE(open_regular_file_for_writing(dir.file("no/such/folder.log").c_str(), Twrite_mode::replace, &error));
    EXPECT_EQ(file_write_error_text(error), "No such file or directory");
    // A link that leads nowhere is not followed to make a file elsewhere.
    ASSERT_EQ(symlink(dir.file("elsewhere.log").c_str(), dir.file("link.log").c_str()), 0);
    EXPECT_FALSE(open_regular_file_for_writing(dir.file("link.log").c_str(), Twrite_mode::append, &error));
    EXPECT_EQ(file_write_error_text(error), "No such file or directory");
    EXPECT_EQ(kind_at(dir.file("elsewhere.log")), "nothing");
}

// A file larger than its reader takes is refused before it is read, with its
// size as the reason; so is one larger than a string can hold, which was
// read as a failed read before.
TEST(Tmy_string_loadFile, AFileLargerThanItsBoundIsRefusedWithItsSize)
{
    Ttemp_dir dir;
    const std::string path = dir.file("large.dat");
    ASSERT_TRUE(write_file_bytes(path, std::string(100, 'x')));
    Tmy_string text;
    Tfile_read_error error;
    EXPECT_EQ(text.loadFile(path.c_str(), &error, 100), 0);
    EXPECT_EQ(text.length(), 100u);
    EXPECT_EQ(text.loadFile(path.c_str(), &error, 99), 1);
    EXPECT_EQ(text.length(), 0u);
    EXPECT_EQ(error.fault, Tfile_fault::too_large);
    EXPECT_EQ(file_read_error_text(error), "is too large (100 bytes, at most 99)");
    EXPECT_EQ(file_read_error_text_fr(error), "il est trop grand (100 octets, au plus 99)");

    // 4 GiB, without a byte on the disk.
    ASSERT_EQ(truncate(path.c_str(), 1LL << 32), 0);
    EXPECT_EQ(text.loadFile(path.c_str(), &error), 1);
    EXPECT_EQ(error.fault, Tfile_fault::too_large);
    EXPECT_EQ(file_read_error_text(error), "is too large (4294967296 bytes, at most 4294967294)");
}

namespace {

// What another process may put in the place of a file in the moment between
// a reader's or writer's look at the path and its open: made once, by the
// hook, for the path given.
class Tswapped_before_open {
public:
    enum class Tkind { fifo, folder };

    Tswapped_before_open(std::string path_, Tkind kind_) : path(std::move(path_)), kind(kind_)
    {
        running = this;
        set_before_open_hook(&swap);
    }
    ~Tswapped_before_open()
    {
        set_before_open_hook(nullptr);
        running = nullptr;
    }
    Tswapped_before_open(const Tswapped_before_open&) = delete;
    Tswapped_before_open& operator=(const Tswapped_before_open&) = delete;

    // The swap was made.
    bool made() const { return done; }
    // Nothing went into the FIFO put in place (true for a folder).
    bool fifoUntouched() const { return !fifo || fifo->untouched(); }

private:
    static void swap(const char* at)
    {
        Tswapped_before_open* self = running;
        if (!self || self->done || self->path != at)
            return;
        std::remove(at);
        if (self->kind == Tkind::fifo) {
            // With a reader of its own: a writer that opened it anyway does not block.
            self->fifo = std::make_unique<Tfifo_with_reader>(at);
            self->done = self->fifo->made();
        } else {
            self->done = mkdir(at, 0700) == 0;
        }
    }

    static inline Tswapped_before_open* running = nullptr;
    std::string path;
    Tkind kind;
    std::unique_ptr<Tfifo_with_reader> fifo;
    bool done = false;
};

}  // namespace

// A regular file that another kind takes the place of between the look at
// the path and its open is refused by what the open found, as if it had
// been there at the look: neither read as an empty stream nor written into.
TEST(open_regular_file, AFileSwappedForAnotherKindBeforeTheOpenIsRefusedByWhatWasOpened)
{
    using Tkind = Tswapped_before_open::Tkind;
    enum class Tuse { read, replace, append };
    const struct {
        const char* name;
        Tuse use;
        Tkind kind;
        Tfile_fault fault;
        const char* said;
    } cases[] = {
        {"read, a FIFO", Tuse::read, Tkind::fifo, Tfile_fault::special, "is a FIFO, not a regular file"},
        {"read, a folder", Tuse::read, Tkind::folder, Tfile_fault::folder, "is a folder, not a file"},
        {"replaced, a FIFO", Tuse::replace, Tkind::fifo, Tfile_fault::special, "it is a FIFO, not a regular file"},
        {"appended to, a FIFO", Tuse::append, Tkind::fifo, Tfile_fault::special, "it is a FIFO, not a regular file"},
        {"replaced, a folder", Tuse::replace, Tkind::folder, Tfile_fault::unwritable, "Is a directory"},
        {"appended to, a folder", Tuse::append, Tkind::folder, Tfile_fault::unwritable, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        const std::string path = dir.file("data.xml");
        ASSERT_TRUE(write_file_bytes(path, "<A/>"));
        Tswapped_before_open swapped(path, c.kind);
        Tfile_read_error error;
        FILE* file = c.use == Tuse::read ? open_regular_file(path.c_str(), &error)
                                         : open_regular_file_for_writing(
                                               path.c_str(), c.use == Tuse::append ? Twrite_mode::append : Twrite_mode::replace,
                                               &error);
        ASSERT_TRUE(swapped.made());
        EXPECT_EQ(file, nullptr);
        if (file)
            std::fclose(file);
        EXPECT_EQ(error.fault, c.fault);
        EXPECT_EQ(c.use == Tuse::read ? file_read_error_text(error) : file_write_error_text(error), c.said);
        EXPECT_TRUE(swapped.fifoUntouched());
        EXPECT_EQ(kind_at(path), c.kind == Tkind::fifo ? "FIFO" : "folder");
    }
}

// The writers that write a file in place follow a link to it: the file gets
// the bytes, keeps its mode and owner, and the link stays. A writer that
// makes a new file takes a link at the name as a file that exists.
TEST(open_regular_file_for_writing, WritesTheFileBehindALinkInPlaceAndKeepsTheLink)
{
    const struct {
        Twrite_mode mode;
        const char* written;
        const char* after;
    } cases[] = {
        {Twrite_mode::replace, "afresh", "afresh"},
        {Twrite_mode::append, " more", "old line more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        Ttemp_dir dir;
        Tlinked_file linked(dir.path(), "day.log", "old line");
        ASSERT_TRUE(linked.made());
        Tfile_read_error error;
        FILE* file = open_regular_file_for_writing(linked.path().c_str(), c.mode, &error);
        ASSERT_NE(file, nullptr) << file_write_error_text(error);
        EXPECT_GE(std::fputs(c.written, file), 0);
        EXPECT_EQ(std::fclose(file), 0);
        EXPECT_EQ(linked.lost(), "");
        EXPECT_EQ(read_file_bytes(linked.file()), c.after);
    }
    Ttemp_dir dir;
    Tlinked_file linked(dir.path(), "record.trans", "earlier record");
    ASSERT_TRUE(linked.made());
    Tfile_read_error error;
    EXPECT_EQ(open_regular_file_for_writing(linked.path().c_str(), Twrite_mode::create_new, &error), nullptr);
    EXPECT_EQ(error.error_number, EEXIST);
    EXPECT_EQ(linked.changed(), "");
}

// A link that leads nowhere is refused in every mode, by every writer, and
// nothing is made where it points.
TEST(open_regular_file_for_writing, ALinkThatLeadsNowhereIsRefusedInEveryModeAndMakesNothing)
{
    Ttemp_dir dir;
    const std::string link = dir.file("link.log");
    for (const std::string& target : {dir.file("elsewhere.log"), std::string("relative.log")}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        for (Twrite_mode mode : {Twrite_mode::replace, Twrite_mode::append, Twrite_mode::create_new}) {
            Tfile_read_error error;
            FILE* file = open_regular_file_for_writing(link.c_str(), mode, &error);
            EXPECT_EQ(file, nullptr);
            if (file)
                std::fclose(file);
            EXPECT_EQ(error.fault, Tfile_fault::unwritable);
            EXPECT_EQ(error.error_number, ENOENT);
        }
        Tfile_read_error error;
        EXPECT_TRUE(write_file_replacing(link.c_str(), "x", 1, &error));
        EXPECT_EQ(error.error_number, ENOENT);
        EXPECT_EQ(kind_at(dir.file("elsewhere.log")), "nothing");
        EXPECT_EQ(kind_at(dir.file("relative.log")), "nothing");
        EXPECT_EQ(std::remove(link.c_str()), 0);
    }
}
