// The writing side of the report of written files, as the menu's file services need it: the variable
// that names the report's descriptor and the encoding of one record. Nothing of the runner's door.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Names the descriptor, open for writing on a pipe, to which a program reports the files it wrote. Only
// the runner sets it, and only for the program whose files it wants to know.
constexpr const char* WrittenFilesVariable = "CARTAVO_WRITTEN_FILES_FD";
// More than any report of the menu's batch files; a longer report is cut and its last record dropped.
constexpr std::size_t WrittenFilesReportLimit = std::size_t{64} * 1024;

// One record: "<length of path> <length of bytes>\n", the absolute host path, then the bytes.
std::string EncodeWrittenFile(std::string_view hostPath, std::string_view bytes);
