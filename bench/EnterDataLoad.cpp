// Loading a keyword data file of about 50 MB (keyword lines, property blocks
// and a long block of numeric rows as a 3-D field file has), side by side with
// reading the same file line by line with std::getline; then 1,000 keyword
// look-ups and a read of every row of the field block, also while the model
// program notes what is asked of its files.
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataUse.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace ModuleEnterData;

constexpr int Keywords = 2000;
constexpr int Properties = 50;
constexpr int ValuesPerRow = 10;
constexpr std::size_t TargetBytes = 50u << 20;

struct DataFile {
    fs::path Dir;
    std::string Name = "field3d.dat";
    std::size_t Bytes = 0;
    int Rows = 0;

    DataFile() {
        Dir = fs::temp_directory_path() / ("tidra_bench_enterdata_" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        fs::current_path(Dir);  // the logs that loading creates go here too
        std::string text;
        text.reserve(TargetBytes + (1 << 20));
        char buffer[64];
        for (int k = 0; k < Keywords; ++k) {
            std::snprintf(buffer, sizeof buffer, "KEYWORD_%04d             : %g\n", k, 0.5 * k);
            text += buffer;
        }
        for (int p = 0; p < Properties; ++p) {
            text += "<beginproperty>\n";
            text += "NAME                     : property " + std::to_string(p) + "\n";
            text += "UNITS                    : mg/l\n";
            text += "DEFAULTVALUE             : 1.5\n";
            text += "<endproperty>\n";
        }
        text += "<BeginGridData3D>\n";
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-100.0f, 1000.0f);
        while (text.size() < TargetBytes) {
            for (int v = 0; v < ValuesPerRow; ++v) {
                std::snprintf(buffer, sizeof buffer, " %10.4f", value(random));
                text += buffer;
            }
            text += '\n';
            ++Rows;
        }
        text += "<EndGridData3D>\n";
        std::ofstream(Name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        Bytes = text.size();
    }
    ~DataFile() {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(Dir, ec);
    }
};

const DataFile& File() {
    static DataFile file;
    return file;
}

// Reference: the same file read line by line with std::getline.
void BM_Getline(benchmark::State& state) {
    const DataFile& file = File();
    for (auto _ : state) {
        std::ifstream in(file.Name, std::ios::binary);
        std::string line;
        std::size_t lines = 0, bytes = 0;
        while (std::getline(in, line)) {
            ++lines;
            bytes += line.size();
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes));
}
BENCHMARK(BM_Getline)->Unit(benchmark::kMillisecond);

void BM_ConstructEnterData(benchmark::State& state) {
    const DataFile& file = File();
    std::size_t memory = 0;
    for (auto _ : state) {
        EnterDataHandle id = nullptr;
        int stat = -1;
        ConstructEnterData(file.Name, id, nullptr, 1, &stat);
        if (stat != 0) state.SkipWithError("loading failed");
        memory = id->Text.capacity() + id->LineStart.capacity() * sizeof(id->LineStart[0]);
        KillEnterData(id);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes));
    state.counters["MemoryPerFileByte"] = static_cast<double>(memory) / static_cast<double>(file.Bytes);
}
BENCHMARK(BM_ConstructEnterData)->Unit(benchmark::kMillisecond);

// Load, 1,000 keyword look-ups (a third of them missing, taking their default),
// the property blocks, and every row of the field block read by line number;
// with noting, as the model program reads its files while it is constructed.
void LoadAndRead(benchmark::State& state, bool noting) {
    const DataFile& file = File();
    std::size_t memory = 0;
    if (noting) StartKeywordUse();
    for (auto _ : state) {
        EnterDataHandle id = nullptr;
        int stat = -1, found = 0;
        ConstructEnterData(file.Name, id, nullptr, 1, &stat);
        float sum = 0;
        char keyword[32];
        for (int k = 0; k < 1000; ++k) {
            float value = 0;
            if (k % 3 == 2) {
                std::snprintf(keyword, sizeof keyword, "MISSING_%04d", k);
            } else {
                std::snprintf(keyword, sizeof keyword, "KEYWORD_%04d", (k * 7) % Keywords);
            }
            GetData(value, id, found, {.Keyword = keyword, .Default = 1.0f, .Client = "Benchmark"}, &stat);
            sum += value;
        }
        int client = 0;
        bool blockFound = true;
        while (blockFound) {
            ExtractBlockFromBuffer(id, client, "<beginproperty>", "<endproperty>", blockFound, nullptr, nullptr, &stat);
            if (!blockFound) break;
            std::string name;
            GetData(name, 128, id, found, {.SearchType = FromBlock, .Keyword = "NAME"}, &stat);
            float value = 0;
            GetData(value, id, found, {.SearchType = FromBlock, .Keyword = "DEFAULTVALUE"}, &stat);
            sum += value;
        }
        int first = 0, last = 0;
        ExtractBlockFromBuffer(id, client, "<BeginGridData3D>", "<EndGridData3D>", blockFound, &first, &last, &stat);
        float row[ValuesPerRow];
        for (int line = first + 1; line < last; ++line) {
            GetData(std::span<float>(row), id, found, {.LineNumber = line}, &stat);
            sum += row[0];
        }
        Block_Unlock(id, client);
        benchmark::DoNotOptimize(sum);
        memory = id->Text.capacity() + id->LineStart.capacity() * sizeof(id->LineStart[0]) +
                 id->Index.Keys.capacity() * sizeof(std::uint64_t) + id->Index.BadLines.capacity() * sizeof(int);
        KillEnterData(id);
    }
    if (noting) EndKeywordUse();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes));
    state.counters["Rows"] = File().Rows;
    state.counters["MemoryPerFileByte"] = static_cast<double>(memory) / static_cast<double>(file.Bytes);
}
void BM_LoadAndRead(benchmark::State& state) { LoadAndRead(state, false); }
BENCHMARK(BM_LoadAndRead)->Unit(benchmark::kMillisecond);
void BM_LoadAndReadNotingUse(benchmark::State& state) { LoadAndRead(state, true); }
BENCHMARK(BM_LoadAndReadNotingUse)->Unit(benchmark::kMillisecond);

}  // namespace
