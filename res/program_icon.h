// Icon 128: the program's icon, a calendar page with a clock, at 16 by 16 and 32 by 32.
#pragma once

class QIcon;
class QPixmap;

QPixmap ProgramIconPixmap(int size);
// Both sizes in one icon.
QIcon ProgramIcon();
