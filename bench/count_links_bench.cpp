// The family search (CountLinks) on a generated directory of many entries, timed against its
// floor, bench_getdents_floor: a bare loop of getdents64 calls with a 1 MiB buffer that counts
// the family's names in the same directory. `ls -f` of the directory, process start included,
// is timed beside them as a familiar reference. The three alternate in each round. Then the
// find through the family (FindNextCell for a text that no link holds, so every other link is
// read) in the same directory, timed beside CountLinks.
//
//   bench_count_links [--entries N] [--links L] [--runs R] [--dir PARENT] [--floor PROGRAM]
//                     [--keep]
//
// The directory holds L links of the family TRACKS (TRACKS.!01 ...) among N - L other names,
// some of which share a prefix with the family without belonging to it. The search must open
// the directory once, read it in blocks, and ask for a time stamp only for the entry with the
// own extension; the calls are counted by wrapping the C library's functions at link time. The
// find must read the directory once too, and open each other link once.
// Lines starting with "RESULT" are read by bench/run.py; with --keep, one of them names the
// directory, which is left for the caller to remove.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/memory/memory.h"
#include "console/services/directory.h"
#include "edit/find.h"
#include "tests/support/file_date.h"
#include "track/disk_file.h"
#include "track/names.h"
#include "track/table.h"

extern char** environ;

// Counters for the wrapped C library calls.
namespace {
long directory_opens = 0;
long file_opens = 0;
long directory_reads = 0;
long stat_calls = 0;
}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_getdents64(int fd, void* buffer, size_t size);
int __real_fstatat(int fd, const char* path, struct stat* status, int flags);
int __real_stat(const char* path, struct stat* status);
int __real_lstat(const char* path, struct stat* status);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned));
    va_end(arguments);
  }
  if ((flags & O_DIRECTORY) != 0)
    ++directory_opens;
  else
    ++file_opens;
  return __real_open(path, flags, mode);
}
ssize_t __wrap_getdents64(int fd, void* buffer, size_t size) {
  ++directory_reads;
  return __real_getdents64(fd, buffer, size);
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
  std::string floor;  // the floor program; by default beside this one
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
    } else if (arg == "--floor" && has_value) {
      options.floor = argv[++i];
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--entries N] [--links L] [--runs R] [--dir PARENT] "
                   "[--floor PROGRAM] [--keep]\n",
                   argv[0]);
      return false;
    }
  }
  if (options.links < 1 || options.links > 999 || options.entries < options.links ||
      options.runs < 1) {
    std::fprintf(stderr, "need 1 <= links <= 999, links <= entries, runs >= 1\n");
    return false;
  }
  if (options.floor.empty()) {
    const std::string self = argv[0];
    const std::size_t slash = self.rfind('/');
    options.floor = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
                    "/bench_getdents_floor";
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
// base name, and ordinary files with other extensions. Each is unique through i.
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

// A link holds a table of 976 bytes, empty but for MH 1, which the find reads.
bool CreateLinkFile(int directory, const std::string& name) {
  const int descriptor =
      openat(directory, name.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  TrackTableImage image{};
  for (TrackEntry& entry : image.entries) entry.mh = 1;
  const bool written = write(descriptor, &image, sizeof image) == sizeof image;
  close(descriptor);
  return written;
}

bool CreateEmptyFile(int directory, const std::string& name) {
  const int descriptor =
      openat(directory, name.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

// The other names are hard links to a few empty files, which makes a directory of a million
// entries quicker to build and to remove; the search reads only names. A file whose link count
// is full starts the next group.
struct OtherFiles {
  int directory = -1;
  std::string group;  // the name the next links are made to
};

bool AddOtherName(OtherFiles& files, const std::string& name) {
  if (!files.group.empty() &&
      linkat(files.directory, files.group.c_str(), files.directory, name.c_str(), 0) == 0)
    return true;
  if (!files.group.empty() && errno != EMLINK) return false;
  files.group = name;
  return CreateEmptyFile(files.directory, name);
}

// The family's links spread through the directory rather than created first.
bool GenerateDirectory(const Options& options, const std::string& directory) {
  OtherFiles others;
  others.directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (others.directory < 0) return false;
  Lcg random;
  const long other_count = options.entries - options.links;
  const long stride = other_count / options.links + 1;
  long link = 1;
  bool ok = true;
  for (long i = 0; ok && i < other_count; ++i) {
    if (i % stride == 0 && link <= options.links)
      ok = CreateLinkFile(others.directory, LinkName(link++));
    ok = ok && AddOtherName(others, OtherName(i, random));
  }
  while (ok && link <= options.links) ok = CreateLinkFile(others.directory, LinkName(link++));
  close(others.directory);
  return ok;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Runs a program in the current directory with its output to the descriptor; its exit status,
// or -1 when it could not be started.
int RunProgram(char* const* args, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  pid_t child = 0;
  const int started = posix_spawnp(&child, args[0], &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `ls -f` of the current directory into /dev/null, process start included.
double TimeLsF() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  char arg0[] = "ls";
  char arg1[] = "-f";
  char arg2[] = ".";
  char* args[] = {arg0, arg1, arg2, nullptr};
  const auto start = Clock::now();
  const int status = RunProgram(args, null);
  const auto end = Clock::now();
  close(null);
  return status == 0 ? Milliseconds(end - start) : -1;
}

// One run of the floor program in the current directory: the time it measured inside its
// process, or -1; count is the number of the family's names it found.
double TimeFloor(const std::string& program, long& count) {
  FILE* output = std::tmpfile();
  if (output == nullptr) return -1;
  std::vector<char> arg0(program.begin(), program.end());
  arg0.push_back('\0');
  char arg1[] = "TRACKS";
  char* args[] = {arg0.data(), arg1, nullptr};
  const int status = RunProgram(args, fileno(output));
  double ms = -1;
  std::rewind(output);
  if (status != 0 ||
      std::fscanf(output, "RESULT getdents_floor count=%ld ms=%lf", &count, &ms) != 2)
    ms = -1;
  std::fclose(output);
  return ms;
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

void PrintSpread(const char* name, long entries, const Spread& spread) {
  std::printf("RESULT %s entries=%ld median=%.3f p10=%.3f p90=%.3f min=%.3f max=%.3f\n", name,
              entries, spread.median, spread.low, spread.high, spread.min, spread.max);
}

// Removes the generated directory, which holds only plain files. A pass that removes entries
// is followed by another, in case removing moved an entry behind the reading position.
void RemoveDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (bool removed = true; removed && descriptor >= 0;) {
    removed = false;
    DirectorySearch search;
    if (!StartDirectorySearch(search, directory)) break;
    std::string_view name;
    while (NextDirectoryEntry(search, name))
      removed = unlinkat(descriptor, search.name, 0) == 0 || removed;
    EndDirectorySearch(search);
  }
  if (descriptor >= 0) close(descriptor);
  if (rmdir(directory.c_str()) != 0) std::perror(directory.c_str());
}

// The find through the family from the current link, for a text that no link holds: it lists
// the family with one read of the directory and reads each other link once. Timed as CountLinks
// was, in the same directory; the current link is the table shown (empty here).
bool TimeFind(const Options& options, const Spread& count_spread) {
  SetText(DiskFile.path, TextView(CurrentFile.track_file_name));
  ClearTrackTable();
  directory_opens = directory_reads = file_opens = stat_calls = 0;
  const FindResult found = FindNextCell("NO SUCH TEXT", 3, 16, false);
  const bool not_found = found.outcome == FindOutcome::kNotFound && found.skipped.unreadable == 0;
  const bool calls_ok = directory_opens == 1 && file_opens == options.links - 1 && stat_calls == 0;
  std::printf("RESULT find_result entries=%ld links=%ld not_found=%d opens=%ld reads=%ld "
              "file_opens=%ld stat=%ld\n",
              options.entries, options.links, not_found ? 1 : 0, directory_opens, directory_reads,
              file_opens, stat_calls);
  std::vector<double> find_times;
  for (int i = 0; i < options.runs; ++i) {
    const auto start = Clock::now();
    FindNextCell("NO SUCH TEXT", 3, 16, false);
    find_times.push_back(Milliseconds(Clock::now() - start));
  }
  const Spread find_spread = SpreadOf(find_times);
  PrintSpread("find_ms", options.entries, find_spread);
  std::printf("%ld entries, %ld links: the find through the family %.2f ms, CountLinks %.2f ms, "
              "ratio %.3f\n",
              options.entries, options.links, find_spread.median, count_spread.median,
              find_spread.median / count_spread.median);
  return not_found && calls_ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  // The floor runs in the generated directory, so its name must not depend on where we are.
  char floor_path[PATH_MAX];
  if (realpath(options.floor.c_str(), floor_path) == nullptr || access(floor_path, X_OK) != 0) {
    std::perror(options.floor.c_str());
    return 2;
  }
  options.floor = floor_path;

  std::string pattern = options.parent + "/quorvax-countlinks-XXXXXX";
  std::vector<char> directory_name(pattern.begin(), pattern.end());
  directory_name.push_back('\0');
  if (mkdtemp(directory_name.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string directory = directory_name.data();

  const auto generate_start = Clock::now();
  // The current link gets a date of its own, so the bench can check that its time stamp was read.
  const long current_link = (options.links + 1) / 2;
  const std::string current_name = LinkName(current_link);
  if (!GenerateDirectory(options, directory) ||
      !SetFileDate(directory + "/" + current_name, 2021, 3, 4) || chdir(directory.c_str()) != 0) {
    std::perror(directory.c_str());
    return 1;
  }
  std::printf("generated %ld entries (%ld links of TRACKS) in %s in %.0f ms\n", options.entries,
              options.links, directory.c_str(), Milliseconds(Clock::now() - generate_start));
  if (options.keep)
    std::printf("RESULT directory entries=%ld path=%s\n", options.entries, directory.c_str());

  StartMemoryConsole();  // Today() for a family that is not found
  SetTrackFileName(current_name);

  // One call with counting, to check the result and the system calls made.
  directory_opens = directory_reads = stat_calls = 0;
  const std::uint16_t count = CountLinks();
  const long counted_opens = directory_opens;
  const long counted_reads = directory_reads;
  const long counted_stat = stat_calls;
  const bool date_ok = CurrentFile.file_date.year == 2021 && CurrentFile.file_date.month == 3 &&
                       CurrentFile.file_date.day == 4;
  long floor_count = -1;
  if (TimeFloor(options.floor, floor_count) < 0) {
    std::fprintf(stderr, "%s failed\n", options.floor.c_str());
    return 1;
  }
  std::printf(
      "CountLinks(%s) = %u, CurrentFile.file_date %04u-%02u-%02u; %ld directory open, %ld "
      "getdents64, "
      "%ld stat; the floor counted %ld\n",
      current_name.c_str(), count, CurrentFile.file_date.year, CurrentFile.file_date.month,
      CurrentFile.file_date.day, counted_opens, counted_reads, counted_stat, floor_count);
  std::printf(
      "RESULT count_links_result entries=%ld count=%u expected=%ld date_ok=%d opens=%ld "
      "reads=%ld stat=%ld floor_count=%ld\n",
      options.entries, count, options.links, date_ok ? 1 : 0, counted_opens, counted_reads,
      counted_stat, floor_count);

  // Warm the caches for all three, then alternate them so that none gets a better machine state.
  for (int i = 0; i < 3; ++i) {
    long ignored = 0;
    CountLinks();
    TimeFloor(options.floor, ignored);
    TimeLsF();
  }
  std::vector<double> count_times, floor_times, ls_times;
  for (int i = 0; i < options.runs; ++i) {
    const auto start = Clock::now();
    CountLinks();
    count_times.push_back(Milliseconds(Clock::now() - start));
    long ignored = 0;
    const double floor = TimeFloor(options.floor, ignored);
    const double ls = TimeLsF();
    if (floor < 0 || ls < 0) {
      std::fprintf(stderr, "%s failed\n", floor < 0 ? options.floor.c_str() : "ls -f");
      return 1;
    }
    floor_times.push_back(floor);
    ls_times.push_back(ls);
  }
  const Spread count_spread = SpreadOf(count_times);
  const Spread floor_spread = SpreadOf(floor_times);
  PrintSpread("count_links_ms", options.entries, count_spread);
  PrintSpread("getdents_floor_ms", options.entries, floor_spread);
  PrintSpread("ls_f_ms", options.entries, SpreadOf(ls_times));
  std::printf("%ld entries: CountLinks %.2f ms, floor %.2f ms, ratio %.3f\n", options.entries,
              count_spread.median, floor_spread.median, count_spread.median / floor_spread.median);

  const bool find_ok = TimeFind(options, count_spread);

  if (chdir("/") != 0) std::perror("chdir");
  if (!options.keep) RemoveDirectory(directory);
  const bool ok = count == options.links && date_ok && counted_opens == 1 && counted_stat == 1 &&
                  floor_count == options.links && find_ok;
  return ok ? 0 : 3;
}
