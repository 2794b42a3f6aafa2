// The device table: devices by name, handles, synchronous I/O control on copies of the
// caller's buffers, the thread's last error, and deletion that waits for a call inside.
#include "platform/device/device_table.h"
#include "platform/device/driver_module_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "records/run_state.h"

namespace zentrel::platform {
namespace {

constexpr const char* kDevice = "\\\\.\\testdevice";

// A device that answers with its input reversed, or fails with the error its context
// holds (0: succeed).
int ReverseDevice(void* context, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                  uint32_t* bytesReturned, uint32_t* error) {
  const uint32_t failWith = context ? *static_cast<uint32_t*>(context) : 0;
  if (failWith != 0) {
    *error = failWith;
    return 0;
  }
  const auto* input = static_cast<const uint8_t*>(in);
  auto* output = static_cast<uint8_t*>(out);
  const uint32_t n = std::min(inSize, outSize);
  for (uint32_t i = 0; i < n; ++i) output[i] = input[inSize - 1 - i];
  if (outSize >= n + 4) std::memcpy(output + n, &code, 4);
  *bytesReturned = n + (outSize >= n + 4 ? 4 : 0);
  return 1;
}

class DeviceTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    SetLastError(0);
    ASSERT_TRUE(CreateDevice(kDevice, ReverseDevice, &failWith));
  }
  void TearDown() override { DeleteDevice(kDevice); }
  uint32_t failWith = 0;
};

TEST_F(DeviceTableTest, OpeningAnUnknownDeviceFailsWithFileNotFound) {
  EXPECT_EQ(OpenDevice("\\\\.\\nosuchdevice"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenDevice(""), INVALID_HANDLE_VALUE);
}

TEST_F(DeviceTableTest, NamesMatchWithoutRegardToCase) {
  const Handle handle = OpenDevice("\\\\.\\TestDevice");
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(handle));
}

TEST_F(DeviceTableTest, SecondDeviceOfTheSameNameIsRefused) {
  EXPECT_FALSE(CreateDevice("\\\\.\\TESTDEVICE", ReverseDevice, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDevice("\\\\.\\other", nullptr, nullptr)) << "a device needs a function";
}

TEST_F(DeviceTableTest, IoControlPassesCodeAndBuffersAndReturnsTheReply) {
  const Handle handle = OpenDevice(kDevice);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const uint8_t in[4] = {1, 2, 3, 4};
  uint8_t out[8] = {};
  uint32_t returned = 0;
  ASSERT_TRUE(DeviceIoControl(handle, 0x222000, in, sizeof in, out, sizeof out, &returned));
  EXPECT_EQ(returned, 8u);
  const uint8_t expected[8] = {4, 3, 2, 1, 0x00, 0x20, 0x22, 0x00};
  EXPECT_EQ(std::memcmp(out, expected, 8), 0);
  CloseHandle(handle);
}

TEST_F(DeviceTableTest, FailedCallSetsTheLastErrorAndLeavesTheOutputAlone) {
  const Handle handle = OpenDevice(kDevice);
  failWith = 1234;
  const uint8_t in[4] = {1, 2, 3, 4};
  uint8_t out[4] = {9, 9, 9, 9};
  uint32_t returned = 77;
  EXPECT_FALSE(DeviceIoControl(handle, 1, in, sizeof in, out, sizeof out, &returned));
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(out[0], 9);
  CloseHandle(handle);
}

TEST_F(DeviceTableTest, BuffersThatDoNotExistAreInvalidParameters) {
  const Handle handle = OpenDevice(kDevice);
  uint8_t buffer[4] = {};
  EXPECT_FALSE(DeviceIoControl(handle, 1, nullptr, 4, buffer, 4, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DeviceIoControl(handle, 1, buffer, 4, nullptr, 4, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(DeviceIoControl(handle, 1, nullptr, 0, nullptr, 0, nullptr));
  CloseHandle(handle);
}

TEST_F(DeviceTableTest, ClosingTwiceAndUsingAClosedHandleFail) {
  const Handle handle = OpenDevice(kDevice);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  uint8_t buffer[4] = {};
  EXPECT_FALSE(DeviceIoControl(handle, 1, buffer, 4, buffer, 4, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  const Handle next = OpenDevice(kDevice);
  EXPECT_NE(next, handle) << "a closed handle's number is never handed out again";
  CloseHandle(next);
}

TEST_F(DeviceTableTest, HandleOfADeletedDeviceFailsUntilClosed) {
  const Handle handle = OpenDevice(kDevice);
  DeleteDevice(kDevice);
  EXPECT_FALSE(DeviceExists(kDevice));
  uint8_t buffer[4] = {};
  EXPECT_FALSE(DeviceIoControl(handle, 1, buffer, 4, buffer, 4, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEV_NOT_EXIST);
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(OpenDevice(kDevice), INVALID_HANDLE_VALUE);
}

TEST_F(DeviceTableTest, LastErrorBelongsToItsThread) {
  SetLastError(5);
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(87);
  }).join();
  EXPECT_EQ(GetLastError(), 5u);
}

// A device whose call waits until the test lets it go.
struct SlowDevice {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  static int Call(void* context, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*, uint32_t*) {
    auto* self = static_cast<SlowDevice*>(context);
    self->entered = true;
    while (!self->release) std::this_thread::yield();
    // Give a deleter that does not wait every chance to return first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    self->finished = true;
    return 1;
  }
};

TEST(DeviceTableThreadsTest, DeleteWaitsForTheCallInsideTheDevice) {
  ResetRunState();
  SlowDevice device;
  ASSERT_TRUE(CreateDevice("\\\\.\\slow", SlowDevice::Call, &device));
  const Handle handle = OpenDevice("\\\\.\\slow");
  std::thread caller([&] { EXPECT_TRUE(DeviceIoControl(handle, 1, nullptr, 0, nullptr, 0, nullptr)); });
  while (!device.entered) std::this_thread::yield();
  device.release = true;
  DeleteDevice("\\\\.\\slow");
  EXPECT_TRUE(device.finished) << "deleted while a call was still inside";
  caller.join();
  CloseHandle(handle);
}

int DeletesItself(void*, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*, uint32_t*) {
  DeleteDevice("\\\\.\\selfdeleting");
  return 1;
}

TEST(DeviceTableThreadsTest, DeviceMayDeleteItselfFromInsideACall) {
  ResetRunState();
  ASSERT_TRUE(CreateDevice("\\\\.\\selfdeleting", DeletesItself, nullptr));
  const Handle handle = OpenDevice("\\\\.\\selfdeleting");
  EXPECT_TRUE(DeviceIoControl(handle, 1, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_FALSE(DeviceExists("\\\\.\\selfdeleting"));
  CloseHandle(handle);
}

TEST(DriverModuleTest, ModulesThatCannotBeLoadedAreReported) {
  ResetRunState();
  struct Case {
    std::string path;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"/nonexistent/flash.sys", "/nonexistent/flash.sys"},
      {"libm.so.6", "not a driver module"},  // loads, but has no entry point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(LoadDriverModule(c.path, &error), nullptr);
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
  }
  UnloadDriverModule(nullptr);  // harmless
}

}  // namespace
}  // namespace zentrel::platform
