/*
 * Hands the record to the parser for its layout; the flags must be set beforehand, since they
 * alone decide how the bytes are read.
 */
#include "image/bios_image_parser.h"

#include "image/award_layout.h"
#include "image/corvane_layout.h"
#include "image/phoenix_layout.h"

namespace zentrel {

int ParseBiosImage(BiosImage& record) {
  switch (layout::Of(record.flags)) {
    case layout::Kind::Award: ParseAwardLayout(record); break;
    case layout::Kind::Phoenix: ParsePhoenixLayout(record); break;
    case layout::Kind::Corvane: ParseCorvaneLayout(record); break;
  }
  return 1;
}

}  // namespace zentrel
