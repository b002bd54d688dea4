#include "shell/hmi.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    hmi window;
    window.setWindowTitle(QStringLiteral("Tamrels Voltiqon V1.0"));
    window.show();
    return application.exec();
}
