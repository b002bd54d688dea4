/*
 * Asks which supply is on a serial port and lays the answer out as a line of text. listReport
 * decides from the reach whether a port is asked at all, with probedUnasked picking those that may
 * be written to without a request. probePort looks for a holder first and opens the port itself
 * only when none is found. Failures come back as the report's note, which portReportLine prints in
 * its last column.
 */
#include "core/link/portprobe.h"

#include "core/link/commandtext.h"
#include "core/link/serialhandler.h"
#include "core/link/unitmodels.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QString modelName(const UnitModel &unit)
{
    return unit.known() ? QStringLiteral("%1 %2").arg(unit.maker, unit.name) : QStringLiteral("Unknown unit");
}

QString holderText(const PortHolder &holder)
{
    const QString program = holder.program.isEmpty() ? QStringLiteral("a program") : holder.program;
    return QStringLiteral("%1 (pid %2)").arg(program).arg(holder.pid);
}

// Six significant digits without trailing zeros: 30.0 gives "30", 5.1 gives "5.1". Zero, the mark
// of an unknown rating, gives empty text.
QString ratingText(double value)
{
    return value > 0.0 ? QString::number(value, 'g', 6) : QString();
}

// The owner passes the supply's own identity on; the ratings are the model's
// own, as the model table has them.
bool askedOwner(PortReport *report, const PortHolder &holder, const OwnerIdentity &askOwner, int timeoutMs)
{
    if (!askOwner)
        return false;
    const std::optional<QByteArray> text = askOwner(report->port.openName(), timeoutMs);
    // Nothing is written to the report before this check, so after a false return the caller can
    // still fill in its own note.
    if (!text || !wholeIdentity(*text))
        return false;
    const UnitModel unit = modelOf(*text);
    report->identity = unit.identity;
    report->model = modelName(unit);
    if (unit.known()) {
        report->ratedVolts = unit.ratedVolts;
        report->ratedAmps = unit.ratedAmps;
    }
    report->note = QStringLiteral("through %1").arg(holderText(holder));
    if (!unit.known())
        report->note = QStringLiteral("%1, %2").arg(modelText(unit), report->note);
    return true;
}

} // namespace

PortReport probePort(const FoundPort &port, const OwnerIdentity &askOwner, int ownerTimeoutMs)
{
    PortReport report;
    report.port = port;
    report.probed = true;
    const QString name = port.openName();
    if (const std::optional<PortHolder> holder = deviceHolder(name)) {
        if (!heldByVoltiqon(holder) || !askedOwner(&report, *holder, askOwner, ownerTimeoutMs))
            report.note = QStringLiteral("held by %1").arg(holderText(*holder));
        return report;
    }
    // The link lives only for this probe: its destructor closes the port on every return below.
    SerialHandler link;
    if (!link.OpenPortNamed(name)) {
        report.note = portInUse(link.port(), std::nullopt)
            ? QStringLiteral("held by another program")
            : QStringLiteral("cannot open: %1").arg(link.port().errorString());
        return report;
    }
    if (!link.Identify()) {
        // Bytes that made no whole identity are told apart from silence here.
        report.note = link.SupplyAnswering() ? QStringLiteral("identity not whole") : QStringLiteral("no answer");
        return report;
    }
    const UnitModel &unit = link.Unit();
    report.identity = unit.identity;
    report.model = modelName(unit);
    report.ratedVolts = unit.ratedVolts;
    report.ratedAmps = unit.ratedAmps;
    // An unlisted unit is held to the cautious cap until its user states
    // its rating.
    if (!unit.known())
        report.note = modelText(unit);
    return report;
}

bool probedUnasked(const FoundPort &port, const QString &devFolder)
{
    if (port.family())
        return true;
    const QString device = deviceOfPort(port.path);
    // A port name that leads nowhere has an empty canonical path, so an empty device would match
    // the first missing name below and be probed.
    if (device.isEmpty())
        return false;
    for (int number = 1; number <= 16; ++number) {
        if (QFileInfo(QDir(devFolder).filePath(portName(number))).canonicalFilePath() == device)
            return true;
    }
    return false;
}

PortReport listReport(const FoundPort &port, ProbeReach reach, bool named, const OwnerIdentity &askOwner,
                      int ownerTimeoutMs)
{
    // Being named counts only under the Family reach; None asks no port, named or not.
    if (reach == ProbeReach::All || (reach == ProbeReach::Family && (named || probedUnasked(port))))
        return probePort(port, askOwner, ownerTimeoutMs);
    PortReport report;
    report.port = port;
    if (reach != ProbeReach::None) {
        // Marked as probed though nothing was sent, since portReportLine prints the note only for
        // a probed report.
        report.probed = true;
        report.note = QStringLiteral("not probed (--probe-all)");
    }
    return report;
}

QString portReportLine(const PortReport &report, bool tabs)
{
    // Tabs give three columns, or eight after a probe, with empty ones kept so that positions
    // hold. The plain form joins both ratings into one column, "30 V, 5 A".
    QStringList columns{report.port.path, report.port.byId, report.port.usbId()};
    if (tabs) {
        if (report.probed)
            columns << report.identity << report.model << ratingText(report.ratedVolts) << ratingText(report.ratedAmps)
                    << report.note;
        return columns.join(QLatin1Char('\t'));
    }
    if (report.probed) {
        const QString ratings = report.ratedVolts > 0.0
            ? QStringLiteral("%1 V, %2 A").arg(ratingText(report.ratedVolts), ratingText(report.ratedAmps))
            : QString();
        columns << report.identity << report.model << ratings << report.note;
    }
    for (QString &column : columns) {
        if (column.isEmpty())
            column = QStringLiteral("-");
    }
    return columns.join(QStringLiteral("  "));
}

// The order must match the tabbed columns of portReportLine, and probed must agree with the
// reports listed under it.
QString portReportHeader(bool probed)
{
    QStringList columns{QStringLiteral("path"), QStringLiteral("by-id"), QStringLiteral("usb")};
    if (probed)
        columns << QStringLiteral("identity") << QStringLiteral("model") << QStringLiteral("volts")
                << QStringLiteral("amps") << QStringLiteral("note");
    return columns.join(QLatin1Char('\t'));
}
