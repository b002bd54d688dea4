// The voltage table's own files: "SaveData" writes the table to a sequence
// file the user picks, "ReadData" reads one back into the table.

#include "core/link/lineworker.h"
#include "core/link/setlimits.h"
#include "core/sequences/fileio.h"
#include "core/sequences/sequencefile.h"
#include "core/settings/settingsrules.h"
#include "core/text/messages.h"
#include "shell/hmi.h"

#include <QFileDialog>
#include <QStandardItemModel>

namespace {

const char nameFilter[] = "Sequence files (*.csv)";

} // namespace

// Returns the picked path, or an empty string when the dialog is cancelled, which both callers
// take as nothing to do.
QString hmi::chooseSequenceFile(bool saving)
{
    QFileDialog dialog(this, saving ? QStringLiteral("SaveData") : QStringLiteral("ReadData"),
                       QString::fromLatin1(dataDirectory), QString::fromLatin1(nameFilter));
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet, as saving needs; ExistingFile keeps reading
    // to files that are there.
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without a suffix gets one: "ramp" becomes "ramp.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void hmi::Button_SaveData()
{
    const QString path = chooseSequenceFile(true);
    if (path.isEmpty())
        return;
    QStringList cells;
    // Every row goes in, a blank one as an empty string, so that a cell's place in the list stays
    // its row.
    for (int row = 0; row < setting::TableRows; ++row)
        cells << voltageModel->data(voltageModel->index(row, 0)).toString();
    if (!writeWholeFile(path, sequenceFileText(cells)))
        showError(message::CanNotSaveFile);
}

void hmi::Button_ReadData()
{
    const QString path = chooseSequenceFile(false);
    if (path.isEmpty())
        return;
    QStringList cells;
    // The table is written only after the read has succeeded, so a failed read leaves its rows as
    // they were.
    if (!readSequenceFileAt(path, &cells, line->view().limits.volts)) {
        showError(message::CanNotReadFile);
        return;
    }
    writeTableRows(1, cells);
}
