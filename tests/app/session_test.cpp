// A whole editing session from the command line to F10, checked by the files it leaves.
#include <set>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/memory/memory.h"
#include "console/screen.h"
#include "tests/support/editing.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"

namespace {

class SessionTest : public ScratchDirTest {};

TEST_F(SessionTest, EditSaveSwitchLinkOpenAnotherFamilyAndQuit) {
  std::string foo = NewTrackImage();
  PutField(foo, 1, 1, "one");
  PutField(foo, 1, 2, "reply");
  PutMH(foo, 1, 5);
  PutField(foo, 2, 1, std::string("AB\0CD", 5));
  PutMH(foo, 16, 200);
  WriteFileBytes("FOO.!01", foo);

  const std::vector<int> enter = {kKeyEnter}, f9 = Ext(kScanF9), f10 = Ext(kScanF10),
                         right = Ext(kScanRight), down = Ext(kScanDown);
  const std::vector<int> keys = Script({
      // FOO.!01, all three columns of row 1, then S.
      enter,
      Typed("X"),
      f10,
      right,
      enter,
      {kKeyEnter, '!'},
      f10,
      right,
      enter,
      {kKeyBackspace, '4', '2'},
      f10,
      {'S'},
      // Link 2 is created; an edit there is dropped by F9.
      {'L', kKeyBackspace, '2', kKeyEnter},
      enter,
      Typed("9"),
      f10,
      f9,
      // Another family at the prompt; F10 in the cell, then F10 in the grid.
      Typed("bar"),
      enter,
      down,
      enter,
      {'x', kKeyEsc, 'y'},
      f10,
      f10,
  });
  MemoryConsoleSetup setup;
  setup.text_mode = TextMode{3, 50};
  const RecordedSession session = RecordSession("FOO", keys, nullptr, setup);

  EXPECT_EQ(session.ended.status, 0);
  EXPECT_EQ(session.keys_left, 0);
  EXPECT_EQ(Screen.text_mode.rows, 50) << "the text mode is given back";

  PutField(foo, 1, 1, "oneX");
  PutField(foo, 1, 2, "reply\xAE!");
  PutMH(foo, 1, 42);
  EXPECT_EQ(ReadFileBytes("FOO.!01"), foo);
  EXPECT_EQ(ReadFileBytes("FOO.!02"), NewTrackImage());
  std::string bar = NewTrackImage();
  PutField(bar, 2, 1, "x\x1By");
  EXPECT_EQ(ReadFileBytes("bar.!01"), bar);
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"FOO.!01", "FOO.!02", "bar.!01"}));
}

}  // namespace
