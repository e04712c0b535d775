#include "console/terminal/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A full repaint of 80 x 25 takes about 5,500 bytes in UTF-8 with colours.
constexpr std::size_t kBufferSize = 16384;
char buffer[kBufferSize];
std::size_t buffered = 0;
unsigned long long collected = 0;  // every byte handed to Output

}  // namespace

void WriteToTerminal(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};  // a descriptor left non-blocking by the shell
      // Waits at most a second; the loop then tries the write again whatever poll returned.
      poll(&out, 1, 1000);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone
    }
  }
}

void Output(const char* data, std::size_t length) {
  collected += length;
  if (length > kBufferSize - buffered) FlushOutput();
  if (length > kBufferSize) {
    WriteToTerminal(data, length);
    return;
  }
  std::memcpy(buffer + buffered, data, length);
  buffered += length;
}

void Output(const Bytes& bytes) {
  const std::string_view view = TextView(bytes);
  Output(view.data(), view.size());
}

void OutputCapability(const char* capability) {
  if (capability != nullptr) Output(Expand(capability));
}

unsigned long long OutputCount() {
  return collected;
}

void FlushOutput() {
  WriteToTerminal(buffer, buffered);
  buffered = 0;
}

void DiscardOutput() {
  buffered = 0;
}
