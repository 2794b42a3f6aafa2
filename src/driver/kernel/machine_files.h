// The files of the emulated machine as the request core reaches them: a folder held
// open since the driver started, and inside it machine.ini, the ROM file and
// events.log by their plain names. The kernel glue implements it with the Zw calls;
// a POSIX implementation serves the same core in the Linux tests. C, so that the
// kernel glue (which cannot include C++) and the core share it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum ZentrelFileResult {
  ZENTREL_FILE_OK = 0,
  ZENTREL_FILE_MISSING = 1,  // no file of that name
  ZENTREL_FILE_FAILED = 2,   // there, but not a regular file, or it cannot be read or written
};

// One run of bytes of a file being written.
typedef struct ZentrelFilePiece {
  const uint8_t* bytes;
  uint32_t length;
} ZentrelFilePiece;

typedef struct ZentrelMachineFiles {
  void* context;
  // Copies [offset, offset + length) of the folder's file name to dest and stores the
  // file's size in *size; length 0 asks for the size alone. A file shorter than the
  // range is ZENTREL_FILE_FAILED, with its size stored.
  int (*read)(void* context, const char* name, uint64_t offset, uint8_t* dest, uint32_t length, uint64_t* size);
  // Replaces the file name with the pieces one after the other, all or nothing: a
  // temporary file written and flushed, then renamed over the old one.
  int (*replace)(void* context, const char* name, const ZentrelFilePiece* pieces, uint32_t count);
  // Appends length bytes to the file name, creating it; refuses what is not a regular file.
  int (*append)(void* context, const char* name, const char* bytes, uint32_t length);
  // Memory of the driver's own: null when there is none left.
  void* (*allocate)(void* context, uint64_t bytes);
  void (*release)(void* context, void* memory);
  // Spends the time a real part takes.
  void (*sleep)(void* context, uint32_t milliseconds);
  // The folder as it was named, with its trailing separator, for the reasons told.
  const char* folderText;
} ZentrelMachineFiles;

#ifdef __cplusplus
}
#endif
