#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication& aApplication)
{
    // The window speaks Russian everywhere, so Qt's texts do too: the
    // system's locale does not choose them.
    const QString folders[] = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&aApplication);
        if (translator->load(QStringLiteral("qtbase_ru"), folder) && aApplication.installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}
