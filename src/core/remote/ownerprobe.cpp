/*
 * Puts one query to the port's owner over its local socket; exactly one reply must come, and is
 * read as a string.
 */
#include "core/remote/ownerprobe.h"

#include "core/remote/ownersocket.h"
#include "core/remote/scpitext.h"

#include <QList>

std::optional<QByteArray> ownerSupplyIdentity(const QString &portName, int timeoutMs)
{
    const std::optional<QList<QByteArray>> answer = askOwner(ownerSocketPath(portName), {"SYST:SUPP:IDEN?"}, timeoutMs);
    if (!answer || answer->size() != 1)
        return std::nullopt;
    return scpiStringOf(answer->first());
}
