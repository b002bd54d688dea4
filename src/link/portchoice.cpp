// The ports the machine has, on the Config tab beside the port buttons, and
// the title of a window on a port of its own.

#include "core/link/lineworker.h"
#include "core/link/portlist.h"
#include "core/link/unitmodels.h"
#include "core/settings/configvar.h"
#include "core/settings/settingsrules.h"
#include "shell/hmi.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

namespace {

// A port held by this very process is the window's own connection, not
// another program's.
QString foundPortText(const QString &path, const QString &shown)
{
    const std::optional<PortHolder> holder = deviceHolder(path);
    if (!holder || holder->pid == QCoreApplication::applicationPid())
        return shown;
    return QStringLiteral("%1 \u2013 %2").arg(shown, portInUseText(holder));
}

} // namespace

void hmi::setUpPortChoice()
{
    // The list is read afresh whenever the tab is shown: adapters come and go.
    connect(ui.tabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        if (ui.tabWidget->widget(index) == ui.Config)
            refreshFoundPorts();
    });
    connect(ui.comboBox_Port, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index < 0)
            return;
        for (QRadioButton *radio : ui.groupBox->findChildren<QRadioButton *>()) {
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
    });
    for (QRadioButton *radio : ui.groupBox->findChildren<QRadioButton *>()) {
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ui.comboBox_Port->setCurrentIndex(-1);
        });
    }

    // A choice from the list unchecks the port buttons as the user's would.
    refreshFoundPorts();
    const QString stored = windowPort.isEmpty() ? readSetting(setting::PortPath) : windowPort;
    if (!stored.isEmpty())
        chooseFoundPort(stored);

    if (windowPort.isEmpty())
        return;
    showWindowTitle();
    // After the window is up, so that a box about the port stands over it.
    QTimer::singleShot(0, this, &hmi::Button_Connect);
}

void hmi::refreshFoundPorts()
{
    const QString chosen = foundPortChosen();
    {
        const QSignalBlocker quiet(ui.comboBox_Port);
        ui.comboBox_Port->clear();
        for (const FoundPort &port : systemPorts()) {
            const QString text = foundPortText(port.openName(), port.shownName());
            ui.comboBox_Port->addItem(text, port.openName());
            ui.comboBox_Port->setItemData(ui.comboBox_Port->count() - 1, text, Qt::ToolTipRole);
        }
        ui.comboBox_Port->setCurrentIndex(-1);
    }
    if (!chosen.isEmpty())
        chooseFoundPort(chosen);
}

// A port that is not there now (unplugged, or a path the system does not
// list) stays the choice, and Connect says whether it opens.
void hmi::chooseFoundPort(const QString &path)
{
    int index = ui.comboBox_Port->findData(path);
    if (index < 0) {
        const QString text = foundPortText(path, portShownName(path));
        ui.comboBox_Port->addItem(text, path);
        index = ui.comboBox_Port->count() - 1;
        ui.comboBox_Port->setItemData(index, text, Qt::ToolTipRole);
    }
    ui.comboBox_Port->setCurrentIndex(index);
}

QString hmi::foundPortChosen() const
{
    const int index = ui.comboBox_Port->currentIndex();
    return index < 0 ? QString() : ui.comboBox_Port->itemData(index).toString();
}

void hmi::showWindowTitle()
{
    if (windowPort.isEmpty())
        return;
    const LineView link = line->view();
    const QString port = link.open ? link.portName : windowPort;
    QString model;
    if (link.identified) {
        const UnitModel &unit = link.unit;
        model = unit.known() ? QStringLiteral("%1 %2").arg(unit.maker, unit.name) : QStringLiteral("Unknown unit");
    }
    setWindowTitle(windowTitleText(port, model));
}
