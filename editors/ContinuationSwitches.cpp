#include "editors/ContinuationSwitches.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ContinuationSwitches {

namespace {

namespace ED = ModuleEnterData;

// A line of the file and its keyword as the keyword reader sees it.
struct Line {
    std::string Text;  // as in the file, without its line end
    std::string End;   // its line end as in the file ("" for a last line without one)
    std::string Key;   // the keyword part; empty on a line without one
    std::string Value;
};

// Block markers, of any depth: "<beginproperty>", "<<BeginProperty>>".
bool BeginsBlock(const Line& line) {
    return line.Key.starts_with('<') && tidra::ToUpper(line.Key).find("BEGIN") != std::string::npos;
}
bool EndsBlock(const Line& line) {
    return line.Key.starts_with('<') && !BeginsBlock(line) && tidra::ToUpper(line.Key).find("END") != std::string::npos;
}

Line Parse(std::string text, std::string end) {
    Line line{std::move(text), std::move(end), {}, {}};
    std::string stored = line.Text.substr(0, std::min(line.Text.size(), ED::LineLength));
    stored = tidra::Trim(stored);
    // A colon that ends the line makes the reader stop: not a keyword line.
    if (stored.empty() || stored.back() == ':') return line;
    ED::KeywordLine k{stored};
    ED::ScanLine(k);
    line.Key = std::string(ED::KeywordPart(k));
    line.Value = std::string(ED::ValueText(k));
    return line;
}

// A logical keyword's value as the reader takes it: 0 is false; 1, or a
// text that is no integer, true.
bool IsOn(const Line& line) {
    int number = 1;
    if (!ED::ReadFreeFormat(line.Value, std::span<int>(&number, 1))) number = 1;
    return number != 0;
}

class DataFile {
public:
    explicit DataFile(std::string path) : path_(std::move(path)) {}

    bool Load() {
        std::string text;
        if (!platform::FileExists(path_) || !platform::ReadWholeFile(path_, text)) return false;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t newline = text.find('\n', at);
            const std::size_t next = newline == std::string::npos ? text.size() : newline + 1;
            std::size_t content = newline == std::string::npos ? text.size() : newline;
            if (content > at && text[content - 1] == '\r') --content;
            lines_.push_back(Parse(text.substr(at, content - at), text.substr(content, next - content)));
            at = next;
        }
        if (!lines_.empty() && !lines_.front().End.empty()) ending_ = lines_.front().End;
        return true;
    }

    // The first line of the whole file with the keyword, as a look-up in the
    // whole file finds it.
    const Line* Find(std::string_view key) const {
        for (const Line& line : lines_)
            if (line.Key == key) return &line;
        return nullptr;
    }

    // The keyword at 1 at the file's own level (outside every block).
    void SwitchOnInFile(std::string_view key) {
        int depth = 0;
        std::optional<std::size_t> firstBlock;
        bool set = false;
        for (std::size_t n = 0; n < lines_.size(); ++n) {
            Line& line = lines_[n];
            if (BeginsBlock(line)) {
                if (depth == 0 && !firstBlock) firstBlock = n;
                ++depth;
            } else if (EndsBlock(line)) {
                depth = std::max(depth - 1, 0);
            } else if (depth == 0 && line.Key == key) {
                SetOn(line);
                set = true;
            }
        }
        if (!set) Insert(firstBlock.value_or(lines_.size()), key);
    }

    // The keyword at 1 at the own level of every block between the markers
    // that the condition (given the block's own-level lines) accepts.
    void SwitchOnInBlocks(std::string_view begin, std::string_view end, std::string_view key,
                          const std::function<bool(const std::vector<const Line*>&)>& accept = {}) {
        for (std::size_t n = 0; n < lines_.size(); ++n) {
            if (lines_[n].Key != begin) continue;
            std::size_t last = n + 1;
            int depth = 0;
            std::vector<std::size_t> own;
            for (; last < lines_.size() && lines_[last].Key != end && lines_[last].Key != begin; ++last) {
                if (BeginsBlock(lines_[last])) ++depth;
                else if (EndsBlock(lines_[last])) depth = std::max(depth - 1, 0);
                else if (depth == 0) own.push_back(last);
            }
            // A begin marker without its end: no block, as the reader finds none.
            if (last == lines_.size() || lines_[last].Key != end) continue;
            std::vector<const Line*> ownLines;
            for (std::size_t o : own) ownLines.push_back(&lines_[o]);
            if (!accept || accept(ownLines)) {
                bool set = false;
                for (std::size_t o : own)
                    if (lines_[o].Key == key) {
                        SetOn(lines_[o]);
                        set = true;
                    }
                if (!set) {
                    Insert(n + 1, key);
                    ++last;
                }
            }
            n = last;
        }
    }

    void Write() const {
        std::string text;
        for (const Line& line : lines_) text += line.Text + line.End;
        const std::string failure = "Cant write file " + path_;
        int unit = 0, stat = 0;
        ED::UnitsManager(unit, 1, &stat);
        if (stat != 0) tidra::Stop(failure);
        if (!platform::OpenUnit(unit, path_, platform::FileStatus::Replace, platform::FileAction::Write) ||
            !platform::WriteUnitText(unit, text)) {
            platform::CloseUnit(unit);
            ED::UnitsManager(unit, 0, &stat);
            tidra::Stop(failure);
        }
        ED::UnitsManager(unit, 0, &stat);
        if (stat != 0) tidra::Stop(failure);
    }

private:
    // The keyword line in the writers' layout: the keyword in 24 columns, ": 1".
    static std::string SwitchLine(std::string_view key) { return tidra::CutPad(key, 24) + ": 1"; }

    void SetOn(Line& line) {
        line.Text = SwitchLine(line.Key);
        line.Value.assign(1, '1');
    }

    void Insert(std::size_t at, std::string_view key) {
        // A last line without its line end gets one before a line follows it
        // (a lone CR there becomes CR LF: a line ends at LF only).
        if (at > 0 && at == lines_.size()) {
            std::string& last = lines_.back().End;
            if (last.empty()) last = ending_;
            else if (last == "\r") last = "\r\n";
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Parse(SwitchLine(key), ending_));
    }

    std::string path_;
    std::vector<Line> lines_;
    std::string ending_ = "\n";
};

// The line of the keyword among a block's own lines, or none.
const Line* Among(const std::vector<const Line*>& lines, std::string_view key) {
    for (const Line* line : lines)
        if (line->Key == key) return line;
    return nullptr;
}

// The file at path loaded, changed, and written when the change says so; a
// file that is missing stays missing.
void Edit(const std::string& path, const std::function<bool(DataFile&)>& change) {
    DataFile file(path);
    if (file.Load() && change(file)) file.Write();
}

// OLD at 1 in every block between the markers.
void SwitchOnOldInEveryBlock(const std::string& path, std::string_view begin, std::string_view end) {
    Edit(path, [&](DataFile& file) {
        file.SwitchOnInBlocks(begin, end, "OLD");
        return true;
    });
}

}  // namespace

void SwitchOnWaterPropertiesContinuation(const std::string& Path) {
    SwitchOnOldInEveryBlock(Path, "<beginproperty>", "<endproperty>");
}

void SwitchOnTurbulenceContinuation(const std::string& Path) {
    Edit(Path, [](DataFile& file) {
        const Line* model = file.Find("MODTURB");
        if (!model || tidra::Trim(model->Value) != "turbulence_equation") return false;
        file.SwitchOnInFile("CONTINUOUS");
        return true;
    });
}

void SwitchOnParticleContinuation(const std::string& Path) {
    SwitchOnOldInEveryBlock(Path, "<BeginOrigin>", "<EndOrigin>");
}

void SwitchOnBottomContinuation(const std::string& Path) {
    Edit(Path, [](DataFile& file) {
        for (const char* key : {"CSE_OLD", "CSD_OLD", "ME_OLD"}) file.SwitchOnInFile(key);
        const Line* waves = file.Find("WAVETENSION");
        if (waves && IsOn(*waves))
            for (const char* key : {"WH_OLD", "WP_OLD"}) file.SwitchOnInFile(key);
        file.SwitchOnInBlocks("<beginproperty>", "<endproperty>", "MA_OLD", [](const std::vector<const Line*>& lines) {
            const Line* limited = Among(lines, "MASS_LIMITATION");
            return !limited || IsOn(*limited);
        });
        return true;
    });
}

}  // namespace ContinuationSwitches
