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
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <utility>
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

// The keys of a file-name list that name the final files a run writes, and
// those that name the files a run starts from: its father's final files.
constexpr std::string_view FinalKeys[] = {"OUT_FIN", "EUL_FIN", "BOT_FIN", "PARTIC_FIN", "OUT_CONT_SOIL",
                                          "SED_FIN", "CON_FIN", "TURBINE_FIN", "TURB_FIN"};
constexpr std::string_view InitialKeys[] = {"IN_CNDI", "BOT_INI", "EUL_INI", "PARTIC_INI", "INI_SOIL",
                                            "SED_INI", "CON_INI", "TURBINE_INI", "TURB_INI"};

// The final files a file-name list names and the files it starts from, as
// paths seen from the folder the model reads it in; none when it cannot be
// read (Read tells).
struct ListFiles {
    std::vector<fs::path> Finals, Initials;
    bool Read = false;
};
ListFiles FilesOfList(const fs::path& list, const fs::path& folder) {
    ListFiles files;
    std::ifstream in(list, std::ios::binary);
    std::error_code ec;
    files.Read = in.is_open() && fs::is_regular_file(list, ec);
    const auto has = [](const auto& keys, std::string_view key) {
        return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
    };
    for (std::string raw; std::getline(in, raw);) {
        const auto colon = raw.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view key = Trim(std::string_view(raw).substr(0, colon));
        const std::string_view value = Trim(std::string_view(raw).substr(colon + 1));
        if (value.empty()) continue;
        const bool final = has(FinalKeys, key), initial = has(InitialKeys, key);
        if (!final && !initial) continue;
        fs::path file(NativePath(value));
        file = (file.is_absolute() ? file : folder / file).lexically_normal();
        (final ? files.Finals : files.Initials).push_back(std::move(file));
    }
    return files;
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
        const std::size_t lastProgram = MarkFolders(lines);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const std::string& raw = lines[index];
            const std::size_t number = index + 1;
            const std::optional<BatchLine> parsed = ParseBatchLine(raw);
            if (parsed && parsed->What == BatchLine::Kind::Empty) continue;
            const std::string_view line = Trim(raw);
            out_ << '\n' << dir_.string() << '>' << line << '\n';
            if (!parsed || !Carry(*parsed, line)) {
                out_ << "The batch file " << path_ << " stops at line " << number << ": \"" << line
                     << "\" is not a line this runner carries out.\n";
                return 1;
            }
            if (index == lastProgram) marks_.clear();  // no run of it is to come
        }
        return failed_ ? 1 : 0;
    }

private:
    // The block of the run whose file-name list was copied last.
    struct Block {
        std::string Name;         // the run, as its remark names it
        fs::path Folder;          // where its list was copied to
        fs::path List;            // its file-name list, as the copy names it
        std::vector<fs::path> Finals;  // the final files it writes
        bool FinalsKnown = false;      // whether its list told them
        std::string NotStarted;   // why its model is not started, empty when it is
    };
    // A run that failed in this batch whose file-name list could not be read:
    // its final files are not known.
    struct UnknownFather {
        std::string Name;
        fs::path Folder, List;
    };

    fs::path Resolve(std::string_view name) const { return Resolve(dir_, name); }
    static fs::path Resolve(const fs::path& dir, std::string_view name) {
        fs::path p(NativePath(name));
        return p.is_absolute() ? p.lexically_normal() : (dir / p).lexically_normal();
    }

    // Marks each folder where a run of the batch runs (where it copies a
    // file-name list, where it starts a program) as long as a run is to come,
    // so that Delete leaves the runs of those folders alone meanwhile. The
    // index of the last line that starts a program (the lines' count when none).
    std::size_t MarkFolders(const std::vector<std::string>& lines) {
        std::vector<fs::path> folders;
        std::size_t last = lines.size();
        fs::path dir = dir_;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const std::optional<BatchLine> line = ParseBatchLine(lines[index]);
            if (!line) break;  // the batch stops there
            if (line->What == BatchLine::Kind::Copy) {
                folders.push_back(Resolve(dir, line->Words[1]).parent_path());
            } else if (line->What == BatchLine::Kind::ChangeDirectory && !line->Words.empty()) {
                dir = Resolve(dir, line->Words.front());
            } else if (line->What == BatchLine::Kind::Program) {
                folders.push_back(dir);
                last = index;
            }
        }
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        std::error_code ec;
        for (const fs::path& folder : folders)
            if (fs::is_directory(folder, ec)) marks_.push_back(MarkBatchRunning(folder.string()));
        return last;
    }

    // False when the batch stops at the line.
    bool Carry(const BatchLine& line, std::string_view text) {
        switch (line.What) {
            case BatchLine::Kind::Empty: return true;
            case BatchLine::Kind::Remark:
                // The writer names each run in a remark before its copy.
                if (const std::string_view said = Trim(text.substr(std::min<std::size_t>(3, text.size())));
                    !said.empty())
                    remark_ = said;
                return true;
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

    // The copy of a run's file-name list begins its block. A run whose father
    // (the run whose final files it starts from) failed in this batch gets
    // no copy; nor does a folder where a model runs (that run reads its
    // file-name list there). A missing source is reported as a console does.
    // In each of these cases the model of the block is not started: it would
    // run on the list of another run, or on final files its father did not
    // write.
    bool Copy(const std::string& from, const std::string& to) {
        const fs::path source = Resolve(from);
        fs::path target = Resolve(to);
        std::error_code ec;
        if (fs::is_directory(target, ec)) target /= source.filename();
        block_ = Block{};
        block_.Name = remark_.empty() ? source.filename().string() : remark_;
        block_.Folder = target.parent_path();
        block_.List = source;
        const ListFiles files = FilesOfList(source, block_.Folder);
        block_.Finals = files.Finals;
        block_.FinalsKnown = files.Read;
        const std::string leftAsItIs = ": " + target.filename().string() + " is left as it is.\n        0 file(s) copied.\n";
        for (const fs::path& initial : files.Initials) {
            const auto father = failedFinals_.find(initial);
            if (father == failedFinals_.end()) continue;
            out_ << "Its father " << father->second << " failed in this batch, and " << block_.Name
                 << " starts from its final files (" << initial.string() << ")" << leftAsItIs;
            block_.NotStarted = "its father " + father->second + " failed in this batch";
            return true;
        }
        if (const UnknownFather* father = MaybeFather(files)) {
            out_ << "Its father may be " << father->Name << ", which failed in this batch: the file-name list "
                 << father->List.string() << " of " << father->Name << " could not be read to tell its final files, and "
                 << block_.Name << " starts from final files that no other run before it in this batch writes ("
                 << files.Initials.front().string() << ")" << leftAsItIs;
            block_.NotStarted = "its father may be " + father->Name + ", which failed in this batch";
            return true;
        }
        if (const std::optional<long> holder = RunLockHolder(block_.Folder.string())) {
            out_ << "Another model" << Process(*holder) << " runs in " << block_.Folder.string() << leftAsItIs;
            block_.NotStarted = "another model runs in " + block_.Folder.string();
            return true;
        }
        if (!fs::is_regular_file(source, ec)) {
            out_ << "The system cannot find the file specified.\n        0 file(s) copied.\n";
            block_.NotStarted = "the copy of its file-name list " + source.string() + " failed";
            return true;
        }
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        out_ << (ec ? "Access is denied.\n        0 file(s) copied.\n" : "        1 file(s) copied.\n");
        if (ec) block_.NotStarted = "the copy of its file-name list " + source.string() + " failed";
        return true;
    }

    // A run of this batch that failed while its file-name list could not be
    // read (its final files are not known) may be the father of a run that
    // starts from final files no other run before it in this batch writes: the
    // last such run of the block's folder, none when there is none. The writer
    // puts the sub-runs of a run right after it, in its folder: a run there
    // that starts from no final file, or whose father ran to its end in this
    // batch, ends what may be below the runs before it.
    const UnknownFather* MaybeFather(const ListFiles& files) {
        if (!files.Read) return nullptr;  // its own copy fails
        const auto inFolder = [&](const UnknownFather& father) { return father.Folder == block_.Folder; };
        const bool fatherRan = std::any_of(files.Initials.begin(), files.Initials.end(),
                                           [&](const fs::path& initial) { return ranFinals_.count(initial) > 0; });
        if (files.Initials.empty() || fatherRan) {
            std::erase_if(unknownFathers_, inFolder);
            return nullptr;
        }
        const auto father = std::find_if(unknownFathers_.rbegin(), unknownFathers_.rend(), inFolder);
        return father == unknownFathers_.rend() ? nullptr : &*father;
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
    // A run that failed is reported, named by its block's remark, and the
    // batch goes on with the next one; the runs that start from its final
    // files are then not started.
    bool Program(const std::string& name) {
        const Block block = std::exchange(block_, Block{});
        const std::string run = block.Name.empty() ? remark_ : block.Name;
        remark_.clear();
        const std::string named = (run.empty() ? "'" : run + ": '") + name + "'";
        if (!block.NotStarted.empty() && dir_ == block.Folder) {
            out_ << named << " is not started: " << block.NotStarted << ".\n";
            Failed(block);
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
            out_ << named << " cannot be started: it is not an operable program.\n";
            Failed(block);
            return true;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            out_ << named << " ended with exit code " << WEXITSTATUS(status) << ".\n";
            Failed(block);
        } else if (WIFSIGNALED(status)) {
            out_ << named << " ended by signal " << WTERMSIG(status) << ".\n";
            Failed(block);
        } else {
            for (const fs::path& file : block.Finals) {
                failedFinals_.erase(file);  // whole again
                ranFinals_.insert(file);
            }
        }
        return true;
    }

    // A run failed or was not started: the batch ends with 1, and the runs
    // that start from its final files are not started (nor, when its list
    // did not tell them, those that may start from them).
    void Failed(const Block& block) {
        failed_ = true;
        for (const fs::path& file : block.Finals) {
            failedFinals_[file] = block.Name;
            ranFinals_.erase(file);
        }
        if (!block.Name.empty() && !block.FinalsKnown) unknownFathers_.push_back({block.Name, block.Folder, block.List});
    }

    std::string path_;
    std::istream& in_;
    std::ostream& out_;
    fs::path dir_;
    std::string remark_;  // the last remark that said something
    Block block_;
    // The final files of the runs that failed in this batch, and their runs.
    std::map<fs::path, std::string> failedFinals_;
    // The final files of the runs that ran to their end in this batch.
    std::set<fs::path> ranFinals_;
    std::vector<UnknownFather> unknownFathers_;
    bool failed_ = false;
    std::vector<HeldLock> marks_;  // the folders where a run of the batch is to come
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
