// A folder of 100,000 long names of one prefix, more than the 46,656 values of a three-digit alias
// tail: the menu must still be on the screen, and the launch written, in well under a second each.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/dos.h"
#include "host/files/files.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/host/dos_calls.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

// The sanitizers make the program some twenty times slower.
#ifndef CARTAVO_MANY_NAMES_BUDGET_MS
#define CARTAVO_MANY_NAMES_BUDGET_MS 700
#endif

namespace {

namespace fs = std::filesystem;

// The time the program itself spends, on this thread's processor clock: the other tests and builds on
// the machine may take the wall clock's time, not this one's.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return time_point(duration(static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec));
    }
};

constexpr int NameCount = 100'000;
constexpr int Cartridges = 300;  // what the menu reads; the rest stay empty files
const auto Budget = std::chrono::milliseconds(CARTAVO_MANY_NAMES_BUDGET_MS);

std::string LongName(int number) {
    char name[64];
    std::snprintf(name, sizeof name, "Super Mario Land (World) %06d.gb", number);
    return name;
}

Clock::time_point MenuShown;

void NoteMenuShown() {
    if (MenuShown == Clock::time_point{}) MenuShown = Clock::now();
}

// The folder is made once: 100,000 files take seconds to create, far longer than the menu may take.
TEST(ManyNames, AliasesStayDistinctAndTheMenuAndTheLaunchTakeWellUnderASecond) {
    TempDir folder;
    fs::create_directories(folder / "bin");
    fs::create_directories(folder / "work");
    WriteWholeFile(folder / "work" / "gb97.exe", "emulator");
    for (int i = 0; i < NameCount; ++i) {
        const fs::path file = folder / "work" / LongName(i);
        if (i < Cartridges) {
            WriteCartridge(file, {"MARIOLAND"});
        } else {
            close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        }
    }
    InDirectory here(folder / "work");

    // Every name has an alias of its own that leads back to it: the first ones the short tail, the last
    // ones, beyond its values, a wider one.
    SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
    Clock::time_point start = Clock::now();
    const std::vector<std::string> names = Search("*.GB", AttrAnyEntry);
    const auto searched = Clock::now() - start;
    EXPECT_LT(searched, Budget);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(NameCount));
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    EXPECT_EQ(names.front().substr(0, 5), "SUPE~");
    EXPECT_EQ(names.back().find('~'), 3u) << names.back();
    for (const int i : {0, 1, 46'655, 46'656, 70'000, NameCount - 1}) {
        SCOPED_TRACE(LongName(i));
        const std::string& name = names[static_cast<std::size_t>(i)];
        if (i < Cartridges) {
            EXPECT_EQ(ReadByDosName(name, 4), ReadWholeFile(folder / "work" / LongName(i)).substr(0, 4));
        }
        HostPath host;
        ASSERT_EQ(MapDosPath(name, host), 0);
        EXPECT_EQ(fs::path(host.CStr()).filename().string(), LongName(i));
    }

    // The menu on the screen, and End and Enter to the launch written.
    const std::string program = (folder / "bin" / "cartsel").string();
    SetCommandWords(program, {});
    SetKeyScript({});
    ASSERT_EQ(RunCartsel(), 3);  // writes CARTGO.BAT, as a first start does
    SetCommandWords(program, {});
    SetKeyScript({ScriptKey(KeyEnd), ScriptKey(KeyEnter)});
    MenuShown = {};
    SetKeyReadHook(NoteMenuShown);
    start = Clock::now();
    const int code = RunCartsel();
    const Clock::time_point end = Clock::now();
    SetKeyReadHook(nullptr);
    EXPECT_EQ(code, 1) << LastReport().View();
    EXPECT_LT(MenuShown - start, Budget);
    EXPECT_LT(end - MenuShown, Budget);
    EXPECT_EQ(ReadWholeFile(folder / "work" / "TmpBatch.Bat").find("\r\nGB97.Exe SUPE~"), 16u);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::printf("search %lld ms, menu %lld ms, launch %lld ms\n",
                static_cast<long long>(duration_cast<milliseconds>(searched).count()),
                static_cast<long long>(duration_cast<milliseconds>(MenuShown - start).count()),
                static_cast<long long>(duration_cast<milliseconds>(end - MenuShown).count()));
}

}  // namespace
