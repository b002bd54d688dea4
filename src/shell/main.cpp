#include "core/link/portlist.h"
#include "core/process/endsignals.h"
#include "core/text/programversion.h"
#include "shell/hmi.h"

#include <QApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(programVersion());
    // "--port NAME" or "--port=NAME": a window on that port, beside others.
    QString given;
    const QStringList arguments = QApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--port") && i + 1 == arguments.size()) {
            std::fprintf(stderr, "voltiqon: --port needs a name\n");
            return 2;
        }
        if (arguments.at(i) == QLatin1String("--port"))
            given = arguments.at(++i);
        else if (arguments.at(i).startsWith(QLatin1String("--port=")))
            given = arguments.at(i).mid(7);
    }
    const QString port = resolvePortName(given);
    if (!given.isEmpty() && port.isEmpty()) {
        std::fprintf(stderr, "voltiqon: no such port: \"%s\"\n", qPrintable(given));
        return 2;
    }
    hmi window(port);
    if (port.isEmpty())
        window.setWindowTitle(windowTitleText(QString(), QString()));
    // A logout, `kill` or a closed terminal ends the program as Quit does; no
    // box can be answered when the session is ended from outside.
    EndSignals endSignals({SIGTERM, SIGHUP});
    QObject::connect(&endSignals, &EndSignals::arrived, &window, [&window] { window.endOnSignal(); });
    window.show();
    return application.exec();
}
