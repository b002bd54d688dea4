#include "sequences/stopconditionsdialog.h"

#include "core/settings/settingsrules.h"
#include "core/text/numbertext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QLineEdit *valueField(QWidget *parent, const char *name, double value)
{
    auto *field = new QLineEdit(generalText(value), parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

// A check box that names the condition, and its fields with their units
// after them; the fields can be edited while the condition is on.
QCheckBox *addCondition(QFormLayout *form, const char *name, const QString &text, bool on,
                        const QList<QPair<QLineEdit *, QString>> &fields)
{
    auto *box = new QCheckBox(text, form->parentWidget());
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    auto *row = new QHBoxLayout;
    for (const auto &field : fields) {
        if (field.first != fields.first().first)
            row->addWidget(new QLabel(QStringLiteral("for"), form->parentWidget()));
        row->addWidget(field.first);
        row->addWidget(new QLabel(field.second, form->parentWidget()));
        field.first->setEnabled(on);
        QObject::connect(box, &QCheckBox::toggled, field.first, &QWidget::setEnabled);
    }
    row->addStretch();
    form->addRow(box, row);
    return box;
}

} // namespace

StopConditionsDialog::StopConditionsDialog(const StopConditions &conditions, double ratedVolts, double ratedAmps,
                                           QWidget *parent)
    : QDialog(parent)
    , chosen(conditions)
    , ratedVolts(ratedVolts)
    , ratedAmps(ratedAmps)
{
    setObjectName(QStringLiteral("StopConditionsDialog"));
    setWindowTitle(QStringLiteral("Stop conditions"));
    auto *form = new QFormLayout(this);

    currentBelowValue = valueField(this, "currentBelowValue", conditions.currentBelow.value);
    currentBelowFor = valueField(this, "currentBelowFor", conditions.currentBelowForS);
    currentBelow = addCondition(form, "currentBelow", QStringLiteral("Current below"), conditions.currentBelow.on,
                                {{currentBelowValue, QStringLiteral("A")}, {currentBelowFor, QStringLiteral("s")}});
    voltageAboveValue = valueField(this, "voltageAboveValue", conditions.voltageAbove.value);
    voltageAbove = addCondition(form, "voltageAbove", QStringLiteral("Voltage above"), conditions.voltageAbove.on,
                                {{voltageAboveValue, QStringLiteral("V")}});
    voltageBelowValue = valueField(this, "voltageBelowValue", conditions.voltageBelow.value);
    voltageBelow = addCondition(form, "voltageBelow", QStringLiteral("Voltage below"), conditions.voltageBelow.on,
                                {{voltageBelowValue, QStringLiteral("V")}});
    chargeValue = valueField(this, "chargeValue", conditions.charge.value);
    charge = addCondition(form, "charge", QStringLiteral("Charge reached"), conditions.charge.on,
                          {{chargeValue, QStringLiteral("Ah")}});
    energyValue = valueField(this, "energyValue", conditions.energy.value);
    energy = addCondition(form, "energy", QStringLiteral("Energy reached"), conditions.energy.on,
                          {{energyValue, QStringLiteral("Wh")}});
    timeValue = valueField(this, "timeValue", conditions.time.value);
    time = addCondition(form, "time", QStringLiteral("Time elapsed"), conditions.time.on,
                        {{timeValue, QStringLiteral("s")}});

    outputOff = new QCheckBox(QStringLiteral("Switch the output off at the stop"), this);
    outputOff->setObjectName(QStringLiteral("outputOff"));
    outputOff->setChecked(conditions.outputOff);
    form->addRow(outputOff);

    problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("problem"));
    QPalette warning = problem->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    problem->setPalette(warning);
    form->addRow(problem);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &StopConditionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StopConditionsDialog::reject);
    form->addRow(buttons);
}

// A condition that is off keeps a value of its kind typed into it, and its
// former value for anything else.
void StopConditionsDialog::accept()
{
    StopConditions taken = chosen;
    struct Field
    {
        QCheckBox *box;
        QLineEdit *field;
        double *value;
        QString name;
        // From 0 up to this; none for a number above 0.
        std::optional<double> most;
        QString unit;
    };
    const QString forTime = currentBelow->text() + QStringLiteral(", for");
    const Field fields[] = {
        {currentBelow, currentBelowValue, &taken.currentBelow.value, currentBelow->text(), ratedAmps, "A"},
        {currentBelow, currentBelowFor, &taken.currentBelowForS, forTime, setting::Unbounded, "s"},
        {voltageAbove, voltageAboveValue, &taken.voltageAbove.value, voltageAbove->text(), ratedVolts, "V"},
        {voltageBelow, voltageBelowValue, &taken.voltageBelow.value, voltageBelow->text(), ratedVolts, "V"},
        {charge, chargeValue, &taken.charge.value, charge->text(), std::nullopt, "Ah"},
        {energy, energyValue, &taken.energy.value, energy->text(), std::nullopt, "Wh"},
        {time, timeValue, &taken.time.value, time->text(), std::nullopt, "s"},
    };
    for (const Field &each : fields) {
        double value = 0.0;
        const QString text = each.field->text();
        const bool valid = each.most ? parseNumberInRange(text, 0.0, *each.most, &value)
                                     : parsePositiveNumber(text, &value) && value <= setting::Unbounded;
        if (valid) {
            *each.value = value;
            continue;
        }
        if (!each.box->isChecked())
            continue;
        if (!each.most)
            problem->setText(QStringLiteral("%1: not a number above 0 (%2)").arg(each.name, each.unit));
        else if (*each.most == setting::Unbounded)
            problem->setText(QStringLiteral("%1: not a number from 0 (%2)").arg(each.name, each.unit));
        else
            problem->setText(QStringLiteral("%1: not a number from 0 to %2 (%3)")
                                 .arg(each.name, generalText(*each.most), each.unit));
        each.field->setFocus();
        each.field->selectAll();
        return;
    }
    taken.currentBelow.on = currentBelow->isChecked();
    taken.voltageAbove.on = voltageAbove->isChecked();
    taken.voltageBelow.on = voltageBelow->isChecked();
    taken.charge.on = charge->isChecked();
    taken.energy.on = energy->isChecked();
    taken.time.on = time->isChecked();
    taken.outputOff = outputOff->isChecked();
    chosen = taken;
    problem->clear();
    QDialog::accept();
}
