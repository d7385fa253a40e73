#pragma once

#include <string>

// A FIFO made where a program is to write, with the test's own reader held
// open: a writer that opened it anyway puts its bytes into the FIFO instead of
// blocking the test, and untouched() tells.
class Tfifo_with_reader {
public:
    explicit Tfifo_with_reader(std::string path);
    ~Tfifo_with_reader();
    Tfifo_with_reader(const Tfifo_with_reader&) = delete;
    Tfifo_with_reader& operator=(const Tfifo_with_reader&) = delete;

    // The FIFO was made and its reader opened.
    bool made() const { return reader >= 0; }
    const std::string& path() const { return where; }
    // Nothing was written into it and a FIFO still stands at its path.
    bool untouched() const;

private:
    std::string where;
    int reader = -1;
};
