// The registry store's parse of registry.reg, for stores of three shapes that each
// once cost more than linear time: many keys, one key with many values (some deleted
// and set again), and one binary value running over many continued lines.
#include <cstdio>
#include <string>

#include "byte_floor.h"
#include "platform/win32api/registry_store.h"
#include "registrations.h"

namespace zentrel::bench {
namespace {

// Each shape at two sizes, four times apart: in linear time the ratios to the floor
// stay the same.
std::string ManyKeys(int keys) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  char line[160];
  for (int k = 0; k < keys; ++k) {
    std::snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\Software\\Vendor %d\\Product]\r\n", k);
    text += line;
    std::snprintf(line, sizeof line, "\"Boot\"=dword:%08x\r\n\"Path\"=\"/opt/product/%d/bin\"\r\n\"Data\"=hex:01,02\r\n\r\n", k, k);
    text += line;
  }
  return text;
}

std::string OneKeyManyValues(int values) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Many]\r\n";
  char line[96];
  for (int v = 0; v < values; ++v) {
    std::snprintf(line, sizeof line, "\"Value%d\"=dword:%08x\r\n", v, v);
    text += line;
    // Every tenth value is deleted again, and every hundredth set once more.
    if (v % 10 == 9) {
      std::snprintf(line, sizeof line, "\"value%d\"=-\r\n", v - 5);
      text += line;
    }
    if (v % 100 == 99) {
      std::snprintf(line, sizeof line, "\"VALUE%d\"=\"again\"\r\n", v - 50);
      text += line;
    }
  }
  return text;
}

std::string LongHexValue(int hexLines) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Blob]\r\n\"Blob\"=hex:00";
  for (int l = 0; l < hexLines; ++l) text += ",01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\r\n  10";
  text += "\r\n";
  return text;
}

void RegisterShape(const char* shape, std::string (*make)(int), int count) {
  const std::string name = std::string("RegistryParse/") + shape + "/" + std::to_string(count);
  benchmark::RegisterBenchmark(name.c_str(), [make, count](benchmark::State& state) {
    static std::string text;
    text = make(count);
    size_t keys = 0;
    MeasureAgainstFloor(state, reinterpret_cast<const uint8_t*>(text.data()), text.size(), [&] {
      const platform::RegistryDocument document = platform::ParseRegistry(text);
      keys = document.keys.size();
      benchmark::DoNotOptimize(keys);
    });
    if (keys == 0) state.SkipWithError("the store parsed to nothing");
    state.counters["bytes"] = static_cast<double>(text.size());
  })->Unit(benchmark::kMicrosecond);
}

}  // namespace

void RegisterRegistryParseBenchmarks() {
  for (const int scale : {1, 4}) {
    RegisterShape("many-keys", ManyKeys, 10000 * scale);
    RegisterShape("one-key-many-values", OneKeyManyValues, 20000 * scale);
    RegisterShape("long-hex-value", LongHexValue, 12000 * scale);
  }
}

}  // namespace zentrel::bench
