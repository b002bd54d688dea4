// voltiqon-cli: the entry.

#include "cli/cli.h"
#include "core/text/programversion.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

// Sets up the Qt application and the two standard streams, then hands the words to cli::run, whose
// result becomes the exit status.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(programVersion());
    QTextStream out(stdout);
    QTextStream err(stderr);
    // mid(1) drops the program's own name, so that run gets only the words typed after it.
    return cli::run(QCoreApplication::arguments().mid(1), out, err);
}
