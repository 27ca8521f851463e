// The closure parameter file and the closure memory.
#include "turbulence/GOTM.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataUse.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <variant>
#include <vector>

namespace ModuleGOTM {

namespace {

using tidra::Array1D;
using tidra::Array1DView;

void ErrLine(std::string_view text) { tidra::Err() << text << '\n'; }

// The messages of the file's reading name the conventional file name, whatever the path.
constexpr std::string_view FileName = "\"gotmturb.inp\"";

// Does not return, so callers such as ReadGroup need no path after a failure. Anything to be noted
// about the cause must be noted before this call.
[[noreturn]] void StopRead(std::string_view line) {
    ErrLine(line);
    platform::NoteConsoleLine(line);
    tidra::Stop("init_turbulence");
}

// A method code outside the accepted ones stops; the stop names the code's
// key, its value, the accepted codes and the file that was read.
void CheckCode(std::string_view path, std::string_view key, int code, int low, int high, std::string_view accepted) {
    // Both ends are accepted. The text in accepted is used only for the messages, so it must be
    // kept in step with low and high by hand.
    if (code >= low && code <= high) return;
    const std::string value = std::to_string(code);
    const std::string why = "accepted: " + std::string(accepted);
    platform::NoteSubject({.Keyword = key, .File = path, .Value = value, .Why = why});
    StopRead("FATAL ERROR: " + std::string(key) + " must be " + std::string(accepted) + " in \"" +
             std::string(path) + "\"");
}

// A lower bound that the closure divides by or takes a power of must be above
// 0; the stop names the key, its value as the file writes it and the file.
void CheckPositive(std::string_view path, std::string_view key, double value, std::string_view what) {
    // Written as a test for more than 0, so that 0, negative values and a NaN all go on to the
    // stop.
    if (value > 0.0) return;
    const std::string why = std::string(what) + " of more than 0 is needed";
    platform::NoteSubject({.Keyword = key, .File = path, .Why = why});
    StopRead("FATAL ERROR: " + std::string(key) + " must be more than 0 in \"" + std::string(path) + "\"");
}

// ---------------------------------------------------------------------------
// The namelist keys, group by group in the order the file holds them.

using KeyField = std::variant<int GOTMParameters::*, double GOTMParameters::*, bool GOTMParameters::*>;
// One namelist key and the record field it fills. The member pointer's type also chooses the
// parser in Assign, so changing a field from int to double changes how its text is read.
struct Key {
    std::string_view Name;
    KeyField Field;
};
// One namelist group. Keys only views a key table, which must outlive the group; the tables here
// are at namespace scope.
struct Group {
    std::string_view Name;
    std::span<const Key> Keys;
};

using P = GOTMParameters;
// The spelling here is the one used in notes and messages; the file may write a key in any letter
// case. A new parameter needs both a field in the record and an entry in its group's table.
const Key TurbulenceKeys[] = {
    {"TURB_METHOD", &P::TURB_METHOD}, {"TKE_METHOD", &P::TKE_METHOD}, {"LEN_SCALE_METHOD", &P::LEN_SCALE_METHOD},
    {"STAB_METHOD", &P::STAB_METHOD}, {"CRAIG_BANNER", &P::CRAIG_BANNER}, {"LENGTH_LIM", &P::LENGTH_LIM},
    {"CONST_NUM", &P::CONST_NUM},     {"CONST_NUH", &P::CONST_NUH},       {"K_MIN", &P::K_MIN},
    {"L_MIN", &P::L_MIN},             {"EPS_MIN", &P::EPS_MIN}};
const Key TurbParametersKeys[] = {{"KAPPA", &P::KAPPA},       {"PRANDTL0", &P::PRANDTL0}, {"CM0", &P::CM0},
                                  {"CM_CRAIG", &P::CM_CRAIG}, {"CW", &P::CW},             {"GALP", &P::GALP}};
const Key KepsKeys[] = {{"CE1", &P::CE1},         {"CE2", &P::CE2},     {"CE3MINUS", &P::CE3MINUS},
                        {"CE3PLUS", &P::CE3PLUS}, {"SIG_K", &P::SIG_K}, {"FLUX_BDY", &P::FLUX_BDY}};
const Key MyKeys[] = {{"SL", &P::SL}, {"E1", &P::E1}, {"E2", &P::E2}, {"E3", &P::E3}, {"MY_LENGTH", &P::MY_LENGTH}};
const Key StabfuncKeys[] = {{"A1", &P::A1},           {"A2", &P::A2},           {"B1", &P::B1},
                            {"B2", &P::B2},           {"C2", &P::C2},           {"C3", &P::C3},
                            {"QESMOOTH", &P::QESMOOTH}, {"QEGHMAX", &P::QEGHMAX}, {"QEGHMIN", &P::QEGHMIN},
                            {"QEGHCRIT", &P::QEGHCRIT}};
const Key IwKeys[] = {{"IW_MODEL", &P::IW_MODEL}, {"ALPHA", &P::ALPHA}, {"KLIMIW", &P::KLIMIW},
                      {"RICH_CR", &P::RICH_CR},   {"NUMIW", &P::NUMIW}, {"NUHIW", &P::NUHIW},
                      {"NUMSHEAR", &P::NUMSHEAR}};
// The order is binding, because the reader only moves forward through the file. If keps stood
// before turb_parameters in the file, the search for turb_parameters would skip it, and the later
// search for keps would reach the end of the file and stop. All six groups must be present, even
// if empty.
const Group Groups[] = {{"turbulence", TurbulenceKeys}, {"turb_parameters", TurbParametersKeys},
                        {"keps", KepsKeys},             {"my", MyKeys},
                        {"stabfunc", StabfuncKeys},     {"iw", IwKeys}};

// The casts to unsigned char are needed because tolower is undefined for negative char values
// other than EOF.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The carriage return is included so that a file with CR LF line ends does not leave one attached
// to the last value of a line.
bool IsSeparator(char c) { return IsBlank(c) || c == ',' || c == '\r'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// ---------------------------------------------------------------------------
// Values.

bool ParseInteger(std::string_view text, int& value) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at == text.size()) return false;
    for (std::size_t i = at; i < text.size(); ++i)
        if (!IsDigit(text[i])) return false;
    long long v = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        v = v * 10 + (text[i] - '0');
        // Tested after every digit so that v cannot overflow. The limit is one above the largest
        // int to let -2147483648 through; the same number without a minus is refused by the range
        // test below.
        if (v > 2147483648LL) return false;
    }
    if (text[0] == '-') v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return false;
    value = static_cast<int>(v);
    return true;
}

// [sign] digits [. digits] [E|D [sign] digits], with a digit before or after the point.
bool ParseReal(std::string_view text, double& value) {
    std::string s;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) s += text[at++];
    int mantissaDigits = 0;
    while (at < text.size() && IsDigit(text[at])) s += text[at++], ++mantissaDigits;
    if (at < text.size() && text[at] == '.') {
        s += text[at++];
        while (at < text.size() && IsDigit(text[at])) s += text[at++], ++mantissaDigits;
    }
    // Refuses a lone sign or point, and an exponent with nothing in front of it.
    if (mantissaDigits == 0) return false;
    if (at < text.size()) {
        const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
        if (e != 'E' && e != 'D') return false;
        // A Fortran D exponent is rewritten because strtod does not know it: "5.0d-4" becomes
        // "5.0E-4".
        s += 'E';
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) s += text[at++];
        int exponentDigits = 0;
        while (at < text.size() && IsDigit(text[at])) s += text[at++], ++exponentDigits;
        // Text left over after the exponent fails here, as does an exponent without digits such as
        // "1E+".
        if (exponentDigits == 0 || at != text.size()) return false;
    }
    errno = 0;
    const double v = std::strtod(s.c_str(), nullptr);
    // An exponent too large for a double, as in 1E400, gives infinity and is refused.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

// T or F, optionally after a point, followed by letters and a closing point:
// T, .F., true, .TRUE. and the like.
bool ParseLogical(std::string_view text, bool& value) {
    // Only the first letter decides. For ".TRUE." the point is skipped, T is taken, R, U and E
    // pass as letters and the closing point ends the loop; "T1" is refused because of the digit.
    std::size_t at = 0;
    if (at < text.size() && text[at] == '.') ++at;
    if (at == text.size()) return false;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
    if (c != 'T' && c != 'F') return false;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '.' && i + 1 == text.size()) break;
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) return false;
    }
    value = c == 'T';
    return true;
}

// Picks the parser by the kind of member pointer held. A false result leaves the field as it was,
// because the parsers store only on success.
bool Assign(GOTMParameters& record, const KeyField& field, std::string_view text) {
    if (auto* f = std::get_if<int GOTMParameters::*>(&field)) return ParseInteger(text, record.*(*f));
    if (auto* f = std::get_if<double GOTMParameters::*>(&field)) return ParseReal(text, record.*(*f));
    return ParseLogical(text, record.*std::get<bool GOTMParameters::*>(field));
}

// A key the group does not know, or a value that does not read: the stop
// that follows names the key (and the nearest one the group knows), its value
// and the file.
void NoteBadItem(std::string_view path, const Group& group, const Key* key, std::string_view name,
                 std::string_view value) {
    // A known key means that its value was at fault; a null key means that the name was not found
    // in the group.
    if (key) {
        platform::NoteRead({.File = path, .Keyword = key->Name, .Value = value,
                            .Problem = platform::ReadProblem::ValueUnreadable});
        return;
    }
    std::vector<std::string_view> names;
    for (const Key& k : group.Keys) names.push_back(k.Name);
    const std::vector<std::string> near = ModuleEnterData::NearestNames(name, names);
    std::string why = "the group has no such key";
    if (!near.empty()) why += ": did you mean " + ModuleEnterData::AlternativesText(near) + "?";
    const std::string where = "namelist " + std::string(group.Name);
    platform::NoteSubject({.Keyword = name, .File = path, .Value = value, .Where = where, .Why = why});
}

// The items of one group's body (the text between its name and its slash):
// key = value, separated by commas or blanks, keys in any letter case.
bool ReadItems(std::string_view path, std::string_view body, const Group& group, GOTMParameters& record) {
    // Takes one item per turn and succeeds only at an item boundary, so a body that is empty or
    // holds only separators is valid and changes nothing. A key given twice keeps the last value.
    std::size_t at = 0;
    while (true) {
        while (at < body.size() && IsSeparator(body[at])) ++at;
        if (at == body.size()) return true;
        const std::size_t nameStart = at;
        while (at < body.size() && IsNameChar(body[at])) ++at;
        const std::string_view name = body.substr(nameStart, at - nameStart);
        // Reached when the next character can neither separate items nor start a name, such as a
        // quote.
        if (name.empty()) return false;
        while (at < body.size() && IsBlank(body[at])) ++at;
        if (at == body.size() || body[at] != '=') return false;
        ++at;
        while (at < body.size() && IsBlank(body[at])) ++at;
        // The value runs to the next separator, so it cannot contain a blank or a comma. Since
        // blanks after the sign are skipped, "K_MIN = L_MIN=0.01" takes "L_MIN=0.01" as the value
        // of K_MIN, which then fails to parse.
        const std::size_t valueStart = at;
        while (at < body.size() && !IsSeparator(body[at])) ++at;
        const std::string_view value = body.substr(valueStart, at - valueStart);
        const Key* key = nullptr;
        for (const Key& k : group.Keys)
            if (SameWord(k.Name, name)) key = &k;
        // The null test must come first, as Assign needs the key's field. Items stored before a
        // bad one remain in the record, but ReadGroup stops on false, so such a record is not
        // handed out.
        if (!key || value.empty() || !Assign(record, key->Field, value)) {
            NoteBadItem(path, group, key, name, value);
            return false;
        }
        // Noted as read, for the checks made once the file is read.
        platform::NoteRead({.File = path, .Keyword = key->Name, .Value = value});
    }
}

// The next line of the file without its comment ("!" to the end of the line).
bool NextLine(int unit, std::string& line) {
    if (!platform::ReadUnitLine(unit, line)) return false;
    // The cut is made wherever the mark stands, before groups and slashes are looked for, so a
    // slash inside a comment does not end a group.
    const std::size_t bang = line.find('!');
    if (bang != std::string::npos) line.erase(bang);
    return true;
}

// The text of a group after its name, up to its slash; false when the file
// ends first.
bool GroupBody(int unit, std::string text, std::string& body) {
    // The first slash ends the group and the rest of its line is dropped: in "&my SL=0.2 / &iw"
    // the second group would not be seen.
    std::size_t slash = text.find('/');
    std::string line;
    while (slash == std::string::npos) {
        if (!NextLine(unit, line)) return false;
        // The blank stands for the line break; without it "K_MIN=3" followed by "L_MIN=1" would
        // run together into one item.
        text += ' ';
        text += line;
        slash = text.find('/');
    }
    body = text.substr(0, slash);
    return true;
}

// Reads forward to the group and its items. A group met on the way is
// skipped whole; the end of the file, or a group that does not parse, stops.
void ReadGroup(int unit, std::string_view path, const Group& group, GOTMParameters& record) {
    const auto fail = [&] {
        StopRead(std::string("FATAL ERROR: I could not read \"") + std::string(group.Name) + "\" namelist");
    };
    std::string line;
    std::string body;
    while (true) {
        if (!NextLine(unit, line)) fail();
        std::size_t at = 0;
        while (at < line.size() && IsBlank(line[at])) ++at;
        // A group starts only where "&" is the first character after any blanks; other lines
        // between groups are ignored.
        if (at == line.size() || line[at] != '&') continue;
        const std::size_t nameStart = ++at;
        while (at < line.size() && IsNameChar(line[at])) ++at;
        // This view points into line, which must stay unchanged until the comparison below.
        // GroupBody keeps to that: it gets a copy of the rest and reads further lines into a
        // string of its own.
        const std::string_view name = std::string_view(line).substr(nameStart, at - nameStart);
        // The body is consumed before the name is compared, so that a skipped group is passed up
        // to its slash and none of its inner lines can be taken for a group start.
        if (!GroupBody(unit, line.substr(at), body)) fail();
        if (!SameWord(name, group.Name)) continue;
        if (!ReadItems(path, body, group, record)) fail();
        return;
    }
}

// Works from the values read, so it must run again if one of its inputs changes. With the initial
// values C1 is about 0.0805, DissipationFactor 0.146, SigmaEps 1.20, WaveDecayExponent 2.24 and
// SigmaEpsWave 2.01.
void ComputeDerivedConstants(GOTMParameters& p) {
    // The division is in single precision and then widened, giving about -0.33333334. Writing it
    // in double would slightly shift the constants derived from it.
    constexpr double MinusOneThird = -1.0f / 3.0f;
    constexpr double FourThirds = 4.0f / 3.0f;
    p.C1 = (1.0 - std::pow(p.B1, MinusOneThird) / p.A1 - 6.0 * p.A1 / p.B1) / 3.0;
    p.DissipationFactor = p.CM0 * p.CM0 * p.CM0;
    p.SigmaEps = p.KAPPA * p.KAPPA / ((p.CE2 - p.CE1) * p.CM0 * p.CM0);
    p.WaveDecayExponent = std::sqrt(1.5 * p.CM_CRAIG * p.CM_CRAIG * p.SIG_K / (p.KAPPA * p.KAPPA));
    const double m = p.WaveDecayExponent;
    p.SigmaEpsWave = (m + 1.0) * (m * FourThirds + 1.0) * p.KAPPA * p.KAPPA / (p.CE2 * p.CM_CRAIG * p.CM_CRAIG);
}

}  // namespace

void init_turbulence_parameters(std::unique_ptr<GOTMParameters>& parameters, int unit, std::string_view path,
                                int* STAT) {
    // Filled and checked as a local record; the caller's pointer is replaced only at the end, so
    // it does not receive a half-read one.
    std::unique_ptr<GOTMParameters> record;
    if (!tidra::TryAllocation(1, sizeof(GOTMParameters), [&] { record = std::make_unique<GOTMParameters>(); }))
        tidra::Stop("Subroutine init_turbulence_parameters; Module ModuleGOTM. Allocation of OBJGOTMParameters.");
    ErrLine("   init_turbulence");
    if (!platform::OpenUnit(unit, path, platform::FileStatus::Old, platform::FileAction::Read))
        StopRead(std::string("FATAL ERROR: I could not open ") + std::string(FileName));
    // Covers an exit during the reading. It is released just before the normal close, so the unit
    // is closed once.
    tidra::ScopeExit close([unit] { platform::CloseUnit(unit); });
    ErrLine("       reading turbulence namelists..");
    // Every read starts from the initial values: a key the file leaves out keeps its initial value.
    for (const Group& group : Groups) ReadGroup(unit, path, group, *record);
    close.Release();
    platform::CloseUnit(unit);
    platform::NoteFileRead(path);

    // Codes that select no method, or would corrupt the column, are refused
    // here rather than in the first step.
    CheckCode(path, "TKE_METHOD", record->TKE_METHOD, 1, 3, "1, 2 or 3");
    CheckCode(path, "LEN_SCALE_METHOD", record->LEN_SCALE_METHOD, 1, 9, "1 to 9");
    CheckCode(path, "STAB_METHOD", record->STAB_METHOD, 1, 12, "1 to 12");
    // MY_LENGTH is tested only for the method that needs it: with LEN_SCALE_METHOD 8, a MY_LENGTH
    // of 7 passes.
    if (record->LEN_SCALE_METHOD == 9) CheckCode(path, "MY_LENGTH", record->MY_LENGTH, 1, 3, "1, 2 or 3");
    // The closure divides by k, L and eps, kept at or above their lower
    // bounds, and by the von Karman constant, CM0 and SIG_K.
    CheckPositive(path, "K_MIN", record->K_MIN, "a lower bound of k");
    CheckPositive(path, "L_MIN", record->L_MIN, "a lower bound of L");
    CheckPositive(path, "EPS_MIN", record->EPS_MIN, "a lower bound of eps");
    CheckPositive(path, "KAPPA", record->KAPPA, "a von Karman constant");
    CheckPositive(path, "CM0", record->CM0, "a stability function");
    CheckPositive(path, "SIG_K", record->SIG_K, "a Schmidt number");

    // Must follow the checks: it divides by KAPPA and CM0 and takes a root of a product with
    // SIG_K.
    ComputeDerivedConstants(*record);
    parameters = std::move(record);
    ErrLine("       done.");
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

namespace {

// Shared by the first closure and its copies, which differ only in the console line. Both bounds
// are inclusive, so 0 and 10 give arrays of 11 elements.
void AllocateClosure(GOTMClosure& closure, const GOTMParameters& parameters, int lower, int upper, bool announce) {
    using tidra::AllocationRow;
    using tidra::FailureStop;
    const tidra::Bounds<1> b{{lower}, {upper}};
    const double null = tidra::NullReal;
    const auto row = [&](Array1D<double>& a, double fill, const char* text) {
        return AllocationRow(a, b, fill, FailureStop::Plain(text));
    };
    // The energy, dissipation and length start at their lower bounds instead of 0 because the
    // closure divides by them; the viscosities may start at 0.
    tidra::AllocateOrStop({row(closure.OwnTke, parameters.K_MIN, "init_turbulence: Error allocating (tke)"),
                           row(closure.OwnEps, parameters.EPS_MIN, "init_turbulence: Error allocating (eps)"),
                           row(closure.OwnL, parameters.L_MIN, "init_turbulence: Error allocating (L)"),
                           row(closure.OwnNum, 0.0, "init_turbulence: Error allocating (num)"),
                           row(closure.OwnNuh, 0.0, "init_turbulence: Error allocating (nuh)")});
    if (announce) ErrLine("       allocation memory GOTM..");
    TridiagonalArrays& t = closure.Tridiagonal;
    ColumnWork& w = closure.Work;
    // tkeo starts like tke at K_MIN. The stability and tridiagonal arrays get the null value,
    // while the work arrays of the column step start at 0.
    tidra::AllocateOrStop({row(closure.tkeo, parameters.K_MIN, "init_turbulence: Error allocating (tkeo)"),
                           row(closure.cmue1, null, "init_turbulence: Error allocating (cmue1)"),
                           row(closure.cmue2, null, "init_turbulence: Error allocating (cmue2)"),
                           row(closure.xRF, null, "init_turbulence: Error allocating (xRF)"),
                           row(closure.an, null, "init_turbulence: Error allocating (an)"),
                           row(closure.as, null, "init_turbulence: Error allocating (as)"),
                           row(t.au, null, "init_tridiagonal: Error allocating au)"),
                           row(t.bu, null, "init_tridiagonal: Error allocating bu)"),
                           row(t.cu, null, "init_tridiagonal: Error allocating cu)"),
                           row(t.du, null, "init_tridiagonal: Error allocating du)"),
                           row(t.ru, null, "init_tridiagonal: Error allocating ru)"),
                           row(t.qu, null, "init_tridiagonal: Error allocating qu)"),
                           // The work arrays of the column step.
                           row(w.numtke, 0.0, "init_turbulence: Error allocating (numtke)"),
                           row(w.avh, 0.0, "init_turbulence: Error allocating (avh)"),
                           row(w.Qsour, 0.0, "init_turbulence: Error allocating (Qsour)"),
                           row(w.Lsour, 0.0, "init_turbulence: Error allocating (Lsour)"),
                           row(w.sig, 0.0, "init_turbulence: Error allocating (sig)"),
                           row(w.flux, 0.0, "init_turbulence: Error allocating (flux)"),
                           row(w.q2l, 0.0, "init_turbulence: Error allocating (q2l)"),
                           row(w.q3, 0.0, "init_turbulence: Error allocating (q3)"),
                           row(w.Lz, 0.0, "init_turbulence: Error allocating (Lz)"),
                           row(w.lu, 0.0, "init_turbulence: Error allocating (lu)"),
                           row(w.ld, 0.0, "init_turbulence: Error allocating (ld)")});
    // Must follow the allocations, since the views point into the arrays made there. The order is
    // that of ColumnVariables, with L before eps, unlike the allocation list above; all five have
    // the same type, so the compiler would not notice a swap.
    closure.Variables = {closure.OwnTke, closure.OwnL, closure.OwnEps, closure.OwnNum, closure.OwnNuh};
    // Only the address is kept, so the record must outlive the closure, and a later change to it
    // is seen by every closure that shares it.
    closure.Parameters = &parameters;
}

}  // namespace

void InitTurbulence(GOTMClosure& closure, const GOTMParameters& parameters, int lower, int upper, int* STAT) {
    AllocateClosure(closure, parameters, lower, upper, true);
    tidra::SetStat(STAT, tidra::SUCCESS_);
}

// Each copy gets arrays of its own and views onto them; only the parameter record is shared with
// the other closures.
void InitTurbulenceCopy(GOTMClosure& closure, const GOTMParameters& parameters, int lower, int upper) {
    AllocateClosure(closure, parameters, lower, upper, false);
}

// Hands out views, so writing through them changes the arrays that the closure works on. After
// SetColumnVariables these are the caller's arrays, not the closure's own.
void GetColumnVariables(const GOTMClosure& closure, Array1DView<double>& tke, Array1DView<double>& L,
                        Array1DView<double>& eps, Array1DView<double>& num, Array1DView<double>& nuh) {
    tke = closure.Variables.tke;
    L = closure.Variables.L;
    eps = closure.Variables.eps;
    num = closure.Variables.num;
    nuh = closure.Variables.nuh;
}

// Redirects the views without copying values. The closure's own five arrays stay allocated but are
// no longer reached through Variables, and the caller's arrays must live as long as the closure
// uses them.
void SetColumnVariables(GOTMClosure& closure, Array1DView<double> tke, Array1DView<double> L,
                        Array1DView<double> eps, Array1DView<double> num, Array1DView<double> nuh) {
    closure.Variables = {tke, L, eps, num, nuh};
}

}  // namespace ModuleGOTM
