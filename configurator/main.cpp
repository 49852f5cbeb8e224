// Tarvel: the configurator of the inclinometers on one RS-485 line.
#include <QApplication>
#include <QCommandLineParser>

#include "driver_folder.h"
#include "form_main.h"
#include "translations.h"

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
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libglib-2.0.so\n";
}
#endif

int main(int argc, char* argv[])
{
#if defined(_MSC_VER) && defined(_DEBUG)
    // Report every heap block still allocated when the program ends.
    _CrtSetDbgFlag(_CrtSetDbgFlag(_CRTDBG_REPORT_FLAG) | _CRTDBG_LEAK_CHECK_DF);
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    QApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    InstallQtTranslations(application);

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Настройка инклинометров на линии RS-485."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Выбрать порт PATH при запуске (добавить его в список, если его там нет)."),
                                  QStringLiteral("PATH"));
    options.addOption(port);
    options.process(application);

    TFormMainOptions formOptions;
    formOptions.InitialPort = options.value(port);
    formOptions.DriverFolder = DriverFolder();
    TFormMain form(std::move(formOptions));
    form.setWindowTitle(QStringLiteral("Tarvel " TARVEL_VERSION));
    form.show();
    return application.exec();
}
