// The current recorder: samples the output current into the plot, 300 times
// at the chosen sample time, with the live poll paused, and saves the plot's
// samples as a numbered measurement file.

#include "core/link/linehold.h"
#include "core/link/lineworker.h"
#include "core/link/supplylink.h"
#include "core/sequences/fileio.h"
#include "core/sequences/measurement.h"
#include "core/settings/choices.h"
#include "core/text/messages.h"
#include "core/web/webfigures.h"
#include "panel/qled.h"
#include "sequences/plot.h"
#include "shell/hmi.h"

#include <QComboBox>
#include <QDateTime>
#include <QLCDNumber>
#include <QTimer>
#include <QVector>

void hmi::Button_Draw()
{
    if (!connectedOrSay())
        return;
    if (lineHold->logging()) {
        showError(message::LoggerRunning);
        return;
    }
    sampleTimeIndex = ui.comboBox_currenttime->currentIndex() + 1;
    const int rangeItem = ui.comboBox_maxCurrent->currentIndex() + 1;
    plot->SetAxisTitles(QStringLiteral("Sample"), QStringLiteral("Strom/I"));
    plot->SetYScale(0.0, axisMaximum(rangeItem));
    plot->ClearSamples();
    sampleCount = 0;
    lineHold->recordingBegins();
    currentTimer->setInterval(timeChoiceMs(sampleTimeIndex));
    currentTimer->start();
}

void hmi::DoCurrent()
{
    // A tick while the last sample has not come back is skipped, as a late
    // tick is.
    const std::optional<int> recording = lineHold->takeRecordingSample();
    if (!recording)
        return;
    line->run(
        this, [](SupplyLink &link) { return link.ReadCurrent(); },
        [this, recording = *recording](std::optional<double> amps) {
            const bool current = lineHold->recordingSampleCameBack(recording);
            followUnit();
            // A sample of a recording that was started again since is not this one's.
            if (!current)
                return;
            // A current that did not come is plotted as 0 A, as GetCurrent
            // gives it; the lamp says it was none.
            plot->AddSample(amps.value_or(0.0));
            showSupplyLamp(amps.has_value(), true);
            // The page shows the current the recording read; the voltage
            // keeps the age of its last reading.
            showOnWeb([amps](WebFigures &figures) {
                figures.answering = amps.has_value();
                figures.measuredAmps.set(amps, QDateTime::currentMSecsSinceEpoch());
            });
            ++sampleCount;
            ui.lcdCounter->display(plot->SampleCapacity() - sampleCount);
            if (sampleCount >= plot->SampleCapacity())
                currentTimer->stop();
        });
}

// A save never replaces a measurement: it takes the next number whose file
// does not exist yet, also when an earlier run left files behind. A save that
// fails keeps its number and the plot, so the user can fix the cause and save
// again.
void hmi::SaveCurrent()
{
    const int lastSaved = saveCount;
    do
        ++saveCount;
    while (fileIO->FileExists(measurementFileName(saveCount)));

    QVector<double> samples(plot->SampleCapacity());
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = plot->SampleAt(i);
    if (!fileIO->WriteNewFile(measurementFileName(saveCount), measurementCsv(samples.constData(), samples.size()))) {
        saveCount = lastSaved;
        showError(message::CanNotSaveFile);
    }
}
