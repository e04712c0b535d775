#include "track/storage.h"

#include <cerrno>

#include "console/backend.h"
#include "console/services/command_line.h"
#include "console/services/directory.h"
#include "console/services/file_errors.h"
#include "console/services/files.h"
#include "console/services/paths.h"
#include "console/services/report.h"
#include "track/disk_file.h"
#include "track/image_write.h"
#include "track/names.h"
#include "track/rescue.h"
#include "track/table.h"

namespace {

// Why a file step failed, in the words of the line after the fatal error report: "quorvax:
// NAME: WORDS". The code on the report's line says what failed; these say what lies behind it:
// the directory that is missing, the system's reason, or how much could be moved.
ReportText ReasonLine(std::string_view path, const FileOutcome& outcome) {
  ReportText words;
  const bool directory_missing =
      outcome.code == kPathNotFound && (outcome.cause == ENOENT || outcome.cause == ENOTDIR);
  const MissingDirectory missing =
      directory_missing ? FirstMissingDirectory(path) : MissingDirectory{};
  if (!missing.path.empty() && missing.other_entry) {
    AppendVisible(words, missing.path);
    AppendText(words, " is not a directory");
  } else if (!missing.path.empty()) {
    AppendText(words, "there is no directory ");
    AppendVisible(words, missing.path);
  } else if (outcome.cause == EEXIST && IsSymbolicLink(path)) {
    AppendText(words, "a symbolic link that leads to no file; none is created through it");
  } else if (outcome.code == kReadFault && outcome.cause == 0) {
    AppendText(words, "fewer than 976 bytes could be read");
  } else if (outcome.code == kWriteFault && outcome.cause == 0) {
    AppendText(words, "fewer than 976 bytes could be written");
  } else {
    AppendFileReason(words, outcome);
  }
  return ProblemLine(path, TextView(words));
}

// The place named in the fatal error report: the step and the file; the reason follows on the
// next line.
ReportText FailedPlace(std::string_view step, std::string_view path, std::string_view detail) {
  ReportText place;
  AppendText(place, step);
  AppendText(place, " ");
  AppendText(place, path);
  AppendText(place, detail);
  return place;
}

[[noreturn]] void FailFileStep(const FileOutcome& outcome, std::string_view step,
                               std::string_view path, std::string_view detail,
                               const ReportText& reason) {
  FatalError(outcome.code, TextView(FailedPlace(step, path, detail)), TextView(reason));
}

[[noreturn]] void FailFileStep(const FileOutcome& outcome, std::string_view step,
                               std::string_view path) {
  FailFileStep(outcome, step, path, "", ReasonLine(path, outcome));
}

// Why a write failed: at a save, the file may have gone or changed since it was loaded, which
// the save never writes over or creates again.
ReportText WriteFailureReason(const ImageWriteResult& result, std::string_view path) {
  const bool at_open = std::string_view(result.step) == "open";
  if (at_open && result.outcome.cause == kSavedElsewhere)
    return ProblemLine(path, "being saved by another copy of the program; not written over");
  if (at_open && !std::string_view(result.detail).empty())
    return ProblemLine(path, "changed on disk since it was loaded or saved; not written over");
  if (at_open && result.outcome.code == kFileNotFound)
    return ProblemLine(path, "no longer there; a save never creates it");
  return ReasonLine(path, result.outcome);
}

[[noreturn]] void FailWrite(const ImageWriteResult& result, std::string_view path) {
  FailFileStep(result.outcome, result.step, path, result.detail, WriteFailureReason(result, path));
}

void Check(const FileOutcome& outcome, std::string_view step) {
  if (outcome.code != kFileOk) FailFileStep(outcome, step, TextView(DiskFile.path));
}

// The name as found on disk: a given name may lead to an entry of another letter case.
Text<255> FoundTrackFilePath() {
  Text<255> found;
  NameOnDisk(TextView(TrackFilePath()), found);
  return found;
}

// A name the open did not find, or whose directory it did not find: there is nothing under it
// to keep, so the file is created (and a missing directory then fails the creation).
bool IsMissing(const FileOutcome& opened) {
  return opened.code == kFileNotFound || opened.code == kPathNotFound;
}

// Why an existing file could not be opened for loading. A file that is there and could be
// shown, but may not be written, is meant for view mode, and the reason says so.
ReportText OpenFailureReason(const FileOutcome& opened, std::string_view path) {
  FileHandle file;
  if (opened.code != kAccessDenied || OpenFileForReading(path, file).code != kFileOk)
    return ReasonLine(path, opened);
  CloseFile(file);
  ReportText reason = ProblemLine(path, "not writable; quorvax -R ");
  AppendVisible(reason, path);
  AppendText(reason, " shows it read-only");
  return reason;
}

// A read that came short of a whole table: how long the file is, against a track file's length.
ReportText ShortFileReason(std::string_view path, std::int64_t size) {
  ReportText words;
  AppendText(words, TextView(DecimalText(static_cast<std::uint64_t>(size))));
  AppendText(words, size == 1 ? " byte" : " bytes");
  AppendText(words, "; a track file has 976");
  return ProblemLine(path, TextView(words));
}

// Reads the first 976 bytes of the open file, whose identity its open put in the copy of the
// disk, into that copy, and only then into the table.
void LoadOpenedFile(FileHandle file) {
  const std::string_view path = TextView(DiskFile.path);
  const FileOutcome outcome = ReadFileStart(file, &DiskFile.image, kTrackFileSize);
  if (outcome.code != kFileOk) {
    CloseFile(file);
    const bool short_file = outcome.code == kReadFault && outcome.cause == 0 &&
                            DiskFile.identity.size < static_cast<std::int64_t>(kTrackFileSize);
    FailFileStep(
        outcome, "read", path, "",
        short_file ? ShortFileReason(path, DiskFile.identity.size) : ReasonLine(path, outcome));
  }
  Check(CloseFile(file), "close");
  TrackTable = DiskFile.image;
  DiskFile.present = true;
}

void CreateTrackFile() {
  ClearTrackTable();
  const ImageWriteResult result = CreateWithTableImage(TextView(DiskFile.path), TrackTable);
  if (result.outcome.code != kFileOk) FailWrite(result, TextView(DiskFile.path));
  DiskFile.image = TrackTable;
  DiskFile.identity = result.identity;
  DiskFile.present = true;
}

}  // namespace

void EndWithFileNotViewable(const FileOutcome& outcome) {
  ReportText words;
  AppendFileError(words, outcome);
  AddExitNote(ProblemLine(TextView(TrackFilePath()), TextView(words)));
  EndProgram(outcome.code);
}

// In view mode the file is opened for reading only, so that read-only files and other users'
// files can be shown.
Opening OpenTrackFile() {
  // The table is about to be replaced: whatever it held is no longer anyone's unsaved edits.
  DiskFile.present = false;
  ArmRescue();
  DiskFile.path = FoundTrackFilePath();
  const std::string_view path = TextView(DiskFile.path);
  FileHandle file;
  if (ViewOnly) {
    Check(OpenFileForReading(path, file, &DiskFile.identity), "open");
    LoadOpenedFile(file);
    return Opening::kLoaded;
  }
  const FileOutcome opened = CurrentFile.track_file_name.length > 0
                                 ? OpenExistingFile(path, file, &DiskFile.identity)
                                 : FileOutcome{kFileNotFound, 0};
  if (IsMissing(opened)) {
    CreateTrackFile();
    return Opening::kCreated;
  }
  if (opened.code != kFileOk)
    FailFileStep(opened, "open", path, "", OpenFailureReason(opened, path));
  LoadOpenedFile(file);
  return Opening::kLoaded;
}

FileOutcome ReadLinkTable(std::string_view name, TrackTableImage& image) {
  const Text<255> path = PathInTrackDirectory(name);
  FileHandle file;
  const FileOutcome opened =
      ViewOnly ? OpenFileForReading(TextView(path), file) : OpenExistingFile(TextView(path), file);
  if (opened.code != kFileOk) return opened;
  const FileOutcome read = ReadFileStart(file, &image, kTrackFileSize);
  CloseFile(file);
  return read;
}

void DropTrackFile() {
  DiskFile.present = false;
}

void SaveTrackFile() {
  if (ViewOnly) return;
  const ImageWriteResult result = WriteTableImage(TextView(DiskFile.path), TrackTable, &DiskFile);
  if (result.outcome.code != kFileOk) {
    // After a write of our own that was put back, the file's bytes after the table are still
    // the loaded ones, so the rescue may copy them.
    if (result.identity_known) DiskFile.identity = result.identity;
    // Known before the rescue: a signal held while it is written ends the program as soon as
    // it is done, and must still say why the save failed.
    const std::string_view path = TextView(DiskFile.path);
    const ReportText place = FailedPlace(result.step, path, result.detail);
    const ReportText reason = WriteFailureReason(result, path);
    SetFatalReport(FatalErrorLine(result.outcome.code, TextView(place)), TextView(reason));
    RescueUnsavedEdits();
    // The report set above, not worked out again: the rescue writes only beside the file, which
    // changes none of the directories and links that the reason looked at.
    FatalError(result.outcome.code, TextView(place), TextView(reason));
  }
  DiskFile.identity = result.identity;
  DiskFile.image = TrackTable;
}
