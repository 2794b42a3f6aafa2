// The registry calls on Windows: the system's registry itself.
#include "platform/win32api/registry_store.h"

#include <vector>

#include "platform/files/file_lock.h"
#include "platform/files/system_root.h"

#include <windows.h>
// The system names these two for its ANSI/wide pair; ours are the names themselves.
#undef RegCreateKey
#undef RegDeleteValue

namespace zentrel::platform {
namespace {

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// An open key, closed with its scope.
class OpenKey {
 public:
  OpenKey(RegistryRoot root, const std::string& subkey, REGSAM access, bool create) {
    const LONG result =
        create ? ::RegCreateKeyExA(RootKey(root), subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                   nullptr, &key_, nullptr)
               : ::RegOpenKeyExA(RootKey(root), subkey.c_str(), 0, access, &key_);
    if (result != ERROR_SUCCESS) key_ = nullptr;
  }
  ~OpenKey() {
    if (key_) ::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool QueryDword(HKEY key, const std::string& value, uint32_t* out) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  if (::RegQueryValueExA(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data) {
    return false;
  }
  *out = data;
  return true;
}

bool StoreDword(HKEY key, const std::string& value, uint32_t data) {
  const DWORD stored = data;
  return ::RegSetValueExA(key, value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                          sizeof stored) == ERROR_SUCCESS;
}

}  // namespace

// The registry has no file; the name tells where the values live.
std::string RegistryStorePath() { return "the registry"; }

bool RegGetDword(RegistryRoot root, const std::string& subkey, const std::string& value, uint32_t* out) {
  OpenKey key(root, subkey, KEY_QUERY_VALUE, false);
  return out && key.get() && QueryDword(key.get(), value, out);
}

bool RegSetDword(RegistryRoot root, const std::string& subkey, const std::string& value, uint32_t data) {
  OpenKey key(root, subkey, KEY_SET_VALUE, true);
  return key.get() && StoreDword(key.get(), value, data);
}

// The registry has no read-and-write of one value: starts that come together take the
// counter in turn under a lock file of the system root, so each spends one count.
bool RegTakeFromDwordCounter(RegistryRoot root, const std::string& subkey, const std::string& value,
                             uint32_t* before) {
  if (!before) return false;
  *before = 0;
  const int lock = TakeFileLock(SystemRoot() + "registry.lock", nullptr);
  if (lock < 0) return false;
  bool ok = true;
  {
    OpenKey key(root, subkey, KEY_QUERY_VALUE | KEY_SET_VALUE, false);
    uint32_t count = 0;
    // No key or no count left: nothing to take.
    if (key.get() && QueryDword(key.get(), value, &count) && count > 0) {
      ok = StoreDword(key.get(), value, count - 1);
      if (ok) *before = count;
    }
  }
  ReleaseFileLock(lock);
  return ok;
}

bool RegGetString(RegistryRoot root, const std::string& subkey, const std::string& value, std::string* out) {
  OpenKey key(root, subkey, KEY_QUERY_VALUE, false);
  if (!out || !key.get()) return false;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(key.get(), value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size > (1u << 20)) {
    return false;
  }
  std::vector<char> data(size + 1, '\0');
  if (::RegQueryValueExA(key.get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  data[size] = '\0';
  *out = data.data();  // without the stored terminator
  return true;
}

bool RegSetString(RegistryRoot root, const std::string& subkey, const std::string& value, const std::string& data) {
  if (data.find('\0') != std::string::npos) return false;
  OpenKey key(root, subkey, KEY_SET_VALUE, true);
  return key.get() && ::RegSetValueExA(key.get(), value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

bool RegDeleteValue(RegistryRoot root, const std::string& subkey, const std::string& value) {
  OpenKey key(root, subkey, KEY_SET_VALUE, false);
  return key.get() && ::RegDeleteValueA(key.get(), value.c_str()) == ERROR_SUCCESS;
}

bool RegKeyExists(RegistryRoot root, const std::string& subkey) {
  OpenKey key(root, subkey, KEY_QUERY_VALUE, false);
  return key.get() != nullptr;
}

bool RegCreateKey(RegistryRoot root, const std::string& subkey) {
  OpenKey key(root, subkey, KEY_QUERY_VALUE, true);
  return key.get() != nullptr;
}

}  // namespace zentrel::platform
