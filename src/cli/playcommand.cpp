// voltiqon-cli play: a sequence file read once, then its voltages set on a
// schedule that does not drift, each set confirmed.

#include "cli/playcommand.h"

#include "cli/call.h"
#include "cli/cli.h"
#include "core/link/commandtext.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/sequences/sequencefile.h"
#include "core/sequences/tablefill.h"
#include "core/text/numbertext.h"

#include <QElapsedTimer>
#include <QThread>

#include <limits>
#include <optional>

namespace cli {

namespace {

const int defaultStepMs = 1000;

void sleepUntil(const QElapsedTimer &clock, qint64 dueNs)
{
    for (qint64 leftNs = dueNs - clock.nsecsElapsed(); leftNs > 0; leftNs = dueNs - clock.nsecsElapsed())
        QThread::usleep(static_cast<unsigned long>((leftNs + 999) / 1000));
}

} // namespace

// The file is read here, once: a pipe or a FIFO has nothing left for a
// second read.
int preparePlay(Call &call)
{
    int stepMs = 0;
    if (!millisecondsOf(call, "--step", 0, defaultStepMs, &stepMs))
        return call.usageError(QStringLiteral("not a step in ms: \"%1\"").arg(call.options.value("--step")));
    const QString path = call.arguments.at(0);
    QString reason;
    if (!readSequenceText(path, &call.input, &reason))
        return call.fail(UsageError, QStringLiteral("cannot read \"%1\": %2").arg(path, reason));
    QStringList cells;
    if (!readSequenceFile(call.input, &cells, std::numeric_limits<double>::max()))
        return call.fail(UsageError, QStringLiteral("not a sequence file: \"%1\"").arg(path));
    return Done;
}

int play(Call &call)
{
    QStringList cells;
    int rows = 0;
    int stepMs = 0;
    const double mostVolts = setLimitsNow(*call.link).volts;
    readSequenceFile(call.input, &cells, mostVolts, &rows);
    millisecondsOf(call, "--step", 0, defaultStepMs, &stepMs);
    const qint64 stepNs = qint64(stepMs) * 1000000;

    // The schedule counts from the first set, so that a long sequence does not
    // drift; a set that came late pushes the next, so that no two sets are
    // closer than a step. The first set goes out at once, after the gap the
    // line needs after the identity.
    call.link->AwaitCommandGap();
    QElapsedTimer clock;
    qint64 previousNs = 0;
    for (int row = 1; row <= rows; ++row) {
        if (row == 1)
            clock.start();
        else
            sleepUntil(clock, qMax((row - 1) * stepNs, previousNs + stepNs));
        previousNs = clock.nsecsElapsed();
        const double volts = playableVolts(parseDecimal(cells.at(row - 1)), mostVolts);
        if (call.link->SetVoltage(volts))
            continue;
        if (const std::optional<int> refusal
            = call.refused(QStringLiteral("row %1, %2").arg(row).arg(voltageSetCommand(volts))))
            return *refusal;
        if (!call.link->SupplyAnswering())
            return call.fail(
                NoAnswer,
                QStringLiteral("the supply did not answer at row %1, %2").arg(row).arg(voltageSetCommand(volts)));
        return call.fail(
            NotConfirmed,
            QStringLiteral("the supply did not confirm row %1, %2").arg(row).arg(voltageSetCommand(volts)));
    }
    return Done;
}

} // namespace cli
