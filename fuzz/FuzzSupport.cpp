/*
 * Turns one fuzz input into files, a run and a verdict. A target writes its files with WriteInput,
 * then RunInput moves into the same directory, swaps the streams and the console, calls the body,
 * and looks for leftovers before it empties the directory. A StopError from the body becomes the
 * return value, while a broken expectation ends in Fail, which prints and aborts. The current
 * directory, the streams and the console belong to the whole process, so runs must follow one
 * another and never nest or overlap.
 */
#include "FuzzSupport.h"

#include "foundation/Allocate.h"
#include "foundation/ConsoleInput.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "platform/FileUnits.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace tidra::fuzz {

namespace {
[[noreturn]] void Fail(std::string_view what) {
    std::fprintf(stderr, "\n==fuzz== %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}
}  // namespace

const std::string& ScratchDir() {
    // Kept for the whole process: the exit handler that removes the directory
    // runs after static strings are gone.
    static const std::string* dir = [] {
        std::string pattern = (fs::temp_directory_path() / "tidra-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) Fail("cannot make the scratch directory");
        auto* made = new std::string(fs::canonical(pattern).string());
        // The handler steps out of the directory before deleting it, because the process may still
        // be standing in it. Errors go to ec, so a failed removal does not throw during exit.
        std::atexit([] {
            std::error_code ec;
            fs::current_path(fs::temp_directory_path(), ec);
            fs::remove_all(*dir, ec);
        });
        return made;
    }();
    return *dir;
}

std::string WriteInput(std::string_view name, std::string_view bytes) {
    const fs::path path = fs::path(ScratchDir()) / std::string(name);
    std::error_code ec;
    // A name such as "a/b.dat" gets its directory "a" here. An error is dropped, since a missing
    // parent makes the open fail and the stream test below reports it.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write the input file " + path.string());
    return path.string();
}

std::pair<std::string_view, std::string_view> SplitConsole(std::string_view input) {
    constexpr std::string_view marker = "@@CONSOLE@@\n";
    // The marker counts only at the start of a line, and the newline before it belongs to neither
    // part. For "ab\n@@CONSOLE@@\nyes" at is 2 and the marker has 12 characters, so start is 2 + 1
    // + 12 = 15: the file gets "ab" and the console "yes".
    std::size_t at = input.substr(0, marker.size()) == marker ? 0 : input.find("\n" + std::string(marker));
    if (at == std::string_view::npos) return {input, {}};
    const std::size_t start = at == 0 ? marker.size() : at + 1 + marker.size();
    return {input.substr(0, at), input.substr(start)};
}

bool RunInput(const std::function<void()>& body, std::string_view console) {
    const std::string& scratch = ScratchDir();
    std::error_code ec;
    // libFuzzer writes its reproducers relative to the directory it started in.
    static const fs::path started = fs::current_path();
    fs::current_path(scratch, ec);
    if (ec) Fail("cannot enter the scratch directory");

    std::ostringstream out, err;
    std::istringstream in{std::string(console)};
    SetStreams(&out, &err);
    SetConsoleInput(&in);
    bool stopped = false;
    {
        // The cap ends with this block, so closing the logs and the checks below allocate without
        // it.
        ScopedAllocationCap cap(FuzzAllocationCap);
        try {
            body();
        } catch (const StopError&) {
            stopped = true;
        }
    }
    // The message and used-keyword logs are the run's, not the input's: closed here.
    {
        std::ostringstream quiet;
        SetStreams(&quiet, &quiet);
        Release("closing the logs", [] {
            int stat = 0;
            ModuleEnterData::KillErrorFile(&stat);
        });
    }
    // Both were given addresses of locals of this function, so they must be detached before it
    // returns.
    SetConsoleInput(nullptr);
    SetStreams(nullptr, nullptr);

    const std::vector<int> units = platform::ConnectedUnits();
    if (!units.empty()) {
        std::string list;
        for (int u : units) list += " " + std::to_string(u) + " (" + platform::UnitFileName(u) + ")";
        Fail(std::string("file units left connected after the input") + (stopped ? " (it stopped):" : ":") + list);
    }
    // Only the contents go: ScratchDir makes the directory once, and the next input uses it again.
    for (const auto& entry : fs::directory_iterator(scratch, ec)) fs::remove_all(entry.path(), ec);
    fs::current_path(started, ec);
    return stopped;
}

void Check(bool ok, std::string_view what) {
    if (!ok) Fail(what);
}

void CheckIdle(const InstanceHeader* header, std::string_view what) {
    if (!header) return;
    if (header->Readers != 0 || header->ReadLock || header->WriteLock)
        Fail(std::string(what) + ": a lock or reader is left held (readers " + std::to_string(header->Readers) +
             ", read lock " + std::to_string(header->ReadLock) + ", write lock " +
             std::to_string(header->WriteLock) + ")");
}

void Release(std::string_view what, const std::function<void()>& step) {
    try {
        step();
    } catch (const StopError& e) {
        Fail(std::string(what) + " stopped: " + e.Text());
    }
}

void WriteSeedsWhenAsked(const std::function<std::vector<std::pair<std::string, std::string>>()>& seeds) {
    const char* dir = std::getenv("TIDRA_FUZZ_SEEDS");
    if (!dir) return;
    for (const auto& [name, bytes] : seeds()) {
        std::ofstream out(fs::path(dir) / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) Fail("cannot write the seed " + name);
    }
    // Ends the process before any input is run; exit still calls the handler that removes the
    // scratch directory, if one was made.
    std::exit(0);
}

}  // namespace tidra::fuzz
