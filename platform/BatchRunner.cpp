#include "platform/BatchRunner.h"

#include "platform/FileUnits.h"
#include "platform/RunLock.h"
#include "platform/Services.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr int MaxLogNumber = 9999;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits at blanks; double quotes group blanks into a word and are removed.
// Empty when a quote is left open.
std::optional<std::vector<std::string>> Words(std::string_view s) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) words.push_back(word);
    return words;
}

// The command word of a line: up to the first blank.
std::string_view CommandWord(std::string_view line) {
    return line.substr(0, std::min(line.find_first_of(" \t"), line.size()));
}

class Runner {
public:
    Runner(std::string_view path, std::istream& in, std::ostream& out)
        : path_(path), in_(in), out_(out), dir_(CurrentDirectory()) {}

    int Run() {
        // The lock says that the batch runs while it does; the lines are read
        // at once, so that a batch file written again meanwhile changes
        // nothing of this batch.
        const HeldLock running = ShareFileLock(path_);
        std::vector<std::string> lines;
        {
            std::ifstream file(NativePath(path_));
            if (!file) {
                out_ << "The batch file " << path_ << " cannot be read.\n";
                return 1;
            }
            for (std::string raw; std::getline(file, raw);) lines.push_back(std::move(raw));
        }
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const std::string& raw = lines[index];
            const std::size_t number = index + 1;
            const std::optional<BatchLine> parsed = ParseBatchLine(raw);
            if (parsed && parsed->What == BatchLine::Kind::Empty) continue;
            const std::string_view line = Trim(raw);
            out_ << '\n' << dir_.string() << '>' << line << '\n';
            if (!parsed || !Carry(*parsed)) {
                out_ << "The batch file " << path_ << " stops at line " << number << ": \"" << line
                     << "\" is not a line this runner carries out.\n";
                return 1;
            }
        }
        return 0;
    }

private:
    fs::path Resolve(std::string_view name) const {
        fs::path p(NativePath(name));
        return p.is_absolute() ? p.lexically_normal() : (dir_ / p).lexically_normal();
    }

    // False when the batch stops at the line.
    bool Carry(const BatchLine& line) {
        switch (line.What) {
            case BatchLine::Kind::Empty:
            case BatchLine::Kind::Remark: return true;
            case BatchLine::Kind::Pause: return Pause();
            case BatchLine::Kind::Copy: return Copy(line.Words[0], line.Words[1]);
            case BatchLine::Kind::ChangeDirectory: return ChangeDirectory(line.Words);
            case BatchLine::Kind::Program: return Program(line.Words[0]);
        }
        return false;
    }

    bool Pause() {
        out_ << "Press any key to continue . . . " << std::flush;
        std::string answer;
        std::getline(in_, answer);
        out_ << '\n';
        return true;
    }

    // A missing source is reported and the batch goes on, as a console does.
    // Nothing is copied into a folder where a model runs: that run reads its
    // file-name list there; the model of this block is then not started.
    bool Copy(const std::string& from, const std::string& to) {
        const fs::path source = Resolve(from);
        fs::path target = Resolve(to);
        std::error_code ec;
        if (fs::is_directory(target, ec)) target /= source.filename();
        busyFolder_.clear();
        if (const std::optional<long> holder = RunLockHolder(target.parent_path().string())) {
            busyFolder_ = target.parent_path();
            out_ << "Another model" << Process(*holder) << " runs in " << busyFolder_.string() << ": "
                 << target.filename().string() << " is left as it is.\n        0 file(s) copied.\n";
            return true;
        }
        if (!fs::is_regular_file(source, ec)) {
            out_ << "The system cannot find the file specified.\n        0 file(s) copied.\n";
            return true;
        }
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        out_ << (ec ? "Access is denied.\n        0 file(s) copied.\n" : "        1 file(s) copied.\n");
        return true;
    }

    // A missing directory stops the batch: the next program would otherwise run
    // in the directory of the run before and overwrite its results.
    bool ChangeDirectory(const std::vector<std::string>& words) {
        if (words.empty()) {
            out_ << dir_.string() << '\n';
            return true;
        }
        const fs::path target = Resolve(words.front());
        std::error_code ec;
        if (!fs::is_directory(target, ec)) {
            out_ << "The system cannot find the path specified: " << target.string() << '\n';
            return false;
        }
        dir_ = target;
        return true;
    }

    static std::string Process(long pid) {
        return pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string();
    }

    // The program runs in the current directory and the batch waits for it.
    bool Program(const std::string& name) {
        if (!busyFolder_.empty() && dir_ == busyFolder_) {
            busyFolder_.clear();
            out_ << "'" << name << "' is not started: another model runs in " << dir_.string() << ".\n";
            return true;
        }
        const std::string program = Resolve(name).string();
        out_.flush();
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            out_ << "'" << name << "' cannot be started: it is not an operable program.\n";
            return true;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A run that failed is reported; the batch goes on with the next one.
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            out_ << "'" << name << "' ended with exit code " << WEXITSTATUS(status) << ".\n";
        else if (WIFSIGNALED(status))
            out_ << "'" << name << "' ended by signal " << WTERMSIG(status) << ".\n";
        return true;
    }

    std::string path_;
    std::istream& in_;
    std::ostream& out_;
    fs::path dir_;
    // The folder of the last copy that was refused because a model runs there.
    fs::path busyFolder_;
};

}  // namespace

std::optional<BatchLine> ParseBatchLine(std::string_view raw) {
    using Kind = BatchLine::Kind;
    const std::string_view line = Trim(raw);
    if (line.empty()) return BatchLine{Kind::Empty, {}};
    const std::string_view word = CommandWord(line);
    const std::string_view rest = Trim(line.substr(word.size()));
    if (SameWord(word, "REM")) return BatchLine{Kind::Remark, {}};
    if (SameWord(word, "pause")) return rest.empty() ? std::optional(BatchLine{Kind::Pause, {}}) : std::nullopt;
    const bool copy = SameWord(word, "copy"), cd = SameWord(word, "cd");
    // A line naming a program is one path, quoted when it holds blanks.
    auto words = Words(copy || cd ? rest : line);
    if (!words) return std::nullopt;
    if (copy) return words->size() == 2 ? std::optional(BatchLine{Kind::Copy, std::move(*words)}) : std::nullopt;
    if (cd) return words->size() <= 1 ? std::optional(BatchLine{Kind::ChangeDirectory, std::move(*words)}) : std::nullopt;
    if (words->size() != 1 || words->front().find_first_of("\\/") == std::string::npos) return std::nullopt;
    return BatchLine{Kind::Program, std::move(*words)};
}

int RunBatchFile(std::string_view path, std::istream& in, std::ostream& out) {
    return Runner(path, in, out).Run();
}

std::string FreeLogName(std::string_view logName, const std::vector<std::string>& taken) {
    const std::string name(logName);
    const auto free = [&](const std::string& candidate) {
        const std::string full = FullPathName(candidate);
        return !FileLockHeld(candidate) && std::none_of(taken.begin(), taken.end(), [&](const std::string& t) {
                   return FullPathName(t) == full;
               });
    };
    if (free(name)) return name;
    const auto dot = name.find_last_of('.');
    const auto slash = name.find_last_of("\\/");
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = extension ? name.substr(0, dot) : name;
    const std::string tail = extension ? name.substr(dot) : std::string();
    for (int n = 2;; ++n) {
        std::string candidate = base + "_" + std::to_string(n) + tail;
        if (free(candidate) || n >= MaxLogNumber) return candidate;
    }
}

std::string BatchRunnerPath() { return HelperProgram("tidra_batch"); }

}  // namespace platform
