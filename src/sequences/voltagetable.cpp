// The voltage table's function filler: clearing the table and writing
// constants and ramps into a range of its rows.

#include "core/sequences/tablefill.h"
#include "core/settings/settingsrules.h"
#include "core/text/numbertext.h"
#include "shell/hmi.h"

#include <QLineEdit>
#include <QStandardItemModel>

// A new item carries the text alone, so a row the player had marked shows the
// plain colours again.
void hmi::writeTableRows(int firstRow, const QStringList &texts)
{
    for (int i = 0; i < texts.size(); ++i)
        voltageModel->setItem(firstRow - 1 + i, 0, new QStandardItem(texts.at(i)));
}

RowSpan hmi::fillRows() const
{
    return tableRows(parseWholeNumber(ui.lineFuncStart->text()), parseWholeNumber(ui.lineFuncEnd->text()));
}

double hmi::fillMinimum() const
{
    return parseDecimal(ui.lineFuncMinVolt->text());
}

double hmi::fillMaximum() const
{
    return parseDecimal(ui.lineFuncMaxVolt->text());
}

void hmi::Button_FillClear()
{
    writeTableRows(1, constantFill(0.0, tableRows(1, setting::TableRows)));
}

void hmi::Button_SetToMin()
{
    const RowSpan rows = fillRows();
    writeTableRows(rows.first, constantFill(fillMinimum(), rows));
}

void hmi::Button_SetToMax()
{
    const RowSpan rows = fillRows();
    writeTableRows(rows.first, constantFill(fillMaximum(), rows));
}

void hmi::Button_SetFillUp()
{
    const RowSpan rows = fillRows();
    writeTableRows(rows.first, rampFill(fillMinimum(), fillMaximum(), rows, true));
}

void hmi::Button_SetFillDown()
{
    const RowSpan rows = fillRows();
    writeTableRows(rows.first, rampFill(fillMaximum(), fillMinimum(), rows, true));
}

// Despite its name the fill is linear: the up-ramp without rounding.
void hmi::Button_FillSinus()
{
    const RowSpan rows = fillRows();
    writeTableRows(rows.first, rampFill(fillMinimum(), fillMaximum(), rows, false));
}
