// A small buffer for a secret (the setup password's keys and the line they were typed
// in): its memory is locked (never written to swap), left out of core dumps, and every
// byte is wiped when it is removed and when the buffer goes. It never grows, so no
// copy is ever left behind in memory given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zentrel::platform {

class LockedBytes {
 public:
  // Room for `capacity` bytes (whole pages of their own); size 0. Without memory the
  // capacity is 0 and every Append fails.
  explicit LockedBytes(size_t capacity);
  ~LockedBytes();
  LockedBytes(const LockedBytes&) = delete;
  LockedBytes& operator=(const LockedBytes&) = delete;

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view View() const { return {reinterpret_cast<const char*>(bytes_), size_}; }

  // False, and nothing stored, when the buffer is full.
  bool Append(uint8_t byte);
  // The last byte is wiped and no longer counted.
  void RemoveLast();
  // Sets the size; bytes beyond it are zero (wiped when it shrinks). Cut to capacity.
  void Resize(size_t size);
  void Clear() { Resize(0); }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t mapped_ = 0;
};

// While one lives, the process leaves no core dump (and no one without privileges may
// read its memory): held while a secret is in memory. Nested holders share the state;
// the last one puts back what it found.
class NoCoreDumps {
 public:
  NoCoreDumps();
  ~NoCoreDumps();
  NoCoreDumps(const NoCoreDumps&) = delete;
  NoCoreDumps& operator=(const NoCoreDumps&) = delete;
};

}  // namespace zentrel::platform
