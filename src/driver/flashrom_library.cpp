#include "driver/flashrom_library.h"

#include <optional>

#include "platform/module_library.h"

namespace zentrel::driver {

// The shared library of the interface the driver was built against (libflashrom 1.x).
const char* const kFlashromLibrary = "libflashrom.so.1";

namespace {

template <typename Function>
bool Bind(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(platform::ModuleLibrarySymbol(library, name));
  return *function != nullptr;
}

std::optional<FlashromFunctions> Load() {
  void* library = platform::OpenModuleLibrary(kFlashromLibrary, nullptr);
  if (library == nullptr) return std::nullopt;
  FlashromFunctions f{};
  const bool bound =
      Bind(library, "flashrom_set_log_callback", &f.setLogCallback) && Bind(library, "flashrom_init", &f.init) &&
      Bind(library, "flashrom_programmer_init", &f.programmerInit) &&
      Bind(library, "flashrom_programmer_shutdown", &f.programmerShutdown) &&
      Bind(library, "flashrom_flash_probe", &f.flashProbe) &&
      Bind(library, "flashrom_flash_getsize", &f.flashGetSize) &&
      Bind(library, "flashrom_flash_release", &f.flashRelease) && Bind(library, "flashrom_flag_set", &f.flagSet) &&
      Bind(library, "flashrom_layout_new", &f.layoutNew) &&
      Bind(library, "flashrom_layout_add_region", &f.layoutAddRegion) &&
      Bind(library, "flashrom_layout_include_region", &f.layoutIncludeRegion) &&
      Bind(library, "flashrom_layout_set", &f.layoutSet) &&
      Bind(library, "flashrom_layout_release", &f.layoutRelease) &&
      Bind(library, "flashrom_image_read", &f.imageRead) && Bind(library, "flashrom_image_write", &f.imageWrite);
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
