// Icon 128: the program's icon, a calendar page with a clock, designed at 16 by 16 and 32 by
// 32 and drawn at any size.
#pragma once

// The sizes the icon is made in: the design's two and those a screen scaled by 1.5 or 2 draws.
inline constexpr int kProgramIconSizes[] = {16, 32, 48, 64};

#include <string>

class QIcon;
class QPixmap;

QPixmap ProgramIconPixmap(int size);
// The same drawing as a scalable picture (SVG), for the desktop's icon theme.
std::string ProgramIconSvg();
// All of kProgramIconSizes in one icon.
QIcon ProgramIcon();
