// Ctrl+D: deletes the cartridge file under the bar after a question, and marks its entry as deleted.
#include "browser/commands.h"

#include "common/settings.h"
#include "screen/boxes.h"
#include "screen/input.h"

namespace {

// Takes the title's whole width; its leading blanks sort a deleted entry before every real title.
constexpr std::string_view DeletedMarker = "  -{ Deleted }- ";

}  // namespace

void DeleteCommand(BrowserState& state) {
    state.CurrentEntry = EntryUnderBar(state);
    CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(state.CurrentEntry)];
    const DosPath path = CartridgePath(entry);

    if (entry.Deleted) {
        MessageLine(1, "Error: Can't Delete the file 'cause it allready has been deleted !");
        return;
    }
    // Another file under the name shown, or none, is never the one deleted.
    ShownFile file;
    if (!CartridgeStillShown(entry, file)) {
        MessageLine(1, "Error: Can't Delete the file '" + entry.Filename + "' 'cause it's gone or changed!");
        return;
    }
    if ((file.Attribute & AttrReadOnly) != 0) {
        MessageLine(1, "Error: Can't Delete the file '" + entry.Filename + "' 'cause" + " it's Read-Only!");
        return;
    }

    HelpBar(HelpDeleteConfirmation);
    MessageLine(1, "This will permanently lose the file '" + entry.Filename + "' in" + " binary space!");
    // The answer letter stands where the question leaves the cursor.
    MessageLine(2, "Are you (very) sure? : ");
    if (!AskYesNo(false)) {
        MessageLine(1, "Deletion of file Aborted");
        MessageLine(2, "");
        HelpBar(state.HelpSet);
        return;
    }

    // A failed delete ends the run here, before anything of the entry has changed; so does a file that
    // changed while the question waited, which the host looks at once more.
    DeleteFile(path);
    entry.GameTitle = DeletedMarker;
    entry.Deleted = true;
    StatusText[0] = "File '" + entry.Filename + "' deleted";
    HelpBar(state.HelpSet);
    state.RedrawPending = true;
}
