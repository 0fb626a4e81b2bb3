// The tests' window on the browser's state, which the program keeps to itself.
#pragma once

#include "browser/browser.h"

// The state RunBrowser works on, as the last call left it (also after a run ended inside a command).
const BrowserState& LastBrowserState();
