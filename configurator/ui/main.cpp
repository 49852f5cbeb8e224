// Tarvel: the configurator of the inclinometers on one RS-485 line.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

#include "driver_folder.h"
#include "form_main.h"
#include "settings.h"
#include "translations.h"
#include "window_language.h"

#if defined(_MSC_VER) && defined(_DEBUG)
#include <crtdbg.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TARVEL_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_LEAK__)
#define TARVEL_LEAK_CHECK 1
#endif

#if defined(TARVEL_LEAK_CHECK) && !defined(_MSC_VER)
// The leak report at exit names our blocks, not the caches that the system's
// font, display and bus libraries keep for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libglib-2.0.so\n";
}
#endif

namespace {

struct TOptions {
    QCommandLineOption fPort;
    QCommandLineOption fLanguage;
};

// Tarvel's command line; its texts (the help's) are in the language
// installed when it is made. Gives the port's option and the language's.
TOptions AddOptions(QCommandLineParser& aOptions) {
    aOptions.setApplicationDescription(QCoreApplication::translate("main", "Настройка инклинометров на линии RS-485."));
    aOptions.addHelpOption();
    aOptions.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QCoreApplication::translate("main",
                                                              "Выбрать порт PATH при запуске (добавить его в "
                                                              "список, если его там нет)."),
                                  QStringLiteral("PATH"));
    aOptions.addOption(port);
    const QCommandLineOption language(
        QStringLiteral("lang"),
        QCoreApplication::translate("main",
                                    "Язык окна: ru, en или system (язык системы); действует вместо "
                                    "настройки Language."),
        QStringLiteral("LANG"));
    aOptions.addOption(language);
    return {port, language};
}

QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Whether the command line asks for the help or the version alone: text,
// printed without a display (over ssh, or when the man pages are made). A
// command line with anything wrong goes the usual way, where the window's
// application reports it.
bool AsksForTextOnly(int argc, char* argv[]) {
    QCommandLineParser options;
    AddOptions(options);
    return options.parse(Arguments(argc, argv)) &&
           (options.isSet(QStringLiteral("help")) || options.isSet(QStringLiteral("help-all")) ||
            options.isSet(QStringLiteral("version")));
}

// The --lang option's value, read before the catalogues are installed (the
// help is in their language); empty when not given.
QString LanguageOption(int argc, char* argv[]) {
    QCommandLineParser options;
    const TOptions known = AddOptions(options);
    options.parse(Arguments(argc, argv));
    return options.value(known.fLanguage);
}

}  // namespace

int main(int argc, char* argv[]) {
#if defined(_MSC_VER) && defined(_DEBUG)
    // Report every heap block still allocated when the program ends.
    _CrtSetDbgFlag(_CrtSetDbgFlag(_CRTDBG_REPORT_FLAG) | _CRTDBG_LEAK_CHECK_DF);
#endif
    const std::unique_ptr<QCoreApplication> application = AsksForTextOnly(argc, argv)
                                                              ? std::make_unique<QCoreApplication>(argc, argv)
                                                              : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    // The language is chosen once, at start: the option, else the stored
    // setting, else the system's.
    const std::optional<TUiLanguage> language =
        ChooseWindowLanguage(LanguageOption(argc, argv), ReadLanguageSetting(*OpenSettings()), SystemWindowLanguage);
    InstallTranslations(*application, language ? *language : SystemWindowLanguage());

    QCommandLineParser options;
    const TOptions known = AddOptions(options);
    options.process(*application);
    if (!language) {
        std::fputs(qPrintable(QCoreApplication::translate("main", "Tarvel: --lang: \"%1\" не язык; возможны %2.\n")
                                  .arg(options.value(known.fLanguage), kLanguageWords)),
                   stderr);
        return 1;
    }

    TFormMainOptions formOptions;
    formOptions.InitialPort = options.value(known.fPort);
    formOptions.Language = *language;
    formOptions.DriverFolder = DriverFolder();
    TFormMain form(std::move(formOptions));
    form.setWindowTitle(QStringLiteral("Tarvel " TARVEL_VERSION));
    // The icon of the menu entry, and the entry's name for the desktop to
    // match the window with it.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tarvel.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvel.Tarvel"));
    form.show();
    return QCoreApplication::exec();
}
