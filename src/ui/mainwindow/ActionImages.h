#pragma once
// The command pictures, drawn by the program itself, in the order of their image indexes.
#include <QIcon>
#include <vector>

namespace sw {

constexpr int ActionImageCount = 14;
// AtionImageList: 0 New, 1 Open, 2 Save, 3 Record, 4 Play, 5 Stop, 6 FastForward, 7 Pause,
// 8 Skip, 9 Back, 10 Auto Split, 11 About, 12 Help Contents, 13 Preferences.
std::vector<QIcon> MakeActionImageList();
QIcon SplitButtonImage();

}  // namespace sw
