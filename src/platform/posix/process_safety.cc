// The one-copy lock on POSIX: an advisory lock on a file in /tmp, which the
// system drops with the process. There is no DLL search to harden.

#include "platform/process_safety.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/codepage.h"

namespace platform {

void HardenDllSearch() {}

SingleInstance::SingleInstance(const std::string& product) {
  std::string name = "/tmp/quelmorin-setup-" + Cp1251ToUtf8(product);
  for (std::size_t i = 5; i < name.size(); ++i) {
    if (name[i] == '/') name[i] = '_';
  }
  name += ".lock";
  // Not through a link someone else left under that name.
  const int fd =
      ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    another_ = errno == EWOULDBLOCK;
    ::close(fd);
    return;
  }
  handle_ = fd;
}

SingleInstance::~SingleInstance() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

}  // namespace platform
