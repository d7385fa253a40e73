#pragma once

#include <string>
#include <sys/types.h>

// A file as a person may have set it up before a program saves over it:
// real/<name> of the old bytes, private (mode 0600) and, when the test runs
// as root, given to another owner and group; reached through links/<name>, a
// relative link to it from a folder of its own, under folder.
class Tlinked_file {
public:
    Tlinked_file(const std::string& folder, const std::string& name, const std::string& old_bytes);

    // False when the set-up could not be made.
    bool made() const { return ready; }
    // The link, the path a program is given.
    const std::string& path() const { return link; }
    // The file the link leads to.
    const std::string& file() const { return real; }
    // What a save lost of the set-up, "" when nothing: the link stands as it
    // was made, the file behind it holds bytes other than the old ones, with
    // its mode, owner and group, and neither folder holds anything else (no
    // temporary left, no file put in the link's place).
    std::string lost() const;
    // What changed at all, "" when nothing: as lost(), but the file must
    // still hold the old bytes (for a save that failed or was refused).
    std::string changed() const;

private:
    std::string check(bool bytes_new) const;

    std::string link_folder;
    std::string real_folder;
    std::string link;
    std::string real;
    std::string target_text;
    std::string old;
    uid_t owner = 0;
    gid_t group = 0;
    bool ready = false;
};
