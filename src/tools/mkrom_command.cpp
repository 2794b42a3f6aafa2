#include "tools/mkrom_command.h"

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "platform/text/number_text.h"
#include "tools/rom_builder.h"
#include "tools/tool_arguments.h"

namespace zentrel::tools {
namespace {

const char kUsage[] =
    "Usage: zentrel-mkrom image --layout corvane|award|phoenix --out FILE [ROM options]\n"
    "  or:  zentrel-mkrom machine --layout corvane|award|phoenix --out DIR [options]\n"
    "A machine takes the ROM options, --new-<ROM option> VALUE ... for its newer image,\n"
    "--no-new-image, and the machine options.\n\n"
    "ROM options:\n"
    "  --blocks N                 64 KiB blocks, 1 to 65 (16)\n"
    "  --physical-address ADDR    where the ROM is mapped (4 GiB - size)\n"
    "  --model ID                 model ID (Corvane and Award 2 characters, Phoenix 3)\n"
    "  --version TEXT             version text (Award: two texts split at the first blank)\n"
    "  --date MM/DD/YY            release date\n"
    "  --time HH:MM:SS            build time (Phoenix)\n"
    "  --serial TEXT              serial number\n"
    "  --areas LIST               all, none, or area names separated by commas (dmiArea,...)\n"
    "  --area-length NAME=LENGTH  length of one area\n"
    "  --area-fill BYTE           byte of the data areas (0xA5)\n"
    "  --code-fill BYTE           byte of the unused code space (0xFF)\n"
    "  --boot-fill BYTE           byte of the boot block (0xB0)\n"
    "  --no-boot-block            no boot block tag\n"
    "  --dmi-via index|anchor     Corvane: DMI data through \"T!MI\" or an \"_SM_\" anchor\n"
    "  --f0-block K               Corvane: the block of the \"T!F0\" signature\n"
    "  --checksum-type T          Award: the \"*BS1\" layout type, 5 to 8 (6)\n"
    "  --checksum-options O       Award: its option bits (0)\n"
    "  --broken LIST              bad-checksum,no-signature,truncated-table,areas-outside\n"
    "The new image (new.bin) is the ROM with a later date, a higher version and other\n"
    "fill bytes; --new-<ROM option> changes it, --no-new-image leaves it out.\n"
    "Machine options (machine.ini):\n"
    "  --rom-file NAME  --flags DL  --power-check  --rom-type TEXT  --f-segment ADDR\n"
    "  --lock-bit-base ADDR  --rom-info-ebx VALUE  --platform NT|9x\n"
    "  --supported 0|1  --rom-info 0|1  --rom-info-ah AH  --zsbi 0|1  --brand 0|1\n"
    "  --setup-password TEXT  --setup-password-sha256 HEX  --program-ah AH\n"
    "  --ac-line V  --battery-percent V  --battery-flag V  --bios-version TEXT\n"
    "  --fail-request LIST  --service-start-ms MS  --program-ms MS\n"
    "  --backend emulated|flashrom  the ROM file, or a chip of flashrom's dummy programmer\n"
    "                             in chip.bin (the ROM in its top bytes) (emulated)\n"
    "  --chip VARIABLE_SIZE|SST25VF032B|W25Q128FV  the emulated chip (VARIABLE_SIZE)\n"
    "  --chip-size BYTES          VARIABLE_SIZE: the chip's size (the ROM's)\n"
    "  --set SECTION.KEY=VALUE    any key of machine.ini\n";

struct UsageError {
  std::string message;
};

// The parse result of one option: an error message, or empty for success.
using Handler = std::function<std::string(const std::string& value)>;

// On failure the output is left untouched and the returned message quotes the text as given.
std::string Number(const std::string& value, uint64_t max, uint64_t* out) {
  const auto number = platform::ParseNumberText(value, max);
  if (!number) return "not a number in range: " + value;
  *out = *number;
  return "";
}

// The value is parsed as 64 bits and checked against max before it is narrowed. The cast itself
// checks nothing, so max must fit the target's type: the fill bytes pass 0xFF. The handler keeps
// the pointer, so the target must outlive it; a rejected value leaves the target alone.
template <typename Int>
Handler NumberInto(Int* target, uint64_t max = UINT32_MAX) {
  return [target, max](const std::string& value) {
    uint64_t number = 0;
    std::string error = Number(value, max, &number);
    if (error.empty()) *target = static_cast<Int>(number);
    return error;
  };
}

// Accepts any text, an empty one included. The target must outlive the handler.
Handler TextInto(std::string* target) {
  return [target](const std::string& value) {
    *target = value;
    return std::string();
  };
}

// Just "0" and "1" are accepted; words such as "yes" or "true" are errors rather than being read
// as false.
Handler FlagInto(bool* target) {
  return [target](const std::string& value) {
    if (value != "0" && value != "1") return "expected 0 or 1: " + value;
    *target = value == "1";
    return std::string();
  };
}

// Empty items are dropped: "a,,b," gives "a" and "b", and an empty text gives no items.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream stream(list);
  for (std::string item; std::getline(stream, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Names must be in lower case exactly as the usage text shows them; anything else gives nullopt.
std::optional<layout::Kind> LayoutNamed(const std::string& name) {
  if (name == "corvane") return layout::Kind::Corvane;
  if (name == "award") return layout::Kind::Award;
  if (name == "phoenix") return layout::Kind::Phoenix;
  return std::nullopt;
}

// The ROM options, as handlers on one RomSpec; those without a value take "".
std::map<std::string, Handler> RomHandlers(RomSpec& romSpec, std::map<std::string, bool>& takesNoValue) {
  // The handlers refer to the given romSpec and must not outlive it. RunMkrom calls this twice,
  // for the main ROM and for the newer image, so a ROM option added here gets its "--new-" form
  // without further work.
  std::map<std::string, Handler> handlers;
  handlers["blocks"] = NumberInto(&romSpec.blocks, 65);
  handlers["physical-address"] = [&romSpec](const std::string& value) {
    uint32_t address = 0;
    std::string error = NumberInto(&address)(value);
    if (error.empty()) romSpec.physicalAddress = address;
    return error;
  };
  handlers["model"] = TextInto(&romSpec.modelId);
  handlers["version"] = TextInto(&romSpec.version);
  handlers["date"] = TextInto(&romSpec.releaseDate);
  handlers["time"] = TextInto(&romSpec.buildTime);
  handlers["serial"] = TextInto(&romSpec.serialNumber);
  // An unset optional means all areas and an empty set means none, so the two must not be
  // confused. Any other text becomes a set, in which repeated names collapse; the names themselves
  // are not checked here.
  handlers["areas"] = [&romSpec](const std::string& value) {
    if (value == "all") {
      romSpec.areas.reset();
    } else if (value == "none") {
      romSpec.areas = std::set<std::string>{};
    } else {
      const auto names = SplitList(value);
      romSpec.areas = std::set<std::string>(names.begin(), names.end());
    }
    return std::string();
  };
  handlers["area-length"] = [&romSpec](const std::string& value) {
    // "dmiArea=256" stores 256 under "dmiArea". Repeating the option adds further areas, and the
    // same name again replaces its length.
    const size_t equals = value.find('=');
    if (equals == std::string::npos) return "expected NAME=LENGTH: " + value;
    uint32_t length = 0;
    std::string error = NumberInto(&length)(value.substr(equals + 1));
    if (error.empty()) romSpec.areaLengths[value.substr(0, equals)] = length;
    return error;
  };
  handlers["area-fill"] = NumberInto(&romSpec.areaFill, 0xFF);
  handlers["code-fill"] = NumberInto(&romSpec.codeFill, 0xFF);
  handlers["boot-fill"] = NumberInto(&romSpec.bootBlockFill, 0xFF);
  handlers["no-boot-block"] = [&romSpec](const std::string&) {
    romSpec.bootBlock = false;
    return std::string();
  };
  // Without this mark the argument loop would take the next word as this option's value and skip
  // it.
  takesNoValue["no-boot-block"] = true;
  handlers["dmi-via"] = [&romSpec](const std::string& value) {
    if (value == "index") {
      romSpec.corvaneDmi = CorvaneDmi::ModuleIndex;
    } else if (value == "anchor") {
      romSpec.corvaneDmi = CorvaneDmi::SmAnchor;
    } else {
      return "expected index or anchor: " + value;
    }
    return std::string();
  };
  // The number is checked against a fixed 64 and not against the block count, since --blocks may
  // still follow on the command line.
  handlers["f0-block"] = [&romSpec](const std::string& value) {
    uint32_t block = 0;
    std::string error = NumberInto(&block, 64)(value);
    if (error.empty()) romSpec.f0Block = block;
    return error;
  };
  handlers["checksum-type"] = NumberInto(&romSpec.awardChecksumType, 0xFF);
  handlers["checksum-options"] = NumberInto(&romSpec.awardChecksumOptions, 0xFF);
  handlers["broken"] = [&romSpec](const std::string& value) {
    static const std::map<std::string, uint32_t> kinds = {
        {"bad-checksum", broken::kBadChecksum},
        {"no-signature", broken::kNoSignature},
        {"truncated-table", broken::kTruncatedTable},
        {"areas-outside", broken::kAreasOutside},
    };
    // Starting from 0 makes a repeated option replace the earlier list instead of adding to it.
    // The names within one list are combined as bits, so "bad-checksum,no-signature" sets both.
    romSpec.broken = 0;
    for (const std::string& name : SplitList(value)) {
      const auto kind = kinds.find(name);
      if (kind == kinds.end()) return "unknown broken variant: " + name;
      romSpec.broken |= kind->second;
    }
    return std::string();
  };
  return handlers;
}

std::map<std::string, Handler> MachineHandlers(MachineSpec& machine, std::map<std::string, bool>& takesNoValue) {
  std::map<std::string, Handler> handlers;
  handlers["rom-file"] = TextInto(&machine.romFile);
  handlers["flags"] = [&machine](const std::string& value) {
    uint32_t flags = 0;
    std::string error = NumberInto(&flags, 0xFF)(value);
    if (error.empty()) machine.flags = flags;
    return error;
  };
  handlers["power-check"] = [&machine](const std::string&) {
    machine.powerCheck = true;
    return std::string();
  };
  takesNoValue["power-check"] = true;
  handlers["rom-type"] = [&machine](const std::string& value) {
    machine.romType = value;
    return std::string();
  };
  handlers["backend"] = [&machine](const std::string& value) {
    if (value != "emulated" && value != "flashrom") return "expected emulated or flashrom: " + value;
    machine.backend = value;
    return std::string();
  };
  handlers["chip"] = [&machine](const std::string& value) {
    if (!DummyChipSize(value)) return "the dummy programmer emulates VARIABLE_SIZE, SST25VF032B or W25Q128FV, not " + value;
    machine.chip = value;
    return std::string();
  };
  handlers["chip-size"] = [&machine](const std::string& value) {
    uint32_t size = 0;
    std::string error = NumberInto(&size)(value);
    if (error.empty()) machine.chipSize = size;
    return error;
  };
  handlers["f-segment"] = NumberInto(&machine.fSegment);
  handlers["lock-bit-base"] = [&machine](const std::string& value) {
    uint32_t base = 0;
    std::string error = NumberInto(&base)(value);
    if (error.empty()) machine.lockBitBase = base;
    return error;
  };
  handlers["rom-info-ebx"] = NumberInto(&machine.romInfoEbx);
  handlers["platform"] = [&machine](const std::string& value) {
    if (value != "NT" && value != "9x") return "expected NT or 9x: " + value;
    machine.platform = value;
    return std::string();
  };
  handlers["supported"] = FlagInto(&machine.supported);
  handlers["rom-info"] = FlagInto(&machine.romInfo);
  handlers["rom-info-ah"] = NumberInto(&machine.romInfoAh, 0xFF);
  handlers["zsbi"] = FlagInto(&machine.zsbi);
  handlers["brand"] = FlagInto(&machine.brand);
  handlers["setup-password"] = [&machine](const std::string& value) {
    machine.setupPassword = value;
    return std::string();
  };
  handlers["setup-password-sha256"] = [&machine](const std::string& value) {
    machine.setupPasswordSha256 = value;
    return std::string();
  };
  handlers["program-ah"] = NumberInto(&machine.programAh, 0xFF);
  handlers["ac-line"] = NumberInto(&machine.acLine, 255);
  handlers["battery-percent"] = NumberInto(&machine.batteryPercent, 255);
  handlers["battery-flag"] = NumberInto(&machine.batteryFlag, 255);
  handlers["bios-version"] = [&machine](const std::string& value) {
    machine.biosVersion = value;
    return std::string();
  };
  handlers["fail-request"] = TextInto(&machine.failRequest);
  handlers["service-start-ms"] = NumberInto(&machine.serviceStartMs);
  handlers["program-ms"] = NumberInto(&machine.programMs);
  handlers["set"] = [&machine](const std::string& value) {
    const size_t equals = value.find('=');
    if (equals == std::string::npos) return "expected SECTION.KEY=VALUE: " + value;
    machine.extra.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    return std::string();
  };
  return handlers;
}

// Closing before the test lets a failed flush count as a failure. Unlike the machine folder, the
// directory of the path is not created.
bool WriteImage(const std::string& path, const BuiltRom& rom, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(rom.bytes.data()), static_cast<std::streamsize>(rom.bytes.size()));
  file.close();
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Returns the exit code so that callers can report and leave in one statement.
int Usage(std::ostream& err, const std::string& message) {
  err << "zentrel-mkrom: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int RunMkrom(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  if (args.empty() || (args[0] != "image" && args[0] != "machine")) {
    return Usage(err, "the first word must be image or machine");
  }
  const bool machineMode = args[0] == "machine";

  MachineSpec machine;
  std::map<std::string, bool> takesNoValue;
  auto romHandlers = RomHandlers(machine.rom, takesNoValue);
  auto machineHandlers = MachineHandlers(machine, takesNoValue);
  std::vector<ToolOption> options = {{"no-new-image"}, {"layout", true}, {"out", true}};
  for (const auto& [name, handler] : romHandlers) {
    options.push_back({name, !takesNoValue[name]});
    options.push_back({"new-" + name, !takesNoValue[name]});
  }
  if (machineMode) {
    for (const auto& [name, handler] : machineHandlers) options.push_back({name, !takesNoValue[name]});
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());

  // The layout's own defaults come first, so that every option given lies over them.
  std::optional<layout::Kind> kind;
  ForEachToolArgument(rest, options, [&](const ToolArgument& argument) {
    if (argument.kind == ArgumentKind::Option && argument.name == "layout") kind = LayoutNamed(argument.value);
    return true;
  });
  if (kind) machine.rom = DefaultRomSpec(*kind);
  std::string outPath;
  // The new image's options apply on top of the newer image of the final ROM.
  std::vector<std::pair<std::string, std::string>> newOptions;

  std::optional<int> status;
  ForEachToolArgument(rest, options, [&](const ToolArgument& argument) {
    const std::string& name = argument.name;
    const std::string& value = argument.value;
    const std::string arg = "--" + name;
    const bool forNewImage = name.rfind("new-", 0) == 0 && romHandlers.count(name.substr(4));
    if (argument.kind == ArgumentKind::MissingValue) {
      status = Usage(err, "missing value after " + argument.text);
    } else if (argument.kind == ArgumentKind::Positional ||
               (argument.kind == ArgumentKind::Unknown && argument.text.rfind("--", 0) != 0)) {
      status = Usage(err, "unexpected argument: " + argument.text);
    } else if (argument.kind == ArgumentKind::Unknown) {
      status = Usage(err, "unknown option: " + argument.text);
    } else if (name == "no-new-image") {
      machine.writeNewImage = false;
    } else if (name == "layout") {
      kind = LayoutNamed(value);
      if (!kind) status = Usage(err, "unknown layout: " + value);
    } else if (name == "out") {
      outPath = value;
    } else if (forNewImage) {
      newOptions.emplace_back(name.substr(4), value);
    } else if (romHandlers.count(name)) {
      if (std::string error = romHandlers[name](value); !error.empty()) status = Usage(err, arg + ": " + error);
    } else if (std::string error = machineHandlers[name](value); !error.empty()) {
      status = Usage(err, arg + ": " + error);
    }
    return !status;
  });
  if (status) return *status;
  if (!kind) return Usage(err, "--layout is required");
  if (outPath.empty()) return Usage(err, "--out is required");
  if (!machineMode && !newOptions.empty()) return Usage(err, "--new- options belong to a machine");

  RomSpec& rom = machine.rom;
  rom.layout = *kind;

  std::string error;
  if (!machineMode) {
    BuiltRom built;
    if (!BuildRom(rom, &built, &error) || !WriteImage(outPath, built, &error)) {
      err << "zentrel-mkrom: " << error << "\n";
      return 1;
    }
    out << "wrote " << outPath << " (" << built.bytes.size() << " bytes)\n";
    return 0;
  }

  RomSpec newImage = NewerImageOf(rom);
  std::map<std::string, bool> ignored;
  auto newHandlers = RomHandlers(newImage, ignored);
  for (const auto& [name, value] : newOptions) {
    if (std::string message = newHandlers[name](value); !message.empty()) {
      return Usage(err, "--new-" + name + ": " + message);
    }
  }
  machine.newImage = newImage;
  if (!WriteMachineFolder(outPath, machine, &error)) {
    err << "zentrel-mkrom: " << error << "\n";
    return 1;
  }
  out << "wrote " << outPath << "/machine.ini, " << outPath << "/"
      << (machine.backend == "flashrom" ? std::string(kChipImageName) : machine.romFile);
  if (machine.writeNewImage) out << ", " << outPath << "/new.bin";
  out << "\n";
  return 0;
}

}  // namespace zentrel::tools
