// Writes icon 128 as PNG files for the desktop's icon theme: render_icon SIZE FILE [SIZE FILE...];
// the size "scalable" writes it as SVG.
// The pictures come from the same drawing code as the program's own window and tray icons, so
// the launcher shows what the running program shows.
#include "res/program_icon.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s SIZE FILE [SIZE FILE...]\n", argv[0]);
    return 2;
  }
  // Taken before the application sees the command line, which it may edit.
  const std::vector<std::string> words(argv + 1, argv + argc);
  // A pixmap needs a GUI application; the build has no display, and needs none.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    const QString file = QString::fromStdString(words[i + 1]);
    if (words[i] == "scalable") {
      std::FILE* out = std::fopen(words[i + 1].c_str(), "wb");
      const std::string svg = ProgramIconSvg();
      const bool written = out && std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
      if (out && std::fclose(out) != 0) out = nullptr;
      if (!written || !out) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", words[i + 1].c_str());
        return 1;
      }
      continue;
    }
    const int size = std::atoi(words[i].c_str());
    if (size <= 0 || !ProgramIconPixmap(size).save(file, "PNG")) {
      std::fprintf(stderr, "render_icon: cannot write %s at size %s\n", words[i + 1].c_str(), words[i].c_str());
      return 1;
    }
  }
  return 0;
}
