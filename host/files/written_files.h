// How the menu tells the loop that started it which files it wrote: the loop runs a TmpBatch.Bat only
// when it is the one its own menu wrote, whatever the folder's permissions say (a FAT card gives every
// file mode 0777) and whatever another loop in the same folder writes meanwhile.
#pragma once

#include <string_view>
#include <vector>

#include "host/files/written_files_encoding.h"
#include "host/process.h"

// The records of a report, up to the first one that is malformed or cut short.
std::vector<WrittenFile> DecodeWrittenFiles(std::string_view report);
