/*
 * Builds the path for a PNG named by the caller, inside a grabs folder next to the running
 * executable, and creates that folder if it is missing.
 */
#include "tests/support/grab_folder.h"

#include <sys/stat.h>
#include <unistd.h>

std::string grab_path(const std::string& name)
{
    char binary[4096];
    const ssize_t length = readlink("/proc/self/exe", binary, sizeof binary - 1);
    std::string folder = length > 0 ? std::string(binary, static_cast<std::size_t>(length)) : std::string();
    const std::size_t separator = folder.rfind('/');
    // If readlink failed or gave no slash, this falls back to a grabs folder relative to the
    // working directory.
    folder = separator == std::string::npos ? std::string("grabs") : folder.substr(0, separator) + "/grabs";
    mkdir(folder.c_str(), 0777);
    return folder + "/" + name + ".png";
}
