// Loading a new BIOS image into the General page's image buffer: the choice of file,
// the single read, the scan for an appended image block with its option string, the
// parse and the sum, and the reports on the page.
#pragma once

#include <span>
#include <string>

#include "records/page_context.h"

namespace zentrel {

// Extra room of the image buffer beyond the ROM size: a program file carries the
// updater in front of its image block, and the whole file is read at once. A sanitizer
// build's updater is several times larger than 2 MiB, so such a build sets more room.
#ifdef ZENTREL_IMAGE_BUFFER_SLACK
constexpr uint32_t kImageBufferSlack = ZENTREL_IMAGE_BUFFER_SLACK;
#else
constexpr uint32_t kImageBufferSlack = 0x200000;
#endif

// Loads the image into the page's buffer (allocated on the first load with
// RomInfo.size + kImageBufferSlack bytes, zero-filled and registered for the driver)
// and describes it in the image record. Failures set ExitCode 9 or 10 and are
// reported on the page; a load while programming is under way does nothing.
void LoadBiosImage(GeneralPageContext& page);

// The block of the update program the last load took, as it was read: its seal, marker
// line, "Z!SH" header with its option string, and image (all of a file without a
// block). It lies in the image buffer: read it before the merge changes the image.
// Empty before a load took an image and once the buffer is freed.
std::span<const uint8_t> LoadedProgramBlock();

// Frees the page's image buffer (on the page's destruction). The image record stops
// pointing into it.
void FreeImageBuffer(ImageBufferSlot& slot);

// The file an automatic load reads: the file named with /F: (relative to programDir
// while fileNameRelative is 1, a backslash separating folders), else the program's
// own file, programDir + exeName (the module's full path when exeName holds only the
// first 51 characters of a longer name).
std::string AutomaticImagePath();

// The file the last load read its image from; empty before a load read one and once
// the image buffer is freed.
const std::string& LoadedImagePath();

// The file the last load named, whether or not it could be read (a missing file, a
// folder, a name too long): what a run's record calls its image source. Empty before
// any load named one and once the image buffer is freed.
const std::string& NamedImagePath();

}  // namespace zentrel
