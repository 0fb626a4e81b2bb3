// Screen memory shared by both consoles, the real terminal and the scripted one.
#include "host/console_host.h"

ScreenBuffer ScreenMemory{};
