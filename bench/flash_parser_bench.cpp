// The conversion of a download whose flash holds a stray byte after every time
// step, as a logger that lost power at each write leaves it: every gap is
// passed over by a search ahead, and the searches must together stay about
// linear in the data (the complexity Google Benchmark fits is printed).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "data/flash_parser.h"
#include "tests/support/recording_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t first_time = 1765000000;
constexpr uint8_t time_type = 0x80;
constexpr uint8_t counter_type = 137;
constexpr uint8_t stray_byte = 0xE5;

void put_be32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(v >> shift));
}

// A download file of `steps` time steps (a time record and a counter), each
// followed by a byte of no record type.
std::string gap_after_every_step(int64_t steps)
{
    std::string records;
    for (int64_t i = 0; i < steps; ++i) {
        records.push_back(static_cast<char>(time_type));
        put_be32(records, first_time + 600 * static_cast<uint32_t>(i));
        records.push_back(static_cast<char>(counter_type));
        put_be32(records, static_cast<uint32_t>(i));
        records.push_back(static_cast<char>(stray_byte));
    }
    return "<DOWNLOAD download_address=\"0\" download_size=\"" + std::to_string(records.size()) + "\"/>" + records;
}

void BM_GapAfterEveryStep(benchmark::State& state)
{
    Ttemp_dir dir;
    const std::string input = dir.file("download.bin");
    if (!write_file_bytes(input, gap_after_every_step(state.range(0)))) {
        state.SkipWithError("the download file could not be written");
        return;
    }
    for (auto _ : state) {
        char path[512];
        Tflash_parser parser;
        parser.setDataReachWritePointer(true);
        if (parser.convertToXml(dir.file("xml").c_str(), input.c_str(), path, sizeof path) != 0) {
            state.SkipWithError("the conversion failed");
            return;
        }
        state.PauseTiming();
        std::remove(path);
        recorded::clear_log();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GapAfterEveryStep)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
