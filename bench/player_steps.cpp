// The voltage player's real step period against the chosen interval, with the
// emulator pacing like the real line. A tick cannot be shorter than its
// set-voltage exchange, so at "50ms" the ideal is the exchange's bytes on the
// wire and its 50 ms pause; at longer intervals the exchange fits inside the
// interval, which is then the whole ideal, a pause the program prescribes.

#include "benchstand.h"
#include "report.h"
#include "shell/hmi.h"
#include "supplyemulator.h"
#include "support/windowbench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

struct Pace
{
    const char *caption;
    int index;
    int steps;
};

// The median and the largest period between consecutive set commands.
void periods(const std::vector<TranscriptEntry> &transcript, double *median, double *largest)
{
    std::vector<double> sets;
    for (const TranscriptEntry &entry : transcript) {
        if (entry.command.rfind("VSET1:", 0) == 0)
            sets.push_back(entry.timeMs);
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < sets.size(); ++i)
        gaps.push_back(sets[i] - sets[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    *median = gaps.empty() ? 0.0 : gaps[gaps.size() / 2];
    *largest = gaps.empty() ? 0.0 : gaps.back();
}

} // namespace

int main(int argc, char *argv[])
{
    BenchStand stand(argc, argv);
    if (!stand.connect())
        return 1;
    hmi &window = stand.window();
    SupplyEmulator &emulator = stand.bench->supply.emulator;
    window.screenTimer->stop();
    stand.fillVoltageTable();

    // The exchange: "VSET1:dd.dd" and "VSET1?" out, five bytes back, and the 50 ms pause.
    const double exchangeWireMs = wireMs(11 + 6 + 5);
    const double exchangePauseMs = 50.0;
    const Pace paces[] = {{"50ms", 0, 40}, {"100ms", 1, 40}, {"1s", 4, 6}};

    for (const Pace &pace : paces) {
        window.ui.comboBox_PlayTime->setCurrentIndex(pace.index);
        window.ui.line_PlayStart->setText(QStringLiteral("1"));
        window.ui.line_PlayStop->setText(QString::number(pace.steps));
        emulator.clearTranscript();
        window.ui.Button_VoltPlayRun->click();
        BenchStand::runUntil([&] { return !window.playTimer->isActive(); }, 60000);

        double median = 0.0;
        double largest = 0.0;
        periods(emulator.transcript(), &median, &largest);
        const bool exchangeBound = window.playTimer->interval() < exchangeWireMs + exchangePauseMs;
        const double wire = exchangeBound ? exchangeWireMs : 0.0;
        const double pauses = exchangeBound ? exchangePauseMs : window.playTimer->interval();
        reportExchangeRow(QStringLiteral("player step at \"%1\", median").arg(pace.caption), median, wire, pauses);
        reportExchangeRow(QStringLiteral("player step at \"%1\", longest").arg(pace.caption), largest, wire, pauses);
    }
    return 0;
}
