/*
 * Builds a form from a set of stop conditions and turns what was typed back into such a set. The
 * constructor makes the rows with valueField() and addCondition(), and accept() parses the fields
 * against the limits, then reads the check boxes. The result is held in chosen, which starts as
 * the conditions passed in and changes only when OK succeeds, so conditions() still gives the old
 * set after Cancel.
 */
#include "sequences/stopconditionsdialog.h"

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
    // The form is installed on the dialog, so parentWidget() is the dialog, which owns the box and
    // labels and deletes them with itself.
    auto *box = new QCheckBox(text, form->parentWidget());
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    auto *row = new QHBoxLayout;
    for (const auto &field : fields) {
        // Each field after the first is preceded by "for", so the current condition reads as a
        // value in A for a value in s.
        if (field.first != fields.first().first)
            row->addWidget(new QLabel(QStringLiteral("for"), form->parentWidget()));
        row->addWidget(field.first);
        row->addWidget(new QLabel(field.second, form->parentWidget()));
        // setChecked() ran before the connection below exists, and toggled reports changes only,
        // so the first enabled state has to be set by hand.
        field.first->setEnabled(on);
        QObject::connect(box, &QCheckBox::toggled, field.first, &QWidget::setEnabled);
    }
    row->addStretch();
    form->addRow(box, row);
    return box;
}

// The same name labels the check box and opens the message in accept(), so the user can match the
// two.
QString nameOf(StopValue which)
{
    return QString::fromLatin1(stopValueRule(which).name);
}

} // namespace

// The limits are copied: a change on the supply's side while the dialog is open does not reach the
// check in accept().
StopConditionsDialog::StopConditionsDialog(const StopConditions &conditions, const SetLimits &limits, QWidget *parent)
    : QDialog(parent)
    , chosen(conditions)
    , limits(limits)
{
    setObjectName(QStringLiteral("StopConditionsDialog"));
    setWindowTitle(QStringLiteral("Stop conditions"));
    auto *form = new QFormLayout(this);

    currentBelowValue = valueField(this, "currentBelowValue", conditions.currentBelow.value);
    currentBelowFor = valueField(this, "currentBelowFor", conditions.currentBelowForS);
    currentBelow = addCondition(form, "currentBelow", nameOf(StopValue::CurrentBelow), conditions.currentBelow.on,
                                {{currentBelowValue, QStringLiteral("A")}, {currentBelowFor, QStringLiteral("s")}});
    voltageAboveValue = valueField(this, "voltageAboveValue", conditions.voltageAbove.value);
    voltageAbove = addCondition(form, "voltageAbove", nameOf(StopValue::VoltageAbove), conditions.voltageAbove.on,
                                {{voltageAboveValue, QStringLiteral("V")}});
    voltageBelowValue = valueField(this, "voltageBelowValue", conditions.voltageBelow.value);
    voltageBelow = addCondition(form, "voltageBelow", nameOf(StopValue::VoltageBelow), conditions.voltageBelow.on,
                                {{voltageBelowValue, QStringLiteral("V")}});
    chargeValue = valueField(this, "chargeValue", conditions.charge.value);
    charge = addCondition(form, "charge", nameOf(StopValue::Charge), conditions.charge.on,
                          {{chargeValue, QStringLiteral("Ah")}});
    energyValue = valueField(this, "energyValue", conditions.energy.value);
    energy = addCondition(form, "energy", nameOf(StopValue::Energy), conditions.energy.on,
                          {{energyValue, QStringLiteral("Wh")}});
    timeValue = valueField(this, "timeValue", conditions.time.value);
    time = addCondition(form, "time", nameOf(StopValue::Time), conditions.time.on, {{timeValue, QStringLiteral("s")}});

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
    // OK reaches the accept() below, which keeps the dialog open by returning before it calls
    // QDialog::accept().
    connect(buttons, &QDialogButtonBox::accepted, this, &StopConditionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StopConditionsDialog::reject);
    form->addRow(buttons);
}

// A condition that is off keeps a value of its kind typed into it, and its
// former value for anything else.
void StopConditionsDialog::accept()
{
    // Values collect in a copy, because a later field may still be refused after earlier ones were
    // stored; chosen then stays whole.
    StopConditions taken = chosen;
    // The current condition appears twice, as its one check box governs two fields. The order here
    // decides which problem is reported first.
    const struct
    {
        QCheckBox *box;
        QLineEdit *field;
        StopValue which;
    } fields[] = {
        {currentBelow, currentBelowValue, StopValue::CurrentBelow},
        {currentBelow, currentBelowFor, StopValue::CurrentBelowFor},
        {voltageAbove, voltageAboveValue, StopValue::VoltageAbove},
        {voltageBelow, voltageBelowValue, StopValue::VoltageBelow},
        {charge, chargeValue, StopValue::Charge},
        {energy, energyValue, StopValue::Energy},
        {time, timeValue, StopValue::Time},
    };
    for (const auto &each : fields) {
        double value = 0.0;
        if (parseStopValue(each.which, each.field->text(), limits, &value)) {
            setStopValue(&taken, each.which, value);
            continue;
        }
        // With charge off, "abc" in its field is passed over and the former value stays; with
        // charge on, the same text leads to the message below.
        if (!each.box->isChecked())
            continue;
        problem->setText(QStringLiteral("%1: %2").arg(nameOf(each.which), stopValueProblem(each.which, limits)));
        // The box is checked here, so its field is enabled and can take the focus; the selected
        // text is replaced by the next typing.
        each.field->setFocus();
        each.field->selectAll();
        return;
    }
    // The switches are read only once the loop has let every field through, so no condition is
    // turned on with a refused value.
    taken.currentBelow.on = currentBelow->isChecked();
    taken.voltageAbove.on = voltageAbove->isChecked();
    taken.voltageBelow.on = voltageBelow->isChecked();
    taken.charge.on = charge->isChecked();
    taken.energy.on = energy->isChecked();
    taken.time.on = time->isChecked();
    taken.outputOff = outputOff->isChecked();
    chosen = taken;
    problem->clear();
    // This closes the dialog as Accepted, on which Button_LogStopWhen() reads conditions(), so
    // chosen must be set before it.
    QDialog::accept();
}
