// A test-only build of the program for the terminal-output tests: the real editor and terminal
// backend, with the key read wrapped at link time (-Wl,--wrap) so that before each key read the
// screen model is written to the file QUORVAX_MODEL_FILE names. The key read sends that model
// to the terminal, so a test can compare what an emulator shows with what the model holds, cell
// by cell. Nothing of this is in the shipped program.
//
// The file: "QMODEL1", a sequence number, the cursor's column, row and shape word, then the 25 x
// 80 cells as glyph, foreground and background bytes, row by row.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/driver.h"
#include "console/screen.h"
#include "console/services/command_line.h"
#include "console/terminal/terminal.h"

namespace {

std::uint32_t dumps = 0;

void Put(unsigned char*& at, const void* data, std::size_t length) {
  std::memcpy(at, data, length);
  at += length;
}

void WriteModel() {
  const char* path = std::getenv("QUORVAX_MODEL_FILE");
  if (path == nullptr) return;
  unsigned char record[7 + 4 + 1 + 1 + 2 + kScreenRows * kScreenColumns * 3];
  unsigned char* at = record;
  Put(at, "QMODEL1", 7);
  ++dumps;
  Put(at, &dumps, 4);
  const unsigned char column = static_cast<unsigned char>(Screen.cursor_column);
  const unsigned char row = static_cast<unsigned char>(Screen.cursor_row);
  Put(at, &column, 1);
  Put(at, &row, 1);
  Put(at, &Screen.cursor_shape, 2);
  for (const auto& line : Screen.cells)
    for (const ScreenCell& cell : line) {
      const unsigned char bytes[3] = {cell.glyph, cell.foreground, cell.background};
      Put(at, bytes, 3);
    }
  char temporary[4096];
  std::snprintf(temporary, sizeof temporary, "%s.new", path);
  const int file = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return;
  const bool whole = write(file, record, sizeof record) == static_cast<ssize_t>(sizeof record);
  close(file);
  if (whole) rename(temporary, path);  // a reader never sees half a model
}

}  // namespace

extern "C" int __real__Z7ReadKeyv();

// The core's calls of ReadKey() land here.
extern "C" int __wrap__Z7ReadKeyv() {
  WriteModel();
  return __real__Z7ReadKeyv();
}

int main(int argc, char** argv) {
  SetCommandLine(argc > 1 ? 1 : 0, argc > 1 ? argv[1] : "");
  StartTerminal();
  RunProgram();
}
