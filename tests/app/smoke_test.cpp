/*
 * Runs a whole session on a single Esc and checks its status and file.
 */
#include "console/keys.h"
#include "tests/support/harness.h"

namespace {

class SmokeTest : public ScratchDirTest {};

TEST_F(SmokeTest, NewNameIsCreatedAndEscQuits) {
  const ProgramEnded ended = RunSession("FOO", {kKeyEsc});
  EXPECT_EQ(ended.status, 0);
  // No S was pressed, so the new table must reach the disk without a save.
  EXPECT_EQ(ReadFileBytes("FOO.!01"), NewTrackImage());
}

}  // namespace
