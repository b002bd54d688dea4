/*
 * Turns the version macro, fixed at compile time, into a QString.
 */
#include "core/text/programversion.h"

#include <QString>

QString programVersion()
{
    return QStringLiteral(VOLTIQON_VERSION);
}
