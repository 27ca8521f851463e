// The older bathymetry layouts: framed binary records and the old text layout,
// read with console answers scripted on the input seam.
#include "grid/Bathymetry.h"

#include "GridFixtures.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"
#include "foundation/ConsoleInput.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <filesystem>
#include <sstream>

using namespace tidra;
using namespace tidra::test;
using namespace ModuleBathymetry;

inline namespace TIDRA_FILE_ID {

// One framed record: length, bytes, length (little-endian on this machine).
std::string Rec(const std::string& data) {
    std::string r(4, '\0');
    const std::int32_t n = static_cast<std::int32_t>(data.size());
    std::memcpy(r.data(), &n, 4);
    return r + data + r;
}
template <class T>
std::string Bytes(std::initializer_list<T> values) {
    std::string s;
    for (T v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return s;
}
std::string Ints(std::initializer_list<std::int32_t> v) { return Rec(Bytes(v)); }
std::string Reals(std::initializer_list<float> v) { return Rec(Bytes(v)); }
std::string Text128(const std::string& t) { return Rec(CutPad(t, 128)); }

// A 2 x 3 grid: depths 1..6 row by row.
const std::string Depths = Reals({1, 2, 3, 4, 5, 6});

std::string Lebat1File() {
    return Text128("first comment") + Text128("second comment") + Ints({2, 3}) + Depths + Ints({2}) +
           Reals({100, 200}) + Reals({30}) + Reals({0, 10, 20, 30}) + Reals({0, 5, 10});
}

std::string Col(int column, const std::string& text) { return std::string(static_cast<std::size_t>(column - 1), ' ') + text; }

// The three questions and the notice before them, as the console shows them.
std::string Questions(bool wideZone) {
    return "\n\n" + Col(15, wideZone ? "Qual a Zona do Sistema UTM_  ? : " : "Qual a Zona do Sistema UTM_ ?  : ") +
           "\n\n\n" + Col(15, "Qual a Latitude Media (grau) ? : ") + "\n\n\n" +
           Col(15, "Qual a Longitude Media(grau) ? : ") + "\n";
}

std::string Dialogue(bool wideZone) {
    std::string s(6, '\n');
    for (const char* l : {"A T E N C A O  !!!", "", "A forma de ler a batimetria foi modificada ...", "",
                          "Forneca os dados em falta que lhe  sao pedidos", "em seguida. Com eles sera criado uma nova File",
                          "com extensao .new que devera adoptar de futuro", "como File de defeito ...", "",
                          "Carregue numa Tecla para CONTINUAR ..."})
        s += (*l ? Col(10, l) : std::string()) + "\n";
    return s + Questions(wideZone);
}
class ModuleBathymetryOldLayouts : public TempDirTest {
protected:
    void TearDown() override {
        SetConsoleInput(nullptr);
        KillBathymetry(b_);
        TempDirTest::TearDown();
    }
    void Answers(const std::string& text) {
        in_.str(text);
        SetConsoleInput(&in_);
    }
    // An object for the file, opened on a unit for unformatted reading, as the
    // unformatted branch of the dispatcher expects it.
    BathymetryHandle OpenedUnformatted(const std::string& name, const std::string& bytes) {
        WriteFile(name, bytes);
        b_ = new BathymetryInstance();
        b_->FileName = CutPad(name, PathLength);
        int stat = 0;
        ModuleEnterData::UnitsManager(b_->Unit, 1, &stat);
        EXPECT_TRUE(platform::OpenUnit(b_->Unit, name, platform::FileStatus::Old, platform::FileAction::Read, false,
                                       platform::FileForm::Unformatted));
        return b_;
    }
    std::vector<float> Row(const Array1D<float>& a, int lo, int hi) {
        std::vector<float> v;
        for (int k = lo; k <= hi; ++k) v.push_back(a(k));
        return v;
    }
    std::istringstream in_;
    BathymetryHandle b_ = nullptr;
};

TEST_F(ModuleBathymetryOldLayouts, Lebat1FileIsReadAskedForAndWrittenAgain) {
    BathymetryHandle b = OpenedUnformatted("old.dat", Lebat1File());
    Answers("\n31\n38.5\n-9.25\n");
    LEBATIM33(b, NullInt, NullInt);
    const std::string out = Output().Out();
    EXPECT_EQ(out.substr(0, Dialogue(false).size()), Dialogue(false));
    EXPECT_EQ(TrimRight(b->Comment1), "first comment");
    EXPECT_EQ(TrimRight(b->Comment2), "second comment");
    EXPECT_EQ(b->WorkSize, (Size2D{1, 2, 1, 3}));
    EXPECT_EQ(b->Size, (Size2D{0, 3, 0, 4}));
    EXPECT_EQ(b->Bathymetry(1, 3), 3.0f);
    EXPECT_EQ(b->Bathymetry(2, 1), 4.0f);
    EXPECT_EQ(b->Bathymetry(3, 4), -9.9e15f);  // beyond the grid: the fill value
    EXPECT_EQ(Row(b->XX, 1, 5), (std::vector<float>{0, 10, 20, 30, -9.9e15f}));
    EXPECT_EQ(Row(b->YY, 1, 4), (std::vector<float>{0, 5, 10, -9.9e15f}));
    EXPECT_EQ(b->CoordType, 2);
    EXPECT_EQ(b->OriginX, 100.0f);
    EXPECT_EQ(b->OriginY, 200.0f);
    EXPECT_EQ(b->GridAngle, 30.0f);
    EXPECT_EQ(b->Zone, 31);
    EXPECT_EQ(b->Latitude, 38.5f);
    EXPECT_EQ(b->Longitude, -9.25f);

    // The keyword file written beside it reads back to the same grid.
    BathymetryHandle again = nullptr;
    STARTBATIM(again, again, "old.new");
    EXPECT_EQ(again->Bathymetry(2, 3), 6.0f);
    EXPECT_EQ(again->Zone, 31);
    EXPECT_EQ(again->GridAngle, 30.0f);
    EXPECT_EQ(again->YY(3), 10.0f);
    KillBathymetry(again);
}

// A value the keyword layout has no text for is refused before the
// conversion writes anything.
TEST_F(ModuleBathymetryOldLayouts, ValueThatIsNotANumberIsRefusedBeforeTheConversion) {
    BathymetryHandle b = OpenedUnformatted("old.dat", Text128("a") + Text128("b") + Ints({1, 1}) + Reals({7}) +
                                                          Ints({5}) + Reals({0, 0}) + Reals({0}) +
                                                          Reals({0, std::numeric_limits<float>::quiet_NaN()}) +
                                                          Reals({0, 1}));
    Answers("\n31\n38.5\n-9.25\n");
    Output().Clear();
    EXPECT_STOP(LEBATIM33(b, NullInt, NullInt), "SUBROUTINE LEBATIM33; Module ModuleBathymetry. ERR98.");
    EXPECT_NE(Output().Out().find(" Bathymetry data file: \n old.dat\n A grid line XX is not a number the keyword "
                                  "layout can hold.\n"),
              std::string::npos);
    EXPECT_FALSE(platform::FileExists("old.new"));
}

// Comments that the keyword reader would stop on or take for its keyword
// lines are written in quotes; the converted grid reads back whole.
TEST_F(ModuleBathymetryOldLayouts, CommentsThatLookLikeKeywordLinesAreQuotedInTheConversion) {
    BathymetryHandle b = OpenedUnformatted("old.dat", Text128("Tagus estuary:") + Text128("ORIGIN 5 5") +
                                                          Ints({1, 1}) + Reals({7}) + Ints({5}) + Reals({100, 200}) +
                                                          Reals({0}) + Reals({0, 1}) + Reals({0, 1}));
    Answers("\n31\n38.5\n-9.25\n");
    LEBATIM33(b, NullInt, NullInt);
    const std::vector<std::string> lines = ReadLines("old.new");
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(TrimRight(lines[0]), "\"Tagus estuary:\"");
    EXPECT_EQ(TrimRight(lines[1]), "\"ORIGIN 5 5\"");
    BathymetryHandle again = nullptr;
    STARTBATIM(again, again, "old.new");
    EXPECT_EQ(again->OriginX, 100.0f);
    EXPECT_EQ(again->Bathymetry(1, 1), 7.0f);
    KillBathymetry(again);
}

// A file open for formatted transfer takes the text layouts, whatever it holds.
TEST_F(ModuleBathymetryOldLayouts, FileOpenFormattedTakesTheTextLayouts) {
    const std::string keywords = BathymetryFile::Regular(2, 3, {1, 2, 3, 4, 5, 6}).Text();
    WriteFile("grid.dat", keywords);
    b_ = new BathymetryInstance();
    b_->FileName = CutPad("grid.dat", PathLength);
    int stat = 0;
    ModuleEnterData::UnitsManager(b_->Unit, 1, &stat);
    ASSERT_TRUE(platform::OpenUnit(b_->Unit, "grid.dat", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_TRUE(platform::UnitIsFormatted(b_->Unit));
    Output().Clear();
    LEBATIM33(b_, NullInt, NullInt);
    EXPECT_EQ(b_->WorkSize, (Size2D{1, 2, 1, 3}));
    EXPECT_EQ(b_->Bathymetry(2, 3), 6.0f);
    EXPECT_EQ(Output().Out(), "");
    EXPECT_FALSE(std::filesystem::exists("grid.new"));
}

TEST_F(ModuleBathymetryOldLayouts, Lebat2FileIsTakenAfterLebat1RejectsItAndWarnsOfCloseLines) {
    // Grid lines XX 0, 0.05, 1 (one close pair); YY 0, 0.05, 0.09 (every pair close).
    const std::string file = Text128("c1") + Text128("c2") + Ints({2, 2}) + Ints({1}) + Reals({0, 0}) +
                             Reals({0}) + Reals({1, 2, 3, 4}) + Reals({0, 0.05f, 1}) + Reals({0, 0.05f, 0.09f});
    BathymetryHandle b = OpenedUnformatted("two.dat", file);
    Answers("\n29,38\n-9\n-8\n");
    LEBATIM33(b, NullInt, NullInt);
    auto warning = [](const std::string& n, int k) {
        return "\n\n" + Col(10, "Erro na leitura do vector " + n + " na LEBAT2") + "\n" +
               Col(10, "A coordenada " + n + "(" + std::string(k < 10 ? "  " : " ") + std::to_string(k) +
                           "difere menos que 0.1") +
               "\n" + Col(10, "da " + n + "(  " + std::to_string(k - 1) + ")") + "\n\n\n" +
               // counted with the run's warnings
               "\n WARNING; KEYWORD; The grid line " + n + "(" + std::to_string(k) + ") is less than 0.1 from " + n +
               "(" + std::to_string(k - 1) + ").\n\n";
    };
    const std::string expected = warning("YY", 2) + warning("YY", 3) + warning("XX", 2) + Dialogue(true);
    EXPECT_EQ(Output().Out().substr(0, expected.size()), expected);
    EXPECT_EQ(b->CoordType, 1);
    EXPECT_EQ(b->Bathymetry(2, 2), 4.0f);
    EXPECT_EQ(b->Zone, 29);
    EXPECT_EQ(b->Latitude, -9.0f);  // what follows the zone on its line is ignored
}

// Lines that do not increase leave a row of no width or one below 0: the
// file stops where it is read, naming the line, as the keyword layout does.
TEST_F(ModuleBathymetryOldLayouts, GridLinesThatDoNotIncreaseStopTheFile) {
    for (const auto& [yy, said] : {std::pair{std::vector<float>{2, 1, 0}, std::string("The grid line YY 2, 1, is not above "
                                                                                       "the one before it, 2: the lines of YY "
                                                                                       "must increase, or row 1 has a width below 0.")},
                                   std::pair{std::vector<float>{0, 1, 1}, std::string("The grid line YY 3, 1, is not above "
                                                                                       "the one before it, 1: the lines of YY "
                                                                                       "must increase, or row 2 has no width.")}}) {
        SCOPED_TRACE(said);
        const std::string file = Text128("c1") + Text128("c2") + Ints({2, 2}) + Ints({1}) + Reals({0, 0}) + Reals({0}) +
                                 Reals({1, 2, 3, 4}) + Reals({0, 0.5f, 1}) + Reals({yy[0], yy[1], yy[2]});
        BathymetryHandle b = OpenedUnformatted("two.dat", file);
        Answers("\n29,38\n-9\n-8\n");
        EXPECT_STOP(LEBATIM33(b, NullInt, NullInt), "SUBROUTINE LEBATIM33; Module ModuleBathymetry. ERR97.");
        EXPECT_NE(Output().Out().find(said), std::string::npos) << Output().Out();
        Output().Clear();
        KillBathymetry(b_);  // the next case opens its own
    }
}

TEST_F(ModuleBathymetryOldLayouts, Lebat0FileTakesItsGridFromTheConsole) {
    // One depth record, longer than the grid: both earlier readers reject it.
    std::string depths;
    for (int k = 1; k <= 40; ++k) depths += Bytes({static_cast<float>(k)});
    BathymetryHandle b = OpenedUnformatted("zero.dat", Rec(depths));
    Answers("\n29\n38\n-9\n100\n200\n0\n10 20\n0.5\n");
    LEBATIM33(b, 2, 3);
    EXPECT_EQ(b->Unit, 8);  // opened again on the first free unit
    EXPECT_EQ(b->Bathymetry(2, 3), 6.0f);
    EXPECT_EQ(Row(b->XX, 1, 4), (std::vector<float>{0, 100, 200, 300}));
    EXPECT_EQ(Row(b->YY, 1, 3), (std::vector<float>{0, 200, 400}));
    EXPECT_EQ(b->CoordType, 5);  // the menu's 0, grid coordinates, in the keyword layout's code
    EXPECT_EQ(b->OriginX, 10.0f);
    EXPECT_EQ(b->GridAngle, 0.5f);
    EXPECT_EQ(TrimRight(b->Comment1), "Ficheiro construido a partir de um formato antigo");
    EXPECT_EQ(TrimRight(b->Comment2), "Formato so com a batimetria.");
    const std::string menu = Col(10, "Passo espacial (DX,DY)/ficheiro de coordenadas : ") + "\n" +
                             Col(10, "Tipo de Coordenadas:") + "\n" + Col(10, "    0 - Coordenadas da malha") + "\n";
    EXPECT_NE(Output().Out().find(Dialogue(false) + menu), std::string::npos);
    EXPECT_TRUE(platform::FileExists("zero.new"));
}

TEST_F(ModuleBathymetryOldLayouts, Lebat0ReadsItsGridLinesFromACoordinatesFile) {
    WriteFile("coords.txt", "0 1.5\n\n3, 4.5 ignored\n0\n7 8 trailing words\n");
    BathymetryHandle b = OpenedUnformatted("zero.dat", Reals({1, 2, 3, 4, 5, 6}));
    Answers("\n29\n38\n-9\nsee file\n coords.txt\n1\n0 0\n0\n");
    bool ok = false, old = false;
    LEBAT0(b, ok, old, 2, 3);
    EXPECT_TRUE(ok && old);
    EXPECT_EQ(Row(b->XX, 1, 4), (std::vector<float>{0, 1.5f, 3, 4.5f}));
    EXPECT_EQ(Row(b->YY, 1, 3), (std::vector<float>{0, 7, 8}));
}

TEST_F(ModuleBathymetryOldLayouts, Lebat0StopsOnACoordinatesFileThatIsNotThere) {
    BathymetryHandle b = OpenedUnformatted("zero.dat", Reals({1, 2, 3, 4, 5, 6}));
    Answers("\n29\n38\n-9\nx\nnothing.txt\n");
    bool ok = false, old = false;
    EXPECT_STOP(LEBAT0(b, ok, old, 2, 3), "Subroutine LEBAT0; Module ModuleBathymetry. ERR17.");
    EXPECT_FALSE(platform::FileExists("nothing.txt"));
}

TEST_F(ModuleBathymetryOldLayouts, NoReaderTakesADepthRecordWithoutAGridSize) {
    BathymetryHandle b = OpenedUnformatted("zero.dat", Reals({1, 2, 3, 4}));
    bool ok = true, old = true;
    LEBAT0(b, ok, old, 0, 3);
    EXPECT_FALSE(ok || old);
    EXPECT_STOP(LEBATIM33(b, NullInt, NullInt), "SUBROUTINE LEBATIM33; Module ModuleBathymetry. ERR99.");
    EXPECT_EQ(Output().Out().find("A T E N C A O  !!!"), std::string::npos);  // no dialogue
}

TEST_F(ModuleBathymetryOldLayouts, ReadErrorsAndMissingAnswersStop) {
    struct Case {
        std::string File, Answers, Stop;
    };
    const std::string head = Text128("a") + Text128("b") + Ints({2, 3}) + Depths;
    const Case cases[] = {
        {head + Ints({2}), "", "Input error: OriginX, OriginY in old.dat"},
        {head + Ints({2}) + Reals({0, 0}) + Reals({0}) + Reals({0, 1}), "", "Input error: XX in old.dat"},
        {Lebat1File(), "\nUTM\n", "Input error: Qual a Zona do Sistema UTM_ ? in standard input"},
        {Lebat1File(), "\n31\n", "Missing answer: Qual a Latitude Media (grau) ?"},
        {Lebat1File(), "", "Missing answer: Carregue numa Tecla para CONTINUAR ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stop);
        KillBathymetry(b_);
        platform::CloseUnit(8);
        BathymetryHandle b = OpenedUnformatted("old.dat", c.File);
        Answers(c.Answers);
        bool ok = false, old = false;
        EXPECT_STOP(LEBAT1(b, ok, old), c.Stop);
    }
}

// ---------------------------------------------------------------------------
// The old text layout.

std::string FullText(const std::string& depthLines) {
    return "comment one\ncomment two\n2 2\n2\n100.0 200.0 31\n15.0\n38.5 -9.25\n" + depthLines +
           "0\n10\n20\n0\n5\n10\n";
}

TEST_F(ModuleBathymetryOldLayouts, FullTextVariantIsReadWithoutQuestions) {
    WriteFile("text.dat", FullText("1 99 99\n2\n3\n4\n"));
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "text.dat");
    b_ = b;
    EXPECT_EQ(Output().Out().find("Qual"), std::string::npos);
    EXPECT_EQ(b->Bathymetry(1, 2), 2.0f);  // one depth per line, the rest of a line ignored
    EXPECT_EQ(b->Bathymetry(2, 2), 4.0f);
    EXPECT_EQ(b->Zone, 31);
    EXPECT_EQ(b->GridAngle, 15.0f);
    EXPECT_EQ(b->Longitude, -9.25f);
    EXPECT_EQ(b->YY(3), 10.0f);
    EXPECT_FALSE(platform::IsFileOpen("text.dat"));
    const std::vector<std::string> lines = ReadLines("text.new");
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(TrimRight(lines[0]), "comment one");
    EXPECT_EQ(lines[4], " ILB_IUB     1 2");
}

TEST_F(ModuleBathymetryOldLayouts, ShortTextVariantAsksAndReadsAgain) {
    WriteFile("text.dat", "c1\nc2\n2 2\n2\n100.0, 200.0\n0.0\n1\n2\n3\n4\n0\n10\n20\n0\n5\n10\n");
    Answers("31\n38.5\n-9.25\n");
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "text.dat");
    b_ = b;
    EXPECT_EQ(Output().Out().substr(0, 1 + Questions(true).size()), "\n" + Questions(true));
    EXPECT_EQ(b->OriginY, 200.0f);
    EXPECT_EQ(b->GridAngle, 0.0f);
    EXPECT_EQ(b->Zone, 31);
    EXPECT_EQ(b->Bathymetry(2, 1), 3.0f);
    EXPECT_TRUE(platform::FileExists("text.new"));
}

TEST_F(ModuleBathymetryOldLayouts, TextReaderRejectsOrStops) {
    struct Case {
        std::string Text, Answers, Stop;  // an empty stop: rejected
    };
    const Case cases[] = {
        {FullText("1\nx\n3\n4\n"), "", ""},
        {"c1\nc2\n2 2\n2\n100.0\n0.0\n", "", ""},
        {"c1\nc2\n2 2\n2\n100.0 200.0\nangle\n", "31\n38\n-9\n", ""},
        {"c1\nc2\n", "", "Input error: IMAX, JMAX in text.dat"},
        {"c1\n", "", "Input error: Comment2 in text.dat"},
        {FullText("1\n2\n3\n4\n0\n10\nx\n"), "", "Input error: XX in text.dat"},
        {"c1\nc2\n2 2\n2\n100 200 31\n15\n38 -9\n1\n2\n3\n4\n0\n10\n20\n0\n5\n", "", "Input error: YY in text.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        KillBathymetry(b_);
        for (int u : platform::ConnectedUnits()) platform::CloseUnit(u);
        WriteFile("text.dat", c.Text);
        b_ = new BathymetryInstance();
        b_->FileName = CutPad("text.dat", PathLength);
        Answers(c.Answers);
        bool ok = true, old = false;
        if (c.Stop.empty()) {
            LEBAT_FRM(b_, ok, old);
            EXPECT_FALSE(ok);
            EXPECT_TRUE(old);
        } else {
            EXPECT_STOP(LEBAT_FRM(b_, ok, old), c.Stop);
        }
    }
}

// The smallest text-layout files: a one-cell grid whose coordinate type is
// the older layouts' 0 (grid coordinates), or a code no layout knows.
TEST_F(ModuleBathymetryOldLayouts, OlderCoordinateTypeIsWrittenAsTheKeywordReaderTakesItOrRefused) {
    auto file = [](int coordType) { return "a\nb\n1 1\n" + std::to_string(coordType) + "\n0 0 0\n0\n0 0\n7\n0\n1\n0\n1\n"; };
    WriteFile("text.dat", file(0));
    BathymetryHandle b = nullptr;
    STARTBATIM(b, b, "text.dat");
    b_ = b;
    EXPECT_EQ(b->CoordType, 5);
    BathymetryHandle again = nullptr;
    STARTBATIM(again, again, "text.new");
    EXPECT_EQ(again->CoordType, 5);
    EXPECT_EQ(again->Bathymetry(1, 1), 7.0f);
    KillBathymetry(again);

    for (int code : {7, -1}) {
        SCOPED_TRACE(code);
        std::filesystem::remove("text.new");
        WriteFile("text.dat", file(code));
        Output().Clear();
        BathymetryHandle refused = nullptr;
        EXPECT_STOP(STARTBATIM(refused, refused, "text.dat"),
                    "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR08.");
        const std::string out = Output().Out();
        EXPECT_NE(out.find("\n Bathymetry data file: \n text.dat\n"
                           " Error reading Keyword COORD_TIP - value out of bounds (1->6).\n COORD_TIP = "),
                  std::string::npos);
        EXPECT_EQ(Trim(out.substr(out.rfind('=') + 1)), std::to_string(code) + "\n");
        EXPECT_FALSE(platform::FileExists("text.new"));
        EXPECT_FALSE(platform::IsFileOpen("text.dat"));
    }
}

TEST_F(ModuleBathymetryOldLayouts, KeywordFileIsRejectedSilentlyAndReadByTheKeywordReader) {
    BathymetryFile f = BathymetryFile::Regular(2, 2, {1, 2, 3, 4});
    BathymetryHandle b = LoadBathymetry(f);
    b_ = b;
    EXPECT_EQ(Output().Out(), "");
    EXPECT_EQ(b->Bathymetry(2, 2), 4.0f);
    EXPECT_FALSE(platform::FileExists("bathymetry.new"));
}

}  // namespace
