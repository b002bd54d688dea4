// The voltage player's real step period against the chosen interval, with the
// emulator pacing like the real line. A tick cannot be shorter than its
// set-voltage exchange (50 ms pause plus the read-back), so at "50ms" the
// period is the exchange's; the ideal is the longer of the two.

#include "shell/hmi.h"
#include "supplyemulator.h"
#include "windowstand.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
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
    WindowStand stand(argc, argv);
    if (!stand.connect())
        return 1;
    hmi &window = *stand.window;
    SupplyEmulator &emulator = *stand.emulator;
    window.screenTimer->stop();
    for (int row = 0; row < 100; ++row)
        window.voltageModel->setItem(row, 0, new QStandardItem(QString::number(row % 2 == 0 ? 5.0 : 6.0)));

    // The exchange: the 50 ms pause, then "VSET1?" out and five bytes back.
    const double exchangeMs = 50.0 + (6 + 5) * SupplyEmulator::byteTimeMs;
    const Pace paces[] = {{"50ms", 0, 40}, {"100ms", 1, 40}, {"1s", 4, 6}};

    QTextStream out(stdout);
    out << "Voltage player step period at 9600 baud (median and largest of the steps)\n";
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg("interval", -9)
               .arg("median", 11)
               .arg("largest", 11)
               .arg("ideal", 11)
               .arg("ratio", 7);
    for (const Pace &pace : paces) {
        window.ui.comboBox_PlayTime->setCurrentIndex(pace.index);
        window.ui.line_PlayStart->setText(QStringLiteral("1"));
        window.ui.line_PlayStop->setText(QString::number(pace.steps));
        emulator.clearTranscript();
        window.ui.Button_VoltPlayRun->click();
        QElapsedTimer clock;
        clock.start();
        while (window.playTimer->isActive() && clock.elapsed() < 60000)
            stand.application->processEvents(QEventLoop::WaitForMoreEvents, 50);

        double median = 0.0;
        double largest = 0.0;
        periods(emulator.transcript(), &median, &largest);
        const double ideal = std::max<double>(window.playTimer->interval(), exchangeMs);
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(pace.caption, -9)
                   .arg(QStringLiteral("%1 ms").arg(median, 0, 'f', 2), 11)
                   .arg(QStringLiteral("%1 ms").arg(largest, 0, 'f', 2), 11)
                   .arg(QStringLiteral("%1 ms").arg(ideal, 0, 'f', 2), 11)
                   .arg(median / ideal, 7, 'f', 3);
    }
    return 0;
}
