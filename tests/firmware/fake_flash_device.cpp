#include "fake_flash_device.h"

#include <algorithm>
#include <cstring>

#include "platform/device/device_table.h"

namespace zentrel::firmware_testing {

// The table keeps this object's address as the context, so the object must stay in place until the
// destructor removes the path.
FakeFlashDevice::FakeFlashDevice(const std::string& path) : path_(path) {
  platform::CreateDevice(path_, &FakeFlashDevice::IoControl, this);
}

FakeFlashDevice::~FakeFlashDevice() { platform::DeleteDevice(path_); }

void FakeFlashDevice::AnswerNt(std::function<void(uint32_t, DriverRequest&)> edit) {
  // The script is held by value, but variables it captured by reference must outlive the requests.
  responder_ = [edit](const RecordedRequest& request) {
    DeviceAnswer answer;
    if (request.input.size() != sizeof(DriverRequest)) return DeviceAnswer{false, 87, {}};
    DriverRequest record = DecodeRecord<DriverRequest>(request.input.data());
    edit(request.code, record);
    answer.output = BytesOf(record);
    return answer;
  };
}

void FakeFlashDevice::AnswerLegacy(std::function<void(LegacyRegisters&)> edit) {
  responder_ = [edit](const RecordedRequest& request) {
    DeviceAnswer answer{true, 0, request.input};
    if (request.code == IOCTL_VXD_FIRMWARE_CALL && request.input.size() == sizeof(LegacyRegisters)) {
      LegacyRegisters registers = DecodeRecord<LegacyRegisters>(request.input.data());
      edit(registers);
      answer.output = BytesOf(registers);
    }
    return answer;
  };
}

void FakeFlashDevice::FailAll(uint32_t error) {
  responder_ = [error](const RecordedRequest&) { return DeviceAnswer{false, error, {}}; };
}

// A bad index or an input of another size gives a default record, not a failure.
DriverRequest FakeFlashDevice::NtRequest(size_t index) const {
  DriverRequest record;
  if (index < requests.size() && requests[index].input.size() == sizeof(DriverRequest)) {
    record = DecodeRecord<DriverRequest>(requests[index].input.data());
  }
  return record;
}

int FakeFlashDevice::IoControl(void* context, uint32_t code, const void* in, uint32_t inSize, void* out,
                               uint32_t outSize, uint32_t* bytesReturned, uint32_t* error) {
  auto* device = static_cast<FakeFlashDevice*>(context);
  RecordedRequest request;
  request.code = code;
  const auto* bytes = static_cast<const uint8_t*>(in);
  request.input.assign(bytes, bytes + inSize);
  request.outputSize = outSize;
  // Recorded before answering, so failed requests are counted too.
  device->requests.push_back(request);

  DeviceAnswer answer = device->responder_ ? device->responder_(request) : DeviceAnswer{true, 0, request.input};
  if (!answer.ok) {
    *error = answer.error;
    return 0;
  }
  // An answer longer than the caller's buffer is cut to fit.
  const uint32_t length = std::min<uint32_t>(outSize, static_cast<uint32_t>(answer.output.size()));
  if (length != 0) std::memcpy(out, answer.output.data(), length);
  *bytesReturned = length;
  return 1;
}

}  // namespace zentrel::firmware_testing
