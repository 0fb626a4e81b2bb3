// Sorting the catalogue in place on file name, title or software house.
#include "catalogue/catalogue.h"

#include <string_view>
#include <utility>

std::string_view SortField(const CartridgeEntry& entry, SortKey key) {
    switch (key) {
        case SortKey::Filename:
            return entry.Filename.View();
        case SortKey::GameTitle:
            return entry.GameTitle.View();
        case SortKey::SoftwareHouse:
            return entry.SoftwareHouse.View();
        default:
            return {};
    }
}

void SwapEntries(int first, int second) {
    CartridgeEntry& a = Catalogue[static_cast<std::size_t>(first)];
    CartridgeEntry& b = Catalogue[static_cast<std::size_t>(second)];
    const CartridgeEntry kept = a;
    a = b;
    b = kept;
    // A listing's facts of a file stay beside its entry, so that the listing's order is the menu's sort.
    std::swap(ListedFiles[static_cast<std::size_t>(first)], ListedFiles[static_cast<std::size_t>(second)]);
}

// Neighbours change places only when the first is strictly greater, so equal keys keep the order of the
// sort before: sorting on software house after title leaves each house's entries in title order.
void SortCatalogue(SortKey key) {
    if (EntryCount <= 1) {
        SortOrder = SortKey::Nothing;
        return;
    }
    int i = 0;
    do {
        const int j = i + 1;
        SortOrder = key;
        // Nothing and Unsorted give every entry an empty field: they all tie, and nothing moves.
        const std::string_view left = SortField(Catalogue[static_cast<std::size_t>(i)], key);
        const std::string_view right = SortField(Catalogue[static_cast<std::size_t>(j)], key);
        if (CompareTexts(left, right) > 0) {
            SwapEntries(i, j);
            if (i > 0) --i;
        } else {
            ++i;
        }
    } while (i != EntryCount - 1);
}
