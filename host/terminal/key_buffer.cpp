// The console's keyboard buffer: like the BIOS one, what is typed while the program works waits here.
#include <array>
#include <cstddef>

#include "host/terminal/terminal.h"

namespace {

constexpr std::size_t KeyBufferCapacity = 16;

struct KeyBuffer {
    std::array<RawKey, KeyBufferCapacity> Keys{};
    std::size_t Head = 0;
    std::size_t Count = 0;
};

KeyBuffer Buffer;

}  // namespace

void PushKey(const RawKey& key) {
    // A full buffer drops the key, as the BIOS does (it beeps).
    if (Buffer.Count == KeyBufferCapacity) return;
    Buffer.Keys[(Buffer.Head + Buffer.Count) % KeyBufferCapacity] = key;
    ++Buffer.Count;
}

bool KeysWaiting() {
    return Buffer.Count > 0;
}

RawKey PopKey() {
    const RawKey key = Buffer.Keys[Buffer.Head];
    Buffer.Head = (Buffer.Head + 1) % KeyBufferCapacity;
    --Buffer.Count;
    return key;
}

void DropKeys() {
    Buffer.Count = 0;
}
