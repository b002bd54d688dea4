// The logger: voltage, current and power into a file for as long as it runs,
// as fast as the line allows or at a chosen period, with its chart and the
// charge and energy summed so far, until Stop or one of its stop conditions
// ends it. While it logs, the large displays show its values and the poll
// stays off the line; every other control keeps working between two samples.

#include "core/link/linehold.h"
#include "core/link/lineworker.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/sequences/fileio.h"
#include "core/sequences/logfile.h"
#include "core/sequences/logrun.h"
#include "core/settings/choices.h"
#include "core/text/displaytext.h"
#include "core/text/messages.h"
#include "core/web/webfigures.h"
#include "sequences/logplot.h"
#include "sequences/stopconditionsdialog.h"
#include "shell/hmi.h"

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLCDNumber>
#include <QLabel>
#include <QTimer>

#include <vector>

namespace {

// The chart and the status line follow the log at this pace, whatever its rate.
const int redrawEveryMs = 250;
// The longest the line's thread takes samples at "max" before it hands them
// to the window: the displays follow at ten a second.
const int logBatchMs = 100;

// The status line wraps; its tool tip holds the whole text however long.
void showStatus(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setToolTip(text);
}

} // namespace

void hmi::Button_LogStart()
{
    if (!connectedOrSay())
        return;
    if (lineHold->recording()) {
        showError(message::RecorderRunning);
        return;
    }
    // A run being made on the line's thread counts as logging: it holds the
    // poll off and refuses a recording and a second start.
    if (lineHold->logging())
        return;
    auto writer = std::make_unique<LogWriter>();
    if (!writer->createIn(QString::fromLatin1(dataDirectory), QDateTime::currentDateTime())) {
        showError(message::CanNotSaveFile);
        return;
    }
    // The run reads the link as it begins, so it is made on the line's thread.
    auto output = std::make_shared<std::unique_ptr<LogWriter>>(std::move(writer));
    const int periodMs = logPeriodMs(ui.comboBox_LogPeriod->currentIndex() + 1);
    const StopConditions stops = logStops;
    lineHold->logStartBegins();
    line->run(
        this,
        [output, periodMs, stops](SupplyLink &link) {
            return std::make_shared<std::unique_ptr<LogRun>>(
                std::make_unique<LogRun>(&link, std::move(*output), periodMs, stops));
        },
        [this](const std::shared_ptr<std::unique_ptr<LogRun>> &made) {
            logRun = std::move(*made);
            // Stop came while the run was being made: it ends before its
            // first sample, as a run stopped at once.
            if (!lineHold->logMade()) {
                stopLogging();
                return;
            }
            logPlot->clear();
            showLogSums();
            sinceLogRedraw.start();
            logTimer->start(0);
        });
}

// The steps run on the line's thread; the run is not touched here until its
// steps have come back, and the next are asked for only then. At "max" the
// line's thread takes the samples back to back for a while before it hands
// them over: a hand-over for each sample would wake both threads forty times
// a second and hold the line idle while the outcome goes round. The batch
// ends as soon as other work waits for the line, so a client or a button
// still waits behind at most one sample. The first sample comes alone, so
// that the displays show the log's values one sample after Start.
void hmi::TakeLogSample()
{
    if (!logRun)
        return;
    LogRun *run = logRun.get();
    LineWorker *worker = line;
    const bool first = run->samples() == 0;
    const int number = lineHold->logNumber();
    line->run(
        this,
        [run, worker, first](SupplyLink &) {
            std::vector<LogStep> steps;
            QElapsedTimer batch;
            batch.start();
            do {
                steps.push_back(run->step());
            } while (!first && steps.back().end == LogEnd::Running && steps.back().msToNext == 0 && !worker->isInline()
                     && worker->pending() <= 1 && batch.elapsed() < logBatchMs);
            return steps;
        },
        [this, number](const std::vector<LogStep> &steps) {
            // Steps of a run that was stopped meanwhile are not shown.
            if (!logRun || !lineHold->logStepCurrent(number))
                return;
            showLogSteps(steps);
        });
}

// The chart takes every sample; the displays, the lamp and the page show the
// latest.
void hmi::showLogSteps(const std::vector<LogStep> &steps)
{
    followUnit();
    const LogSample *latest = nullptr;
    for (const LogStep &step : steps) {
        if (step.sample) {
            logPlot->add(*step.sample);
            latest = &*step.sample;
        }
    }
    if (latest) {
        const LogSample &sample = *latest;
        showOnWeb([&](WebFigures &figures) {
            const qint64 at = sample.time.toMSecsSinceEpoch();
            figures.answering = sample.hasVolts && sample.hasAmps;
            const auto some = [](bool has, double value) { return has ? std::optional<double>(value) : std::nullopt; };
            figures.measuredVolts.set(some(sample.hasVolts, sample.volts), at);
            figures.measuredAmps.set(some(sample.hasAmps, sample.amps), at);
            figures.measuredWatts.set(some(sample.hasVolts && sample.hasAmps, sample.volts * sample.amps), at);
            figures.logChargeAmpereHours.set(sample.chargeAh, at);
            figures.logEnergyWattHours.set(sample.energyWh, at);
        });
        ui.lcdVoltage->display(sample.hasVolts ? voltDisplayText(sample.volts) : voltNoReadingText());
        ui.lcdCurrent->display(sample.hasAmps ? ampereDisplayText(sample.amps) : ampereNoReadingText());
        // The lamp blinks at the pace of the redraw, not of the samples.
        showSupplyLamp(sample.hasVolts && sample.hasAmps, false);
    }
    const LogStep &step = steps.back();
    if (step.end != LogEnd::Running) {
        stopLogging(&step);
        return;
    }
    if (sinceLogRedraw.elapsed() >= redrawEveryMs) {
        sinceLogRedraw.restart();
        if (latest && latest->hasVolts && latest->hasAmps)
            showSupplyLamp(true, true);
        logPlot->redraw();
        showLogStatus();
        showLogSums();
    }
    logTimer->start(step.msToNext);
}

void hmi::Button_LogStop()
{
    stopLogging();
}

// The file is complete when this returns: Stop, Quit, closing the window, a
// run that ended itself and one whose file failed all come here, and each
// ends the same way: the status line says that the log stopped and why, and
// a file that failed is told in one box, raised last, once the window no
// longer logs, so that nothing the box lets run meets a run half ended.
void hmi::stopLogging(const LogStep *last)
{
    // A stop while the run is being made ends it once made; one during this
    // end, or with no log, asks nothing.
    if (!lineHold->logStopBegins())
        return;
    logTimer->stop();
    // The step under way writes its row first. The window's events run
    // meanwhile: that step's outcome is not shown, and an end that comes
    // during the wait (a signal, a step that ended the run) finds this one
    // under way.
    line->finish();
    const bool complete = logRun->finish();
    logPlot->redraw();
    showLogSums();
    QString note;
    const std::optional<SwitchOutcome> switchedOff = last ? last->outputOff : std::nullopt;
    if (switchedOff == SwitchOutcome::Done) {
        outputOn = false;
        showOnOffButton(false);
    } else if (switchedOff) {
        // The status showed the output on, or did not come: it is shown as
        // on, never as off while it may be live.
        note = *switchedOff == SwitchOutcome::Refused
            ? QStringLiteral("the output did not switch off")
            : QStringLiteral("the supply did not answer, the output may be on");
        outputOn = true;
        showOnOffButton(true);
    }
    showStatus(ui.label_LogStatus, logRun->endText(note));
    const bool failed = !complete || logRun->end() == LogEnd::CannotWrite;
    logRun.reset();
    lineHold->logEnded();
    followUnit();
    if (failed)
        showError(message::CanNotSaveFile);
}

// Changes reach the next Start; a run keeps the conditions it began with.
void hmi::Button_LogStopWhen()
{
    StopConditionsDialog dialog(logStops, line->view().limits, this);
    if (dialog.exec() == QDialog::Accepted)
        logStops = dialog.conditions();
}

void hmi::showLogStatus()
{
    showStatus(ui.label_LogStatus,
               QStringLiteral("%1: %2 rows, %3/s")
                   .arg(logRun->writer().fileName())
                   .arg(logRun->writer().rows())
                   .arg(logRun->rate(), 0, 'f', 1));
}

// The sums of the running or the last run; 0 before the first.
void hmi::showLogSums()
{
    const ChargeEnergy none;
    const ChargeEnergy &sums = logRun ? logRun->sums() : none;
    ui.label_LogChargeValue->setText(chargeText(sums.chargeAh()));
    ui.label_LogEnergyValue->setText(energyText(sums.energyWh()));
}
