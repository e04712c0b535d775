#include "track/storage.h"

#include "console/files.h"
#include "console/screen.h"
#include "screen/frame.h"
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

MHDisplay MHDisplayText(unsigned char mh) {
  if (mh >= 100) return MHDisplay{{'#', '#'}, 2};
  if (mh >= 10)
    return MHDisplay{{static_cast<char>('0' + mh / 10), static_cast<char>('0' + mh % 10)}, 2};
  return MHDisplay{{static_cast<char>('0' + mh), 0}, 1};
}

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
  DrawTrackTable();
}

void SaveTrackFile() {
  FileHandle file;
  Check(OpenExistingFile(TextView(TrackFileName), file), "open");
  WriteTableAndClose(file);
}

void DrawTrackTable() {
  SetForeground(kWhite);
  for (int row = 1; row <= kEntryCount; ++row) {
    const TrackEntry& entry = TrackTable.entries[row - 1];
    GotoXY(CellScreenColumn(1), CellScreenRow(row));
    DrawCellText(1, FieldText(entry.track_string, kTrackStringWidth));
    GotoXY(CellScreenColumn(2), CellScreenRow(row));
    DrawCellText(2, FieldText(entry.reply_string, kReplyStringWidth));
    GotoXY(CellScreenColumn(3), CellScreenRow(row));
    const MHDisplay mh = MHDisplayText(entry.mh);
    WriteGlyphs(std::string_view(mh.chars, static_cast<std::size_t>(mh.length)));
  }
}
