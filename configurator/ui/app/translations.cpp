#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Qt's catalogue aName from the folder beside the program or Qt's own.
bool InstallQtCatalogue(QCoreApplication& aApplication, const QString& aName) {
    const QString folders[] = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&aApplication);
        if (translator->load(aName, folder) && aApplication.installTranslator(translator)) return true;
        delete translator;
    }
    return false;
}

}  // namespace

bool InstallTranslations(QCoreApplication& aApplication, TUiLanguage aLanguage) {
    if (aLanguage == TUiLanguage::ru) return InstallQtCatalogue(aApplication, QStringLiteral("qtbase_ru"));
    // Qt's texts are English in the source, so its English catalogue is
    // optional.
    InstallQtCatalogue(aApplication, QStringLiteral("qtbase_en"));
    auto* translator = new QTranslator(&aApplication);
    if (translator->load(QStringLiteral(":/i18n/tarvel_en.qm")) && aApplication.installTranslator(translator))
        return true;
    delete translator;
    return false;
}

bool InstallQtTranslations(QCoreApplication& aApplication) {
    return InstallTranslations(aApplication, TUiLanguage::ru);
}
