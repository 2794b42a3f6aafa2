// The scan for an image block appended to a program file: a marker line of two
// four-character halves, CR LF, an optional "Z!SH" header with its 34-character option
// string, then the image. The marker is only ever held as its two halves, so that the
// program's own file never carries it whole and is not mistaken for an image block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "records/run_options.h"

namespace zentrel {

inline constexpr char kMarkerFirstHalf[] = "MORV";
inline constexpr char kMarkerSecondHalf[] = "AINE";
inline constexpr char kHeaderTag[] = "Z!SH";
constexpr size_t kMarkerHalfLength = 4;
constexpr size_t kMarkerLineLength = 10;    // both halves, CR, LF
constexpr size_t kHeaderTagLength = 4;
constexpr size_t kHeaderLength = kHeaderTagLength + kOptionStringLength;  // 38

// Where the image lies within the bytes scanned.
struct EmbeddedScan {
  bool markerFound = false;  // at least one whole marker
  size_t imageOffset = 0;
  size_t imageSize = 0;
  // Where every whole marker line the scan matched starts, in file order.
  std::vector<size_t> markerOffsets;
};

// Scans all n bytes for marker lines. Each whole marker found replaces the result of
// the one before, so the last one decides; every header found calls applyOptions with
// its 34 option characters, in file order. Without a marker the image is all n bytes.
// A marker line or header cut short by the end of the bytes gives an empty image at
// the end, and its option string (not wholly read) is not applied. Never reads byte n
// or beyond.
EmbeddedScan ScanForEmbeddedImage(const uint8_t* bytes, size_t n,
                                  const std::function<void(const char* options)>& applyOptions);

}  // namespace zentrel
