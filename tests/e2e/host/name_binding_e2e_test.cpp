// The whole loop in a real terminal: cartgo, the real menu and a stand-in emulator. Whatever the aliases
// of a folder do after deletions, renames and outside changes, the browser's keys act on the file whose
// row they were pressed on, and a launch starts the cartridge whose title was shown. Files are told
// apart by their title bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "host/dos.h"
#include "host/files/dos_host.h"
#include "tests/host/dos_calls.h"
#include "tests/support/screen_layout.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
const std::string StandIn = CARTAVO_STAND_IN;
using layout::FirstListRow;
using layout::VisibleRows;

std::string TitleOf(const fs::path& file) {
    CartridgeHeader header;
    if (!ReadCartridgeHeader(file, header)) return "<unreadable>";
    return header.Title.substr(0, header.Title.find('\0'));
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// What one row of the list shows: the file name and the title.
struct Row {
    std::string Filename;
    std::string Title;
};

class AliasLoop : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(bin);
        fs::create_directories(roms);
        CopyLoopPrograms(BuildDirectory, bin);
        fs::copy_file(StandIn, roms / "gb97.exe");
    }

    TmuxOptions Options() const {
        TmuxOptions options;
        options.Directory = roms;
        options.Environment = {{"RUNNER_LOG", (dir / "log").string()}};
        return options;
    }

    void AddCartridge(const std::string& hostName, const std::string& title) {
        WriteCartridge(roms / hostName, {title, 0x00, 0x00});
        contents[hostName] = ReadWholeFile(roms / hostName);
        titles[title] = hostName;
    }

    // Every file of the folder but the emulator: host name and title, or "changed" when its bytes are
    // no longer those it was made with.
    std::map<std::string, std::string> Cartridges() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(roms)) {
            const std::string name = entry.path().filename().string();
            if (name == "gb97.exe" || name == "TmpBatch.Bat") continue;
            const auto made = contents.find(name);
            const bool same = made != contents.end() && ReadWholeFile(entry.path()) == made->second;
            files[name] = same ? TitleOf(entry.path()) : "changed";
        }
        return files;
    }

    // What Cartridges() gives when only the deleted files are gone.
    std::map<std::string, std::string> Remaining(const std::set<std::string>& deleted) const {
        std::map<std::string, std::string> files;
        for (const auto& [title, name] : titles) {
            if (deleted.count(name) == 0) files[name] = title;
        }
        return files;
    }

    // The list as the menu sorts it at start: by the DOS names the folder gives, in byte order.
    std::vector<std::string> DosNamesInOrder() const {
        InDirectory in(roms);
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
        std::vector<std::string> names = Search("*.GB", AttrAnyEntry);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> Launches() const {
        std::vector<std::string> games;
        if (!fs::exists(dir / "log")) return games;
        const std::string log = ReadWholeFile(dir / "log");
        std::size_t start = 0;
        for (std::size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
            const std::string line = log.substr(start, end - start);
            start = end + 1;
            const std::size_t open = line.find(" [");
            const std::size_t close = line.rfind(']');
            if (open != std::string::npos && close != std::string::npos && close > open)
                games.push_back(line.substr(open + 2, close - open - 2));
        }
        return games;
    }

    bool WaitForLaunches(std::size_t count) const {
        return Eventually([&] { return Launches().size() >= count; });
    }

    static Row RowAt(const TmuxSession& session, int row) {
        const PaneCells cells = session.Cells();
        auto field = [&](int column, int width) {
            std::string text;
            if (row - 1 >= static_cast<int>(cells.size())) return text;
            const auto& line = cells[static_cast<std::size_t>(row - 1)];
            for (int c = column - 1; c < column - 1 + width && c < static_cast<int>(line.size()); ++c)
                text += line[static_cast<std::size_t>(c)].Glyph;
            return Trimmed(text);
        };
        return {field(layout::FilenameColumn, layout::FilenameWidth),
                field(layout::GameTitleColumn, layout::GameTitleWidth)};
    }

    // Sends the key and waits until the screen (colours included: the bar) shows its effect.
    static void Press(TmuxSession& session, const std::string& key) {
        const std::string before = session.CaptureWithEscapes();
        session.SendKeys({key});
        ASSERT_TRUE(Eventually([&] { return session.CaptureWithEscapes() != before; }))
            << "no effect of " << key;
    }

    // Moves the bar forward to the entry at the position (not before the current one).
    void MoveTo(TmuxSession& session, int position) {
        ASSERT_GE(position, top + barRow);
        while (position - (top + barRow) >= VisibleRows && top + 2 * VisibleRows < entries - VisibleRows) {
            Press(session, "NPage");
            top += VisibleRows;
        }
        while (top + barRow < position) {
            Press(session, "Down");
            if (barRow < VisibleRows - 1) {
                ++barRow;
            } else {
                ++top;
            }
        }
    }

    Row Shown(const TmuxSession& session) const { return RowAt(session, FirstListRow + barRow); }

    // Ctrl+D, Y, Enter on the entry under the bar; gives the title that row showed.
    std::string DeleteUnderBar(TmuxSession& session) {
        const Row row = Shown(session);
        EXPECT_NE(row.Title, "-{ Deleted }-");
        session.SendKeys({"C-d"});
        EXPECT_TRUE(session.WaitForText("Are you (very) sure?")) << session.Capture();
        Press(session, "y");
        session.SendKeys({"Enter"});
        EXPECT_TRUE(session.WaitForText("File '" + row.Filename + "' deleted")) << session.Capture();
        return row.Title;
    }

    // A new visit of the menu: its list starts at the top.
    void NewVisit(TmuxSession& session, const std::string& firstMessage) {
        ASSERT_TRUE(session.WaitForText(firstMessage)) << session.Capture();
        top = 0;
        barRow = 0;
    }

    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path roms = dir / "roms";
    std::map<std::string, std::string> contents;  // host name: bytes as made
    std::map<std::string, std::string> titles;    // title as the list shows it: host name
    int entries = 0;
    int top = 0;
    int barRow = 0;  // 0 to VisibleRows - 1
};

// Three names of one prefix whose hashes give them one alias value, and others of that prefix.
std::vector<std::string> PrefixNames(int count, std::vector<std::string>& colliding) {
    colliding = CollidingNames();
    std::vector<std::string> names = colliding;
    for (int i = 100000; static_cast<int>(names.size()) < count; ++i)
        names.push_back("Puzzle League " + std::to_string(i) + ".gb");
    return names;
}

TEST_F(AliasLoop, DeletionsAtRandomAndLaunchesActOnTheFilesShownAmongThreeHundredNamesOfOnePrefix) {
    std::vector<std::string> colliding;
    const std::vector<std::string> names = PrefixNames(300, colliding);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string title = std::to_string(i);
        title.insert(0, 3 - std::min<std::size_t>(3, title.size()), '0');
        title.insert(0, 1, 'G');
        AddCartridge(names[i], title);
    }
    entries = static_cast<int>(names.size());
    // Where the colliding three stand in the list: next to each other, in byte order of their names.
    const std::vector<std::string> order = DosNamesInOrder();
    ASSERT_EQ(order.size(), names.size());
    std::vector<int> collidingAt;
    {
        InDirectory in(roms);
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
        for (std::size_t position = 0; position < order.size(); ++position) {
            SearchRec search;
            ASSERT_EQ(FindFirst(DosPath(order[position]), AttrAnyEntry, search), DosOk);
            const std::string title = TitleOf(roms / std::string(SearchHostName(search)));
            for (const std::string& name : colliding) {
                if (titles[title] == name) collidingAt.push_back(static_cast<int>(position));
            }
        }
    }
    ASSERT_EQ(collidingAt.size(), 3u);
    ASSERT_EQ(collidingAt[1], collidingAt[0] + 1);

    // A dozen deletions: the first two of the colliding three and ten at random positions.
    std::mt19937 random(1141);
    std::set<int> positions{collidingAt[0], collidingAt[1]};
    while (positions.size() < 12) {
        const int position = static_cast<int>(random() % 287);
        if (position != collidingAt[2]) positions.insert(position);
    }
    std::set<std::string> deleted;
    TmuxSession session({(bin / "cartgo").string()}, Options());
    NewVisit(session, "300 cartridge-files read.");
    for (const int position : positions) {
        SCOPED_TRACE(position);
        MoveTo(session, position);
        const std::string title = DeleteUnderBar(session);
        ASSERT_TRUE(titles.count(title)) << title;
        deleted.insert(titles[title]);
        // Exactly the file shown has gone.
        ASSERT_EQ(Cartridges(), Remaining(deleted));
    }

    // Launches: the third of the colliding three, whose alias a fresh look now gives another value,
    // then one at random in each new visit after two more deletions.
    std::size_t launches = 0;
    std::vector<int> targets{collidingAt[2]};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            NewVisit(session, std::to_string(300 - deleted.size()) + " cartridge-files read.");
            entries = static_cast<int>(300 - deleted.size());
            std::set<int> more;
            while (more.size() < 2)
                more.insert(static_cast<int>(random() % 200));
            for (const int position : more) {
                MoveTo(session, position);
                deleted.insert(titles[DeleteUnderBar(session)]);
            }
            targets.push_back(static_cast<int>(220 + random() % 40));
        }
        MoveTo(session, targets.back());
        const Row row = Shown(session);
        ASSERT_TRUE(titles.count(row.Title)) << row.Title;
        session.SendKeys({"Enter"});
        ASSERT_TRUE(WaitForLaunches(++launches)) << session.Capture();
        const std::string launched = Launches().back();
        EXPECT_EQ(TitleOf(roms / launched), row.Title) << launched;
    }
    NewVisit(session, std::to_string(300 - deleted.size()) + " cartridge-files read.");
    session.SendKeys({"Escape"});
    EXPECT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
    EXPECT_EQ(Cartridges(), Remaining(deleted));
}

TEST_F(AliasLoop, ARenameToANameWithAPercentLaunchesThatCartridge) {
    AddCartridge("y.gb", "RENAMED");
    AddCartridge("z.gb", "OTHER");
    AddCartridge("x.gb", "X WITHOUT PERCENT");
    entries = 3;
    TmuxSession session({(bin / "cartgo").string()}, Options());
    NewVisit(session, "3 cartridge-files read.");
    MoveTo(session, 1);  // X.GB, Y.GB, Z.GB
    ASSERT_EQ(Shown(session).Filename, "Y.GB");
    session.SendKeys({"C-r"});
    ASSERT_TRUE(session.WaitForText("Rename the file 'Y.GB'")) << session.Capture();
    session.SendLiteral("x%1");
    ASSERT_TRUE(session.WaitForText("X%1")) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForText("renamed to")) << session.Capture();
    // The list shows the name the folder gives the file now; the bar stays on its row.
    const std::string screen = session.Capture();
    EXPECT_EQ(screen.find("X%1"), std::string::npos) << screen;
    std::string renamed;
    for (int row = 0; row < 3; ++row) {
        if (RowAt(session, FirstListRow + row).Title == "Renamed")
            renamed = RowAt(session, FirstListRow + row).Filename;
    }
    ASSERT_FALSE(renamed.empty()) << screen;
    // Launch it: the emulator gets the renamed file, not x.gb.
    for (int row = 0; row < 3; ++row) {
        if (RowAt(session, FirstListRow + row).Filename == renamed) {
            while (barRow < row)
                MoveTo(session, top + barRow + 1);
        }
    }
    ASSERT_EQ(Shown(session).Title, "Renamed");
    session.SendKeys({"Enter"});
    ASSERT_TRUE(WaitForLaunches(1)) << session.Capture();
    EXPECT_EQ(Launches().back(), "X%1.GB");
    EXPECT_EQ(TitleOf(roms / Launches().back()), "RENAMED");
    EXPECT_EQ(ReadWholeFile(roms / "TmpBatch.Bat").find('%'), std::string::npos);
    NewVisit(session, "3 cartridge-files read.");
    session.SendKeys({"Escape"});
    EXPECT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
}

TEST_F(AliasLoop, ATwinInCapitalsThatAppearsLaterIsNotTheOneDeleted) {
    AddCartridge("tetris.gb", "SHOWN");
    AddCartridge("zelda.gb", "ZELDA");
    entries = 2;
    TmuxSession session({(bin / "cartgo").string()}, Options());
    NewVisit(session, "2 cartridge-files read.");
    ASSERT_EQ(Shown(session).Filename, "TETRIS.GB");
    // A copy finishing while the menu is open.
    WriteCartridge(roms / "TETRIS.GB.part", {"NEVER SHOWN", 0x00, 0x00});
    fs::rename(roms / "TETRIS.GB.part", roms / "TETRIS.GB");
    EXPECT_EQ(DeleteUnderBar(session), "Shown");
    EXPECT_FALSE(fs::exists(roms / "tetris.gb"));
    EXPECT_EQ(TitleOf(roms / "TETRIS.GB"), "NEVER SHOWN");
    // The other entry still starts its own cartridge.
    MoveTo(session, 1);
    session.SendKeys({"Enter"});
    ASSERT_TRUE(WaitForLaunches(1)) << session.Capture();
    EXPECT_EQ(TitleOf(roms / Launches().back()), "ZELDA");
    NewVisit(session, "2 cartridge-files read.");
    session.SendKeys({"Escape"});
    EXPECT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
}

}  // namespace
