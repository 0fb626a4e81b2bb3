// Decoding of terminal input into the PC's raw keys: character bytes, or 0 and a scan code. All that is
// known about the sequences terminals send for their keys is here.
#include "host/terminal/key_decoding.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "common/text.h"
#include "host/terminal/cp437.h"
#include "host/terminal/curses_api.h"

namespace {

// Long enough for the byte after an Esc to arrive when a terminal sends a sequence, short enough that a
// lone Esc feels immediate.
constexpr int EscapeDelayMs = 30;
// Once a sequence has begun, the rest of it is on its way; a longer wait keeps it whole on a busy machine.
constexpr int SequenceByteMs = 100;
// A string sequence (an answer such as a colour report) is read to its end, but never further than this.
constexpr int StringLimit = 4096;

constexpr std::uint8_t CharBell = 7;
constexpr std::uint8_t CharLineFeed = 10;
constexpr std::uint8_t CharDelete = 127;
constexpr std::uint8_t FirstHighCharacter = 128;
constexpr char32_t StringTerminator = 0x9C;

// The byte classes of a control sequence (ECMA-48).
constexpr char32_t FirstParameterByte = 0x30;
constexpr char32_t LastParameterByte = 0x3F;
constexpr char32_t FirstIntermediateByte = 0x20;
constexpr char32_t LastIntermediateByte = 0x2F;
constexpr char32_t FirstFinalByte = 0x40;
constexpr char32_t LastFinalByte = 0x7E;

// xterm's modifier parameter is 1 plus the bits Shift 1, Alt 2, Ctrl 4 (Meta 8); it goes up to 16.
constexpr int CtrlModifierBit = 4;
constexpr int HighestModifier = 16;

bool ParameterByte(char32_t c) {
    return c >= FirstParameterByte && c <= LastParameterByte;
}
bool IntermediateByte(char32_t c) {
    return c >= FirstIntermediateByte && c <= LastIntermediateByte;
}
bool FinalByte(char32_t c) {
    return c >= FirstFinalByte && c <= LastFinalByte;
}

constexpr RawKey Extended(std::uint8_t scanCode) {
    return RawKey{0, scanCode};
}

// A sequence as far as it is kept for a lookup in the terminal's own keys; longer ones are no keys.
constexpr std::size_t KeptSequenceLength = 24;
using KeptSequence = Text<KeptSequenceLength>;

// ---- The keys of the terminal's terminfo entry ----------------------------------------------------------

struct NamedKey {
    const char* Capability;
    RawKey Key;
};

// The keypad's corner keys stand where the PC has Home, PgUp, End and PgDn; a VT220's Find and Select
// where it has Home and End.
// A key of the terminal that the PC lacks, taken whole and dropped: Shift+Tab (Esc Tab on the linux console).
constexpr RawKey NoPcKey{0, 0};

constexpr std::array<NamedKey, 30> NamedKeys = {{
    {"kcuu1", Extended(ScanUp)},       {"kcud1", Extended(ScanDown)},  {"kcub1", Extended(ScanLeft)},
    {"kcuf1", Extended(ScanRight)},    {"khome", Extended(ScanHome)},  {"kend", Extended(ScanEnd)},
    {"kpp", Extended(ScanPgUp)},       {"knp", Extended(ScanPgDn)},    {"kich1", Extended(ScanIns)},
    {"kdch1", Extended(ScanDel)},      {"ka1", Extended(ScanHome)},    {"ka3", Extended(ScanPgUp)},
    {"kc1", Extended(ScanEnd)},        {"kc3", Extended(ScanPgDn)},    {"kfnd", Extended(ScanHome)},
    {"kslt", Extended(ScanEnd)},       {"kent", RawKey{CharEnter, 0}}, {"kPRV5", Extended(ScanCtrlPgUp)},
    {"kNXT5", Extended(ScanCtrlPgDn)}, {"kf1", Extended(ScanF1)},      {"kf2", Extended(ScanF1 + 1)},
    {"kf3", Extended(ScanF1 + 2)},     {"kf4", Extended(ScanF1 + 3)},  {"kf5", Extended(ScanF1 + 4)},
    {"kf6", Extended(ScanF1 + 5)},     {"kf7", Extended(ScanF1 + 6)},  {"kf8", Extended(ScanF1 + 7)},
    {"kf9", Extended(ScanF1 + 8)},     {"kf10", Extended(ScanF10)},    {"kcbt", NoPcKey},
}};

struct LearnedKey {
    KeptSequence Sequence;
    RawKey Key;
};
constexpr std::size_t LearnedKeyCapacity = NamedKeys.size();

struct KeyDecodingState {
    std::array<LearnedKey, LearnedKeyCapacity> Learned{};
    std::size_t LearnedCount = 0;
    // Characters read while looking for the end of a sequence that turned out to be input of their own.
    std::array<char32_t, 2> Ahead{};
    std::size_t AheadCount = 0;
};

KeyDecodingState Decoding;

void Learn(const NamedKey& named) {
    const char* sequence = tigetstr(named.Capability);
    if (!UsableCapability(sequence)) return;
    const std::string_view bytes(sequence);
    // Keys that are single characters (Backspace as ^H) need no table; over-long ones are no keys.
    if (bytes.size() < 2 || bytes[0] != '\033' || bytes.size() > KeptSequenceLength) return;
    if (Decoding.LearnedCount == Decoding.Learned.size()) return;
    Decoding.Learned[Decoding.LearnedCount++] = LearnedKey{KeptSequence(bytes), named.Key};
}

bool LearnedKeyOf(const KeptSequence& sequence, RawKey& key) {
    for (std::size_t i = 0; i < Decoding.LearnedCount; ++i) {
        if (Decoding.Learned[i].Sequence == sequence) {
            key = Decoding.Learned[i].Key;
            return true;
        }
    }
    return false;
}

// A sequence of the terminal's own keys: its key, or taken and dropped.
KeyInput LearnedInput(const KeptSequence& sequence, RawKey& key) {
    RawKey learned;
    if (!LearnedKeyOf(sequence, learned) || (learned.Character == 0 && learned.ScanCode == 0))
        return KeyInput::NoKey;
    key = learned;
    return KeyInput::Key;
}

// ---- Reading characters ---------------------------------------------------------------------------------

bool Next(TerminalReader read, int waitMs, char32_t& character) {
    if (Decoding.AheadCount > 0) {
        character = Decoding.Ahead[0];
        Decoding.Ahead[0] = Decoding.Ahead[1];
        --Decoding.AheadCount;
        return true;
    }
    return read(waitMs, character);
}

void PutBack(char32_t character) {
    if (Decoding.AheadCount < Decoding.Ahead.size()) Decoding.Ahead[Decoding.AheadCount++] = character;
}

// ---- Single characters ----------------------------------------------------------------------------------

bool DecodeCharacter(char32_t character, RawKey& key) {
    if (character == CharLineFeed || character == CharEnter) {
        key = RawKey{CharEnter, 0};
        return true;
    }
    if (character == CharDelete || character == CharBackspace) {
        key = RawKey{CharBackspace, 0};
        return true;
    }
    // Ctrl+@ has no character byte on the PC.
    if (character == 0) return false;
    if (character < FirstHighCharacter) {
        key = RawKey{static_cast<std::uint8_t>(character), 0};
        return true;
    }
    // Only the letters and symbols of the upper half can be typed; the pictures of the control bytes
    // would arrive as Ctrl keys.
    std::uint8_t byte = 0;
    if (Cp437FromUnicode(character, byte) && byte >= FirstHighCharacter) {
        key = RawKey{byte, 0};
        return true;
    }
    return false;
}

bool DecodeAltLetter(char32_t letter, RawKey& key) {
    if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
    if (letter < 'A' || letter > 'Z') return false;
    key = Extended(AltLetter(static_cast<char>(letter)));
    return true;
}

// ---- Control sequences ----------------------------------------------------------------------------------

// The numbers of a parameter string such as "1;5": plain decimal numbers only. Private parameters
// ("<", "?", ...) and sub-parameters (":") belong to reports, never to the keys of the PC keyboard.
// The one sub-parameter a key may carry: the kitty keyboard protocol's event type after the modifier
// ("1;5:2" is Ctrl held down, repeating). A release is no keystroke.
constexpr int KeyPressed = 1;
constexpr int KeyReleased = 3;

struct Parameters {
    std::array<int, 2> Numbers{};
    std::array<bool, 2> Given{};
    int Count = 0;
    int Event = KeyPressed;
    bool Plain = true;
};

Parameters ReadParameters(std::string_view text) {
    constexpr int Limit = 9999;
    Parameters parameters;
    parameters.Count = text.empty() ? 0 : 1;
    std::size_t index = 0;
    bool inEvent = false;
    for (const char c : text) {
        if (c == ';') {
            ++index;
            ++parameters.Count;
            inEvent = false;
        } else if (c == ':' && index == 1 && !inEvent) {
            inEvent = true;
            parameters.Event = 0;
        } else if (c >= '0' && c <= '9' && inEvent) {
            parameters.Event = std::min(parameters.Event * 10 + (c - '0'), Limit);
        } else if (c >= '0' && c <= '9' && index < parameters.Numbers.size()) {
            int& number = parameters.Numbers[index];
            number = number * 10 + (c - '0');
            if (number > Limit) number = Limit;
            parameters.Given[index] = true;
        } else if (c < '0' || c > '9') {
            parameters.Plain = false;
        }
    }
    if (parameters.Count > static_cast<int>(parameters.Numbers.size())) parameters.Plain = false;
    return parameters;
}

// The modifier parameter, 1 (none) when not given; 0 when it is none that a key can have.
int Modifier(const Parameters& parameters) {
    if (parameters.Count < 2 || !parameters.Given[1]) return 1;
    const int modifier = parameters.Numbers[1];
    return modifier >= 1 && modifier <= HighestModifier ? modifier : 0;
}

bool WithCtrl(int modifier) {
    return ((modifier - 1) & CtrlModifierBit) != 0;
}

// The keys of the VT220 editing keypad and function keys: Esc [ n ~.
bool DecodeNumberedKey(int number, bool ctrl, RawKey& key) {
    constexpr int FirstLowFunctionKey = 11;   // F1-F5: 11-15
    constexpr int FirstHighFunctionKey = 17;  // F6-F10: 17-21
    constexpr int LowFunctionKeys = 5;
    switch (number) {
        case 1:
        case 7:
            key = Extended(ScanHome);
            return true;
        case 4:
        case 8:
            key = Extended(ScanEnd);
            return true;
        case 2:
            key = Extended(ScanIns);
            return true;
        case 3:
            key = Extended(ScanDel);
            return true;
        case 5:
            key = Extended(ctrl ? ScanCtrlPgUp : ScanPgUp);
            return true;
        case 6:
            key = Extended(ctrl ? ScanCtrlPgDn : ScanPgDn);
            return true;
        default:
            break;
    }
    if (number >= FirstLowFunctionKey && number < FirstLowFunctionKey + LowFunctionKeys) {
        key = Extended(static_cast<std::uint8_t>(ScanF1 + (number - FirstLowFunctionKey)));
        return true;
    }
    if (number >= FirstHighFunctionKey &&
        number < FirstHighFunctionKey + FunctionKeyCount - LowFunctionKeys) {
        key = Extended(static_cast<std::uint8_t>(ScanF1 + LowFunctionKeys + (number - FirstHighFunctionKey)));
        return true;
    }
    return false;
}

// The cursor keys, Home and End, and F1-F4 by their final byte, as both cursor-key modes send them.
bool DecodeFinalLetter(char32_t final, RawKey& key) {
    switch (final) {
        case 'A':
            key = Extended(ScanUp);
            return true;
        case 'B':
            key = Extended(ScanDown);
            return true;
        case 'C':
            key = Extended(ScanRight);
            return true;
        case 'D':
            key = Extended(ScanLeft);
            return true;
        case 'H':
            key = Extended(ScanHome);
            return true;
        case 'F':
            key = Extended(ScanEnd);
            return true;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            key = Extended(static_cast<std::uint8_t>(ScanF1 + (final - 'P')));
            return true;
        default:
            return false;
    }
}

// A whole control sequence, its parameters and final byte read: the PC key it stands for, if any.
// A modifier leaves the key as it is, except Ctrl with PgUp and PgDn, which the PC has as keys of their own.
bool DecodeControlSequence(std::string_view parameterText, bool intermediates, char32_t final, RawKey& key) {
    if (intermediates) return false;
    const Parameters parameters = ReadParameters(parameterText);
    if (!parameters.Plain) return false;
    const int modifier = Modifier(parameters);
    if (modifier == 0 || parameters.Event < KeyPressed || parameters.Event >= KeyReleased) return false;
    switch (final) {
        case '~':
            return parameters.Given[0] && DecodeNumberedKey(parameters.Numbers[0], WithCtrl(modifier), key);
        case '^':  // rxvt's Ctrl forms
        case '@':  // and Ctrl+Shift forms
            return parameters.Count == 1 && DecodeNumberedKey(parameters.Numbers[0], true, key);
        default:
            break;
    }
    // Esc [ 1 ; 5 A and Esc [ A alike; a first parameter other than 1 is something else (a cursor
    // position report ends in R).
    if (parameters.Given[0] && parameters.Numbers[0] != 1) return false;
    return DecodeFinalLetter(final, key);
}

// ---- The kitty keyboard protocol -------------------------------------------------------------------------

// A terminal left in this protocol (by a program that ended without switching it off) reports keys as
// Esc [ code[:shifted[:base]] ; modifiers[:event] ; text u. Its modifier bits: Shift 1, Alt 2, Ctrl 4,
// Super 8, Hyper 16, Meta 32, Caps Lock 64, Num Lock 128, sent as 1 plus the bits.
constexpr int KittyShift = 1;
constexpr int KittyAlt = 2;
constexpr int KittyCtrl = 4;
constexpr int KittyKeysThePcLacks = 8 | 16 | 32;  // Super, Hyper, Meta
constexpr int KittyLocks = 64 | 128;
constexpr int KittyHighestModifier = 256;
constexpr int KittyKeypadEnter = 57414;

struct KittyReport {
    std::array<std::array<int, 3>, 3> Fields{};  // code, shifted, base; modifiers, event; text
    std::array<std::array<bool, 3>, 3> Given{};
};

// False for anything but decimal numbers in at most three fields of at most three parts.
bool ReadKittyReport(std::string_view text, KittyReport& report) {
    constexpr int Limit = 0x10FFFF;
    std::size_t field = 0;
    std::size_t part = 0;
    for (const char c : text) {
        if (c == ';') {
            if (++field == report.Fields.size()) return false;
            part = 0;
        } else if (c == ':') {
            if (++part == report.Fields[field].size()) return false;
        } else if (c >= '0' && c <= '9') {
            int& number = report.Fields[field][part];
            number = number * 10 + (c - '0');
            if (number > Limit) return false;
            report.Given[field][part] = true;
        } else {
            return false;
        }
    }
    return report.Given[0][0];
}

// The reported key as the PC keyboard has it: Esc, Enter, Tab, Backspace, the characters, Ctrl and Alt
// with a letter. Releases and every other key or modifier give nothing.
bool DecodeKittyKey(std::string_view parameterText, RawKey& key) {
    KittyReport report;
    if (!ReadKittyReport(parameterText, report)) return false;
    const int modifier = report.Given[1][0] ? report.Fields[1][0] : 1;
    if (modifier < 1 || modifier > KittyHighestModifier) return false;
    if (report.Given[1][1] && (report.Fields[1][1] < KeyPressed || report.Fields[1][1] >= KeyReleased))
        return false;
    const int bits = (modifier - 1) & ~KittyLocks;
    if ((bits & KittyKeysThePcLacks) != 0) return false;
    const bool shift = (bits & KittyShift) != 0;
    const bool alt = (bits & KittyAlt) != 0;
    const bool ctrl = (bits & KittyCtrl) != 0;
    int code = report.Fields[0][0];
    switch (code) {
        case CharEsc:
        case CharEnter:
        case KittyKeypadEnter:
        case CharDelete:
        case CharBackspace:
            if (ctrl || alt) return false;
            return DecodeCharacter(static_cast<char32_t>(code == KittyKeypadEnter ? CharEnter : code), key);
        case CharTab:
            if (bits != 0) return false;
            key = RawKey{CharTab, 0};
            return true;
        default:
            break;
    }
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    const bool letter = code >= 'a' && code <= 'z';
    if (ctrl || alt) {
        if (!letter || (ctrl && alt)) return false;
        if (alt) return DecodeAltLetter(static_cast<char32_t>(code), key);
        key = RawKey{static_cast<std::uint8_t>(code - 'a' + 1), 0};
        return true;
    }
    if (code < ' ' || code == CharDelete) return false;
    // The character the key types: as the report gives it, else with Shift its shifted key or a letter's
    // capital; nothing when that is not known.
    if (report.Given[2][0]) {
        code = report.Fields[2][0];
    } else if (shift) {
        if (report.Given[0][1]) {
            code = report.Fields[0][1];
        } else if (letter) {
            code -= 'a' - 'A';
        } else {
            return false;
        }
    }
    return code >= ' ' && DecodeCharacter(static_cast<char32_t>(code), key);
}

KeyInput Found(bool decoded) {
    return decoded ? KeyInput::Key : KeyInput::NoKey;
}

// Esc [ has been read.
KeyInput DecodeCsi(TerminalReader read, RawKey& key) {
    KeptSequence sequence("\033[");
    std::size_t length = sequence.Length();
    Text<KeptSequenceLength> parameters;
    bool intermediates = false;
    char32_t final = 0;
    for (;;) {
        char32_t c = 0;
        // A sequence cut short is dropped; its start is no key.
        if (!Next(read, SequenceByteMs, c)) return KeyInput::NoKey;
        if (!ParameterByte(c) && !IntermediateByte(c) && !FinalByte(c)) {
            // Not part of a sequence: it ended early, and the character is input of its own.
            PutBack(c);
            return KeyInput::NoKey;
        }
        sequence += static_cast<char>(c);
        ++length;
        if (FinalByte(c)) {
            final = c;
            break;
        }
        if (ParameterByte(c)) {
            parameters += static_cast<char>(c);
        } else {
            intermediates = true;
        }
    }
    const bool kept = length <= KeptSequenceLength;
    const bool bare = length == 3;
    // The linux console's F1-F5: Esc [ [ A to Esc [ [ E.
    if (bare && final == '[') {
        char32_t letter = 0;
        if (!Next(read, SequenceByteMs, letter)) return KeyInput::NoKey;
        constexpr int LinuxFunctionKeys = 5;
        if (letter >= 'A' && letter < 'A' + LinuxFunctionKeys) {
            key = Extended(static_cast<std::uint8_t>(ScanF1 + (letter - 'A')));
            return KeyInput::Key;
        }
        if (!FinalByte(letter)) PutBack(letter);
        return KeyInput::NoKey;
    }
    // A mouse report of the first kind: three bytes of button and position follow Esc [ M.
    if (bare && final == 'M') {
        constexpr int MouseReportBytes = 3;
        char32_t ignored = 0;
        for (int i = 0; i < MouseReportBytes && Next(read, SequenceByteMs, ignored); ++i) {
        }
        return KeyInput::NoKey;
    }
    if (!kept) return KeyInput::NoKey;
    if (final == 'u' && !intermediates) return Found(DecodeKittyKey(parameters.View(), key));
    if (DecodeControlSequence(parameters.View(), intermediates, final, key)) return KeyInput::Key;
    return LearnedInput(sequence, key);
}

// Esc O has been read: one more byte, or (as older terminals send modified keys) parameters and a final byte.
KeyInput DecodeSs3(TerminalReader read, RawKey& key) {
    char32_t c = 0;
    if (!Next(read, EscapeDelayMs, c)) {
        DecodeAltLetter('O', key);
        return KeyInput::Key;
    }
    KeptSequence sequence("\033O");
    Text<KeptSequenceLength> parameters;
    while (ParameterByte(c)) {
        sequence += static_cast<char>(c);
        parameters += static_cast<char>(c);
        if (!Next(read, SequenceByteMs, c)) return KeyInput::NoKey;
    }
    if (!FinalByte(c)) {
        PutBack(c);
        if (!parameters.Empty()) return KeyInput::NoKey;
        DecodeAltLetter('O', key);
        return KeyInput::Key;
    }
    sequence += static_cast<char>(c);
    if (c == 'M') {  // Enter of the keypad
        key = RawKey{CharEnter, 0};
        return KeyInput::Key;
    }
    const Parameters numbers = ReadParameters(parameters.View());
    if (numbers.Plain && DecodeFinalLetter(c, key)) return KeyInput::Key;
    return LearnedInput(sequence, key);
}

// A string sequence (an operating system command, a device control string ...), its introducer read: it
// is an answer or a report, never a key, and ends with BEL or with Esc \.
KeyInput SkipString(TerminalReader read) {
    for (int i = 0; i < StringLimit; ++i) {
        char32_t c = 0;
        if (!Next(read, SequenceByteMs, c)) return KeyInput::NoKey;
        if (c == CharBell || c == StringTerminator) return KeyInput::NoKey;
        if (c == CharEsc) {
            char32_t after = 0;
            if (!Next(read, SequenceByteMs, after)) return KeyInput::NoKey;
            if (after != '\\') {
                PutBack(CharEsc);
                PutBack(after);
            }
            return KeyInput::NoKey;
        }
    }
    return KeyInput::NoKey;
}

// An Esc has been read.
KeyInput DecodeEscape(TerminalReader read, RawKey& key) {
    const RawKey esc{CharEsc, 0};
    char32_t c = 0;
    if (!Next(read, EscapeDelayMs, c)) {
        key = esc;
        return KeyInput::Key;
    }
    switch (c) {
        case '[':
            return DecodeCsi(read, key);
        case 'O':
            return DecodeSs3(read, key);
        case ']':  // operating system command
        case '_':  // application program command
        case '^':  // privacy message
            return SkipString(read);
        case 'P': {
            // A device control string, or Alt+P when nothing follows at once.
            char32_t first = 0;
            if (!Next(read, EscapeDelayMs, first)) {
                DecodeAltLetter('P', key);
                return KeyInput::Key;
            }
            PutBack(first);
            return SkipString(read);
        }
        case CharEsc: {
            // Alt with a cursor key, as rxvt sends it: Esc before the key's own sequence.
            char32_t after = 0;
            if (Next(read, EscapeDelayMs, after)) {
                if (after == '[') return DecodeCsi(read, key);
                if (after == 'O') return DecodeSs3(read, key);
                PutBack(CharEsc);
                PutBack(after);
            } else {
                PutBack(CharEsc);
            }
            key = esc;
            return KeyInput::Key;
        }
        default:
            break;
    }
    if (c < FirstHighCharacter) {
        KeptSequence sequence("\033");
        sequence += static_cast<char>(c);
        RawKey learned;
        if (LearnedKeyOf(sequence, learned)) return LearnedInput(sequence, key);
    }
    // Esc followed at once by a letter is how terminals send Alt+letter; anything else is a key of its own.
    if (DecodeAltLetter(c, key)) return KeyInput::Key;
    PutBack(c);
    key = esc;
    return KeyInput::Key;
}

}  // namespace

void LearnTerminalKeys() {
    Decoding.LearnedCount = 0;
    for (const NamedKey& named : NamedKeys)
        Learn(named);
}

KeyInput ReadTerminalKey(TerminalReader read, int waitMs, RawKey& key) {
    char32_t c = 0;
    if (!Next(read, waitMs, c)) return KeyInput::Nothing;
    if (c == CharEsc) return DecodeEscape(read, key);
    return Found(DecodeCharacter(c, key));
}

void ForgetReadAhead() {
    Decoding.AheadCount = 0;
}
