// A notice for end-to-end tests that the program now waits for a key, switched on by the tests alone.
#pragma once

// Appends "ready\n" to the file CARTAVO_KEY_NOTICE names, when it names one; nothing otherwise.
void NoticeKeyWait();
