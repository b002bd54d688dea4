// The voltage player: steps the supply's output voltage through a range of
// the voltage table, one row per tick, with the live poll paused.

#include "core/link/linehold.h"
#include "core/link/lineworker.h"
#include "core/link/setlimits.h"
#include "core/link/supplylink.h"
#include "core/sequences/tablefill.h"
#include "core/settings/choices.h"
#include "core/settings/settingsrules.h"
#include "core/text/displaytext.h"
#include "core/text/numbertext.h"
#include "core/web/webfigures.h"
#include "shell/hmi.h"

#include <QComboBox>
#include <QDateTime>
#include <QLCDNumber>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>

#include <utility>

void hmi::VoltPlayRun()
{
    if (!connectedOrSay())
        return;
    const int position = ui.comboBox_PlayTime->currentIndex() + 1;
    // A start before the table's first row starts at row 1.
    playIndex = tableRows(parseWholeNumber(ui.line_PlayStart->text()), setting::TableRows).first - 1;
    playTimer->setInterval(timeChoiceMs(position));
    playTimer->start();
}

void hmi::PlayVoltage()
{
    // A tick while the last step's set has not come back is skipped, as a
    // late tick is: the play keeps the line's pace and builds no backlog.
    if (!lineHold->mayPlayStep())
        return;
    // A play never reaches past the table's last row.
    if (playIndex >= setting::TableRows) {
        endPlay();
        return;
    }
    QStandardItem *cell = voltageModel->item(playIndex, 0);
    cell->setBackground(QBrush(Qt::darkBlue));
    cell->setForeground(QBrush(Qt::white));
    const double cellVolts = parseDecimal(cell->text());
    ++playIndex;
    // The display shows what is sent, never a row's value the unit may not take.
    const double volts = playableVolts(cellVolts, line->view().limits.volts);
    if (cellVolts > volts)
        sayInStatusLine(playedAsText(playIndex, cellVolts, volts));
    ui.lcdVoltage->display(voltDisplayText(volts));
    lineHold->playStepSent();
    line->run(
        this,
        [volts](SupplyLink &link) {
            const bool confirmed = link.SetVoltage(volts);
            return std::make_pair(confirmed, link.SupplyAnswering());
        },
        [this, volts](std::pair<bool, bool> outcome) {
            lineHold->playStepCameBack();
            followUnit();
            showSupplyLamp(outcome.second, false);
            // The page shows the step the supply confirmed, and its time.
            if (outcome.first)
                showOnWeb(
                    [volts](WebFigures &figures) { figures.setVolts.set(volts, QDateTime::currentMSecsSinceEpoch()); });
        });
    ui.lcdPlayCounter->display(playIndex);

    if (playIndex >= parseWholeNumber(ui.line_PlayStop->text()) || playIndex >= setting::TableRows)
        endPlay();
}

void hmi::VoltPlayStop()
{
    if (!connectedOrSay())
        return;
    playTimer->stop();
    line->run(
        this, [](SupplyLink &link) { link.SetVoltage(0.0); }, [this] { followUnit(); });
    unmarkPlayRows();
}

void hmi::endPlay()
{
    playTimer->stop();
    unmarkPlayRows();
}

void hmi::unmarkPlayRows()
{
    const RowSpan rows
        = tableRows(parseWholeNumber(ui.line_PlayStart->text()), parseWholeNumber(ui.line_PlayStop->text()));
    for (int row = rows.first; row <= rows.last; ++row) {
        QStandardItem *cell = voltageModel->item(row - 1, 0);
        cell->setBackground(QBrush(Qt::white));
        cell->setForeground(QBrush(Qt::black));
    }
}
