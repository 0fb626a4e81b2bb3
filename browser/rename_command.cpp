// Ctrl+R: gives the cartridge file under the bar a new name and sorts the list again.
#include "browser/commands.h"

#include "common/settings.h"
#include "screen/boxes.h"
#include "screen/console.h"
#include "screen/input.h"

namespace {

constexpr int NewNameWidth = 8;
// The input field lies over the eight X of the prompt; the cursor stands after the extension that follows.
constexpr std::string_view NamePrompt = "into :  XXXXXXXX";

// A Color cartridge keeps its kind: its new name ends in ".GBC" as its old one did.
std::string_view ExtensionOf(const CartridgeEntry& entry) {
    return IsColorCartridgeName(entry.Filename.View()) ? ColorExtension : CartridgeExtension;
}

}  // namespace

void RenameCommand(BrowserState& state) {
    state.CurrentEntry = EntryUnderBar(state);
    CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(state.CurrentEntry)];
    const DosPath oldPath = CartridgePath(entry);

    if (entry.Deleted) {
        MessageLine(1, "Error: Can't Rename the file 'cause it has been deleted !");
        HelpBar(state.HelpSet);
        return;
    }
    // Another file under the name shown, or none, is never the one renamed.
    ShownFile file;
    if (!CartridgeStillShown(entry, file)) {
        MessageLine(1, "Error: Can't Rename the file '" + entry.Filename + "' 'cause it's gone or changed!");
        HelpBar(state.HelpSet);
        return;
    }
    if ((file.Attribute & AttrReadOnly) != 0) {
        MessageLine(1, "Error: Can't Rename the file '" + entry.Filename + "' 'cause" + " it's Read-Only!");
        HelpBar(state.HelpSet);
        return;
    }

    HelpBar(HelpRenameInput);
    MessageLine(1, "Rename the file '" + entry.Filename + "'");
    const std::string_view extension = ExtensionOf(entry);
    Text<MessageLimit> prompt = NamePrompt;
    prompt += extension;
    MessageLine(2, prompt);
    ShowCursor();
    const int fieldOffset = NewNameWidth + static_cast<int>(extension.size());
    const Text<LineInputLimit> typed = LineInput(CursorColumn() - fieldOffset, CursorRow(), NewNameWidth, "");
    HideCursor();

    if (typed.Empty()) {
        MessageLine(1, "Rename Aborted");
        MessageLine(2, "");
        HelpBar(state.HelpSet);
        return;
    }

    Text<FilenameCapacity> newName = typed;
    newName += extension;
    // The host never lets a rename replace another file: a name in use ends the run here, with the
    // catalogue as it was.
    const DosPath newPath = RomDir + newName;
    RenameFile(oldPath, newPath);
    // A name the scan would not give the file (one with "%" or a blank, say) is shown as the name it
    // would give, so the list and the launch line name this file.
    Text<12> shown;
    if (CurrentDosName(newPath, shown) == DosOk) newName = shown;
    StatusText[0] = "File '" + entry.Filename + "' renamed to '" + newName + "'";
    entry.Filename = newName;
    HelpBar(state.HelpSet);
    // Only file-name and title order survive a rename: a list by software house comes back by title.
    SortCatalogue(SortOrder == SortKey::Filename ? SortKey::Filename : SortKey::GameTitle);
    state.RedrawPending = true;
}
