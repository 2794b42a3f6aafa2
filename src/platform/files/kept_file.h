// Files the program keeps about its runs: a ROM backup that appears only whole and
// never replaces another file, and a history that grows by one record a run.
#pragma once

#include <string>
#include <string_view>

namespace zentrel::platform {

// Whether a created file's name is flushed to the disk with its folder at once, or by
// the next file created in the same folder (a backup and its digest: one folder flush
// makes both names last).
enum class FolderFlush { Now, ByTheNextFile };

// Writes bytes to a temporary file in the folder of path, flushes it to the disk and
// gives it the name path, which must not exist yet: an existing file, folder or link
// of that name is never replaced or followed (false with EEXIST). On any failure
// nothing is left under either name; *error holds the system error code (errno).
bool CreateWholeFile(const std::string& path, std::string_view bytes, int* error,
                     FolderFlush folderFlush = FolderFlush::Now);

// Appends one line (its bytes as they are, with a '\n' added) to the file with one
// write, and flushes it to the disk before returning. The file is created when
// missing; a link in its place is refused, as is anything but a regular file. When the
// file does not end with a line end (a write that a crash cut off), the line starts on
// a line of its own. False with the system error code when the line was not kept; a
// line written only in part (the disk or the quota full in its middle) is taken back,
// so that no torn line is left.
bool AppendLine(const std::string& path, std::string_view line, int* error);

}  // namespace zentrel::platform
