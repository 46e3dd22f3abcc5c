// Patterns from the command line: loaded centred or at --at, refused before the terminal
// is touched, and the field saved with --save at every way the game ends.
#include "game_fixture.hpp"
#include "hostile_fixture.hpp"
#include "null_device.hpp"
#include "saved_field.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A directory of its own for each test's files, removed afterwards.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        char name[] = "/tmp/textlife-patterns-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("no scratch directory");
        path_ = name;
    }
    ~ScratchDirectory() {
        // A test may have left a directory read-only; it must still go.
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
            if (entry.is_directory(ignored)) fs::permissions(entry, fs::perms::owner_all, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name, const std::string& text) const {
        const std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& root() const { return path_; }

  private:
    fs::path path_;
};

const std::string GLIDER_RLE = "#N Glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n";
// The glider's 3x3 box centred: column 1 + (75 - 3) / 2, row 1 + (20 - 3) / 2.
const Pattern CENTRED_GLIDER{{38, 9}, {39, 10}, {37, 11}, {38, 11}, {39, 11}};

Pattern as_fixture_cells(const SavedField& saved) {
    Pattern cells;
    for (const auto& [x, y] : saved.live)
        cells.insert(FieldCell{x, y});
    return cells;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// --- Loading ---

struct LoadCase {
    const char* name;
    const char* file_name;
    std::string text;
    std::vector<std::string> options; // before the file's path
    Pattern shown;
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class PatternLoad : public GameTest, public ::testing::WithParamInterface<LoadCase> {
  protected:
    void SetUp() override {}
    ScratchDirectory dir_;
};

TEST_P(PatternLoad, ShowsThePatternAtGenerationZero) {
    std::vector<std::string> args = GetParam().options;
    args.push_back(dir_.file(GetParam().file_name, GetParam().text));
    start({.args = args});
    EXPECT_TRUE(screen_is(expected_screen(GetParam().shown, 0)));
    // Clear all empties the field: the pattern is placed once, at the start.
    ASSERT_TRUE(send("c"));
    ASSERT_TRUE(term().wait_for("the field cleared", [](const VtermScreen& s) {
        return s.trimmed_row_text(11).find('X') == std::string::npos &&
               s.trimmed_row_text(20).find('X') == std::string::npos;
    }));
    EXPECT_TRUE(screen_is(expected_screen({}, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PatternLoad,
    ::testing::Values(LoadCase{"RleCentred", "glider.rle", GLIDER_RLE, {}, CENTRED_GLIDER},
                      // The format comes from the content, not the name.
                      LoadCase{"PlaintextNamedTxtCentred",
                               "glider.txt",
                               "!Name: Glider\n.O.\n..O\nOOO\n",
                               {},
                               CENTRED_GLIDER},
                      LoadCase{"Life106Centred",
                               "glider.lif",
                               "#Life 1.06\n0 -1\n1 0\n-1 1\n0 1\n1 1\n",
                               {},
                               CENTRED_GLIDER},
                      LoadCase{"Life105InBlocksCentred",
                               "glider.lif",
                               "#Life 1.05\r\n#D Glider\r\n#N\r\n#P -1 -1\r\n.*\r\n#P -1 "
                               "0\r\n..*\r\n***\r\n",
                               {},
                               CENTRED_GLIDER},
                      // What Golly reads: no '!' at the end, a byte-order mark, blanks at
                      // the end of rows, the field's own bounded plane (on which Golly puts
                      // an odd height one row lower: its box at -1,-1 of the plane), a box
                      // larger than the field.
                      LoadCase{"RleWithoutItsEndOnTheFieldsPlane",
                               "glider.rle",
                               "\xEF\xBB\xBFx = 3, y = 3, rule = B3/S23:P75,20\nbo$2bo$3o\n",
                               {},
                               {{38, 10}, {39, 11}, {37, 12}, {38, 12}, {39, 12}}},
                      LoadCase{"PlaintextWithBlanksAtLineEndsCentred",
                               "glider.cells",
                               "!Name: Glider\r\n.O.   \r\n..O\t\r\nOOO\r\n",
                               {},
                               CENTRED_GLIDER},
                      LoadCase{"RleBoxLargerThanTheField",
                               "glider.rle",
                               "x = 80, y = 30, rule = S23/B3\n15$41bo$42bo$40b3o!",
                               {},
                               {{39, 11}, {40, 12}, {38, 13}, {39, 13}, {40, 13}}},
                      LoadCase{"BlinkerAtTheBottomRightCorner",
                               "blinker.cells",
                               "OOO\n",
                               {"--at", "73,20"},
                               {{73, 20}, {74, 20}, {75, 20}}},
                      LoadCase{"RleAtTheTopLeftCorner",
                               "glider.rle",
                               GLIDER_RLE,
                               {"--at=1,1"},
                               {{2, 1}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// --- Refusals ---

struct RefusalCase {
    const char* name;
    // No file is written when text is empty and file_name starts with "missing".
    const char* file_name;
    std::string text;
    std::vector<std::string> options;
    // The one line on standard error, with the scratch directory written as DIR.
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class PatternRefusal : public ::testing::TestWithParam<RefusalCase> {
  protected:
    ScratchDirectory dir_;
};

std::string with_directory(std::string text, const std::string& dir) {
    for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR"))
        text.replace(at, 3, dir);
    return text;
}

TEST_P(PatternRefusal, SaysWhyAndEndsWithStatusTwoLeavingTheTerminalAlone) {
    const RefusalCase& c = GetParam();
    const std::string dir = dir_.root().string();
    std::vector<std::string> args;
    for (const std::string& option : c.options)
        args.push_back(with_directory(option, dir));
    const std::string path = dir_.path(c.file_name);
    if (!std::string_view(c.file_name).starts_with("missing")) dir_.file(c.file_name, c.text);
    args.push_back(path);

    GameTerminal term({.args = args});
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), exited_with(2));
    // One line, and not one escape sequence: the terminal was never touched.
    EXPECT_EQ(term.raw_output(), "textlife: " + with_directory(c.message, dir) + "\r\n");
    EXPECT_EQ(term.modes_changed(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, PatternRefusal,
    ::testing::Values(
        RefusalCase{
            "MissingFile", "missing.rle", "", {}, "DIR/missing.rle: No such file or directory"},
        RefusalCase{"EmptyFile", "empty.rle", "", {}, "DIR/empty.rle: the file is empty"},
        RefusalCase{"NotAPattern",
                    "notes.txt",
                    "Buy milk\n",
                    {},
                    "DIR/notes.txt: not an RLE, plaintext, Life 1.05 or Life 1.06 pattern (line 1: "
                    "'B')"},
        RefusalCase{"UnreadFormat",
                    "glider.mc",
                    "[M2] (golly 4.2)\n#R B3/S23\n$$..*$..*$.**$$$\n",
                    {},
                    "DIR/glider.mc: a macrocell file, not an RLE, plaintext, Life 1.05 or Life "
                    "1.06 pattern"},
        RefusalCase{"Torus",
                    "torus.rle",
                    "x = 3, y = 1, rule = B3/S23:T100,100\n3o!\n",
                    {},
                    "DIR/torus.rle: line 1: the rule B3/S23:T100,100 is for a 100x100 torus, not "
                    "this 75x20 plane"},
        RefusalCase{"Life105OtherRule",
                    "highlife.lif",
                    "#Life 1.05\r\n#R 23/36\r\n#P 0 0\r\n***\r\n",
                    {},
                    "DIR/highlife.lif: line 2: the rule 23/36 is not B3/S23"},
        RefusalCase{"OtherRule",
                    "highlife.rle",
                    "x = 3, y = 1, rule = B36/S23\n3o!\n",
                    {},
                    "DIR/highlife.rle: line 1: the rule B36/S23 is not B3/S23"},
        RefusalCase{"HugeRunCount",
                    "huge.rle",
                    "x = 3, y = 1\n99999999999o!\n",
                    {},
                    "DIR/huge.rle: line 2: a run count is too large for any field"},
        RefusalCase{"ACellTooWide",
                    "wide.cells",
                    std::string(76, 'O') + "\n",
                    {},
                    "DIR/wide.cells: the pattern is 76x1 and does not fit the 75x20 field"},
        RefusalCase{"PastTheEdgeAt",
                    "glider.rle",
                    GLIDER_RLE,
                    {"--at", "74,18"},
                    "DIR/glider.rle: the pattern is 3x3 and does not fit the 75x20 field at "
                    "74,18"},
        RefusalCase{"SaveToADirectory",
                    "glider.rle",
                    GLIDER_RLE,
                    {"--save", "DIR"},
                    "cannot save to DIR: Is a directory"},
        RefusalCase{"SaveToALinkToADirectory",
                    "glider.rle",
                    GLIDER_RLE,
                    {"--save", "/proc/self/cwd"},
                    "cannot save to /proc/self/cwd: Is a directory"},
        RefusalCase{"SaveIntoAMissingDirectory",
                    "glider.rle",
                    GLIDER_RLE,
                    {"--save", "DIR/missing/field.rle"},
                    "cannot save to DIR/missing/field.rle: No such file or directory"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// --- Saving ---

class PatternSave : public GameTest {
  protected:
    void SetUp() override {}
    ScratchDirectory dir_;
};

TEST_F(PatternSave, QuitSavesTheFieldAsTheScreenShowsIt) {
    const std::string saved_path = dir_.path("field.rle");
    start({.args = {"--save", saved_path, dir_.file("glider.rle", GLIDER_RLE)}});
    ASSERT_TRUE(place({{1, 1}, {2, 1}, {75, 20}, {74, 20}, {75, 19}}));
    ASSERT_TRUE(run(6));
    const Pattern shown = live_cells();
    ASSERT_EQ(shown.size(), 9u) << term().dump();
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());

    const SavedField saved = read_saved_field(saved_path);
    ASSERT_EQ(saved.error, "") << saved.text;
    EXPECT_EQ(saved.width, 75);
    EXPECT_EQ(saved.height, 20);
    EXPECT_EQ(as_fixture_cells(saved), shown);
    const std::vector<std::string> lines = lines_of(saved.text);
    ASSERT_GE(lines.size(), 4u);
    // Where the field stands on Golly's bounded 75x20 plane and the generation, on the
    // first line where Golly reads them, the loaded file's name, and that plane's rule.
    EXPECT_EQ(lines[0], "#CXRLE Pos=-37,-10 Gen=6");
    EXPECT_EQ(lines[1], "#N Glider");
    EXPECT_EQ(lines[2], "x = 75, y = 20, rule = B3/S23:P75,20");
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 70u) << line;
    // Nothing but the saved file is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.root()), fs::directory_iterator()), 2);
}

TEST_F(PatternSave, ASavedFieldLoadsBackToTheSameScreen) {
    const std::string saved_path = dir_.path("field.rle");
    start({.args = {"--save", saved_path}});
    // A busy field, edges and corners included, so the RLE has long rows and skipped rows.
    Pattern cells;
    for (int x = 1; x <= 75; x += 2)
        cells.insert({x, 1});
    for (int x = 1; x <= 75; x += 3)
        cells.insert({x, 20});
    cells.insert({{40, 7}, {41, 7}, {42, 7}, {75, 10}});
    ASSERT_TRUE(place(cells));
    ASSERT_TRUE(run(2));
    const Pattern shown = live_cells();
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());

    // Its box is the whole field, so it lands where it was, the counter where it stood.
    start({.args = {saved_path}}, 2);
    EXPECT_TRUE(screen_is(expected_screen(shown, 2)));
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());
}

// A game saved, resumed and saved again goes on counting, keeps the first file's name,
// author and comments, and Clear all still starts the count at 0.
TEST_F(PatternSave, AResumedGameCountsOnAndKeepsTheFilesNotes) {
    const std::string first =
        dir_.file("glider.rle", "#N Glider\r\n#O Richard K. Guy\r\n#C seen in 1970\r\n"
                                "x = 3, y = 3, rule = B3/S23\r\nbo$2bo$3o!\r\n");
    const std::string saved_path = dir_.path("field.rle");
    start({.args = {"--save", saved_path, first}});
    ASSERT_TRUE(run(3));
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());

    start({.args = {"--save", saved_path, saved_path}}, 3);
    ASSERT_TRUE(run(2));
    const Pattern shown = live_cells();
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());
    const SavedField saved = read_saved_field(saved_path);
    ASSERT_EQ(saved.error, "") << saved.text;
    EXPECT_EQ(as_fixture_cells(saved), shown);
    const std::vector<std::string> lines = lines_of(saved.text);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 5),
        (std::vector<std::string>{"#CXRLE Pos=-37,-10 Gen=5", "#N Glider", "#O Richard K. Guy",
                                  "#C seen in 1970", "x = 75, y = 20, rule = B3/S23:P75,20"}));

    start({.args = {saved_path}}, 5);
    EXPECT_TRUE(screen_is(expected_screen(shown, 5)));
    ASSERT_TRUE(send("c"));
    EXPECT_TRUE(term().wait_for_row(COMMAND_ROW, command_row(0)));
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());
}

// Golly's counter has no end; this one stops at 16,777,216, and a save from beyond starts
// there.
TEST_F(PatternSave, AGenerationBeyondTheCounterStartsWhereTheCounterStops) {
    const std::string far =
        dir_.file("far.rle", "#CXRLE Pos=-37,-10 Gen=123456789012\nx = 1, y = 1\no!\n");
    GameTerminal term({.args = {far}});
    // Shown as the counter shows it there, too long for row 23: on the row below.
    EXPECT_TRUE(term.wait_for_text("1.677722E+07"));
    ASSERT_TRUE(term.send_keys("q"));
    EXPECT_TRUE(term.wait_for_exit());
}

// How a directory that took the save file at the start stops taking it.
enum class Unwritable { made_read_only, made_a_plain_file };

void PrintTo(Unwritable how, std::ostream* out) {
    *out << (how == Unwritable::made_read_only ? "ReadOnly" : "PlainFile");
}

class FailedSave : public PatternSave, public ::testing::WithParamInterface<Unwritable> {};

// Whether a program started as the game is, bound by file permissions, still makes a
// directory in dir: root does where it cannot give up its overrides.
bool writable_to_a_bound_program(const fs::path& dir) {
    const fs::path probe = dir / "probe";
    GameTerminal mkdir_probe(
        {.program = "/bin/mkdir", .args = {probe.string()}, .bound_by_file_permissions = true});
    const bool made = mkdir_probe.wait_for_exit() && *mkdir_probe.exit_status() == exited_with(0);
    std::error_code ignored;
    fs::remove(probe, ignored);
    return made;
}

// Writing is refused only once the game is over: the directory was fine at the start.
TEST_P(FailedSave, SaysWhyLeavesTheOldFileAndEndsWithStatusOne) {
    const fs::path games = dir_.root() / "games";
    fs::create_directory(games);
    const std::string saved_path = (games / "field.rle").string();
    const std::string old_field = "#C an old field\nx = 75, y = 20, rule = B3/S23\no!\n";
    std::ofstream(saved_path) << old_field;
    // Root too is held to the permissions, as any other user is.
    start({.args = {"--save", saved_path},
           .bound_by_file_permissions = GetParam() == Unwritable::made_read_only});
    ASSERT_TRUE(place({{10, 10}}));

    std::string reason;
    if (GetParam() == Unwritable::made_read_only) {
        fs::permissions(games, fs::perms::owner_read | fs::perms::owner_exec);
        if (writable_to_a_bound_program(games)) {
            GTEST_SKIP() << "a program started here still writes to a read-only directory: "
                            "root that cannot drop CAP_DAC_OVERRIDE from its bounding set, or "
                            "fakeroot, whose chmod only pretends";
        }
        reason = "Permission denied";
    } else {
        // Unwritable for any user, root included.
        fs::remove_all(games);
        std::ofstream(games.string()) << "not a directory\n";
        reason = "Not a directory";
    }
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(term().wait_for_exit());
    EXPECT_EQ(*term().exit_status(), exited_with(1));
    EXPECT_EQ(term().modes_changed(), "");
    EXPECT_TRUE(term().screen().cursor_visible());
    // Said after the terminal is restored, on its own line below the screen.
    const std::string message =
        "textlife: cannot save the field to " + saved_path + ": " + reason + "\r\n";
    const std::string& output = term().raw_output();
    ASSERT_GE(output.size(), message.size());
    EXPECT_EQ(output.substr(output.size() - message.size()), message);
    EXPECT_TRUE(term().wait_for_text(std::string_view(message).substr(0, 40)));
    if (GetParam() == Unwritable::made_read_only) {
        fs::permissions(games, fs::perms::owner_all);
        EXPECT_EQ(read_saved_field(saved_path).text, old_field);
        EXPECT_EQ(std::distance(fs::directory_iterator(games), fs::directory_iterator()), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Directories, FailedSave,
                         ::testing::Values(Unwritable::made_read_only,
                                           Unwritable::made_a_plain_file),
                         [](const auto& test_case) {
                             return test_case.param == Unwritable::made_read_only ? "ReadOnly"
                                                                                  : "PlainFile";
                         });

// The README's example: the glider gun from its file, thirty generations, Quit.
TEST_F(PatternSave, TheExampleGunFiresAGliderAndIsSaved) {
    const std::string gun = std::string(TEXTLIFE_EXAMPLE_PATTERNS) + "/gosper_glider_gun.rle";
    const SavedField gun_file = read_saved_field(gun);
    ASSERT_EQ(gun_file.error, "");
    ASSERT_EQ(gun_file.width, 36);
    ASSERT_EQ(gun_file.height, 9);
    // Centred, its box starts at column 1 + (75 - 36) / 2 and row 1 + (20 - 9) / 2.
    Pattern placed_gun;
    for (const auto& [x, y] : gun_file.live)
        placed_gun.insert({x + 19, y + 5});

    const std::string saved_path = dir_.path("gun-after-30.rle");
    start({.args = {"--save", saved_path, gun}});
    EXPECT_TRUE(screen_is(expected_screen(placed_gun, 0)));
    ASSERT_TRUE(run(30));
    // The gun is back as it was, and beside it the glider it fired.
    const Pattern shown = live_cells();
    EXPECT_TRUE(std::includes(shown.begin(), shown.end(), placed_gun.begin(), placed_gun.end()));
    EXPECT_EQ(shown.size(), placed_gun.size() + 5);
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());

    const SavedField saved = read_saved_field(saved_path);
    ASSERT_EQ(saved.error, "") << saved.text;
    EXPECT_EQ(as_fixture_cells(saved), shown);
    EXPECT_TRUE(saved.text.starts_with("#CXRLE Pos=-37,-10 Gen=30\n#N Gosper glider gun\n"
                                       "#O Bill Gosper, 1970\n"
                                       "#C The first gun found: a new glider every 30 "
                                       "generations.\n"
                                       "x = 75, y = 20, rule = B3/S23:P75,20\n"))
        << saved.text;
}

// A file Golly wrote for this field's bounded plane opens where it stood and at its
// generation, unless --at puts it elsewhere.
TEST_F(PatternSave, AFileForTheFieldsPlaneOpensAtItsPlaceAndGeneration) {
    const std::string file = dir_.file(
        "golly.rle", "#CXRLE Pos=-30,-5 Gen=5\r#N Glider\rx = 3, y = 3, rule = B3/S23:P75,20\r"
                     "bo$2bo$3o!\r");
    start({.args = {file}}, 5);
    EXPECT_TRUE(screen_is(expected_screen({{9, 6}, {10, 7}, {8, 8}, {9, 8}, {10, 8}}, 5)));
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());
    start({.args = {"--at", "1,1", file}}, 5);
    EXPECT_TRUE(screen_is(expected_screen({{2, 1}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}, 5)));
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());
}

// The saves this program wrote before (the generation in a "#C" line, the extended header
// among the comments, the endless plane's rule) load as they did, and saving one again
// writes today's save.
TEST_F(PatternSave, AnOlderSaveLoadsWhereItStoodAndIsSavedAnew) {
    const std::string old_save =
        dir_.file("old.rle", "#N Glider\n#C generation 7\n#CXRLE Pos=-37,-10 Gen=7\n"
                             "x = 75, y = 20, rule = B3/S23\n$bo$2bo$3o!\n");
    const Pattern glider{{2, 2}, {3, 3}, {1, 4}, {2, 4}, {3, 4}};
    start({.args = {"--save", old_save, old_save}}, 7);
    EXPECT_TRUE(screen_is(expected_screen(glider, 7)));
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());
    EXPECT_EQ(read_saved_field(old_save).text,
              "#CXRLE Pos=-37,-10 Gen=7\n#N Glider\nx = 75, y = 20, rule = B3/S23:P75,20\n"
              "$bo$2bo$3o!\n");
}

// Whatever is saved loads again: a file at the size limit, nearly all comments, is saved
// with as many of them as keep the save within the limit, says how many went, and the save
// loads back to the same field.
TEST_F(PatternSave, AFileAtTheSizeLimitIsSavedSoThatItLoadsBack) {
    const std::string tail = "x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n";
    std::string text = "#N A long story\n";
    while (text.size() + tail.size() < PATTERN_FILE_LIMIT)
        text += "#C " +
                std::string(
                    std::min<std::size_t>(66, PATTERN_FILE_LIMIT - text.size() - tail.size() - 4),
                    'c') +
                "\n";
    text += tail;
    ASSERT_EQ(text.size(), PATTERN_FILE_LIMIT);
    const std::string big = dir_.file("big.rle", text);
    const std::string saved_path = dir_.path("saved.rle");
    start({.args = {"--save", saved_path, big}});
    ASSERT_TRUE(screen_is(expected_screen(CENTRED_GLIDER, 0)));
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());

    const SavedField saved = read_saved_field(saved_path);
    ASSERT_EQ(saved.error, "") << saved.text.size() << " bytes";
    EXPECT_LE(saved.text.size(), PATTERN_FILE_LIMIT);
    EXPECT_EQ(as_fixture_cells(saved), CENTRED_GLIDER);
    const std::vector<std::string> lines = lines_of(saved.text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "#N A long story");
    const std::string& note = lines[lines.size() - 3];
    EXPECT_TRUE(note.starts_with("#C ") &&
                note.ends_with(" lines of comments left out to keep the file within 1048576 bytes"))
        << note;

    start({.args = {saved_path}});
    EXPECT_TRUE(screen_is(expected_screen(CENTRED_GLIDER, 0)));
    ASSERT_TRUE(send("q"));
    ASSERT_TRUE(ended_cleanly());
}

// How the user stops a save that waits for a FIFO nobody reads.
enum class Stop { sigterm, ctrl_c };

void PrintTo(Stop stop, std::ostream* out) {
    *out << (stop == Stop::sigterm ? "SIGTERM" : "CtrlC");
}

class FifoWait : public ::testing::TestWithParam<Stop> {
  protected:
    ScratchDirectory dir_;
};

// As in: mkfifo p; textlife --save p; q; then Ctrl+C or kill while the save waits for the
// FIFO's reader. The program ends by that signal, not by giving up on the reader later. The
// signal is sent again and again, from the Quit on, so that one comes during the wait.
TEST_P(FifoWait, ASignalWhileTheSaveWaitsEndsTheProgramByIt) {
    const std::string fifo = dir_.path("field.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    GameTerminal term({.args = {"--save", fifo}});
    ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(0)));
    ASSERT_TRUE(term.send_keys("q"));
    for (int tries = 0; tries < 40 && !term.wait_for_exit(std::chrono::milliseconds(100));
         ++tries) {
        if (GetParam() == Stop::sigterm) {
            term.send_signal(SIGTERM);
        } else {
            term.send_keys(keys::CTRL_C);
        }
    }
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), killed_by(GetParam() == Stop::sigterm ? SIGTERM : SIGINT));
    EXPECT_EQ(term.raw_output().find("No such device or address"), std::string::npos)
        << term.raw_output();
    EXPECT_TRUE(fs::is_fifo(fifo));
}

INSTANTIATE_TEST_SUITE_P(Stops, FifoWait, ::testing::Values(Stop::sigterm, Stop::ctrl_c),
                         [](const auto& test_case) {
                             return test_case.param == Stop::sigterm ? "SIGTERM" : "CtrlC";
                         });

// --- Every way the game ends ---

enum class Way {
    quit,
    end_of_piped_input,
    ctrl_c_stop,
    quit_at_notice,
    hang_up,
    sighup,
    sigterm,
    sigint,
    sigquit
};

void PrintTo(Way way, std::ostream* out) {
    static const char* const names[] = {
        "Quit",    "EndOfPipedInput", "CtrlCStop", "QuitAtTheTooSmallNotice", "HangUp", "SIGHUP",
        "SIGTERM", "SIGINT",          "SIGQUIT"};
    *out << names[static_cast<int>(way)];
}

std::string name_of(Way way) {
    std::ostringstream out;
    PrintTo(way, &out);
    return out.str();
}

int signal_of(Way way) {
    switch (way) {
    case Way::sighup:
        return SIGHUP;
    case Way::sigterm:
        return SIGTERM;
    case Way::sigint:
        return SIGINT;
    case Way::sigquit:
        return SIGQUIT;
    default:
        return 0;
    }
}

struct Ending {
    ExitStatus status;
    Pattern shown;
};

// Starts the glider, runs it two generations, ends the game that way; what the program
// ended with and the cells the screen showed last.
Ending play_and_end(Way way, const std::vector<std::string>& args) {
    GameTerminal term({.args = args, .stdin_pipe = way == Way::end_of_piped_input});
    EXPECT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(0)));
    EXPECT_TRUE(term.send_keys("rr"));
    EXPECT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(2)));
    Ending ending;
    for (int y = 1; y <= 20; ++y) {
        for (int x = 1; x <= 75; ++x) {
            if (term.screen().character(y, x) == U'X') ending.shown.insert({x, y});
        }
    }
    switch (way) {
    case Way::quit:
        EXPECT_TRUE(term.send_keys("q"));
        break;
    case Way::end_of_piped_input:
        term.close_input();
        break;
    case Way::ctrl_c_stop:
        EXPECT_TRUE(term.send_keys("n"));
        EXPECT_TRUE(term.wait_for_text(X_PROMPT));
        EXPECT_TRUE(term.send_keys(keys::CTRL_C));
        EXPECT_TRUE(term.wait_for_text("Hit any key to return to system"));
        // Keys typed in the stop's short pause are dropped: one is pressed until one counts.
        for (int tries = 0; tries < 30 && !term.wait_for_exit(std::chrono::milliseconds(300));
             ++tries) {
            term.send_keys("k");
        }
        break;
    case Way::quit_at_notice: {
        term.resize(20, 60);
        const std::string notice = hostile::notice_for(20, 60);
        EXPECT_TRUE(term.wait_for("the notice \"" + notice + "\"", [&](const VtermScreen& s) {
            return hostile::shown_words(s) == notice;
        }));
        EXPECT_TRUE(term.send_keys("q"));
        break;
    }
    case Way::hang_up:
        term.hang_up();
        break;
    default:
        term.send_signal(signal_of(way));
    }
    EXPECT_TRUE(term.wait_for_exit());
    ending.status = term.exit_status().value_or(ExitStatus{});
    return ending;
}

class SaveAtTheEnd : public ::testing::TestWithParam<Way> {
  protected:
    ScratchDirectory dir_;
};

// The field is saved however the game ends, short of a crash, and saving changes nothing
// of how it ends.
TEST_P(SaveAtTheEnd, SavesTheLastFieldAndEndsAsWithoutSaving) {
    const std::string glider = dir_.file("glider.rle", GLIDER_RLE);
    const Ending unsaved = play_and_end(GetParam(), {glider});
    const std::string saved_path = dir_.path("field.rle");
    const Ending ending = play_and_end(GetParam(), {"--save", saved_path, glider});

    if (GetParam() == Way::hang_up) {
        // A hang-up reaches the program as the end of its input or as SIGHUP, whichever it
        // sees first; it ends as SIGHUP ends it, and the field is saved either way.
        EXPECT_EQ(ending.status, killed_by(SIGHUP));
    } else {
        EXPECT_EQ(ending.status, unsaved.status);
    }
    const SavedField saved = read_saved_field(saved_path);
    ASSERT_EQ(saved.error, "") << saved.text;
    ASSERT_EQ(ending.shown.size(), 5u);
    EXPECT_EQ(as_fixture_cells(saved), ending.shown);
    EXPECT_TRUE(saved.text.starts_with(
        "#CXRLE Pos=-37,-10 Gen=2\n#N Glider\nx = 75, y = 20, rule = B3/S23:P75,20\n"))
        << saved.text;
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveAtTheEnd,
                         ::testing::Values(Way::quit, Way::end_of_piped_input, Way::ctrl_c_stop,
                                           Way::quit_at_notice, Way::hang_up, Way::sighup,
                                           Way::sigterm, Way::sigint, Way::sigquit),
                         [](const auto& test_case) { return name_of(test_case.param); });

// As in: textlife --save field.rle glider.rle > /dev/full. The first frame cannot be
// written, which ends the game; the field is saved all the same, and ends it as before.
TEST(SaveAtAWriteError, SavesTheFieldAndEndsAsWithoutSaving) {
    ScratchDirectory dir;
    const std::string glider = dir.file("glider.rle", GLIDER_RLE);
    const std::string saved_path = dir.path("field.rle");
    std::optional<ExitStatus> statuses[2];
    for (int saving = 0; saving < 2; ++saving) {
        const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int full_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(null_fd, 0);
        ASSERT_GE(full_fd, 0);
        std::vector<std::string> args{glider};
        if (saving) args.insert(args.begin(), {"--save", saved_path});
        PlainProcess program({.args = args}, null_fd, full_fd, null_fd);
        close(null_fd);
        close(full_fd);
        ASSERT_TRUE(program.wait_for_exit());
        statuses[saving] = program.exit_status();
    }
    EXPECT_EQ(statuses[1], statuses[0]);
    const SavedField saved = read_saved_field(saved_path);
    ASSERT_EQ(saved.error, "") << saved.text;
    EXPECT_EQ(as_fixture_cells(saved), CENTRED_GLIDER);
    EXPECT_TRUE(saved.text.starts_with(
        "#CXRLE Pos=-37,-10 Gen=0\n#N Glider\nx = 75, y = 20, rule = B3/S23:P75,20\n"))
        << saved.text;
}

// --- Where the save goes ---

// Who runs the game: the test's own user, or the unprivileged user nobody, through setpriv
// (where the test's user may become nobody: root, but not root in a user namespace or under
// fakeroot, and where nobody may reach the scratch directory, which a FUSE file system keeps
// to its own user).
enum class Runner { self, nobody };

const std::vector<std::string> AS_NOBODY{"--reuid=nobody", "--regid=nogroup", "--clear-groups"};

// Where --save points, made in the scratch directory before the game; the FIFO's reader
// and the process substitution's command are the test's own.
enum class Destination {
    link_to_another_directory,
    link_to_nothing,
    longest_name,
    fifo,
    character_device,
    process_substitution,
};

struct DestinationCase {
    const char* name;
    Destination destination;
    Runner runner;
};

void PrintTo(const DestinationCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveDestination : public ::testing::TestWithParam<DestinationCase> {
  protected:
    // The directory open to nobody as well, so that only the save's own choices keep a
    // FIFO or a device from being replaced.
    void SetUp() override { fs::permissions(dir_.root(), fs::perms::all); }

    // The program with its arguments, run as the case's user.
    GameOptions options_for(std::vector<std::string> args) const {
        GameOptions options;
        if (GetParam().runner == Runner::nobody) {
            args.insert(args.begin(), options.program);
            args.insert(args.begin(), AS_NOBODY.begin(), AS_NOBODY.end());
            options.program = "/usr/bin/setpriv";
        }
        options.args = std::move(args);
        return options;
    }

    // "" when nobody, started as the game is, runs the program (which a FUSE build directory
    // keeps from other users) and copies the readable file into the scratch directory; else
    // what went wrong, as setpriv, the program or cp said it.
    std::string why_nobody_cannot_play(const std::string& readable) const {
        const std::string copy = (dir_.root() / "probe").string();
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{GameOptions{}.program, "--version"},
              std::vector<std::string>{"/bin/cp", readable, copy}}) {
            std::vector<std::string> args = AS_NOBODY;
            args.insert(args.end(), command.begin(), command.end());
            GameTerminal probe({.program = "/usr/bin/setpriv", .args = args});
            if (probe.wait_for_exit() && *probe.exit_status() == exited_with(0)) continue;
            const std::string said = probe.row_text(1);
            return said.empty() ? describe(probe.exit_status().value_or(ExitStatus{})) : said;
        }
        std::error_code ignored;
        return fs::remove(copy, ignored) ? "" : "nobody's copy is not in the scratch directory";
    }

    ScratchDirectory dir_;
};

// A file's content, "" when it cannot be read.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads what a FIFO holds now, without waiting.
std::string drain(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

// The glider saved as it stood at the start, wherever the save went: the cells, and the
// place and generation Golly reads.
void expect_saved_glider(const std::string& text) {
    ASSERT_TRUE(text.starts_with(
        "#CXRLE Pos=-37,-10 Gen=0\n#N Glider\nx = 75, y = 20, rule = B3/S23:P75,20\n"))
        << text;
    ScratchDirectory check;
    const SavedField saved = read_saved_field(check.file("saved.rle", text));
    EXPECT_EQ(saved.error, "");
    EXPECT_EQ(as_fixture_cells(saved), CENTRED_GLIDER);
}

TEST_P(SaveDestination, SavesWhereItPointsAndLeavesItWhatItWas) {
    const std::string glider = dir_.file("glider.rle", GLIDER_RLE);
    fs::permissions(glider, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    if (GetParam().runner == Runner::nobody) {
        if (const std::string refused = why_nobody_cannot_play(glider); !refused.empty())
            GTEST_SKIP() << "the game cannot run as nobody here: " << refused;
    }
    const fs::path root = dir_.root();
    std::string save_path;
    int fifo_reader = -1;
    switch (GetParam().destination) {
    case Destination::link_to_another_directory:
        fs::create_directory(root / "games");
        fs::permissions(root / "games", fs::perms::all);
        std::ofstream(root / "games" / "field.rle") << "the old field\n";
        fs::permissions(root / "games" / "field.rle", fs::perms::all);
        fs::create_symlink("games/field.rle", root / "field.rle");
        save_path = (root / "field.rle").string();
        break;
    case Destination::link_to_nothing:
        fs::create_symlink("new.rle", root / "field.rle");
        save_path = (root / "field.rle").string();
        break;
    case Destination::longest_name:
        save_path =
            (root /
             std::string(static_cast<std::size_t>(pathconf(root.c_str(), _PC_NAME_MAX)), 'n'))
                .string();
        break;
    case Destination::fifo:
        save_path = (root / "field.fifo").string();
        ASSERT_EQ(mkfifo(save_path.c_str(), 0666), 0);
        fs::permissions(save_path, fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::group_write |
                                       fs::perms::others_read | fs::perms::others_write);
        // Its reader is there throughout and never waits, so that a save that went
        // elsewhere shows as a FIFO that got nothing.
        fifo_reader = open(save_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo_reader, 0);
        break;
    case Destination::character_device:
        // A null device of the test's own where device nodes may be made, so that a fault
        // could replace only that one; elsewhere the real one, through a link.
        save_path = (root / "null").string();
        if (!make_null_device(save_path)) fs::create_symlink("/dev/null", save_path);
        break;
    case Destination::process_substitution:
        save_path = (root / "through-cat.rle").string();
        break;
    }

    std::vector<std::string> args{"--save", save_path, glider};
    GameOptions options = options_for(args);
    if (GetParam().destination == Destination::process_substitution) {
        // As typed at a shell: textlife --save >(cat > FILE) glider.rle. A shell keeps its
        // terminal when the game ends; here the terminal hangs up with the game, and cat,
        // in the game's process group, would die of that SIGHUP before writing what it read.
        options.args = {"-c", "exec \"$0\" --save >(trap '' HUP; exec cat > \"$1\") \"$2\"",
                        options.program, save_path, glider};
        options.program = "/bin/bash";
    }
    GameTerminal term(options);
    ASSERT_TRUE(term.wait_for_row(COMMAND_ROW, command_row(0)));
    ASSERT_TRUE(term.send_keys("q"));
    ASSERT_TRUE(term.wait_for_exit());
    EXPECT_EQ(*term.exit_status(), exited_with(0)) << term.raw_output();

    switch (GetParam().destination) {
    case Destination::link_to_another_directory:
        EXPECT_TRUE(fs::is_symlink(save_path));
        EXPECT_EQ(fs::read_symlink(save_path), "games/field.rle");
        expect_saved_glider(file_text((root / "games" / "field.rle").string()));
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "games"), fs::directory_iterator()),
                  1);
        break;
    case Destination::link_to_nothing:
        EXPECT_TRUE(fs::is_symlink(save_path));
        expect_saved_glider(file_text((root / "new.rle").string()));
        break;
    case Destination::longest_name:
        expect_saved_glider(file_text(save_path));
        break;
    case Destination::fifo:
        EXPECT_TRUE(fs::is_fifo(save_path));
        expect_saved_glider(drain(fifo_reader));
        close(fifo_reader);
        break;
    case Destination::character_device:
        EXPECT_TRUE(fs::is_character_file(save_path));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        break;
    case Destination::process_substitution: {
        // cat writes the file once the program has ended.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!file_text(save_path).ends_with("!\n") && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        expect_saved_glider(file_text(save_path));
        break;
    }
    }
    // Nothing else is left beside it: no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    for (const std::string& name : names)
        EXPECT_FALSE(name.starts_with(".textlife-")) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, SaveDestination,
    ::testing::Values(
        DestinationCase{"LinkToAnotherDirectory", Destination::link_to_another_directory,
                        Runner::self},
        DestinationCase{"LinkToAnotherDirectoryAsNobody", Destination::link_to_another_directory,
                        Runner::nobody},
        DestinationCase{"LinkToNothing", Destination::link_to_nothing, Runner::self},
        DestinationCase{"LongestName", Destination::longest_name, Runner::self},
        DestinationCase{"Fifo", Destination::fifo, Runner::self},
        DestinationCase{"FifoAsNobody", Destination::fifo, Runner::nobody},
        DestinationCase{"CharacterDevice", Destination::character_device, Runner::self},
        DestinationCase{"CharacterDeviceAsNobody", Destination::character_device, Runner::nobody},
        DestinationCase{"ProcessSubstitution", Destination::process_substitution, Runner::self}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

} // namespace
