#include "driver/flashrom_library.h"

#include <optional>

#include "platform/modules/module_library.h"

namespace zentrel::driver {

// The shared library of the interface the driver was built against (libflashrom 1.x).
const char* const kFlashromLibrary = "libflashrom.so.1";

namespace {

std::optional<FlashromFunctions> Load() {
  void* library = platform::OpenModuleLibrary(kFlashromLibrary, nullptr);
  if (library == nullptr) return std::nullopt;
  FlashromFunctions f{};
  const auto bind = [library](const char* name, auto* function) {
    return platform::BindModuleFunction(library, name, function);
  };
  const bool bound =
      bind("flashrom_set_log_callback", &f.setLogCallback) && bind("flashrom_init", &f.init) &&
      bind("flashrom_programmer_init", &f.programmerInit) &&
      bind("flashrom_programmer_shutdown", &f.programmerShutdown) &&
      bind("flashrom_flash_probe", &f.flashProbe) &&
      bind("flashrom_flash_getsize", &f.flashGetSize) &&
      bind("flashrom_flash_release", &f.flashRelease) && bind("flashrom_flag_set", &f.flagSet) &&
      bind("flashrom_layout_new", &f.layoutNew) &&
      bind("flashrom_layout_add_region", &f.layoutAddRegion) &&
      bind("flashrom_layout_include_region", &f.layoutIncludeRegion) &&
      bind("flashrom_layout_set", &f.layoutSet) &&
      bind("flashrom_layout_release", &f.layoutRelease) &&
      bind("flashrom_image_read", &f.imageRead) && bind("flashrom_image_write", &f.imageWrite);
  // The library stays loaded: the programmers it brought up hold state in it.
  if (!bound) return std::nullopt;
  return f;
}

}  // namespace

const FlashromFunctions* Flashrom() {
  static const std::optional<FlashromFunctions> functions = Load();
  return functions ? &*functions : nullptr;
}

}  // namespace zentrel::driver
