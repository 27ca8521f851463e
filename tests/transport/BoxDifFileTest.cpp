// The box file: the choice of layout, the global keywords, the corner lines in
// the three kinds of coordinates, the counts of boxes, and every stop of the
// reader with the lines written before it.
#include "BoxDifFixtures.h"

#include "foundation/EnterDataErrors.h"

#include <cmath>
#include <numbers>

namespace tidra::test {
// Feeds short box files, written as strings, to the start of a box instance and checks what the
// reader makes of them. Files come in two layouts, polygon blocks and the older "@" keywords, and
// helpers build both. Good files are checked through the instance's layout, corner list and
// counts. Bad ones are checked through the name of the stop, the screen text before it and the
// grid's user counts. A second fixture repeats the corner conversion on a turned grid.
inline namespace TIDRA_FILE_ID {

using BD::BoxDifHandle;

class ModuleBoxDifFile : public BoxDifTest {};

// The corners of box 1 from entry 1 to the first entry left unset.
std::pair<std::vector<double>, std::vector<double>> CornersOf(BoxDifHandle h) {
    std::vector<double> x, y;
    // MaxCorners bounds the search, so a list without an unset entry cannot run past the array.
    for (int k = 1; k <= h->MaxCorners; ++k) {
        x.push_back(h->CornerX(1, k));
        y.push_back(h->CornerY(1, k));
        // The break comes after the push, so the unset entry is part of the result. The expected
        // lists therefore end with NullInt, which also fixes their length.
        if (h->CornerX(1, k) == BD::NullInt) break;
    }
    return {x, y};
}

// The smallest polygon block that can be read: no HLIMI and no layer block. The lines passed in
// must end with a line break of their own, because the closing tag follows directly.
std::string Vertices(const std::string& lines) {
    return "<beginpolygon>\n<<beginvertix>>\n" + lines + "<<endvertix>>\n<endpolygon>\n";
}
// Corners are given as x then y, here cells 2 to 5 across and 2 to 6 up.
const std::string Square = "2 2\n5 2\n5 6\n2 6\n";

TEST_F(ModuleBoxDifFile, TheLayoutAndTheMinimumDepth) {
    struct Case {
        const char* Name;
        std::string File;
        std::optional<float> Hmin;
        int Layout;
        float ExpectedHmin;
    };
    // HMIN_BOX in the file beats the constructor's argument: 3.5 against 1.0 gives 3.5. The
    // argument is used when the keyword is absent. Polygon blocks decide the layout even with an
    // "@1" line above them.
    const std::vector<Case> cases{
        {"polygon blocks win over @ keywords", "@1 : 1\n" + Vertices(Square), 1.0f, BD::KeywordLayout, 1.0f},
        {"the file's minimum wins", "HMIN_BOX : 3.5\n" + Vertices(Square), 1.0f, BD::KeywordLayout, 3.5f},
        {"the file's minimum alone", "HMIN_BOX : 3.5\n" + Vertices(Square), std::nullopt, BD::KeywordLayout, 3.5f},
        {"old layout", OldBoxFile({{{2, 2}, {5, 2}, {5, 6}}}), 2.0f, BD::OldLayout, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BoxDifHandle h = StartOn(c.File, {.Hmin = c.Hmin});
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->FileLayout, c.Layout);
        EXPECT_EQ(h->Hmin, c.ExpectedHmin);
        EXPECT_EQ(h->CoordType, 1);
        EXPECT_FALSE(h->ExternalFluxes);
        BD::KillBoxDif(h);
    }
}

TEST_F(ModuleBoxDifFile, LookUpsNameTheirClient) {
    BoxDifHandle a = StartOn("HMIN_BOX : 2\n" + Vertices(Square));
    // The second file uses the old layout, so the log also holds the look-ups of that reader, such
    // as NLAYERB and HLIMI_1.
    BoxDifHandle b = StartOn(OldBoxFile({{{2, 2}, {5, 2}, {5, 6}}}));
    // Read after both starts, since the log must already contain the look-ups of the two files.
    const std::vector<std::string> log = ReadLines(ModuleEnterData::UsedKeywordLogName());
    // The last look-up of a keyword (the grid's files come first).
    auto clientOf = [&](const std::string& keyword) {
        // A log line has one blank, the keyword padded to 25 characters, one more character, and
        // the client from position 27. The padding matters in the comparison: without it, HLIMI
        // would also match a line for HLIMI_1.
        for (auto line = log.rbegin(); line != log.rend(); ++line)
            if (line->rfind(" " + CutPad(keyword, 25), 0) == 0) return Trim(line->substr(27, 25));
        return std::string("(not logged)");
    };
    EXPECT_EQ(clientOf("HMIN_BOX"), "ModuleBoxDif");
    EXPECT_EQ(clientOf("TYPE"), "ModuleBoxDif");
    EXPECT_EQ(clientOf("HLIMI"), "ModuleBoxDif");
    EXPECT_EQ(clientOf("@1"), "Unknown Client");
    EXPECT_EQ(clientOf("NLAYERB"), "Unknown Client");
    EXPECT_EQ(clientOf("HLIMI_1"), "Unknown Client");
    BD::KillBoxDif(a);
    BD::KillBoxDif(b);
}

TEST_F(ModuleBoxDifFile, CornerLinesBecomeAClosedListOfCells) {
    struct Case {
        const char* Name;
        std::string File;
        std::vector<double> X, Y;
    };
    // The grid's cells are 100 wide and 50 high, so the first point falls in cell 200/100 + 1 = 3
    // across and 100/50 + 1 = 3 up. The third has 299.9/50 = 5.998 and so cell 6, just short of
    // the next one.
    const std::string frame = "200 100\n450 100\n450 299.9\n0 399.99\n";
    // The stored list has the corners, then the first two again, then the unset entry. Four
    // corners thus make seven entries and three corners six.
    const std::vector<double> frameX{3, 5, 5, 1, 3, 5, BD::NullInt}, frameY{3, 3, 6, 8, 3, 3, BD::NullInt};
    const std::vector<double> squareX{2, 5, 5, 2, 2, 5, BD::NullInt}, squareY{2, 2, 6, 6, 2, 2, BD::NullInt};
    // Indices lose their fraction, so 3.7 becomes 3 and 5.9 becomes 5. A corner equal to the one
    // before it, or a last line equal to the first, adds no entry: both of those files give the
    // plain square.
    const std::vector<Case> cases{
        {"indices truncated", Vertices("3.7 5.9\n6 5\n6 8\n"), {3, 6, 6, 3, 6, BD::NullInt}, {5, 5, 8, 5, 5, BD::NullInt}},
        {"a repeated corner dropped", Vertices("2 2\n5 2\n5 2\n5 6\n2 6\n"), squareX, squareY},
        {"a closing line", Vertices("2 2\n5 2\n5 6\n2 6\n2 2\n"), squareX, squareY},
        // A point on a grid line belongs to the cell above or to the right of it.
        {"grid frame", "TYPE : 2\n" + Vertices(frame), frameX, frameY},
        {"world, not turned", "TYPE : 3\n" + Vertices(frame), frameX, frameY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BoxDifHandle h = StartOn(c.File);
        ASSERT_NE(h, nullptr);
        const auto [x, y] = CornersOf(h);
        EXPECT_EQ(x, c.X);
        EXPECT_EQ(y, c.Y);
        BD::KillBoxDif(h);
    }
}

TEST_F(ModuleBoxDifFile, CountsOfBoxes) {
    struct Case {
        const char* Name;
        std::string File;
        int Boxes2D, Boxes3D, LastBox3D;
    };
    Polygon emptyLayers = Rectangle(2, 2, 5, 6);
    // An empty list still writes a layer block, just without lines in it. It must count as one
    // box, like a polygon that has no layer block.
    emptyLayers.Layers = std::vector<std::pair<int, int>>{};
    Polygon eight = Rectangle(6, 6, 8, 8);
    // The ranges overlap and outnumber the five layers. The count goes by lines, not by layers, so
    // this one polygon makes eight boxes.
    eight.Layers = std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {1, 2}, {3, 4}, {5, 5}};
    const std::vector<std::pair<double, double>> triangle{{2, 2}, {5, 2}, {5, 6}};
    // In the old layout the layer ranges apply to each polygon: two triangles with NLAYERB 2 make
    // 2 x 2 = 4 boxes in three dimensions.
    const std::vector<Case> cases{
        {"no layer block and an empty one", KeywordBoxFile({Rectangle(6, 6, 8, 8), emptyLayers}), 2, 2, 2},
        {"eight layer lines in five layers", KeywordBoxFile({eight}), 1, 8, 8},
        {"old layout, ended by &", OldBoxFile({triangle, triangle}), 2, 2, 2},
        {"old layout, two layers", OldBoxFile({triangle, triangle}, "NLAYERB : 2\nLIBOX_1 : 1 2\nLIBOX_2 : 3 5\n"), 2, 4, 4},
        // The count ends at the "@" keyword set to 0; the build reads no box beyond it.
        {"old layout, @3 set to 0", "@1 : 1\n2 2\n5 2\n5 6\n@2 : 1\n2 2\n5 2\n5 6\n@3 : 0\n&\n", 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BoxDifHandle h = StartOn(c.File);
        ASSERT_NE(h, nullptr);
        int n2 = 0, n3 = 0;
        BD::GetNumberOfBoxes(h, &n2, &n3);
        EXPECT_EQ(n2, c.Boxes2D);
        EXPECT_EQ(n3, c.Boxes3D);
        EXPECT_EQ(h->LastBox3D, c.LastBox3D);
        int lines = 0;
        for (char ch : c.File) lines += ch == '\n';
        // The room for corners is the number of lines in the file plus the number of 3D boxes. The
        // last case has 10 lines and 2 boxes, which gives 12.
        EXPECT_EQ(h->MaxCorners, lines + c.Boxes3D);
        BD::KillBoxDif(h);
    }
}

// Every stop of the reader, with the lines it writes first.
TEST_F(ModuleBoxDifFile, StopsWithTheirScreenLines) {
    struct Case {
        const char* Name;
        std::string File;
        std::string Stop;
        std::string Screen;
        // The default lets files without HMIN_BOX get past the minimum depth and reach the stop
        // under test. The two cases that set nullopt need it missing.
        std::optional<float> Hmin = 1.0f;
    };
    // ENTER1 stops under two spellings. This prefix fits ERR01 to ERR04, while ERR05 begins with
    // "Subroutine" and "Module" and is written out in its cases.
    const std::string enter1 = "SUBROUTINE ENTER1; module ModuleBoxDif. ";
    const std::string fiveEmpty = "\n\n\n\n\n";
    // Shared by the cases that end with fewer than three distinct corners, whether through a short
    // list, repeats, a return to the first corner or an empty block.
    const std::string twoCorners = "\n\n\n          A BOX with only two CORNERS has been detected\n          \n\n";
    const std::string old = "Subroutine READ_VERT_BOXOldVersion; Module ModuleBoxDif. ";
    const std::string triangle = "2 2\n5 2\n5 6\n";
    // The order of the reader's checks shows in the first case: with neither boxes nor a minimum
    // depth, the stop is ERR06 for the boxes, not ERR08. In the grid frame the last line is
    // already outside: 800/100 + 1 = 9 is beyond the eight columns, just as index 9 is.
    const std::vector<Case> cases{
        {"no box in either layout, before HMIN_BOX", "TYPE : 1\n@1 : 0\n", "Subroutine ReadBoxData; Module ModuleBoxDif. ERR06", "",
         std::nullopt},
        {"no HMIN_BOX and no Hmin", Vertices(Square), "Subroutine ReadBoxData; Module ModuleBoxDif. ERR08.",
         "\n HMIN_BOX keyowrd was not found.\n Box data file: \n boxes.dat\n"
         " In this case Hmin must be among constructor arguments (StartBoxDif).\n",
         std::nullopt},
        {"an unreadable HMIN_BOX", "HMIN_BOX : deep\n" + Vertices(Square), "Subroutine ReadBoxData; Module ModuleBoxDif. ERR03.", ""},
        {"an unreadable TYPE", "TYPE : one\n" + Vertices(Square), "Subroutine ReadBoxData; Module ModuleBoxDif. ERR04.", ""},
        {"indices outside the domain", Vertices("9 2\n5 2\n5 6\n"), enter1 + "ERR01",
         fiveEmpty + "          Point X =   9Y =   2 out of boundaries.\n\n"},
        {"grid frame below the first line", "TYPE : 2\n" + Vertices("-1 25\n450 100\n450 300\n"), enter1 + "ERR02",
         fiveEmpty + "          Point X =   -1.0000Y =   25.0000 out of boundaries.\n\n"},
        {"grid frame at the last line", "TYPE : 2\n" + Vertices("800 25\n450 100\n450 300\n"), enter1 + "ERR02",
         fiveEmpty + "          Point X =  800.0000Y =   25.0000 out of boundaries.\n\n"},
        {"another coordinate type", "TYPE : 4\n" + Vertices(Square), enter1 + "ERR03", "\n Error in Grid coordinate type.\n"},
        {"two corners", Vertices("2 2\n5 2\n"), enter1 + "ERR04", twoCorners},
        {"one corner repeated", Vertices("2 2\n2 2\n2 2\n"), enter1 + "ERR04", twoCorners},
        {"corners A, B, A", Vertices("2 2\n5 2\n2 2\n"), enter1 + "ERR04", twoCorners},
        {"an empty vertex block", Vertices(""), enter1 + "ERR04", twoCorners},
        {"an empty old corner block", "@1 : 1\n@2 : 1\n" + triangle + "&\n", enter1 + "ERR04", twoCorners},
        {"a blank corner line", Vertices("2 2\n\n5 6\n2 6\n"), "Subroutine ENTER1; Module ModuleBoxDif. ERR05.", ""},
        {"a commented corner line", Vertices("2 2\n5 2 ! corner\n5 6\n"), "Subroutine ENTER1; Module ModuleBoxDif. ERR05.",
         ""},
        {"a polygon without its end", "<beginpolygon>\n<<beginvertix>>\n" + triangle + "<<endvertix>>\n",
         "Subroutine CountNumberOfBoxes; Module ModuleBoxDif. ERR04",
         "\n Error calling ExtractBlockFromBuffer.\n Returned error BLOCK_END_ERR_.\n"},
        {"a polygon without vertices", "<beginpolygon>\nHLIMI : 1 70\n<endpolygon>\n",
         "Subroutine DISCRMAP3; Module ModuleBoxDif. ERR11", "\n No vertix block found for box  1\n"},
        {"an unreadable HLIMI", "<beginpolygon>\nHLIMI : 10\n<<beginvertix>>\n" + triangle + "<<endvertix>>\n<endpolygon>\n",
         "Subroutine DISCRMAP3; Module ModuleBoxDif. ERR06.", ""},
        {"an unreadable layer line",
         "<beginpolygon>\n<<beginvertix>>\n" + triangle + "<<endvertix>>\n<<beginverticallayer>>\n1\n"
         "<<endverticallayer>>\n<endpolygon>\n",
         "Subroutine READ_VERT_BOX; Module ModuleBoxDif. ERR01.", ""},
        {"a layer beyond the layers", "<beginpolygon>\n<<beginvertix>>\n" + triangle +
         "<<endvertix>>\n<<beginverticallayer>>\n0 7\n<<endverticallayer>>\n<endpolygon>\n",
         "Subroutine READ_VERT_BOX; Module ModuleBoxDif. ERR02.", ""},
        {"old layout without @2 or &", "@1 : 1\n" + triangle, "Subroutine DISCRMAP3OldVersion; Module ModuleBoxDif. ERR02",
         "\n Error calling ExtractBlockFromBuffer.\n"},
        {"an unreadable HLIMI_1", "HLIMI_1 : x y\n@1 : 1\n" + triangle + "&\n",
         "Subroutine DISCRMAP3OldVersion; Module ModuleBoxDif. ERR12.", ""},
        {"an unreadable NLAYERB", "NLAYERB : two\n@1 : 1\n" + triangle + "&\n",
         "Subroutine CountNumberOfBoxesOldVersion; Module ModuleBoxDif. ERR02.", ""},
        {"NLAYERB 0", "NLAYERB : 0\n@1 : 1\n" + triangle + "&\n",
         "Subroutine CountNumberOfBoxesOldVersion; Module ModuleBoxDif. ERR03.", ""},
        {"a missing LIBOX_", "NLAYERB : 2\nLIBOX_1 : 1 2\n@1 : 1\n" + triangle + "&\n", old + "ERR02.",
         "          A T E N C A O:          Nao foi definido os limites superiores da divisao VERTICAL          "
         "das caixas \"LSUP(I)\" ...!!!          Verifique o ficheiro de dados DAS PARTICULAS...!!!\n"},
        {"an unreadable LIBOX_", "NLAYERB : 2\nLIBOX_1 : 1\nLIBOX_2 : 3 5\n@1 : 1\n" + triangle + "&\n", old + "ERR01.", ""},
        {"a LIBOX_ beyond the layers", "LIBOX_1 : 0 7\n@1 : 1\n" + triangle + "&\n", old + "ERR03.", ""},
    };
    // Counted once before any case, so a hold left behind by one stop would also show in the cases
    // after it.
    const std::vector<int> before = grid_.Users();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::string> lines = StopsOn(c.File, c.Stop, {.Hmin = c.Hmin});
        std::string screen;
        // The lines come back without their line breaks, so these are put back before comparing
        // with the expected text. An empty expectation means that nothing was written before the
        // stop.
        for (const std::string& l : lines) screen += l + "\n";
        EXPECT_EQ(screen, c.Screen);
        EXPECT_EQ(grid_.Users(), before);
        // The user counts alone would not show a bathymetry array that was borrowed and not given
        // back at the stop.
        EXPECT_EQ(grid_.Bathymetry->Header.Readers, 0);
    }
}

// A grid turned by 30 degrees about the origin (1000, 2000).
class ModuleBoxDifTurnedGrid : public BoxDifTest {
protected:
    BathymetryFile Bathymetry() const override {
        // Only the angle and the origin differ from the plain grid, so the cells keep their size
        // of 100 by 50 in the grid frame.
        BathymetryFile f = BoxBathymetry();
        f.GridAngle = 30.0f;
        f.OriginX = 1000.0f;
        f.OriginY = 2000.0f;
        return f;
    }
    // The world point that the turn x' = dx cos a - dy sin a, y' = dx sin a +
    // dy cos a carries to (x, y) of the grid frame.
    static std::string World(double x, double y) {
        // Applies the reverse of the turn given above. Putting dx = x cos a + y sin a and dy = -x
        // sin a + y cos a into it returns x and y, because the mixed terms cancel and cos² + sin²
        // is 1.
        const double a = 30.0 * std::numbers::pi / 180.0;
        std::ostringstream s;
        // The default of six digits would leave two decimals on coordinates above 1000; ten keep
        // the turned point close to the intended one.
        s.precision(10);
        s << 1000.0 + x * std::cos(a) + y * std::sin(a) << " " << 2000.0 - x * std::sin(a) + y * std::cos(a) << "\n";
        return s.str();
    }
};

TEST_F(ModuleBoxDifTurnedGrid, WorldCornersTurnByTheGridAngle) {
    // The points lie at the middle of their cells, so small rounding in the turn cannot change the
    // result: 150/100 + 1 = 2.5 gives cell 2, and 325/50 + 1 = 7.5 gives cell 7.
    BoxDifHandle h = StartOn("TYPE : 3\n" + Vertices(World(150, 75) + World(650, 75) + World(650, 325) + World(150, 325)));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GridAngle, 30.0f);
    const auto [x, y] = CornersOf(h);
    EXPECT_EQ(x, (std::vector<double>{2, 7, 7, 2, 2, 7, BD::NullInt}));
    EXPECT_EQ(y, (std::vector<double>{2, 2, 7, 7, 2, 2, BD::NullInt}));
    BD::KillBoxDif(h);

    // Outside the domain, the stop shows the turned point.
    const std::vector<std::string> lines =
        StopsOn("TYPE : 3\n" + Vertices("900 2000\n" + World(650, 75) + World(650, 325)),
                "SUBROUTINE ENTER1; module ModuleBoxDif. ERR03");
    // Five empty lines, the point and one more empty line make seven. The size is asserted first
    // because the next line indexes into the list.
    ASSERT_EQ(lines.size(), 7u);
    // The point (900, 2000) is -100 and 0 from the origin. Turned by 30 degrees it becomes -100
    // cos 30 = -86.6025 and -100 sin 30 = -50, so the message shows the grid frame and not the
    // world values in the file.
    EXPECT_EQ(lines[5], "          Point X =  -86.6025Y =  -50.0000 out of boundaries.");
}

}  // namespace
}  // namespace tidra::test
