// CountLinks on a generated directory of many entries, timed against `ls -f` of the same
// directory in the same run, and against a bare readdir loop as the floor.
//
//   bench_count_links [--entries N] [--links L] [--runs R] [--dir PARENT] [--keep]
//
// The directory holds L links of the family TRACKS (TRACKS.!01 ...) among N - L other names,
// some of which share a prefix with the family without belonging to it. The search must read
// the directory once and ask for a time stamp only for entries with the own extension; the
// calls are counted by wrapping the C library's directory and stat functions at link time.
// Lines starting with "RESULT" are read by bench/run.py.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "console/memory.h"
#include "track/names.h"

extern char** environ;

// Counters for the wrapped C library calls.
namespace {
long opendir_calls = 0;
long readdir_calls = 0;
long stat_calls = 0;
}  // namespace

extern "C" {
DIR* __real_opendir(const char* name);
dirent* __real_readdir(DIR* directory);
int __real_fstatat(int fd, const char* path, struct stat* status, int flags);
int __real_stat(const char* path, struct stat* status);
int __real_lstat(const char* path, struct stat* status);

DIR* __wrap_opendir(const char* name) {
  ++opendir_calls;
  return __real_opendir(name);
}
dirent* __wrap_readdir(DIR* directory) {
  ++readdir_calls;
  return __real_readdir(directory);
}
int __wrap_fstatat(int fd, const char* path, struct stat* status, int flags) {
  ++stat_calls;
  return __real_fstatat(fd, path, status, flags);
}
int __wrap_stat(const char* path, struct stat* status) {
  ++stat_calls;
  return __real_stat(path, status);
}
int __wrap_lstat(const char* path, struct stat* status) {
  ++stat_calls;
  return __real_lstat(path, status);
}
}

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  long entries = 100000;
  long links = 100;
  int runs = 31;
  std::string parent = "/tmp";
  bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--entries" && has_value) {
      options.entries = std::atol(argv[++i]);
    } else if (arg == "--links" && has_value) {
      options.links = std::atol(argv[++i]);
    } else if (arg == "--runs" && has_value) {
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--dir" && has_value) {
      options.parent = argv[++i];
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--entries N] [--links L] [--runs R] [--dir PARENT] [--keep]\n",
                   argv[0]);
      return false;
    }
  }
  if (options.links < 1 || options.links > 999 || options.entries < options.links ||
      options.runs < 1) {
    std::fprintf(stderr, "need 1 <= links <= 999, links <= entries, runs >= 1\n");
    return false;
  }
  return true;
}

// A deterministic generator, so every run lays out the same directory.
struct Lcg {
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  std::uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
};

std::string LinkName(long n) {
  char name[32];
  std::snprintf(name, sizeof name, "TRACKS.!%02ld", n);
  return name;
}

// Names that are not in the family: other families of track files, near misses of the family's
// base name, and ordinary files with other extensions.
std::string OtherName(long i, Lcg& random) {
  static const char* const kNearMisses[] = {"TRACK", "TRACKSX", "TRACKS_", "XTRACKS", "TRACKS1"};
  static const char* const kExtensions[] = {".TXT", ".DAT", ".BAK", ".C", ".H", ""};
  char name[64];
  switch (i % 10) {
    case 0:
      std::snprintf(name, sizeof name, "%s.!%02ld_%ld", kNearMisses[random.Next() % 5], i % 100, i);
      break;
    case 1:
    case 2: std::snprintf(name, sizeof name, "F%06ld%s", i, kExtensions[random.Next() % 6]); break;
    default: std::snprintf(name, sizeof name, "T%06lX.!%02u", i, random.Next() % 100); break;
  }
  return name;
}

bool CreateEmptyFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

bool SetModificationDate(const std::string& path, int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// `ls -f` of the current directory into /dev/null, process start included.
double TimeLsF() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char arg0[] = "ls";
  char arg1[] = "-f";
  char arg2[] = ".";
  char* args[] = {arg0, arg1, arg2, nullptr};
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "ls", &actions, nullptr, args, environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  int status = 0;
  waitpid(child, &status, 0);
  const auto end = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Milliseconds(end - start) : -1;
}

// The floor: one readdir pass over the directory, in process.
double TimeReaddir(long& entries) {
  const auto start = Clock::now();
  DIR* directory = opendir(".");
  entries = 0;
  if (directory == nullptr) return -1;
  while (readdir(directory) != nullptr) ++entries;
  closedir(directory);
  return Milliseconds(Clock::now() - start);
}

struct Spread {
  double median = 0;
  double low = 0;   // 10th percentile
  double high = 0;  // 90th percentile
  double min = 0;
  double max = 0;
};

Spread SpreadOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5)];
  };
  return {at(0.5), at(0.1), at(0.9), samples.front(), samples.back()};
}

void PrintSpread(const char* name, const Spread& spread) {
  std::printf("RESULT %s median=%.3f p10=%.3f p90=%.3f min=%.3f max=%.3f\n", name, spread.median,
              spread.low, spread.high, spread.min, spread.max);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;

  std::string pattern = options.parent + "/quorvax-countlinks-XXXXXX";
  std::vector<char> directory_name(pattern.begin(), pattern.end());
  directory_name.push_back('\0');
  if (mkdtemp(directory_name.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string directory = directory_name.data();

  const auto generate_start = Clock::now();
  Lcg random;
  // The family's links are spread through the directory rather than created first.
  const long others = options.entries - options.links;
  const long stride = others / options.links + 1;
  long link = 1;
  for (long i = 0; i < others; ++i) {
    if (i % stride == 0 && link <= options.links &&
        !CreateEmptyFile(directory + "/" + LinkName(link++))) {
      std::perror("create");
      return 1;
    }
    if (!CreateEmptyFile(directory + "/" + OtherName(i, random))) {
      std::perror("create");
      return 1;
    }
  }
  while (link <= options.links) {
    if (!CreateEmptyFile(directory + "/" + LinkName(link++))) {
      std::perror("create");
      return 1;
    }
  }
  // The current link gets a date of its own, so the bench can check that its time stamp was read.
  const long current_link = (options.links + 1) / 2;
  const std::string current_name = LinkName(current_link);
  if (!SetModificationDate(directory + "/" + current_name, 2021, 3, 4)) {
    std::perror("utimensat");
    return 1;
  }
  if (chdir(directory.c_str()) != 0) {
    std::perror("chdir");
    return 1;
  }
  std::printf("generated %ld entries (%ld links of TRACKS) in %s in %.0f ms\n", options.entries,
              options.links, directory.c_str(), Milliseconds(Clock::now() - generate_start));

  StartMemoryConsole();  // Today() for a family that is not found
  SetTrackFileName(current_name);

  // One call with counting, to check the result and the system calls made.
  opendir_calls = readdir_calls = stat_calls = 0;
  const std::uint16_t count = CountLinks();
  const long counted_opendir = opendir_calls;
  const long counted_readdir = readdir_calls;
  const long counted_stat = stat_calls;
  const bool date_ok = FileDate.year == 2021 && FileDate.month == 3 && FileDate.day == 4;
  long listed = 0;
  TimeReaddir(listed);
  std::printf("CountLinks(%s) = %u, FileDate %04u-%02u-%02u; %ld opendir, %ld readdir, %ld stat\n",
              current_name.c_str(), count, FileDate.year, FileDate.month, FileDate.day,
              counted_opendir, counted_readdir, counted_stat);
  std::printf(
      "RESULT count_links_result count=%u expected=%ld date_ok=%d opendir=%ld readdir=%ld "
      "stat=%ld entries=%ld\n",
      count, options.links, date_ok ? 1 : 0, counted_opendir, counted_readdir, counted_stat,
      listed);

  // Warm the caches for both, then alternate them so that neither gets a better machine state.
  for (int i = 0; i < 3; ++i) {
    CountLinks();
    TimeLsF();
  }
  std::vector<double> count_times, ls_times, readdir_times;
  for (int i = 0; i < options.runs; ++i) {
    const auto start = Clock::now();
    CountLinks();
    count_times.push_back(Milliseconds(Clock::now() - start));
    const double ls = TimeLsF();
    if (ls < 0) {
      std::fprintf(stderr, "ls -f failed\n");
      return 1;
    }
    ls_times.push_back(ls);
    long ignored = 0;
    readdir_times.push_back(TimeReaddir(ignored));
  }
  PrintSpread("count_links_ms", SpreadOf(count_times));
  PrintSpread("ls_f_ms", SpreadOf(ls_times));
  PrintSpread("readdir_ms", SpreadOf(readdir_times));

  if (chdir("/") != 0) std::perror("chdir");
  if (!options.keep) {
    std::error_code error;
    std::filesystem::remove_all(directory, error);
    if (error)
      std::fprintf(stderr, "could not remove %s: %s\n", directory.c_str(), error.message().c_str());
  }
  const bool ok = count == options.links && date_ok && counted_opendir == 1;
  return ok ? 0 : 3;
}
