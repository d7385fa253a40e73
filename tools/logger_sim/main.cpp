// calyxo_logger_sim: a simulated logger on a pseudo-terminal, registered as a
// COM port, for trying the programs without a logger.
//
//   calyxo_logger_sim [--com N] [--ports-dir DIR] [--station ID] [--gap GAP]...
//
// --gap puts bytes that are no records into the demo flash at a flash
// address, as a write cut by a power loss leaves them, the records from there
// moving up behind them: ADDRESS:end (an END byte 0x00), ADDRESS:erased:N (N
// erased bytes 0xFF), ADDRESS:byte:B (a byte B of no record type, 224-254),
// ADDRESS:overlong (a long record head whose length runs past the data). The
// gaps go in in the order given.
//
// Prints the device path and "COM<N>" (one line each) and runs until SIGINT,
// SIGTERM or SIGHUP (its terminal closed), which remove its COM link.

#include "tools/logger_sim/demo_state.h"
#include "tools/logger_sim/logger.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr uint32_t default_station = 812;

void usage()
{
    std::fprintf(stderr, "usage: calyxo_logger_sim [--com N] [--ports-dir DIR] [--station ID] [--gap "
                         "ADDRESS:end|ADDRESS:erased:N|ADDRESS:byte:B|ADDRESS:overlong]...\n");
}

bool parse_number(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// "ADDRESS:KIND[:VALUE]" into a gap; false when it is none.
bool parse_gap(const std::string& text, sim::FlashGap& gap)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    long number = 0;
    if (!parse_number(text.substr(0, colon).c_str(), 0, 0x7FFFFFFF, number))
        return false;
    gap.address = static_cast<uint32_t>(number);
    const std::string kind = text.substr(colon + 1);
    if (kind == "end") {
        gap.kind = sim::GapKind::end;
        return true;
    }
    if (kind == "overlong") {
        gap.kind = sim::GapKind::overlong;
        return true;
    }
    if (kind.rfind("erased:", 0) == 0 && parse_number(kind.c_str() + 7, 1, 65536, number)) {
        gap.kind = sim::GapKind::erased;
        gap.length = static_cast<unsigned>(number);
        return true;
    }
    if (kind.rfind("byte:", 0) == 0 && parse_number(kind.c_str() + 5, 0xE0, 0xFE, number)) {
        gap.kind = sim::GapKind::no_record_type;
        gap.byte = static_cast<uint8_t>(number);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    sim::Options options;
    long station = default_station;
    std::vector<sim::FlashGap> gaps;
    // Every option takes a value: options and values go in pairs.
    for (int i = 1; i < argc; i += 2) {
        std::string option = argv[i];
        long number = 0;
        sim::FlashGap gap;
        bool has_value = i + 1 < argc;
        if (option == "--com" && has_value && parse_number(argv[i + 1], 1, 255, number)) {
            options.com = static_cast<int>(number);
        } else if (option == "--ports-dir" && has_value) {
            options.ports_dir = argv[i + 1];
        } else if (option == "--station" && has_value && parse_number(argv[i + 1], 0, 99999999, number)) {
            station = number;
        } else if (option == "--gap" && has_value && parse_gap(argv[i + 1], gap)) {
            gaps.push_back(gap);
        } else {
            usage();
            return 2;
        }
    }

    // Blocked before the logger's thread starts, so that only sigwait takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    sim::Logger logger;
    std::string misplaced;
    logger.update([station, &gaps, &misplaced](sim::State& state) {
        sim::fill_demo_state(state, static_cast<uint32_t>(station), static_cast<uint32_t>(std::time(nullptr)));
        state.schedule.run = true;  // acquires on its schedule, as a logger in the field
        for (const sim::FlashGap& gap : gaps)
            if (!state.insertGap(gap) && misplaced.empty())
                misplaced = "a gap at " + std::to_string(gap.address) + " lies past the written flash, which ends at " +
                            std::to_string(state.writtenEnd());
    });
    if (!misplaced.empty()) {
        std::fprintf(stderr, "calyxo_logger_sim: %s\n", misplaced.c_str());
        return 2;
    }
    if (!logger.start(options)) {
        std::fprintf(stderr, "calyxo_logger_sim: %s\n", logger.error().c_str());
        return 1;
    }
    std::printf("%s\nCOM%d\n", logger.devicePath().c_str(), logger.comNumber());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stop_signals, &received);
    logger.stop();
    return 0;
}
