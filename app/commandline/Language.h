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

} // namespace korvane::commandline
