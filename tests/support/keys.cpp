/*
 * Builds key scripts as flat lists of codes, so that pieces can be joined by plain concatenation.
 */
#include "tests/support/keys.h"

#include "console/memory/memory.h"

std::vector<int> Ext(int scan) {
  return {0, scan};
}

std::vector<int> Typed(const std::string& text) {
  std::vector<int> keys;
  // Going through unsigned char keeps bytes from 128 up positive, where a signed char would give
  // negative codes.
  for (unsigned char c : text) keys.push_back(c);
  return keys;
}

std::vector<int> Paste(const std::string& text) {
  std::vector<int> keys{kScriptPasteStart};
  for (unsigned char c : text) keys.push_back(c);
  keys.push_back(kScriptPasteEnd);
  return keys;
}

std::vector<int> Script(std::initializer_list<std::vector<int>> pieces) {
  std::vector<int> keys;
  for (const auto& piece : pieces) keys.insert(keys.end(), piece.begin(), piece.end());
  return keys;
}

std::vector<int> EditKeys(const std::vector<int>& keys) {
  return Script({{kKeyEnter}, keys, kF10});
}
