// An in-process flash device for the firmware layer's tests: it records every request
// (code and input bytes) and answers through a scripted function, so that a test can
// check each record byte for byte and play any firmware answer or device failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "firmware/driver_records.h"

namespace zentrel::firmware_testing {

inline const std::string kNtDevicePath = "\\\\.\\flash";
inline const std::string kLegacyDevicePath = "\\\\.\\TBVXD.VXD";

struct RecordedRequest {
  uint32_t code = 0;
  std::vector<uint8_t> input;
  uint32_t outputSize = 0;
};

// What a device call answers: the output bytes, or a failure with its error number.
struct DeviceAnswer {
  bool ok = true;
  uint32_t error = 0;
  std::vector<uint8_t> output;
};

class FakeFlashDevice {
 public:
  // The answer to one request; by default the input is echoed back whole.
  using Responder = std::function<DeviceAnswer(const RecordedRequest&)>;

  explicit FakeFlashDevice(const std::string& path = kNtDevicePath);
  ~FakeFlashDevice();
  FakeFlashDevice(const FakeFlashDevice&) = delete;
  FakeFlashDevice& operator=(const FakeFlashDevice&) = delete;

  void SetResponder(Responder responder) { responder_ = std::move(responder); }
  // Answers NT records: the request is decoded, changed by edit, and sent back.
  void AnswerNt(std::function<void(uint32_t code, DriverRequest&)> edit);
  // Answers 9x register records the same way (firmware calls only; other codes echo).
  void AnswerLegacy(std::function<void(LegacyRegisters&)> edit);
  // Every request fails with this error number.
  void FailAll(uint32_t error);

  DriverRequest NtRequest(size_t index) const;
  std::vector<RecordedRequest> requests;

 private:
  static int IoControl(void* context, uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t* bytesReturned, uint32_t* error);
  std::string path_;
  Responder responder_;
};

template <typename Record>
std::vector<uint8_t> BytesOf(const Record& record) {
  std::vector<uint8_t> bytes(sizeof(Record));
  EncodeRecord(record, bytes.data());
  return bytes;
}

}  // namespace zentrel::firmware_testing
