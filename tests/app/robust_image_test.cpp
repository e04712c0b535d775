// File images of every kind of byte: random tables (with 0, 7, 8, 10, 13, 27 and 255 often in
// every field and MH) of 976 bytes and longer load, draw, and save back byte for byte when
// nothing is edited, and drawing them never writes outside the cells. Each image is opened,
// every cell is visited and opened in the cell editor and left without a change, the table is
// saved, reloaded with L and Esc, and saved again, with the session invariants of
// tests/support/session_watch.h checked after every key.
#include <random>
#include <string>
#include <vector>

#include "console/keys.h"
#include "tests/support/harness.h"
#include "tests/support/keys.h"
#include "tests/support/session_watch.h"

namespace {

using watch::Mode;

constexpr int kImages = 300;

// Bytes that a console or a text reader may treat specially come often; zero comes often too,
// so fields end at every length and carry bytes after their end.
std::string RandomImage(std::mt19937& random) {
  static constexpr unsigned char kSpecial[] = {0, 7, 8, 10, 13, 27, 255, 174, 176};
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> special(0, sizeof kSpecial - 1);
  const bool longer = percent(random) < 30;
  const std::size_t size =
      longer ? std::uniform_int_distribution<std::size_t>(977, 5000)(random) : 976;
  std::string image(size, '\0');
  for (char& byte : image) {
    const int roll = percent(random);
    byte = static_cast<char>(roll < 30   ? kSpecial[special(random)]
                             : roll < 40 ? 0
                                         : any_byte(random));
  }
  return image;
}

// Visits every cell: opens it in the cell editor and leaves it without an edit (F9 and Ctrl+B
// cancel; F10 and Ctrl+A keep the unchanged text), moving right along each row and down at its
// end. Then S, L with Esc (the same link, reloaded), S.
std::vector<std::vector<int>> UneditedTour(std::mt19937& random) {
  static const std::vector<int> kLeave[] = {Ext(kScanF9), Ext(kScanF10), {kKeyCtrlA}, {kKeyCtrlB}};
  std::uniform_int_distribution<std::size_t> leave(0, 3);
  std::vector<std::vector<int>> keys;
  for (int row = 1; row <= 16; ++row) {
    for (int column = 1; column <= 3; ++column) {
      keys.push_back({kKeyEnter});
      keys.push_back(Ext(kScanEnd));  // moves the cursor over the text, changes nothing
      keys.push_back(kLeave[leave(random)]);
      keys.push_back(Ext(kScanRight));
    }
    keys.push_back(Ext(kScanDown));
  }
  keys.push_back({'S'});
  keys.push_back({'L'});
  keys.push_back({kKeyEsc});
  keys.push_back({'S'});
  return keys;
}

class FileImageTest : public ScratchDirTest {};

TEST_F(FileImageTest, UneditedImagesDrawInsideTheirCellsAndSaveUnchanged) {
  std::mt19937 random(976);
  watch::WatchedSession session;
  for (int n = 0; n < kImages; ++n) {
    const std::string image = RandomImage(random);
    SCOPED_TRACE("image " + std::to_string(n) + " of " + std::to_string(image.size()) + " bytes");
    WriteFileBytes("IMG.!01", image);
    const std::vector<std::vector<int>> tour = UneditedTour(random);
    std::size_t next = 0;
    const int status = session.Run(
        "IMG", [&](Mode) { return next < tour.size() ? tour[next++] : std::vector<int>{}; });
    ASSERT_EQ(session.problem(), "");
    ASSERT_EQ(status, 0);
    ASSERT_EQ(next, tour.size()) << "the session ended early";
    const std::string saved = ReadFileBytes("IMG.!01");
    ASSERT_EQ(saved.size(), image.size());
    for (std::size_t i = 0; i < image.size(); ++i)
      ASSERT_EQ(static_cast<int>(static_cast<unsigned char>(saved[i])),
                static_cast<int>(static_cast<unsigned char>(image[i])))
          << "byte " << i << " (entry " << i / 61 + 1 << ", offset " << i % 61 << ") changed";
  }
}

}  // namespace
