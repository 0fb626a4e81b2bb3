// A sign for end-to-end tests that the console has taken in every key sent so far and waits for the next.
#pragma once

// Opens the file that the environment variable CARTAVO_KEY_NOTICE names, once per process; without the
// variable there is no notice. Only tests set it.
void OpenKeyNotice();
// Appends the line "ready" to that file, if there is one.
void NoteWaitingForKey();
