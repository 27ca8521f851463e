/*
 * Reads point blocks from a keyword file and records requests to work on a bathymetry. Counting
 * and fetching both go through ReadPoints, so they meet the same blocks in the same order, and a
 * caller can size its spans by the count before fetching. The requests gather in one list that
 * lasts for the whole run until it is cleared.
 */
#include "editors/Depthkit.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <algorithm>

namespace Depthkit {

namespace {

using namespace ModuleEnterData;

std::vector<BathymetryWork>& Calls() {
    static std::vector<BathymetryWork> calls;
    return calls;
}

struct PointBlock {
    int ID = 0, I = 0, J = 0;
    float X = 0.0f, Y = 0.0f;
    std::string Name;
};

// A status other than zero gives the fallback, whatever the look-up left in value.
int ReadInt(EnterDataHandle id, std::string_view key, int fallback) {
    int value = fallback, found = 0, stat = 0;
    GetData(value, id, found, {.SearchType = FromBlock, .Keyword = key, .Default = fallback}, &stat);
    return stat == 0 ? value : fallback;
}

float ReadReal(EnterDataHandle id, std::string_view key) {
    float value = 0.0f;
    int found = 0, stat = 0;
    GetData(value, id, found, {.SearchType = FromBlock, .Keyword = key, .Default = 0.0f}, &stat);
    return stat == 0 ? value : 0.0f;
}

// Reads the blocks of the file in order; with wanted false only counts them.
std::vector<PointBlock> ReadPoints(std::string_view pointsFile, std::size_t nameWidth, bool wanted, int& count) {
    std::vector<PointBlock> points;
    count = 0;
    const std::string file = platform::NativePath(tidra::TrimRight(pointsFile));
    // A blank path or a missing file gives no points and a count of 0, just as a file without
    // blocks does.
    if (file.empty() || !platform::FileExists(file)) return points;
    EnterDataHandle id = nullptr;
    int stat = 0;
    ConstructEnterData(file, id, nullptr, 1, &stat);
    if (stat != 0 || !id) return points;
    int client = 0;
    // Set up once the file is loaded, so it runs on every later return and also when a stop is
    // thrown.
    tidra::ScopeExit release([&] {
        // The block search holds the block lock whatever it answered, a
        // begin marker without its end included.
        if (id->BlockLock) Block_Unlock(id, client, &stat);
        KillEnterData(id);
    });
    for (;;) {
        bool found = false;
        ExtractBlockFromBuffer(id, client, "<BeginPoint>", "<EndPoint>", found, nullptr, nullptr, &stat);
        // A failed search ends the loop as the last block does; the points read before it are
        // kept.
        if (stat != 0 || !found) break;
        ++count;
        if (!wanted) continue;
        PointBlock p;
        // The count already includes this block, so a third block without an ID gets 3.
        p.ID = ReadInt(id, "ID", count);
        p.I = ReadInt(id, "I", 0);
        p.J = ReadInt(id, "J", 0);
        p.X = ReadReal(id, "X");
        p.Y = ReadReal(id, "Y");
        std::string name;
        int nameFound = 0, nameStat = 0;
        GetData(name, LineLength, id, nameFound, {.SearchType = FromBlock, .Keyword = "NAME", .Default = ""},
                &nameStat);
        // Every name comes out exactly nameWidth long: at width 6 "Pier" gains two blanks and
        // "Harbour" becomes "Harbou". A missing name is all blanks.
        p.Name = (nameStat == 0 && nameFound) ? tidra::CutPad(tidra::TrimRight(name), nameWidth) : std::string(nameWidth, ' ');
        points.push_back(std::move(p));
    }
    return points;
}

}  // namespace

int GetNumberOfDefinedPoints(std::string_view PointsFile) {
    int count = 0;
    // The width of 0 has no effect, as no name is read when only counting.
    ReadPoints(PointsFile, 0, false, count);
    return count;
}

void GetDefinedPoints(std::string_view PointsFile, std::span<int> ID, std::span<int> I, std::span<int> J,
                      std::span<float> X, std::span<float> Y, std::span<std::string> Name, std::size_t NameWidth) {
    int count = 0;
    const std::vector<PointBlock> points = ReadPoints(PointsFile, NameWidth, true, count);
    // The shortest span sets the limit: five points and spans of three fill three entries. Entries
    // past the last point keep what they held.
    const std::size_t n = std::min({points.size(), ID.size(), I.size(), J.size(), X.size(), Y.size(), Name.size()});
    for (std::size_t k = 0; k < n; ++k) {
        ID[k] = points[k].ID;
        I[k] = points[k].I;
        J[k] = points[k].J;
        X[k] = points[k].X;
        Y[k] = points[k].Y;
        Name[k] = points[k].Name;
    }
}

void WorkOverBathymetry(platform::HWND Window, std::string_view Bathymetry, std::string_view PointBoxes) {
    // Recorded before the program starts, so the request is listed however the start turns out.
    // The point boxes are only recorded, not passed on.
    Calls().push_back({Window, tidra::TrimRight(Bathymetry), tidra::TrimRight(PointBoxes)});
    // The stand-in shows the bathymetry in the Notepad stand-in.
    platform::ProcessOptions options;
    options.NewConsole = true;
    platform::StartProcess({"notepad", tidra::TrimRight(Bathymetry)}, options);
}

// Gives the live list, not a copy: later requests and clearing show through the reference.
const std::vector<BathymetryWork>& BathymetryWorkCalls() { return Calls(); }

void ClearBathymetryWorkCalls() { Calls().clear(); }

}  // namespace Depthkit
