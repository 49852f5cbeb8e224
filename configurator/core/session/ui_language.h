// The language the program speaks to a person: its log lines and result
// texts. What a script reads (tarvel-cli's standard output, the recorded CSV,
// the MQTT payloads) is the same in both.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class TUiLanguage { ru, en };

// The language of one locale name ("ru_RU.UTF-8", "en_GB", "C", or as
// Windows writes it, "ru-RU", "en-US"): Russian for ru, uk, be and kk and
// for the C/POSIX locale, English for any other.
TUiLanguage LanguageOfLocale(std::string_view aLocale);

// The language from the environment as gettext picks it: the first usable
// entry of LANGUAGE (a colon list), else the first non-empty of LC_ALL,
// LC_MESSAGES, LANG; nothing set is Russian. aGetEnv answers a variable's
// value or nothing.
TUiLanguage LanguageFromEnvironment(const std::function<std::optional<std::string>(const char*)>& aGetEnv);
// The same from the process's own environment.
TUiLanguage LanguageFromEnvironment();

// The language of the person at this machine, as the system keeps it: the
// environment's (LanguageFromEnvironment) on POSIX systems, the user's
// display language on Windows. ui_language_posix.cpp and
// ui_language_win32.cpp implement it; the build picks one.
TUiLanguage SystemUiLanguage();

// "ru", "en", "system" (SystemUiLanguage) as an option names them; nothing
// for any other word.
std::optional<TUiLanguage> ParseLanguageChoice(std::string_view aWord);
