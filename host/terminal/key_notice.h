// A sign for end-to-end tests that the console has taken in every key sent so far and waits for the next.
// Chosen at link time: the shipped programs link no_key_notice.cpp, which does nothing; the test builds
// link tests/support/key_notice.cpp, which appends "ready" to the file CARTAVO_KEY_NOTICE names.
#pragma once

// Opens the notice file, once per process.
void OpenKeyNotice();
// Tells that the console waits for a key with nothing typed ahead.
void NoteWaitingForKey();
