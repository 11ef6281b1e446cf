// The choice of the user's language and the installation of its Qt translations.
#include "platform/translation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <cstdlib>
#include <cstring>

namespace {

// The application object is each translator's parent, so these pointers are good only while it
// lives.
std::vector<QTranslator*>& Installed() {
  static std::vector<QTranslator*> translators;
  return translators;
}

// Set only when a translation of the program itself loads; TranslatedFile reads it, so files
// follow the language of the texts.
std::string& Chosen() {
  static std::string language;
  return language;
}

bool IsFile(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); }

// The slash stays on, so folder plus name gives the path back; a bare name gives an empty folder.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Loads file into a translator of the application's, which keeps it for the program's life.
bool Install(const std::string& file) {
  if (!IsFile(file)) return false;
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Only a translator that both loads and installs is recorded; otherwise it is deleted and the
  // caller goes on to its next candidate.
  if (translator->load(QString::fromStdString(file)) && QCoreApplication::installTranslator(translator)) {
    Installed().push_back(translator);
    return true;
  }
  delete translator;
  return false;
}

}  // namespace

std::string MessagesLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return std::string();
}

std::vector<std::string> LanguageCandidates(const std::string& locale) {
  // language[_territory][.codeset][@modifier]
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return {};
  std::vector<std::string> candidates{name};
  std::size_t underscore = name.find('_');
  // A name that begins with the underscore adds no second, empty candidate.
  if (underscore != std::string::npos && underscore > 0) candidates.push_back(name.substr(0, underscore));
  return candidates;
}

std::string InstallTranslations(const std::string& programDir) {
  // Starting from nothing keeps a repeated call from stacking translators or returning the earlier
  // language.
  RemoveTranslations();
  std::string folder = programDir;
  // An empty programDir stays empty, which keeps the path relative instead of pointing it at the
  // root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::vector<std::string> candidates = LanguageCandidates(MessagesLocaleName());
  for (const std::string& language : candidates) {
    if (Install(folder + "translations/scheduler_" + language + ".qm")) {
      Chosen() = language;
      break;
    }
  }
  // Qt's own texts (the buttons of message boxes, the file dialog) follow the same language.
  const std::string qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString() + "/";
  // This search is separate from the program's: Qt may match "de" where the program matched
  // "de_DE", or load when the program has no translation. The returned language does not change.
  for (const std::string& language : candidates)
    if (Install(qtFolder + "qtbase_" + language + ".qm")) break;
  return Chosen();
}

void RemoveTranslations() {
  for (QTranslator* translator : Installed()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  Installed().clear();
  Chosen().clear();
}

std::string TranslatedFile(const std::string& path) {
  if (Chosen().empty()) return path;
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(folder.size());
  // Only the name is searched, so a dot in a folder is not taken for the extension.
  std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  // With "de_DE" chosen, "doc/help.txt" is looked for as "doc/translations/help_de_DE.txt", then
  // as "doc/translations/help_de.txt".
  for (const std::string& language : LanguageCandidates(Chosen())) {
    std::string translated = folder + "translations/" + stem + "_" + language + extension;
    if (IsFile(translated)) return translated;
  }
  return path;
}

void UseTranslatedFile(char* path, std::size_t size) {
  if (!path || size == 0) return;
  std::string translated = TranslatedFile(path);
  // The terminator must fit too: a path of 20 bytes needs a size of 21. One that is too long
  // leaves the buffer with its original path, not a cut one.
  if (translated.size() < size) std::memcpy(path, translated.c_str(), translated.size() + 1);
}
