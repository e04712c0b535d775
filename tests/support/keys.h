// Key scripts: the codes the in-memory console delivers to the program, one after another, as
// RunSession and RunWithKeys take them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "console/keys.h"

// Ext(scan) is an extended key (0, scan); Typed("abc") the keys of a text; Paste("abc") a paste
// of that text, as a terminal that marks pastes delivers it.
std::vector<int> Ext(int scan);
std::vector<int> Typed(const std::string& text);
std::vector<int> Paste(const std::string& text);
// Joins pieces of a key script: Script({Typed("FOO"), {13}, kF10}).
std::vector<int> Script(std::initializer_list<std::vector<int>> pieces);

// The extended keys the tests press, by name. Inline, so that they are made before the tables of
// key scripts that a test file builds from them at start-up.
inline const std::vector<int> kUp = Ext(kScanUp), kDown = Ext(kScanDown), kLeft = Ext(kScanLeft),
                              kRight = Ext(kScanRight), kHome = Ext(kScanHome),
                              kEnd = Ext(kScanEnd), kPageUp = Ext(kScanPageUp),
                              kPageDown = Ext(kScanPageDown), kIns = Ext(kScanIns),
                              kDel = Ext(kScanDel), kF1 = Ext(kScanF1), kF3 = Ext(kScanF3),
                              kF9 = Ext(kScanF9), kF10 = Ext(kScanF10),
                              kCtrlIns = Ext(kScanCtrlIns), kShiftDel = Ext(kScanShiftDel),
                              kAlt6 = Ext(kScanAlt6), kCtrlUp = Ext(kScanCtrlUp),
                              kCtrlDown = Ext(kScanCtrlDown);

// An edit of the highlighted grid cell: Enter opens it, the keys run in the cell editor, and F10
// keeps the edit.
std::vector<int> EditKeys(const std::vector<int>& keys);
