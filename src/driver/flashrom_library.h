// libflashrom's functions, bound on first use. Only a machine on the flashrom back end
// needs the library; linked to the driver module, it and the libraries it brings would
// be mapped and relocated in every run of the emulated one.
#pragma once

#include <libflashrom.h>

namespace zentrel::driver {

struct FlashromFunctions {
  decltype(&flashrom_set_log_callback) setLogCallback;
  decltype(&flashrom_init) init;
  decltype(&flashrom_programmer_init) programmerInit;
  decltype(&flashrom_programmer_shutdown) programmerShutdown;
  decltype(&flashrom_flash_probe) flashProbe;
  decltype(&flashrom_flash_getsize) flashGetSize;
  decltype(&flashrom_flash_release) flashRelease;
  decltype(&flashrom_flag_set) flagSet;
  decltype(&flashrom_layout_new) layoutNew;
  decltype(&flashrom_layout_add_region) layoutAddRegion;
  decltype(&flashrom_layout_include_region) layoutIncludeRegion;
  decltype(&flashrom_layout_set) layoutSet;
  decltype(&flashrom_layout_release) layoutRelease;
  decltype(&flashrom_image_read) imageRead;
  decltype(&flashrom_image_write) imageWrite;
};

// The library's file name, as the error of a failed load names it.
extern const char* const kFlashromLibrary;

// The functions, loaded once; null when the library or one of them is missing.
const FlashromFunctions* Flashrom();

}  // namespace zentrel::driver
