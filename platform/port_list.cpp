/*
 * Maps COM numbers 1..255 to device nodes for Tport_list. scan clears every entry and first gives
 * numbers to character devices that the ports folder's com<N> links lead to. The ttyACM, ttyUSB
 * and ttyS devices of the sysfs tty folder that no link reaches then get the lowest free numbers.
 * Folder listings are sorted, and paths are compared after following links, so the same links and
 * devices give the same numbers. resolve turns a COM name into its device with a fresh scan, and
 * absenceReason explains an empty result by reading the links again.
 */
#include "platform/port_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <limits>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An empty folder name or a folder that cannot be opened gives an empty list. "." and ".." are
// listed too and drop out later as names of no port.
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The path with every link followed, or the path itself when it does not resolve.
std::string canonical_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool is_character_device(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The value of a text of decimal digits only, at most max; -1 for any other
// text. The platform lies below base/ and cannot use its number readers: this
// reads the digits whole and exactly as they do, for the sysfs names and
// files it alone reads.
long whole_digits(const char* text, const char* end, long max) {
    if (text == end) {
        return -1;
    }
    long value = 0;
    for (const char* digit = text; digit != end; ++digit) {
        // The check stops before overflow. With max 2147483647 and value 214748364, digit 7 passes
        // because (max-7)/10 equals the value. Digit 8 fails.
        if (*digit < '0' || *digit > '9' || value > (max - (*digit - '0')) / 10) {
            return -1;
        }
        value = value * 10 + (*digit - '0');
    }
    return value;
}

// The index of "<family><digits>", or -1.
long family_index(const std::string& name, const char* family) {
    const std::size_t length = std::strlen(family);
    if (name.compare(0, length, family) != 0) {
        return -1;
    }
    // "ttyS12" with family "ttyS" gives 12. "ttyS" alone or "ttySAC0" gives -1.
    return whole_digits(name.c_str() + length, name.c_str() + name.size(), std::numeric_limits<int>::max());
}

struct Ttty_device {
    int family;
    long index;
    std::string name;

    // Devices are ordered by family first, then numerically by index, so ttyS2 comes before
    // ttyS10.
    bool operator<(const Ttty_device& other) const {
        return family != other.family ? family < other.family : index < other.index;
    }
};

constexpr const char* tty_families[] = {"ttyACM", "ttyUSB", "ttyS"};
// The position of "ttyS" in tty_families; only that family needs a UART check.
constexpr int uart_family = 2;

}  // namespace

Tport_folders Tport_folders::system() {
    Tport_folders where;
    const char* ports = std::getenv("CALYXO_PORTS_DIR");
    const char* home = std::getenv("HOME");
    if (ports && *ports) {
        where.ports = ports;
    } else if (home && *home) {
        where.ports = std::string(home) + "/.config/calyxo/ports";
    }
    where.sysfs_tty = "/sys/class/tty";
    where.dev = "/dev";
    return where;
}

int port_list_com_number(const char* name) {
    // The first digit must be 1..9, which rules out "com", "COM0" and leading zeros.
    if (!name || strncasecmp(name, "com", 3) != 0 || name[3] < '1' || name[3] > '9') {
        return 0;
    }
    int number = 0;
    for (const char* digit = name + 3; *digit; ++digit) {
        if (*digit < '0' || *digit > '9') {
            return 0;
        }
        number = number * 10 + (*digit - '0');
        // Checked after each digit, so "com256" and longer numbers give 0 without overflowing.
        if (number > Tport_list::max_number) {
            return 0;
        }
    }
    return number;
}

void Tport_list::scan() {
    for (std::string& device : devices) {
        device.clear();
    }
    scanLinks();
    scanTtyClass();
}

const std::string& Tport_list::devicePath(int number) const {
    // Numbers out of range get a reference to this lasting empty string.
    static const std::string none;
    return number >= 1 && number <= max_number ? devices[number] : none;
}

const char* port_list_display_name(const char* port_path) {
    if (!port_path) {
        return "";
    }
    return std::strncmp(port_path, "\\\\.\\", 4) == 0 ? port_path + 4 : port_path;
}

std::string Tport_list::absenceReason(const char* port_path) const {
    const char* name = port_list_display_name(port_path);
    const int number = port_list_com_number(name);
    if (number == 0) {
        return std::string(name) + " names no port";
    }
    // Every link of the same number is checked. The first that cannot be followed, or that ends at
    // something other than a character device, gives the reason.
    for (const std::string& entry : folder_entries(folders.ports)) {
        if (port_list_com_number(entry.c_str()) != number) {
            continue;
        }
        const std::string link = folders.ports + "/" + entry;
        char target[PATH_MAX];
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        const std::string leads_to = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : link;
        struct stat info {};
        if (stat(link.c_str(), &info) != 0) {
            return "its link " + link + " leads to " + leads_to + ": " + std::strerror(errno);
        }
        if (!S_ISCHR(info.st_mode)) {
            return "its link " + link + " leads to " + leads_to + ", which is not a serial device";
        }
    }
    return std::string("no serial device of this machine is ") + name;
}

std::string Tport_list::resolve(const char* port_path) {
    if (!port_path) {
        return {};
    }
    const char* name = port_list_display_name(port_path);
    const int number = port_list_com_number(name);
    // Paths that name no COM number are returned as given, without a scan.
    if (number == 0) {
        return port_path;
    }
    scan();
    return devices[number];
}

void Tport_list::scanLinks() {
    for (const std::string& name : folder_entries(folders.ports)) {
        const int number = port_list_com_number(name.c_str());
        const std::string device = canonical_path(folders.ports + "/" + name);
        // Only an empty slot is filled, so of two links for one number the first in sorted order
        // wins.
        if (number != 0 && devices[number].empty() && is_character_device(device)) {
            devices[number] = device;
        }
    }
}

void Tport_list::scanTtyClass() {
    std::vector<Ttty_device> found;
    for (const std::string& name : folder_entries(folders.sysfs_tty)) {
        for (int family = 0; family < static_cast<int>(std::size(tty_families)); ++family) {
            const long index = family_index(name, tty_families[family]);
            if (index >= 0 && (family != uart_family || hasUart(name))) {
                found.push_back({family, index, name});
            }
        }
    }
    std::sort(found.begin(), found.end());
    for (const Ttty_device& tty : found) {
        // Compared in resolved form, so a tty that a com link already reaches keeps the link's
        // number only.
        const std::string device = canonical_path(folders.dev + "/" + tty.name);
        if (!isLinked(device)) {
            assignLowestFree(device);
        }
    }
}

bool Tport_list::isLinked(const std::string& device) const {
    return std::find(std::begin(devices), std::end(devices), device) != std::end(devices);
}

bool Tport_list::hasUart(const std::string& tty_name) const {
    const std::string folder = folders.sysfs_tty + "/" + tty_name;
    // Without a bound driver a ttyS has no UART behind it.
    if (!exists(folder + "/device/driver")) {
        return false;
    }
    // The port type is 0 for a line the driver reserves without a UART; a
    // folder without a readable type cannot tell and counts.
    FILE* file = std::fopen((folder + "/type").c_str(), "r");
    if (!file) {
        return true;
    }
    char text[16] = {};
    // The file holds the number and a line end; a text of another form
    // cannot tell and counts as a UART.
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    const char* end = text + std::strcspn(text, "\n");
    // "0" means no UART. An empty file, "4" or any non-numeric text counts as one.
    const bool known_type = !read || whole_digits(text, end, std::numeric_limits<int>::max()) != 0;
    std::fclose(file);
    return known_type;
}

void Tport_list::assignLowestFree(const std::string& device) {
    // When all 255 numbers are taken, the device gets none.
    for (int number = 1; number <= max_number; ++number) {
        if (devices[number].empty()) {
            devices[number] = device;
            return;
        }
    }
}
