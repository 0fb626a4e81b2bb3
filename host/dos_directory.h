// The host side of DOS paths: one cached listing of a directory, DOS names for its entries, and the
// mapping of DOS path texts onto host paths. Used by the file services only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dos_names.h"
#include "host/host_path.h"

enum class EntryKind : std::uint8_t { File, Directory };

// Where a DOS path leads on the host.
struct ResolvedPath {
    HostPath Host;              // the whole host path ("" never: the current directory is ".")
    std::size_t NameStart = 0;  // where the last component begins in Host
    bool Listed = false;        // the last component is an entry of the listing: Kind is known
    EntryKind Kind = EntryKind::File;
    bool NameEmpty = false;  // the path ends with a separator or a drive: it names a directory
};

// Whether a mapping may reuse what was listed before. Fresh is for the services that change a
// directory or must see every entry of it as it is now.
enum class Freshness : std::uint8_t { Cached, Fresh };

// Maps the path; 0, 3 when a directory on the way does not exist, 5 when the host path would not fit.
// A last component that is no entry of its directory is taken as spelled.
std::uint8_t ResolveDosPath(std::string_view dosPath, Freshness freshness, ResolvedPath& resolved);

// Lists the directory of a search pattern anew (its directory part, "" for the current one); 0, 3
// when it does not exist, 5 when it cannot be read.
std::uint8_t ListSearchDirectory(std::string_view dosDirectory);

// The listing: entries in byte order of their host names.
std::uint32_t ListingGeneration();  // changes with every new listing
bool ListingValid();
std::size_t ListingCount();
std::string_view ListingHostName(std::size_t position);
const DosName& ListingDosName(std::size_t position);
EntryKind ListingKind(std::size_t position);
// The position of the entry a DOS name component reaches (exactly, without regard to case, as an
// alias), or ListingCount() when none does.
std::size_t ListingLookup(std::string_view component);
// The first position whose host name is greater than the given one.
std::size_t ListingPositionAfter(std::string_view hostName);
// The host path of a listed entry.
void ListingEntryPath(std::size_t position, HostPath& path);

// Our own changes to a directory make the listing stale.
void InvalidateListing();
// Forgets every listing and mapping: a new run may stand in another current directory.
void ResetDirectoryCaches();

// Host path texts.
bool AppendHostPath(HostPath& path, std::string_view text);
bool AppendHostComponent(HostPath& path, std::string_view name);
