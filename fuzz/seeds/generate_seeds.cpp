// Writes the binary seed corpora of the fuzz targets into <folder>/<target>/: ROMs of
// each layout built as the test fixtures build them, program files with an appended
// image block, ROM and new-image pairs, machine descriptions, service records, and
// request sequences as the updater sends them. The text seeds are committed beside this.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "firmware/driver_records.h"
#include "image/image_seal.h"
#include "platform/trust/key_files.h"
#include "image/marker_scan.h"
#include "platform/device/service_database.h"
#include "support/driver_input.h"
#include "support/fuzz_driver_memory.h"
#include "support/parse_input.h"
#include "support/verify_merge_input.h"
#include "tools/rom_builder.h"

namespace {

using namespace zentrel;
using namespace zentrel::fuzzing;

std::string g_root;
int g_written = 0;

// mkdir makes one level only, so g_root has to exist already; main makes it first. A target folder
// left from an earlier run does no harm, and a seed of the same name is replaced. The length comes
// from the vector, so zero bytes in a seed are written like any others.
bool Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string folder = g_root + "/" + target;
  ::mkdir(folder.c_str(), 0755);
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++g_written;
  return static_cast<bool>(out);
}

std::vector<uint8_t> Of(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The names become parts of folder and file names, such as parse_award, so changing one moves
// seeds to another corpus folder. Corvane is what the default case answers for.
const char* NameOf(layout::Kind kind) {
  switch (kind) {
    case layout::Kind::Award: return "award";
    case layout::Kind::Phoenix: return "phoenix";
    default: return "corvane";
  }
}

struct Variant {
  const char* name;
  uint32_t blocks;
  uint32_t broken;
};
constexpr Variant kVariants[] = {
    {"one_block", 1, 0},
    {"two_blocks", 2, 0},
    {"truncated_table", 2, tools::broken::kTruncatedTable},
    {"areas_outside", 2, tools::broken::kAreasOutside},
    {"bad_checksum", 1, tools::broken::kBadChecksum},
};

// On failure the reason goes to stderr and the false travels up through the seed function to main,
// which stops there.
bool Build(tools::RomSpec romSpec, tools::BuiltRom* rom) {
  std::string error;
  if (tools::BuildRom(romSpec, rom, &error)) return true;
  std::fprintf(stderr, "cannot build a seed ROM: %s\n", error.c_str());
  return false;
}

// Each ROM is written three times with the same bytes and address and only the mode bits changed,
// which gives 3 layouts x 5 variants x 3 modes = 45 seeds. A build that fails ends the function,
// leaving the seeds already written.
bool ParserSeeds() {
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix}) {
    const std::string target = std::string("parse_") + NameOf(kind);
    for (const Variant& variant : kVariants) {
      tools::RomSpec romSpec = tools::DefaultRomSpec(kind);
      romSpec.blocks = variant.blocks;
      romSpec.broken = variant.broken;
      tools::BuiltRom rom;
      if (!Build(romSpec, &rom)) return false;
      const std::string name = variant.name;
      Write(target, name + "_image", EncodeParseInput(rom.physicalAddress, parse_mode::kImageLoaded, rom.bytes));
      Write(target, name + "_rom_copy", EncodeParseInput(rom.physicalAddress, parse_mode::kRomCopy, rom.bytes));
      Write(target, name + "_half_rom",
            EncodeParseInput(rom.physicalAddress, parse_mode::kImageLoaded | parse_mode::kRomHalf, rom.bytes));
    }
  }
  return true;
}

// Types 5 to 8 with options 0 to 3 give 16 seeds, named type5_options0 to type8_options3. The
// ROM's bytes are written bare, without the address and mode that EncodeParseInput is given for
// the parser targets.
bool AwardChecksumSeeds() {
  for (uint8_t type = 5; type <= 8; ++type) {
    for (uint8_t options = 0; options < 4; ++options) {
      tools::RomSpec romSpec = tools::DefaultRomSpec(layout::Kind::Award);
      romSpec.blocks = 1;
      romSpec.awardChecksumType = type;
      romSpec.awardChecksumOptions = options;
      tools::BuiltRom rom;
      if (!Build(romSpec, &rom)) return false;
      Write("award_checksum", "type" + std::to_string(type) + "_options" + std::to_string(options), rom.bytes);
    }
  }
  return true;
}

// Lays out program bytes, the marker line, then if asked the header tag with one option character
// repeated for the whole option string, and the image last. SealedFile and ImageSealSeeds count
// back from the end by this order, so a new part after the marker would shift their offsets.
std::vector<uint8_t> ProgramFile(const std::vector<uint8_t>& image, char option, bool header) {
  // The literal is split after \x7f because a hex escape takes every hex digit that follows:
  // joined, the E of ELF would be read as part of the number.
  std::string file = "\x7f" "ELF program code and data ";
  file += kMarkerFirstHalf;
  file += kMarkerSecondHalf;
  file += "\r\n";
  if (header) file += std::string(kHeaderTag) + std::string(kOptionStringLength, option);
  file.append(image.begin(), image.end());
  return Of(file);
}

bool MarkerScanSeeds() {
  tools::RomSpec romSpec = tools::DefaultRomSpec(layout::Kind::Corvane);
  romSpec.blocks = 1;
  tools::BuiltRom rom;
  if (!Build(romSpec, &rom)) return false;
  const std::vector<uint8_t> image(rom.bytes.begin(), rom.bytes.begin() + 0x1000);
  Write("marker_scan", "with_header", ProgramFile(image, '1', true));
  Write("marker_scan", "options_off", ProgramFile(image, '0', true));
  Write("marker_scan", "without_header", ProgramFile(image, '1', false));
  std::vector<uint8_t> twice = ProgramFile(image, '1', true);
  // The second block has an empty image, so the file ends right after its header. Its options are
  // all '0' against '1' in the first, so the two option strings can be told apart.
  const std::vector<uint8_t> second = ProgramFile({}, '0', true);
  twice.insert(twice.end(), second.begin(), second.end());
  Write("marker_scan", "two_blocks", twice);
  Write("marker_scan", "plain_image", image);
  return true;
}

// Program files whose blocks carry a seal of either version: one that holds, one whose
// image was changed, one with a second block appended, one with a tag flipped, and one
// signed (a key made here, so that the signature's check is reached).
std::vector<uint8_t> SealedFile(const std::vector<uint8_t>& block, size_t imageSize, const ImageSeal& seal) {
  // ProgramFile puts program bytes before the marker: the seal goes between them.
  const size_t marker = block.size() - imageSize - kHeaderLength - kMarkerLineLength;
  // The count back from the end holds only for a block that ProgramFile made with a header and
  // with an image of imageSize bytes. The seal's last byte then stands directly before the marker.
  const std::vector<uint8_t> sealed = EncodeSeal(seal);
  std::vector<uint8_t> file(block.begin(), block.begin() + static_cast<long>(marker));
  file.insert(file.end(), sealed.begin(), sealed.end());
  file.insert(file.end(), block.begin() + static_cast<long>(marker), block.end());
  return file;
}

bool ImageSealSeeds() {
  tools::RomSpec romSpec = tools::DefaultRomSpec(layout::Kind::Award);
  romSpec.blocks = 1;
  tools::BuiltRom rom;
  if (!Build(romSpec, &rom)) return false;
  const std::vector<uint8_t> image(rom.bytes.begin(), rom.bytes.begin() + 0x800);
  const std::vector<uint8_t> block = ProgramFile(image, '1', true);
  // Where the marker line starts in the unsealed block, found by taking the image (0x800 bytes),
  // the header and the marker line off its end.
  const size_t marker = block.size() - image.size() - kHeaderLength - kMarkerLineLength;
  for (const uint32_t version : {kSealVersion, kFirstSealVersion}) {
    ImageSeal seal;
    seal.version = version;
    seal.headerLength = static_cast<uint32_t>(kHeaderLength);
    seal.imageLength = static_cast<uint32_t>(image.size());
    // The digest for kSealVersion runs from the marker line to the end, the one for
    // kFirstSealVersion over the image alone. Neither covers the seal's own bytes, so it can be
    // taken from the block before the seal is put in.
    seal.sha256 = version == kSealVersion ? Sha256Of(block.data() + marker, block.size() - marker)
                                          : Sha256Of(image.data(), image.size());
    const std::string name = version == kSealVersion ? "sealed" : "first_sealed";
    const std::vector<uint8_t> file = SealedFile(block, image.size(), seal);
    Write("image_seal", name, file);
    std::vector<uint8_t> changed = file;
    // The file's last byte is the image's last byte, which both versions digest, so either seal
    // stops matching.
    changed.back() ^= 0x01;
    Write("image_seal", name + "_changed", changed);
    std::vector<uint8_t> appended = file;
    // The second block has no seal of its own, and the bytes it adds mean that the first block's
    // image no longer ends the file.
    const std::vector<uint8_t> second = ProgramFile(image, '0', true);
    appended.insert(appended.end(), second.begin(), second.end());
    Write("image_seal", name + "_appended", appended);
    std::vector<uint8_t> flipped = file;
    flipped[marker - 2] ^= 0x01;  // the end tag
    Write("image_seal", name + "_tag_flipped", flipped);
  }
  // Signed by a fixed key (the secret 1, its point the curve's generator).
  platform::SigningKey key;
  key.secret[31] = 1;
  const uint8_t generator[65] = {
      0x04, 0x6b, 0x17, 0xd1, 0xf2, 0xe1, 0x2c, 0x42, 0x47, 0xf8, 0xbc, 0xe6, 0xe5, 0x63, 0xa4, 0x40, 0xf2,
      0x77, 0x03, 0x7d, 0x81, 0x2d, 0xeb, 0x33, 0xa0, 0xf4, 0xa1, 0x39, 0x45, 0xd8, 0x98, 0xc2, 0x96, 0x4f,
      0xe3, 0x42, 0xe2, 0xfe, 0x1a, 0x7f, 0x9b, 0x8e, 0xe7, 0xeb, 0x4a, 0x7c, 0x0f, 0x9e, 0x16, 0x2b, 0xce,
      0x33, 0x57, 0x6b, 0x31, 0x5e, 0xce, 0xcb, 0xb6, 0x40, 0x68, 0x37, 0xbf, 0x51, 0xf5};
  // The point must be the one that belongs to the secret, since a signature made with the secret
  // is checked against it.
  std::copy(generator, generator + 65, key.point.begin());
  ImageSeal seal;
  seal.headerLength = static_cast<uint32_t>(kHeaderLength);
  seal.imageLength = static_cast<uint32_t>(image.size());
  seal.sha256 = Sha256Of(block.data() + marker, block.size() - marker);
  std::string error;
  // Signing comes after the lengths and digest are set, so that the seal handed to SignSeal is
  // complete. A failure here ends before the signed file and both key files are written.
  if (!SignSeal(&seal, key, &error)) {
    std::fprintf(stderr, "zentrel-fuzz-seeds: %s\n", error.c_str());
    return false;
  }
  Write("image_seal", "signed", SealedFile(block, image.size(), seal));
  // The signing key's DER, for the key file target.
  Write("key_file", "pkcs8.der", platform::Pkcs8Of(key));
  Write("key_file", "spki.der", platform::SpkiOf({platform::SignatureScheme::kEcdsaP256Sha256,
                                                  {key.point.begin(), key.point.end()}}));
  return true;
}

// One seed object per layout is changed step by step and written after each change, so what isn't
// set again carries over: bufferAfter stays 64 throughout, and the bufferBefore of 100 set for
// _silent still holds for _older. That makes 3 seeds for each layout, 9 in all.
bool VerifyMergeSeeds() {
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix}) {
    tools::RomSpec romSpec = tools::DefaultRomSpec(kind);
    romSpec.blocks = 1;
    tools::BuiltRom rom, image;
    if (!Build(romSpec, &rom) || !Build(tools::NewerImageOf(romSpec), &image)) return false;
    VerifyMergeSeed seed;
    seed.romFlags = static_cast<uint8_t>(rom.flags);
    seed.physicalAddress = rom.physicalAddress;
    seed.rom = rom.bytes;
    seed.image = image.bytes;
    seed.bufferAfter = 64;
    const std::string name = NameOf(kind);
    seed.programFlags = flags::kVerifySize | flags::kVerifyModelId | flags::kVerifyChecksum |
                        flags::kVerifyReleaseDate | flags::kKeepAllInteractive;
    seed.options = verify_option::kAnswerOk;
    Write("verify_merge", name + "_interactive", EncodeVerifyMergeInput(seed));
    seed.programFlags = flags::kKeepAllUnattended;
    seed.options = verify_option::kSilent | verify_option::kForce;
    seed.bufferBefore = 100;
    Write("verify_merge", name + "_silent", EncodeVerifyMergeInput(seed));
    // The older image offered over the newer ROM.
    std::swap(seed.rom, seed.image);
    seed.programFlags = flags::kVerifyReleaseDate | flags::kKeepAllInteractive;
    seed.options = verify_option::kIniModelId;
    Write("verify_merge", name + "_older", EncodeVerifyMergeInput(seed));
  }
  return true;
}

bool MachineConfigSeeds() {
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix}) {
    tools::MachineSpec machine;
    machine.rom = tools::DefaultRomSpec(kind);
    machine.rom.blocks = 2;
    machine.setupPassword = "secret";
    // One entry gives a number after a colon and the other gives none, so both forms are in the
    // text.
    machine.failRequest = "GetROMData:5,ZSBICheck";
    machine.programMs = 3000;
    // Award takes 9x and the other two NT, so both platform words occur among the three seeds.
    machine.platform = kind == layout::Kind::Award ? "9x" : "NT";
    tools::BuiltRom rom;
    if (!Build(machine.rom, &rom)) return false;
    std::string text, error;
    if (!tools::MachineIniText(machine, rom, &text, &error)) {
      std::fprintf(stderr, "cannot write a machine description: %s\n", error.c_str());
      return false;
    }
    Write("machine_config", std::string("mkrom_") + NameOf(kind), Of(text));
  }
  return true;
}

bool ServiceRecordSeeds() {
  platform::ServiceRecord running;
  running.name = "flash";
  running.displayName = "Zentrel flash driver";
  running.type = 1;
  running.startType = 3;
  running.errorControl = 1;
  running.binaryPath = "/opt/zentrel/flash.sys";
  running.state = 4;
  running.processId = 4242;
  // A copy, so fields not set below equal the running record's. State 1 goes with process id 0, as
  // state 4 goes with a nonzero one.
  platform::ServiceRecord stopped = running;
  stopped.name = "Other";
  stopped.state = 1;
  stopped.processId = 0;
  stopped.markedForDelete = true;
  Write("service_records", "running_and_deleted", Of(platform::FormatServiceRecords({running, stopped})));
  Write("service_records", "one", Of(platform::FormatServiceRecords({stopped})));
  return true;
}

// The run's requests, with their targets wired the way the updater wires them.
bool DriverSeeds() {
  // Turns a request into bytes and adds patches for fields whose values aren't known here, such as
  // buffer addresses. The record is sized first, because EncodeRecord writes through the bare
  // pointer.
  auto nt = [](uint8_t codeIndex, DriverRequest request, std::vector<RequestPatch> patches) {
    RequestSeed seed;
    seed.codeIndex = codeIndex;
    seed.record.resize(sizeof request);
    EncodeRecord(request, seed.record.data());
    seed.patches = std::move(patches);
    return seed;
  };
  // Patches count in 4-byte words, so a byte offset of 44 becomes word 11.
  constexpr auto word = [](size_t offset) { return static_cast<uint16_t>(offset / 4); };
  const auto buffer = [](FuzzBuffer b) { return static_cast<uint8_t>(b); };

  DriverRequest support;
  DriverRequest fSegment;
  fSegment.FSegment = 0xFFFFFFFF;
  DriverRequest romInfo;
  romInfo.Eax = 0x9616;
  DriverRequest readRom;
  readRom.Length = 2 * 0x10000;
  DriverRequest program;
  program.Eax = 0x9616;
  program.Ebx = 1;
  program.Length = 2 * 0x10000;
  DriverRequest zsbi;
  zsbi.Eax = 0x9610;
  DriverRequest askPassword;
  askPassword.Eax = 0x9610;
  askPassword.Ebx = 0x0108;
  DriverRequest brand;
  brand.Eax = 0x9604;
  brand.Ebx = 0xF700;

  // The order carries data: romInfo and program point at the same LockTable buffer, and readRom's
  // destination is the Image buffer that program then names as its ImageBuffer. ProgramModule lies
  // in that buffer too, kModuleOffset bytes from its start.
  const std::vector<RequestSeed> run = {
      nt(3, support, {}),
      nt(0, fSegment, {}),
      nt(0, romInfo,
         {{0, word(offsetof(DriverRequest, Esi)), buffer(FuzzBuffer::LockTable), 0},
          {0, word(offsetof(DriverRequest, Edi)), buffer(FuzzBuffer::Targets), 0},
          {0, word(offsetof(DriverRequest, FSegment)), patch_base::kNone, 0xF0000}}),
      nt(0, zsbi, {}),
      nt(0, askPassword, {}),
      nt(0, brand, {}),
      nt(1, readRom,
         {{0, word(offsetof(DriverRequest, PhysAddress)), patch_base::kRomPhysical, 0},
          {0, word(offsetof(DriverRequest, DestBuffer)), buffer(FuzzBuffer::Image), 0}}),
      nt(2, program,
         {{0, word(offsetof(DriverRequest, Esi)), buffer(FuzzBuffer::Params), 0},
          {0, word(offsetof(DriverRequest, ImageBuffer)), buffer(FuzzBuffer::Image), 0},
          {0, word(offsetof(DriverRequest, ProgramModule)), buffer(FuzzBuffer::Image), kModuleOffset},
          {0, word(offsetof(DriverRequest, LockTable)), buffer(FuzzBuffer::LockTable), 0}}),
  };
  Write("driver_requests", "nt_run", EncodeDriverInput("[MACHINE]\nFLAGS=0x08\n", 2, run));
  Write("driver_requests", "nt_run_faults",
        EncodeDriverInput("[FAULTS]\nFAIL_REQUEST=GetROMData:5,ZSBICheck\n[FIRMWARE]\nPROGRAM_AH=0x88\n", 2, run));

  // Takes a record already encoded, because the legacy requests use three struct types where nt
  // has only DriverRequest.
  auto legacy = [](uint8_t codeIndex, std::vector<uint8_t> record, std::vector<RequestPatch> patches) {
    RequestSeed seed;
    seed.legacy = true;
    seed.codeIndex = codeIndex;
    seed.record = std::move(record);
    seed.patches = std::move(patches);
    return seed;
  };
  LegacyMapRequest mapFSegment;
  mapFSegment.PhysAddress = 0xF0000;
  mapFSegment.Length = 0x10000;
  std::vector<uint8_t> mapBytes(sizeof mapFSegment);
  EncodeRecord(mapFSegment, mapBytes.data());
  // PhysAddress is left alone, as the run below patches in the ROM's physical address.
  LegacyMapRequest mapRom;
  mapRom.Length = 2 * 0x10000;
  std::vector<uint8_t> mapRomBytes(sizeof mapRom);
  EncodeRecord(mapRom, mapRomBytes.data());
  LegacyRegisters info;
  info.Eax = 0x9616;
  std::vector<uint8_t> infoBytes(sizeof info);
  EncodeRecord(info, infoBytes.data());
  LegacyProgramRequest programLegacy;
  programLegacy.Eax = 0x9616;
  programLegacy.Ebx = 1;
  programLegacy.Ecx = 1;
  std::vector<uint8_t> programBytes(sizeof programLegacy);
  EncodeRecord(programLegacy, programBytes.data());
  // ProgramModule is patched from kLastLent, not from a named buffer, so the order matters: the
  // ROM's mapping comes after the F segment's and directly before the program request.
  const std::vector<RequestSeed> legacyRun = {
      legacy(5, mapBytes, {}),
      legacy(4, infoBytes,
             {{0, word(offsetof(LegacyRegisters, Esi)), buffer(FuzzBuffer::LockTable), 0},
              {0, word(offsetof(LegacyRegisters, Edi)), buffer(FuzzBuffer::Targets), 0}}),
      legacy(5, mapRomBytes, {{0, word(offsetof(LegacyMapRequest, PhysAddress)), patch_base::kRomPhysical, 0}}),
      legacy(6, programBytes,
             {{0, word(offsetof(LegacyProgramRequest, Esi)), buffer(FuzzBuffer::Params), 0},
              {0, word(offsetof(LegacyProgramRequest, ProgramModule)), patch_base::kLastLent, kModuleOffset},
              {0, word(offsetof(LegacyProgramRequest, LockTable)), buffer(FuzzBuffer::LockTable), 0}}),
  };
  Write("driver_requests", "legacy_run", EncodeDriverInput("[MACHINE]\nPLATFORM=9x\n", 2, legacyRun));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  ::mkdir(g_root.c_str(), 0755);
  // The chain stops at the first function that fails. Seeds written before that stay on disk and
  // are in the count printed below.
  const bool ok = ParserSeeds() && AwardChecksumSeeds() && MarkerScanSeeds() && ImageSealSeeds() &&
                  VerifyMergeSeeds() && MachineConfigSeeds() && ServiceRecordSeeds() && DriverSeeds();
  std::printf("%d seeds written to %s\n", g_written, g_root.c_str());
  return ok ? 0 : 1;
}
