// Ctrl+S: sorts the catalogue by the next order of the cycle and says which order is shown.
#include "browser/commands.h"

#include "catalogue/catalogue.h"

void SortCommand(BrowserState& state) {
    // The message waits for the redraw, which shows the new order with it.
    switch (SortOrder) {
        case SortKey::Filename:
            SortCatalogue(SortKey::GameTitle);
            StatusText[0] = "Sorted on Title";
            break;
        case SortKey::GameTitle:
            SortCatalogue(SortKey::SoftwareHouse);
            StatusText[0] = "Sorted on SoftwareHouse";
            break;
        case SortKey::SoftwareHouse:
            SortCatalogue(SortKey::Filename);
            StatusText[0] = "Sorted on Filename";
            break;
        case SortKey::Nothing:
            StatusText[0] = "Pretty useless with just one item, ain't it?!!";
            break;
        default:
            break;
    }
    state.RedrawPending = true;
}
