#include <windows.h>

#include <string>
#include <vector>

#include "ui_language.h"

namespace {

// A locale name of Windows ("ru-RU") in plain characters; they are ASCII.
std::string Narrow(const wchar_t* aName) {
    std::string name;
    for (; *aName != L'\0'; ++aName) name += *aName < 0x80 ? static_cast<char>(*aName) : '?';
    return name;
}

// The first of the user's display languages, in the order of the language
// settings; empty when Windows has none to tell.
std::string PreferredUiLanguage() {
    ULONG count = 0;
    ULONG size = 0;
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return {};
    std::vector<wchar_t> names(size);
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size) || count == 0) return {};
    return Narrow(names.data());  // the list's first name ends at its first NUL
}

// The user's display language by its identifier, for a system without the
// list.
std::string DefaultUiLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID locale = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (::LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) > 0) return Narrow(name);
    return {};
}

// The user's locale (formats), when the display language cannot be had.
std::string UserLocale() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) return Narrow(name);
    return {};
}

}  // namespace

// Windows keeps no locale variables: the language the user reads Windows in
// is the one to speak.
TUiLanguage SystemUiLanguage() {
    for (std::string (*source)() : {PreferredUiLanguage, DefaultUiLanguage, UserLocale}) {
        const std::string name = source();
        if (!name.empty()) return LanguageOfLocale(name);
    }
    return TUiLanguage::ru;
}
