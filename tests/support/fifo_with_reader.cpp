/*
 * Makes a FIFO at a path and keeps a nonblocking read end open on it. That way a writer's open
 * does not block, and any bytes it wrote can be checked for later.
 */
#include "tests/support/fifo_with_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

Tfifo_with_reader::Tfifo_with_reader(std::string path) : where(std::move(path))
{
    // If mkfifo fails, for instance because the path already exists, reader stays -1 and made()
    // reports false.
    if (mkfifo(where.c_str(), 0600) == 0)
        reader = open(where.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

Tfifo_with_reader::~Tfifo_with_reader()
{
    if (reader >= 0)
        close(reader);
}

bool Tfifo_with_reader::untouched() const
{
    char byte = 0;
    // With no data, the nonblocking read returns 0 or -1, so reading any byte means something was
    // written.
    if (reader < 0 || read(reader, &byte, 1) > 0)
        return false;
    struct stat info {};
    return lstat(where.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}
