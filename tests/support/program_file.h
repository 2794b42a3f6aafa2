// An update program's file as the loader of the updater finds its image: for tests that
// stand a plain image in for the program, the marker line in front of it.
#pragma once

#include <string>

#include "image/marker_scan.h"
#include "support/temp_folder.h"

namespace zentrel::testing {

inline std::string ImageBlockOf(const std::string& image) {
  return std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "\r\n" + image;
}

// Writes `program` as the block of the image file `image`; false when either fails.
inline bool WriteProgramFileOf(const std::string& image, const std::string& program) {
  return WriteTextFile(program, ImageBlockOf(ReadTextFile(image)));
}

}  // namespace zentrel::testing
