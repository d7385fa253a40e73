/*
 * Builds a folder pair in which links/<name> is a relative symlink to real/<name>, then checks
 * what of that set-up survived after a program wrote through the link. The constructor records in
 * ready whether every step worked, and takes from a final stat the owner and group the file ended
 * with. lost() and changed() both run check(), which adds one sentence per broken property to a
 * string, so an empty string means everything held. check() compares only with what the
 * constructor recorded, so the object must be built before the program under test touches the
 * link.
 */
#include "tests/support/linked_file.h"

#include <dirent.h>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// check() compares the file's permission bits with this exactly, so a save that widens or narrows
// them is reported.
constexpr mode_t private_mode = 0600;
// An owner and group that no test process has, for root to give the file to.
constexpr uid_t other_owner = 4242;
constexpr gid_t other_group = 4343;

// The entries of folder other than "." and "..", in readdir order; empty when the folder cannot be
// opened, which check() then reports as another name.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

std::string link_text(const std::string& path)
{
    char text[4096];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

// Permission bits as C octal with a leading 0, e.g. mode 420 gives "0644".
std::string octal(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(mode));
    return text;
}

}  // namespace

Tlinked_file::Tlinked_file(const std::string& folder, const std::string& name, const std::string& old_bytes)
    : link_folder(folder + "/links"), real_folder(folder + "/real"), link(link_folder + "/" + name),
      real(real_folder + "/" + name), target_text("../real/" + name), old(old_bytes)
{
    ready = mkdir(link_folder.c_str(), 0700) == 0 && mkdir(real_folder.c_str(), 0700) == 0 &&
            write_file_bytes(real, old) && chmod(real.c_str(), private_mode) == 0 &&
            symlink(target_text.c_str(), link.c_str()) == 0;
    // Only root may give the file away; when it does, the stat below records the new owner, so
    // check() expects that owner.
    if (ready && geteuid() == 0)
        ready = chown(real.c_str(), other_owner, other_group) == 0;
    struct stat info;
    // The owner and group are read after any chown, so they are the ones a save must keep.
    ready = ready && stat(real.c_str(), &info) == 0;
    if (ready) {
        owner = info.st_uid;
        group = info.st_gid;
    }
}

std::string Tlinked_file::lost() const
{
    return check(true);
}

std::string Tlinked_file::changed() const
{
    return check(false);
}

std::string Tlinked_file::check(bool bytes_new) const
{
    if (!ready)
        return "the set-up was not made";
    std::string lost;
    struct stat info;
    if (lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        lost += link + " is no link any more; ";
    else if (link_text(link) != target_text)
        lost += link + " leads to " + link_text(link) + " now; ";
    if (stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        lost += real + " is no file any more; ";
    } else {
        if ((info.st_mode & 07777) != private_mode)
            lost += real + " has the mode " + octal(info.st_mode & 07777) + "; ";
        if (info.st_uid != owner || info.st_gid != group)
            lost += real + " belongs to " + std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + "; ";
    }
    const std::string bytes = read_file_bytes(real);
    // A save that wrote nothing, or wrote the old bytes again, counts as lost.
    if (bytes_new && (bytes == old || bytes.empty()))
        lost += real + " did not get the new bytes; ";
    if (!bytes_new && bytes != old)
        lost += real + " does not hold its old bytes; ";
    // The name passed to the constructor, cut from the link path after "<folder>/links/".
    const std::string name = link.substr(link_folder.size() + 1);
    // Each folder must hold exactly that one name: a leftover temporary or a file put in the
    // link's place adds an entry.
    for (const std::string& folder : {link_folder, real_folder})
        if (names_in(folder) != std::vector<std::string>{name})
            lost += folder + " holds another name; ";
    return lost;
}
