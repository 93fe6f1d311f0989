// The media list's folder scan: one record per MP3 file of a folder. The
// tree list that shows them is the command handler's.
#pragma once

#include "common/core/array.h"
#include "common/core/xmlnode.h"

#define MEDIAPLAYER_LIST "UserInterface/mediaplayer/treelist"

// Appends a record (cells "filename", "filesize") per readable file of the
// folder whose name ends in ".mp3" in any letter case; no sub-folders.
void media_scan(const char* folder, array_t<xmlnode_t*>& out);
