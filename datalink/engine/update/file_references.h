// Picture references turned into URIs of existing files: relative references tried against a
// base folder and the subfolders of a search folder (optionally by part of a file's name),
// absolute paths and URLs taken as they are.
#pragma once

#include "framework/files/zu_file.h"
#include "framework/text/ustring.h"
#include "host/files/uri.h"

// True when the reference names an existing file (not a folder) or is a URI with a scheme
// that is no file URI. A relative reference is tried in the base folder (when given and not
// empty), then in every folder of the search folder (and every shortcut to a folder there),
// and with searchByName a bare name (no ':', '\' or '/') also by FindFileInSubfolders in each.
// An empty reference, and one that climbs out of its folder with "..", names nothing.
bool ResolveFileReference(URI& uri, std::u16string_view reference, const ZuFile* baseFolder,
                          const ZuFile& searchFolder, bool searchByName);
// Among the folder's files (not subfolders) whose names contain the name without regard to
// case, the shortest name (the first of equal lengths); true with its URI when it exists.
bool FindFileInSubfolders(URI& uri, std::u16string_view name, const char16_t* folder);
