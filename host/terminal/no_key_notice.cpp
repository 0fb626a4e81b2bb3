// The shipped programs tell nobody when they wait for a key: they read no test hook from the
// environment. The test builds of the programs link tests/support/key_notice.cpp in its place.
#include "host/terminal/key_notice.h"

void OpenKeyNotice() {}

void NoteWaitingForKey() {}
