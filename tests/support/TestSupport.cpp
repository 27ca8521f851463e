/*
 * Gives each test case a folder and an output capture of its own, with helpers that write, read
 * and split text. SetUp enters the new folder before it starts the capture, and TearDown undoes
 * these steps in reverse. The current directory belongs to the whole process, so a case's relative
 * paths land in its folder.
 */
#include "support/TestSupport.h"

#include "platform/FileUnits.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

namespace tidra::test {
namespace fs = std::filesystem;

// A newline ends a line, so "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines; a CR
// stays on its line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> CaptureOutput::OutLines() const { return SplitLines(out_.str()); }

void TempDirTest::SetUp() {
    previous_ = fs::current_path();
    std::random_device rd;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // A typed suite's name holds a slash, which would split the folder name: "Suite/0" becomes
    // "Suite_0".
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = fs::temp_directory_path() / ("tidra_" + name + "_" + std::to_string(rd()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    capture_ = std::make_unique<CaptureOutput>();
}

void TempDirTest::TearDown() {
    capture_.reset();
    fs::current_path(previous_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void WriteFile(const fs::path& path, std::string_view content) {
    std::ofstream f(path, std::ios::binary);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const fs::path& path) {
    platform::FlushAllUnits();
    std::string text;
    // A failed read gives the same empty text as an empty file.
    if (!platform::ReadWholeFile(path.string(), text)) return {};
    return text;
}

std::vector<std::string> ReadLines(const fs::path& path) { return SplitLines(ReadFile(path)); }

std::string CommandOutput(const std::string& command) {
    std::string text;
    // Only standard output is read; pclose waits for the command, and its exit status is dropped.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, n);
    return text;
}

ModuleTime::DateTime Date(float y, float mo, float d, float h, float mi, float s) {
    ModuleTime::DateTime t;
    ModuleTime::SetDate(t, y, mo, d, h, mi, s);
    return t;
}

}  // namespace tidra::test
