#include "window_language.h"

#include <QLocale>
#include <QStringList>

namespace {

std::optional<TUiLanguage> LanguageOfWord(const QString& aWord, const std::function<TUiLanguage()>& aSystem) {
    if (aWord == QLatin1String("ru")) return TUiLanguage::ru;
    if (aWord == QLatin1String("en")) return TUiLanguage::en;
    if (aWord == QLatin1String("system")) return aSystem();
    return std::nullopt;
}

}  // namespace

std::optional<TUiLanguage> ChooseWindowLanguage(const QString& aOption, const std::optional<QString>& aSetting,
                                                const std::function<TUiLanguage()>& aSystem) {
    if (!aOption.isEmpty()) return LanguageOfWord(aOption.trimmed().toLower(), aSystem);
    if (aSetting)
        if (const std::optional<TUiLanguage> stored = LanguageOfWord(aSetting->trimmed().toLower(), aSystem))
            return stored;
    return aSystem();
}

TUiLanguage SystemWindowLanguage() {
#ifdef Q_OS_WIN
    // "ru-RU", "en-GB": the language part is what LanguageOfLocale reads.
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty()) return TUiLanguage::ru;
    return LanguageOfLocale(languages.first().replace(u'-', u'_').toStdString());
#else
    return LanguageFromEnvironment();
#endif
}
