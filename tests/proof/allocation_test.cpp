// Heap use of the program's own code: none per file and none per key. malloc and operator new are
// replaced for this binary and counted between a start and an end marker around the program's calls.
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "browser/browser.h"
#include "catalogue/catalogue.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "driver/driver.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "screen/main_screen.h"
#include "tests/proof/proof_support.h"
#include "tests/support/test_support.h"

// NOLINTBEGIN(bugprone-reserved-identifier): glibc's own allocator, under the names it exports
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

constexpr std::size_t KeptSites = 8;
constexpr int SiteDepth = 16;

// Plain zero-initialised data: in use before main and while the allocator runs.
struct HeapCounter {
    bool Counting;
    bool Recording;
    std::size_t Allocations;
    std::size_t Sites;
    std::array<std::array<void*, SiteDepth>, KeptSites> Frames;
    std::array<int, KeptSites> Depths;
};

HeapCounter Heap;

void CountAllocation() {
    if (!Heap.Counting || Heap.Recording) return;
    Heap.Recording = true;
    ++Heap.Allocations;
    if (Heap.Sites < KeptSites) {
        Heap.Depths[Heap.Sites] = backtrace(Heap.Frames[Heap.Sites].data(), SiteDepth);
        ++Heap.Sites;
    }
    Heap.Recording = false;
}

void StartCounting() {
    // backtrace loads its unwinder on first use, which allocates: do that before counting.
    std::array<void*, 4> warmUp{};
    backtrace(warmUp.data(), static_cast<int>(warmUp.size()));
    Heap.Allocations = 0;
    Heap.Sites = 0;
    Heap.Counting = true;
}

struct HeapUse {
    std::size_t Allocations = 0;
    // The exception object of the end-of-run value that unwinds to the entry point: one per run end.
    std::size_t EndOfRunValues = 0;
};

bool FromExceptionAllocation(std::size_t site) {
    for (int frame = 1; frame < Heap.Depths[site] && frame <= 3; ++frame) {
        Dl_info info{};
        if (dladdr(Heap.Frames[site][static_cast<std::size_t>(frame)], &info) != 0 &&
            info.dli_sname != nullptr && std::string_view(info.dli_sname) == "__cxa_allocate_exception") {
            return true;
        }
    }
    return false;
}

// The allocations since StartCounting; where the others came from goes to stderr.
HeapUse StopCounting() {
    Heap.Counting = false;
    HeapUse use;
    use.Allocations = Heap.Allocations;
    for (std::size_t i = 0; i < Heap.Sites; ++i) {
        if (FromExceptionAllocation(i)) {
            ++use.EndOfRunValues;
            continue;
        }
        std::fprintf(stderr, "allocation %zu from:\n", i + 1);
        backtrace_symbols_fd(Heap.Frames[i].data(), Heap.Depths[i], STDERR_FILENO);
    }
    return use;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept {
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    CountAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
    CountAllocation();
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
    CountAllocation();
    *block = __libc_memalign(alignment, size);
    return *block == nullptr ? ENOMEM : 0;
}
void free(void* block) noexcept {
    __libc_free(block);
}
}

void* operator new(std::size_t size) {
    CountAllocation();
    void* block = __libc_malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) {
    CountAllocation();
    void* block = __libc_malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    CountAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    CountAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
    __libc_free(block);
}
void operator delete[](void* block) noexcept {
    __libc_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    __libc_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    __libc_free(block);
}

namespace {

constexpr int FileCount = 300;
constexpr int BrowserKeys = 10000;

using proof::PrepareScan;

// Runs the browser on the keys with the heap counted; the keys must end the browser themselves. The end
// of a run is caught here rather than by RunToEnd, whose report is a string: an allocation that would
// count against the program's code.
void ExpectBrowserAllocatesNothing(const std::vector<RawKey>& keys) {
    SetKeyScript(keys.data(), keys.size());
    StartCounting();
    try {
        RunBrowser();
    } catch (const EndOfRun&) {
        Heap.Counting = false;
        FAIL() << "the browser ended the run with " << KeysLeft() << " keys left: " << LastReport().View();
    }
    EXPECT_EQ(StopCounting().Allocations, 0u);
    EXPECT_EQ(KeysLeft(), 0u);
}

// Keys of every kind the browser knows; each question is answered No and each rename left with Esc, so
// the catalogue stays as it is. Ends with Esc.
std::vector<RawKey> BrowserScript() {
    static constexpr std::array<KeyCode, 6> Navigation = {KeyHome, KeyEnd, KeyUp, KeyDown, KeyPgUp, KeyPgDn};
    proof::SplitMix random{0xA110C};
    std::vector<RawKey> keys;
    while (static_cast<int>(keys.size()) < BrowserKeys) {
        const int pick = random.Below(100);
        if (pick < 55) {
            keys.push_back(ScriptKey(Navigation[static_cast<std::size_t>(random.Below(Navigation.size()))]));
        } else if (pick < 65) {
            keys.push_back(ScriptKey(KeyTab));
        } else if (pick < 70) {
            keys.push_back(ScriptKey(KeyCtrlS));
        } else if (pick < 75) {
            keys.push_back(ScriptKey(KeyCtrlD));
            keys.push_back(
                ScriptKey(random.Below(2) == 0 ? static_cast<KeyCode>('N') : static_cast<KeyCode>(KeyRight)));
            keys.push_back(ScriptKey(static_cast<KeyCode>(random.Below(2) == 0 ? KeyEsc : KeyEnter)));
        } else if (pick < 80) {
            keys.push_back(ScriptKey(KeyCtrlR));
            keys.push_back(ScriptChar('x'));
            keys.push_back(ScriptKey(KeyBackspace));
            keys.push_back(ScriptChar('7'));
            keys.push_back(ScriptKey(KeyEsc));
        } else {
            keys.push_back(ScriptChar(static_cast<std::uint8_t>(33 + random.Below(94))));
        }
    }
    keys.push_back(ScriptKey(KeyEsc));
    return keys;
}

TEST(HeapUse, ScanOf300FilesAndItsSortsAllocateNothing) {
    TempDir roms;
    proof::WriteCartridges(roms.Path(), FileCount);
    InDirectory inRoms(roms.Path());
    PrepareScan();

    bool scanned = false;
    StartCounting();
    try {
        scanned = ScanCatalogue();
        SortCatalogue(SortKey::Filename);
        SortCatalogue(SortKey::GameTitle);
        SortCatalogue(SortKey::SoftwareHouse);
    } catch (const EndOfRun&) {
        Heap.Counting = false;
        FAIL() << "the scan ended the run: " << LastReport().View();
    }
    EXPECT_EQ(StopCounting().Allocations, 0u);
    EXPECT_TRUE(scanned);
    EXPECT_EQ(EntryCount, FileCount);
}

TEST(HeapUse, TenThousandBrowserKeysAllocateNothing) {
    TempDir roms;
    proof::WriteCartridges(roms.Path(), FileCount);
    InDirectory inRoms(roms.Path());
    PrepareScan();
    ASSERT_TRUE(ScanCatalogue());
    SortCatalogue(SortKey::Filename);
    DrawMainScreen();
    ExpectBrowserAllocatesNothing(BrowserScript());
    EXPECT_TRUE(Aborted);
}

// Deletions and renames that go through: entry i is deleted, then entry i + 1 gets a name that sorts
// last, so the next round again finds an entry that is neither deleted nor renamed at i + 1.
TEST(HeapUse, DeletionsAndRenamesAllocateNothing) {
    constexpr int Rounds = 20;
    TempDir roms;
    proof::WriteCartridges(roms.Path(), FileCount);
    InDirectory inRoms(roms.Path());
    PrepareScan();
    ASSERT_TRUE(ScanCatalogue());
    SortCatalogue(SortKey::Filename);
    DrawMainScreen();
    std::vector<RawKey> keys;
    for (int round = 0; round < Rounds; ++round) {
        keys.push_back(ScriptKey(KeyHome));
        for (int down = 0; down < round; ++down)
            keys.push_back(ScriptKey(KeyDown));
        for (RawKey key : {ScriptKey(KeyCtrlD), ScriptChar('y'), ScriptKey(KeyEnter), ScriptKey(KeyDown),
                           ScriptKey(KeyCtrlR), ScriptChar('z'), ScriptChar('z'),
                           ScriptChar(static_cast<std::uint8_t>('0' + round / 10)),
                           ScriptChar(static_cast<std::uint8_t>('0' + round % 10)), ScriptKey(KeyEnter)})
            keys.push_back(key);
    }
    keys.push_back(ScriptKey(KeyEsc));
    ExpectBrowserAllocatesNothing(keys);
    int deleted = 0;
    int renamed = 0;
    for (int i = 0; i < EntryCount; ++i) {
        const CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(i)];
        deleted += entry.Deleted ? 1 : 0;
        renamed += entry.Filename.View().substr(0, 2) == "ZZ" ? 1 : 0;
    }
    EXPECT_EQ(deleted, Rounds);
    EXPECT_EQ(renamed, Rounds);
    EXPECT_TRUE(std::filesystem::exists(roms / "ZZ19.GB"));
    EXPECT_EQ(static_cast<int>(std::distance(std::filesystem::directory_iterator(roms.Path()),
                                             std::filesystem::directory_iterator())),
              FileCount - Rounds);
}

// The whole visit from start-up: the loop batch file written on a first run, then checked, the command
// line, the scan, the browser and the launch batch file.
TEST(HeapUse, WholeVisitsAllocateNothing) {
    TempDir place;
    const std::filesystem::path bin = place / "bin";
    std::filesystem::create_directories(bin);
    WriteWholeFile(bin / "cartsel", "");
    const std::filesystem::path roms = place / "roms";
    std::filesystem::create_directories(roms);
    proof::WriteCartridges(roms, FileCount);
    WriteWholeFile(roms / "GB97.EXE", "");
    InDirectory inRoms(roms);
    const std::string executable = (bin / "cartsel").string();
    SetCommandLine(executable, 0, nullptr);
    // The first run ends before any key is read; the second uses them.
    SetKeyScript({ScriptKey(KeyDown), ScriptKey(KeyPgDn), ScriptChar('g'), ScriptKey(KeyEnter)});

    StartCounting();
    const int firstExit = RunCartsel();
    const int secondExit = RunCartsel();
    const HeapUse use = StopCounting();
    // Each run ends by throwing its end-of-run value, whose exception object the C++ runtime allocates.
    EXPECT_LE(use.EndOfRunValues, 2u);
    EXPECT_EQ(use.Allocations - use.EndOfRunValues, 0u);
    EXPECT_EQ(firstExit, ExitReport) << "the first run writes CARTGO.BAT";
    EXPECT_EQ(secondExit, ExitPlay) << LastReport().View();
    EXPECT_TRUE(std::filesystem::exists(roms / "TmpBatch.Bat"));
}

}  // namespace
