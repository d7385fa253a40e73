#include "base/paths.h"
#include "base/regular_file.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/my_string.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

TEST(Paths, Join)
{
    char buf[64];
    const struct {
        const char* dir;
        const char* name;
        const char* joined;
    } cases[] = {
        {"c:/data/", "/x.xml", "c:/data/x.xml"},
        {"c:\\data", "x.xml", "c:\\data/x.xml"},
        {"/data", "x.xml", "/data/x.xml"},
        {"/data/", "x.xml", "/data/x.xml"},
        {"", "x.xml", "x.xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_join(buf, sizeof buf, c.dir, c.name), static_cast<int>(std::string(c.joined).size()));
        EXPECT_STREQ(buf, c.joined);
    }
    char tiny[8] = "keep";
    EXPECT_EQ(path_join(tiny, sizeof tiny, "abc", "def"), 0);
    EXPECT_STREQ(tiny, "keep");
}

// Paths of setup files and defaults: a drive path goes under $HOME with '/'
// for each backslash; other paths only change their backslashes.
TEST(Paths, LocalPathPutsDrivePathsUnderHome)
{
    Ttemp_home home;
    const std::string h = home.path();
    const struct {
        const char* given;
        std::string local;
    } cases[] = {
        {"c:\\vornhal\\data_bin", h + "/vornhal/data_bin"},
        {"D:/vornhal/data_xml/", h + "/vornhal/data_xml/"},
        {"c:\\", h},
        {"c:", h},
        {"e:x\\y", h + "/x/y"},
        {"/var/data", "/var/data"},
        {"results\\2026", "results/2026"},
        {"1:x", "1:x"},
        {"", ""},
    };
    Tmy_string out;
    for (const auto& c : cases) {
        local_path(&out, c.given);
        EXPECT_EQ(std::string(out.c_str()), c.local) << c.given;
    }
    local_path(&out, nullptr);
    EXPECT_STREQ(out.c_str(), "");
    local_path(nullptr, "c:\\x");

    Ttemp_home no_home(Ttemp_home::unset);
    local_path(&out, "c:\\vornhal\\data_bin");
    EXPECT_STREQ(out.c_str(), "vornhal/data_bin");  // under the working folder
}

TEST(Paths, MakeDirPathCreatesEveryLevel)
{
    Ttemp_dir dir;
    const std::string deep = dir.path() + "/a/b\\c/";
    EXPECT_FALSE(make_dir_path(deep.c_str()));
    struct stat info;
    EXPECT_EQ(stat((dir.path() + "/a/b/c").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_FALSE(make_dir_path(deep.c_str()));  // existing levels are fine
    ASSERT_TRUE(write_file_bytes(dir.file("file"), "x"));
    EXPECT_TRUE(make_dir_path((dir.path() + "/file/sub").c_str()));
    EXPECT_TRUE(make_dir_path(nullptr));
}

TEST(Paths, AbsoluteAndSplitting)
{
    EXPECT_FALSE(is_absolute_path("/"));
    EXPECT_TRUE(is_absolute_path("c:"));
    EXPECT_TRUE(is_absolute_path("\\srv"));
    EXPECT_TRUE(is_absolute_path("/home"));
    EXPECT_FALSE(is_absolute_path("data/x"));

    char buf[16];
    EXPECT_EQ(path_file_name(buf, sizeof buf, "c:\\dir/name.xml"), 8);
    EXPECT_STREQ(buf, "name.xml");
    EXPECT_EQ(path_file_name(buf, 4, "/d/name.xml"), 0);
    EXPECT_STREQ(buf, "nam");
    EXPECT_EQ(path_directory(buf, sizeof buf, "/d/e/name.xml"), 5);
    EXPECT_STREQ(buf, "/d/e/");
    EXPECT_EQ(path_directory(buf, sizeof buf, "name.xml"), 0);
    EXPECT_STREQ(buf, "");
    char p1[] = "c:\\";
    path_strip_trailing_separators(p1);
    EXPECT_STREQ(p1, "c:");
    char p2[] = "/";
    path_strip_trailing_separators(p2);
    EXPECT_STREQ(p2, "/");
    char p3[] = "/a/b//";
    path_strip_trailing_separators(p3);
    EXPECT_STREQ(p3, "/a/b");
}

TEST(Paths, CurrentDirectoryHasNoFixedLimit)
{
    Ttemp_dir dir;
    std::string deep = dir.path();
    for (int i = 0; i < 12; ++i)
        deep += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_FALSE(make_dir_path(deep.c_str()));
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    Tmy_string cwd;
    get_current_dir(&cwd);
    ASSERT_EQ(chdir(before), 0);
    free(before);
    EXPECT_GT(cwd.length(), 700u);
    EXPECT_EQ(std::string(cwd.c_str()), deep);
}

TEST(Paths, FileSizeKeepsThePosition)
{
    Ttemp_dir dir;
    ASSERT_TRUE(write_file_bytes(dir.file("f"), "0123456789"));
    FILE* f = fopen(dir.file("f").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 3, SEEK_SET);
    EXPECT_EQ(file_size(f), 10);
    EXPECT_EQ(ftell(f), 3);
    fclose(f);
    EXPECT_EQ(file_size(nullptr), 0);
}

TEST(Paths, FreeFileNameSkipsFilesAndFoldersAndMakesNothing)
{
    Ttemp_dir dir;
    const std::string wanted = dir.file("tmpCOM3.bin");
    EXPECT_EQ(free_file_name(wanted.c_str()), wanted);
    ASSERT_TRUE(write_file_bytes(wanted, "kept"));
    EXPECT_EQ(free_file_name(wanted.c_str()), dir.file("tmpCOM3_2.bin"));
    ASSERT_EQ(mkdir(dir.file("tmpCOM3_2.bin").c_str(), 0700), 0);
    EXPECT_EQ(free_file_name(wanted.c_str()), dir.file("tmpCOM3_3.bin"));
    EXPECT_EQ(access(dir.file("tmpCOM3_3.bin").c_str(), F_OK), -1);
    EXPECT_EQ(read_file_bytes(wanted), "kept");
}

TEST(Paths, PlaceFileNeverReplacesAFileAndTakesTheNextFreeNumberedName)
{
    Ttemp_dir dir;
    const std::string wanted = dir.file("a.b/download_1.bin");
    ASSERT_FALSE(make_dir_path(dir.file("a.b").c_str()));
    char placed[512];
    struct Tcase {
        const char* content;
        const char* name;  // where it lands
    };
    // A folder of the next name is taken as well: nothing is written into it.
    ASSERT_EQ(mkdir(dir.file("a.b/download_1_3.bin").c_str(), 0700), 0);
    const Tcase cases[] = {{"first", "download_1.bin"}, {"second", "download_1_2.bin"}, {"third", "download_1_4.bin"}};
    for (const Tcase& c : cases) {
        ASSERT_TRUE(write_file_bytes(dir.file("tmp"), c.content));
        ASSERT_FALSE(place_file(dir.file("tmp").c_str(), wanted.c_str(), placed, sizeof placed)) << c.name;
        EXPECT_EQ(std::string(placed), dir.file(std::string("a.b/") + c.name));
        EXPECT_EQ(access(dir.file("tmp").c_str(), F_OK), -1) << "the temporary file is moved, not copied";
    }
    for (const Tcase& c : cases)
        EXPECT_EQ(read_file_bytes(dir.file(std::string("a.b/") + c.name)), c.content);

    // A name without extension gets the number at its end; a dot in a folder
    // name is no extension.
    ASSERT_TRUE(write_file_bytes(dir.file("a.b/plain"), "kept"));
    ASSERT_TRUE(write_file_bytes(dir.file("tmp"), "new"));
    ASSERT_FALSE(place_file(dir.file("tmp").c_str(), dir.file("a.b/plain").c_str(), placed, sizeof placed));
    EXPECT_EQ(std::string(placed), dir.file("a.b/plain_2"));
    EXPECT_EQ(read_file_bytes(dir.file("a.b/plain")), "kept");

    // A missing temporary file or a folder that does not exist fail; nothing is made.
    EXPECT_TRUE(place_file(dir.file("missing").c_str(), wanted.c_str(), placed, sizeof placed));
    EXPECT_STREQ(placed, "");
    ASSERT_TRUE(write_file_bytes(dir.file("tmp"), "x"));
    EXPECT_TRUE(place_file(dir.file("tmp").c_str(), dir.file("none/f.bin").c_str(), placed, sizeof placed));
    EXPECT_EQ(read_file_bytes(dir.file("tmp")), "x");
}

namespace {

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The temporary file has a name of its own: a user's file or a link of the
// name "<file>.tmp" is neither replaced nor followed, and every failure
// leaves the file as it was and no temporary behind.
TEST(Paths, WriteFileReplacingTouchesNoOtherFile)
{
    Ttemp_dir dir;
    const std::string target = dir.file("table.txt");
    ASSERT_TRUE(write_file_bytes(target + ".tmp", "the user's own file"));
    ASSERT_TRUE(write_file_bytes(dir.file("elsewhere"), "not to be written"));
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), (target + ".part").c_str()), 0);
    const std::vector<std::string> others = names_in(dir.path());

    ASSERT_TRUE(write_file_bytes(target, "old"));
    EXPECT_FALSE(write_file_replacing(target.c_str(), "new text", 8, nullptr));
    EXPECT_EQ(read_file_bytes(target), "new text");
    EXPECT_EQ(read_file_bytes(target + ".tmp"), "the user's own file");
    EXPECT_EQ(read_file_bytes(dir.file("elsewhere")), "not to be written");
    std::vector<std::string> expected = others;
    expected.push_back("table.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);

    // A write that the disk refuses, and a rename onto a folder.
    {
        Tfile_size_limit full(4);
        ASSERT_TRUE(full.applied());
        Tfile_read_error error;
        EXPECT_TRUE(write_file_replacing(target.c_str(), "longer than four", 16, &error));
        EXPECT_EQ(error.fault, Tfile_fault::unwritable);
        EXPECT_EQ(error.error_number, EFBIG);
    }
    EXPECT_EQ(read_file_bytes(target), "new text");
    ASSERT_TRUE(make_dir_path(dir.file("folder/inside").c_str()) == false);
    Tfile_read_error error;
    EXPECT_TRUE(write_file_replacing(dir.file("folder").c_str(), "x", 1, &error));
    EXPECT_EQ(error.fault, Tfile_fault::unwritable);
    EXPECT_EQ(error.error_number, EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder/inside")));
    expected.push_back("folder");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
    EXPECT_TRUE(write_file_replacing(dir.file("none/f.txt").c_str(), "x", 1, &error));
    EXPECT_EQ(error.fault, Tfile_fault::unwritable);
    EXPECT_EQ(error.error_number, ENOENT);
    EXPECT_TRUE(write_file_replacing("", "x", 1, &error));
    EXPECT_EQ(error.fault, Tfile_fault::unwritable);
}

namespace {

std::string octal(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(mode));
    return text;
}

// Every name under folder, in order, with its kind: a link with the text it
// holds, a file with its mode and bytes; links are not followed.
std::string tree_of(const std::string& folder)
{
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        std::string line = path.substr(folder.size());
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            line += " gone";
        } else if (S_ISLNK(info.st_mode)) {
            line += " -> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (S_ISREG(info.st_mode)) {
            line += " " + octal(info.st_mode & 07777) + " " + read_file_bytes(path);
        } else {
            line += "/";
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string tree;
    for (const std::string& line : lines)
        tree += line + "\n";
    return tree;
}

mode_t mode_of(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The process's umask while it lives.
class Tscoped_umask {
public:
    explicit Tscoped_umask(mode_t mask) : before(umask(mask)) {}
    ~Tscoped_umask() { umask(before); }
    Tscoped_umask(const Tscoped_umask&) = delete;
    Tscoped_umask& operator=(const Tscoped_umask&) = delete;

private:
    mode_t before;
};

// The ways to the file real/data.txt of a test's folder that a person may
// have made: each makes its links and gives the path a program is given.
struct Tway_to_file {
    const char* name;
    std::string (*make)(const Ttemp_dir& dir);
};

const Tway_to_file ways_to_file[] = {
    {"the file itself", [](const Ttemp_dir& dir) { return dir.file("real/data.txt"); }},
    {"an absolute link from another folder",
     [](const Ttemp_dir& dir) {
         EXPECT_EQ(symlink(dir.file("real/data.txt").c_str(), dir.file("a/link.txt").c_str()), 0);
         return dir.file("a/link.txt");
     }},
    {"a relative link from another folder",
     [](const Ttemp_dir& dir) {
         EXPECT_EQ(symlink("../real/data.txt", dir.file("a/link.txt").c_str()), 0);
         return dir.file("a/link.txt");
     }},
    {"a relative link beside the file",
     [](const Ttemp_dir& dir) {
         EXPECT_EQ(symlink("data.txt", dir.file("real/alias.txt").c_str()), 0);
         return dir.file("real/alias.txt");
     }},
    {"a chain of a relative and an absolute link",
     [](const Ttemp_dir& dir) {
         EXPECT_EQ(symlink("../b/next.txt", dir.file("a/link.txt").c_str()), 0);
         EXPECT_EQ(symlink(dir.file("real/data.txt").c_str(), dir.file("b/next.txt").c_str()), 0);
         return dir.file("a/link.txt");
     }},
    {"the file in a linked folder",
     [](const Ttemp_dir& dir) {
         EXPECT_EQ(symlink("real", dir.file("c").c_str()), 0);
         return dir.file("c/data.txt");
     }},
};

constexpr mode_t kept_modes[] = {0600, 0640, 0755, 0444};

// The file real/data.txt of mode in a fresh folder with the folders a and b,
// reached by way; path is what a program is given.
struct Tset_up_file {
    Tset_up_file(const Tway_to_file& way, mode_t mode)
    {
        made = mkdir(dir.file("real").c_str(), 0700) == 0 && mkdir(dir.file("a").c_str(), 0700) == 0 &&
               mkdir(dir.file("b").c_str(), 0700) == 0 && write_file_bytes(file, "old") &&
               chmod(file.c_str(), mode) == 0;
        path = way.make(dir);
    }
    Ttemp_dir dir;
    std::string file = dir.file("real/data.txt");
    std::string path;
    bool made = false;
};

}  // namespace

// A save through any way a person may have made to a file gives that file
// the bytes and keeps its mode: every link stays as it was, no file takes a
// link's place and no temporary is left in any folder.
TEST(WriteFileReplacing, TheFileBehindEveryWayGetsTheBytesAndKeepsItsModeAndTheLinksStay)
{
    for (const Tway_to_file& way : ways_to_file) {
        for (mode_t mode : kept_modes) {
            SCOPED_TRACE(std::string(way.name) + ", mode " + std::to_string(mode));
            Tset_up_file set_up(way, mode);
            ASSERT_TRUE(set_up.made);
            // What the folder holds afterwards: the same, with the file's new bytes.
            std::string expected = tree_of(set_up.dir.path());
            const std::string old_line = "/real/data.txt " + octal(mode) + " old\n";
            const std::size_t at = expected.find(old_line);
            ASSERT_NE(at, std::string::npos) << expected;
            expected.replace(at, old_line.size(), "/real/data.txt " + octal(mode) + " new bytes\n");

            Tfile_read_error error;
            ASSERT_FALSE(write_file_replacing(set_up.path.c_str(), "new bytes", 9, &error))
                << file_write_error_text(error);
            EXPECT_EQ(error.fault, Tfile_fault::none);
            EXPECT_EQ(tree_of(set_up.dir.path()), expected);
            EXPECT_EQ(read_file_bytes(set_up.file), "new bytes");
            EXPECT_EQ(mode_of(set_up.file), mode);
        }
    }
}

// A write that the disk refuses leaves the file, its mode and every link as
// they were, and no temporary behind.
TEST(WriteFileReplacing, AFailedWriteThroughEveryWayLeavesTheFileAndTheLinksAsTheyWere)
{
    for (const Tway_to_file& way : ways_to_file) {
        SCOPED_TRACE(way.name);
        Tset_up_file set_up(way, 0640);
        ASSERT_TRUE(set_up.made);
        const std::string before = tree_of(set_up.dir.path());
        Tfile_read_error error;
        {
            Tfile_size_limit full(4);
            ASSERT_TRUE(full.applied());
            EXPECT_TRUE(write_file_replacing(set_up.path.c_str(), "longer than four", 16, &error));
        }
        EXPECT_EQ(error.fault, Tfile_fault::unwritable);
        EXPECT_EQ(error.error_number, EFBIG);
        EXPECT_EQ(tree_of(set_up.dir.path()), before);
    }
}

// A new file gets the mode every new file gets: 0666 under the umask.
TEST(WriteFileReplacing, ANewFileGetsTheUsualModeUnderTheUmask)
{
    const struct {
        mode_t mask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {027, 0640}, {002, 0664}, {0, 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.mask));
        Ttemp_dir dir;
        const std::string path = dir.file("new.txt");
        {
            Tscoped_umask mask(c.mask);
            ASSERT_FALSE(write_file_replacing(path.c_str(), "made", 4, nullptr));
        }
        EXPECT_EQ(read_file_bytes(path), "made");
        EXPECT_EQ(mode_of(path), c.mode);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.txt"});
    }
}

// A file whose name is as long as the folder allows is saved as any other,
// new or replaced: the temporary beside it must not need a longer name.
TEST(WriteFileReplacing, AFileOfTheLongestNameTheFolderTakesIsSaved)
{
    const long longest = pathconf(Ttemp_dir().path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 40);
    const std::size_t lengths[] = {1, 40, static_cast<std::size_t>(longest) - 12, static_cast<std::size_t>(longest) - 1,
                                   static_cast<std::size_t>(longest)};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE("a name of " + std::to_string(length) + " bytes");
        Ttemp_dir dir;
        const std::string name(length, 'n');
        const std::string path = dir.file(name);
        Tfile_read_error error;
        EXPECT_FALSE(write_file_replacing(path.c_str(), "first", 5, &error)) << file_write_error_text(error);
        EXPECT_FALSE(write_file_replacing(path.c_str(), "second", 6, &error)) << file_write_error_text(error);
        EXPECT_EQ(read_file_bytes(path), "second");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
    }
}

// A link that leads nowhere is not followed to make a file where it points,
// nor replaced by a file of its own; nor is a circle of links: each is
// refused with the reason, and stays.
TEST(WriteFileReplacing, ALinkThatLeadsNowhereOrInACircleIsRefusedAndStays)
{
    const struct {
        const char* name;
        const char* link;
        const char* target;  // beside the link, or absolute
        int error_number;
    } cases[] = {
        {"a relative link to nothing", "link.txt", "missing.txt", ENOENT},
        {"a link into a folder that does not exist", "link.txt", "none/missing.txt", ENOENT},
        {"a link to itself", "link.txt", "link.txt", ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ttemp_dir dir;
        ASSERT_EQ(symlink(c.target, dir.file(c.link).c_str()), 0);
        const std::string before = tree_of(dir.path());
        Tfile_read_error error;
        EXPECT_TRUE(write_file_replacing(dir.file(c.link).c_str(), "x", 1, &error));
        EXPECT_EQ(error.fault, Tfile_fault::unwritable);
        EXPECT_EQ(error.error_number, c.error_number);
        EXPECT_EQ(tree_of(dir.path()), before);
    }
    // An absolute link to nothing, and a circle of two.
    Ttemp_dir dir;
    ASSERT_EQ(symlink(dir.file("gone.txt").c_str(), dir.file("absolute.txt").c_str()), 0);
    ASSERT_EQ(symlink("second.txt", dir.file("first.txt").c_str()), 0);
    ASSERT_EQ(symlink("first.txt", dir.file("second.txt").c_str()), 0);
    const std::string before = tree_of(dir.path());
    Tfile_read_error error;
    EXPECT_TRUE(write_file_replacing(dir.file("absolute.txt").c_str(), "x", 1, &error));
    EXPECT_EQ(error.error_number, ENOENT);
    EXPECT_TRUE(write_file_replacing(dir.file("first.txt").c_str(), "x", 1, &error));
    EXPECT_EQ(error.error_number, ELOOP);
    EXPECT_EQ(tree_of(dir.path()), before);
}

// A replaced file keeps its owner and group where the process may give them
// (root may; a user may give the group of which it is a member).
TEST(WriteFileReplacing, AReplacedFileKeepsItsOwnerWhereTheProcessMay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    constexpr uid_t other_owner = 4242;
    constexpr gid_t other_group = 4343;
    for (const Tway_to_file& way : ways_to_file) {
        SCOPED_TRACE(way.name);
        Tset_up_file set_up(way, 0640);
        ASSERT_TRUE(set_up.made);
        ASSERT_EQ(chown(set_up.file.c_str(), other_owner, other_group), 0);
        ASSERT_FALSE(write_file_replacing(set_up.path.c_str(), "new", 3, nullptr));
        struct stat info;
        ASSERT_EQ(stat(set_up.file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, other_owner);
        EXPECT_EQ(info.st_gid, other_group);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(read_file_bytes(set_up.file), "new");
    }
}

// A user that may write the folder but may not give the file its owner or
// group still replaces the file: the owner's and everyone's bits stay, and
// the group, now the user's own, gets no more than everyone, never what the
// file's old group had. A child process as nobody replaces root's file in
// nobody's folder.
TEST(WriteFileReplacing, AUserThatMayNotKeepTheOwnerReplacesTheFileOpenToNoOneItWasClosedTo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may become another user";
    // A child of a process with other threads may find a lock of theirs held.
    if (names_in("/proc/self/task").size() != 1)
        GTEST_SKIP() << "the test process runs other threads";
    constexpr uid_t nobody = 65534;
    const mode_t modes[] = {0640, 0660, 0664, 0606, 0600, 0644};
    for (const mode_t mode : modes) {
        SCOPED_TRACE(::testing::Message() << "mode 0" << std::oct << mode);
        Ttemp_dir dir;
        const std::string folder = dir.file("shared");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
        ASSERT_TRUE(write_file_bytes(folder + "/data.txt", "root's"));
        ASSERT_EQ(chown((folder + "/data.txt").c_str(), 0, 0), 0);
        ASSERT_EQ(chmod((folder + "/data.txt").c_str(), mode), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Relative to the folder: the child may not pass the test's folders.
            const bool ready = chdir(folder.c_str()) == 0 && setgroups(0, nullptr) == 0 && setgid(nobody) == 0 &&
                               setuid(nobody) == 0;
            Tfile_read_error error;
            _exit(!ready ? 2 : write_file_replacing("data.txt", "nobody's", 8, &error) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "the child could not become nobody";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed where the owner could not be kept";
        EXPECT_EQ(read_file_bytes(folder + "/data.txt"), "nobody's");
        struct stat info;
        ASSERT_EQ(stat((folder + "/data.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_gid, nobody);
        const mode_t now = info.st_mode & 07777;
        EXPECT_EQ(now & S_IRWXU, mode & S_IRWXU) << "the owner's bits changed";
        EXPECT_EQ(now & S_IRWXO, mode & S_IRWXO) << "everyone's bits changed";
        EXPECT_EQ((now & S_IRWXG) >> 3, mode & S_IRWXO) << "the new group may do other than everyone";
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"data.txt"});
    }
}
