// How the menu tells the loop that started it which files it wrote: the loop runs a TmpBatch.Bat only
// when it is the one its own menu wrote, whatever the folder's permissions say (a FAT card gives every
// file mode 0777) and whatever another loop in the same folder writes meanwhile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/process.h"

// Names the descriptor, open for writing on a pipe, to which a program reports the files it wrote. Only
// the runner sets it, and only for the program whose files it wants to know.
constexpr const char* WrittenFilesVariable = "CARTAVO_WRITTEN_FILES_FD";
// More than any report of the menu's batch files; a longer report is cut and its last record dropped.
constexpr std::size_t WrittenFilesReportLimit = std::size_t{64} * 1024;

// One record: "<length of path> <length of bytes>\n", the absolute host path, then the bytes.
std::string EncodeWrittenFile(std::string_view hostPath, std::string_view bytes);
// The records of a report, up to the first one that is malformed or cut short.
std::vector<WrittenFile> DecodeWrittenFiles(std::string_view report);
