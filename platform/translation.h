// The user's language for the program's texts. It is chosen at the start from the locale of
// messages, as POSIX orders its variables: LC_ALL, else LC_MESSAGES, else LANG (the first that
// is set and not empty). English, the program's own language, stays when none names another
// language or the program ships no translation into it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The locale name that chooses the language of messages; "" when none of the three is set.
std::string MessagesLocaleName();

// The language names to look for, the most particular first: "de_DE.UTF-8@euro" gives "de_DE"
// and "de"; "C", "POSIX", "C.UTF-8" and "" give none (English).
std::vector<std::string> LanguageCandidates(const std::string& locale);

// Installs the translations of the user's language into the application: the program's own,
// programDir/translations/scheduler_LANG.qm, and Qt's for its dialogs (qtbase_LANG.qm from Qt's
// translations folder, where installed). Returns the language of the program's translation, ""
// when the texts stay English. Call once, after the application object is made and before any
// text is fetched.
std::string InstallTranslations(const std::string& programDir);

// The translated copy of a file of the program directory: for "DIR/NAME.EXT" the file
// "DIR/translations/NAME_LANG.EXT" in the chosen language, where it exists; else path itself.
std::string TranslatedFile(const std::string& path);

// TranslatedFile of the path in buffer, written back when it fits into size bytes.
void UseTranslatedFile(char* path, std::size_t size);

// Removes what InstallTranslations installed: the texts are English again.
void RemoveTranslations();
