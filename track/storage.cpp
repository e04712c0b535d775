#include "track/storage.h"

#include "console/files.h"
#include "track/names.h"
#include "track/table.h"

namespace {

// The place named in the fatal error report: the step and the file.
[[noreturn]] void FailFileStep(int code, std::string_view step) {
  Text<64> place;
  SetText(place, step);
  AppendChar(place, ' ');
  AppendText(place, TextView(TrackFileName));
  FatalError(code, TextView(place));
}

void Check(int code, std::string_view step) {
  if (code != kFileOk) FailFileStep(code, step);
}

void LoadTrackFile() {
  FileHandle file;
  Check(OpenExistingFile(TextView(TrackFileName), file), "open");
  const int read = ReadFileStart(file, &TrackTable, kTrackFileSize);
  if (read != kFileOk) {
    CloseFile(file);
    FailFileStep(read, "read");
  }
  Check(CloseFile(file), "close");
}

// Writes the whole table at the start of the open file and closes it.
void WriteTableAndClose(FileHandle& file) {
  const int written = WriteFileStart(file, &TrackTable, kTrackFileSize);
  if (written != kFileOk) {
    CloseFile(file);
    FailFileStep(written, "write");
  }
  Check(CloseFile(file), "close");
}

void CreateTrackFile() {
  ClearTrackTable();
  FileHandle file;
  Check(CreateFile(TextView(TrackFileName), file), "create");
  WriteTableAndClose(file);
}

}  // namespace

bool TrackFileExists() {
  if (TrackFileName.length == 0) return false;
  FileHandle file;
  if (OpenExistingFile(TextView(TrackFileName), file) != kFileOk) return false;
  return CloseFile(file) == kFileOk;
}

void OpenTrackFile() {
  if (TrackFileExists())
    LoadTrackFile();
  else
    CreateTrackFile();
}

void SaveTrackFile() {
  FileHandle file;
  Check(OpenExistingFile(TextView(TrackFileName), file), "open");
  WriteTableAndClose(file);
}
