/*
 * Reduces locale names to one of the two interface languages. The environment lookup picks one
 * locale name by gettext's precedence and hands it to LanguageOfLocale, which decides by the
 * language part alone. The variables come through a callback, so the same rules run on the process
 * environment or on any other source.
 */
#include "ui_language.h"

#include <cstdlib>

namespace {

// The language part of a locale name: up to '_', '.' or '@', or the '-' of
// a Windows name.
std::string_view LanguagePart(std::string_view aLocale) {
    // "ru_RU.UTF-8" and "ru-RU" both give "ru", and "C.UTF-8" gives "C"; a name with no separator
    // is returned whole.
    const auto end = aLocale.find_first_of("_.@-");
    return end == std::string_view::npos ? aLocale : aLocale.substr(0, end);
}

bool IsCLocale(std::string_view aLocale) { return LanguagePart(aLocale) == "C" || aLocale == "POSIX"; }

}  // namespace

TUiLanguage LanguageOfLocale(std::string_view aLocale) {
    if (aLocale.empty() || IsCLocale(aLocale)) return TUiLanguage::ru;
    const auto language = LanguagePart(aLocale);
    for (const std::string_view russianSpeaking : {"ru", "uk", "be", "kk"})
        if (language == russianSpeaking) return TUiLanguage::ru;
    return TUiLanguage::en;
}

TUiLanguage LanguageFromEnvironment(const std::function<std::optional<std::string>(const char*)>& aGetEnv) {
    auto value = [&](const char* aName) { return aGetEnv(aName).value_or(std::string()); };
    const std::string locale = [&] {
        // A variable set to an empty string counts as unset, so the next name is tried.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (auto v = value(name); !v.empty()) return v;
        return std::string();
    }();
    // As gettext: LANGUAGE counts only where the locale is not C.
    if (!locale.empty() && !IsCLocale(locale)) {
        const std::string languages = value("LANGUAGE");
        std::string_view list = languages;
        while (!list.empty()) {
            const auto colon = list.find(':');
            const auto entry = list.substr(0, colon);
            // The first entry that is neither empty nor C decides, even if it is neither Russian
            // nor English: "C::de:ru" skips two entries and gives English for "de".
            if (!entry.empty() && !IsCLocale(entry)) return LanguageOfLocale(entry);
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    return LanguageOfLocale(locale);
}

TUiLanguage LanguageFromEnvironment() {
    return LanguageFromEnvironment([](const char* aName) -> std::optional<std::string> {
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        if (const char* v = std::getenv(aName)) return std::string(v);
        return std::nullopt;
    });
}

std::optional<TUiLanguage> ParseLanguageChoice(std::string_view aWord) {
    if (aWord == "ru") return TUiLanguage::ru;
    if (aWord == "en") return TUiLanguage::en;
    if (aWord == "system") return SystemUiLanguage();
    return std::nullopt;
}
