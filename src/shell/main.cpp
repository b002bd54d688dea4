#include "shell/endsignals.h"
#include "shell/hmi.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    hmi window;
    window.setWindowTitle(QStringLiteral("Tamrels Voltiqon V1.0"));
    // No box can be answered when the session is ended from outside.
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::arrived, &window, [&window] { window.endOnSignal(); });
    window.show();
    return application.exec();
}
