// The floor of the family search: a bare loop of getdents64 calls with a 1 MiB buffer over one
// directory, counting the names that match BASE.* with letter case ignored (the name up to its
// first dot is BASE). It reads each name in place and does nothing else: no copies, no time
// stamp, no date.
//
//   bench_getdents_floor BASE [--dir DIRECTORY] [--runs R]
//
// Each run opens the directory, reads it to the end and closes it; its time is taken inside the
// process, so process start does not count. One line per run, read by bench_count_links:
//   RESULT getdents_floor count=N ms=T
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
alignas(8) char buffer[kBufferSize];

unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// base is in capitals.
bool MatchesFamily(const char* name, const char* base, std::size_t base_length) {
  for (std::size_t i = 0; i < base_length; ++i)
    if (Upper(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(base[i]))
      return false;
  return name[base_length] == '.' || name[base_length] == '\0';
}

// Counts the family's names in the directory; -1 when it cannot be read.
long CountFamily(const char* directory, const char* base, std::size_t base_length) {
  const int descriptor = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  long count = 0;
  ssize_t filled;
  while ((filled = getdents64(descriptor, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < filled;) {
      unsigned short record_length;
      std::memcpy(&record_length, buffer + at + offsetof(dirent64, d_reclen), sizeof record_length);
      if (MatchesFamily(buffer + at + offsetof(dirent64, d_name), base, base_length)) ++count;
      at += record_length;
    }
  }
  close(descriptor);
  return filled < 0 ? -1 : count;
}

}  // namespace

int main(int argc, char** argv) {
  const char* directory = ".";
  int runs = 1;
  char base[256] = {};
  std::size_t base_length = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      directory = argv[++i];
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (base_length == 0 && std::strlen(argv[i]) < sizeof base) {
      for (const char* c = argv[i]; *c != '\0'; ++c)
        base[base_length++] = static_cast<char>(Upper(static_cast<unsigned char>(*c)));
    } else {
      base_length = 0;
      break;
    }
  }
  if (base_length == 0 || runs < 1) {
    std::fprintf(stderr, "usage: %s BASE [--dir DIRECTORY] [--runs R]\n", argv[0]);
    return 2;
  }
  std::memset(buffer, 0, sizeof buffer);  // its pages are in place before the first run
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const long count = CountFamily(directory, base, base_length);
    const auto end = std::chrono::steady_clock::now();
    if (count < 0) {
      std::perror(directory);
      return 1;
    }
    std::printf("RESULT getdents_floor count=%ld ms=%.3f\n", count,
                std::chrono::duration<double, std::milli>(end - start).count());
  }
  return 0;
}
