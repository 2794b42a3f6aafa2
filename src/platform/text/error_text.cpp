#include "platform/text/error_text.h"

#include <cerrno>
#include <cstring>

namespace zentrel::platform {
namespace {

struct Name {
  int code;
  const char* name;
};

// The causes a run on a full, limited or read-only system is told of.
constexpr Name kNames[] = {
    {ENOSPC, "ENOSPC"}, {EFBIG, "EFBIG"},   {EMFILE, "EMFILE"}, {ENFILE, "ENFILE"}, {EROFS, "EROFS"},
    {EACCES, "EACCES"}, {EPERM, "EPERM"},   {EIO, "EIO"},       {ELOOP, "ELOOP"},   {ENOENT, "ENOENT"},
    {ENOTDIR, "ENOTDIR"}, {EISDIR, "EISDIR"}, {ENOMEM, "ENOMEM"}, {EEXIST, "EEXIST"},
#ifdef EDQUOT
    {EDQUOT, "EDQUOT"},
#endif
};

}  // namespace

std::string ErrorText(int code) {
  std::string text = std::strerror(code);
  for (const Name& name : kNames) {
    if (name.code == code) return text + " (" + name.name + ")";
  }
  return text;
}

}  // namespace zentrel::platform
