// Injected faults of the emulated machine: requests whose device call fails, named by
// the updater's titles for them ("GetROMData", "Program Flash ROM", ...), each with the
// error number the call reports. Written as machine.ini FAULTS FAIL_REQUEST, e.g.
// "GetROMData:5,ZSBICheck"; titles match without regard to case, as every other name
// of the machine description.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zentrel::driver {

// ERROR_GEN_FAILURE: what a listed request fails with when no number is given.
constexpr uint32_t kDefaultFaultError = 31;

class FaultPlan {
 public:
  FaultPlan() = default;
  // Entries are separated by commas, blanks around them ignored; an error number that
  // is missing, 0 or not a number gives kDefaultFaultError.
  static FaultPlan Parse(std::string_view list);

  // The error a request of this title fails with; nullopt when it is served.
  std::optional<uint32_t> ErrorFor(std::string_view title) const;
  bool Empty() const { return errors_.empty(); }

 private:
  std::map<std::string, uint32_t, std::less<>> errors_;  // by the title's folded name
};

}  // namespace zentrel::driver
