#pragma once

#include <QByteArray>
#include <QStringList>

// The language of the window's texts and the programs' messages: Chinese unless English is asked
// for, whatever the locale says.
namespace korvane::commandline {

enum class Language { Chinese, English };

// The language the arguments (the program's name first) ask for with --language zh|en (the last
// one given before "--"), else the one the value of KORVANE_LANGUAGE names, else Chinese. Another
// value is a UsageError.
Language languageAsked(const QStringList& arguments, const QByteArray& environmentValue);

// KORVANE_LANGUAGE's value in this process.
QByteArray languageOfEnvironment();

// Makes QCoreApplication::translate answer in the language: English installs the catalogue
// built into the program, Chinese takes an installed one away. Needs the application object.
void useLanguage(Language language);

// Makes Qt's own texts (a text box's context menu, the file dialogs, the standard buttons) answer in
// the window's language: Chinese loads Qt's translation from the folder where Qt keeps them (Debian's
// qt6-translations-l10n), English takes it away. Without that translation they stay in English.
void useQtTranslations(Language language);

} // namespace korvane::commandline
