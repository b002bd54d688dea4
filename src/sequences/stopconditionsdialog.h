// "Stop conditions": the dialog behind the Logger tab's "Stop when...". Each
// condition has a check box that turns it on and its value fields; OK takes
// them only when every condition that is on holds a value of its kind, and
// otherwise says which does not.
#pragma once

#include "core/sequences/stopconditions.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class StopConditionsDialog : public QDialog
{
    Q_OBJECT

public:
    // Volts and amperes are held against what may be set now.
    StopConditionsDialog(const StopConditions &conditions, const SetLimits &limits, QWidget *parent);

    // What OK took.
    StopConditions conditions() const { return chosen; }

    void accept() override;

    // Open to the tests, which fill the dialog as a user does.
    QCheckBox *currentBelow;
    QLineEdit *currentBelowValue;
    QLineEdit *currentBelowFor;
    QCheckBox *voltageAbove;
    QLineEdit *voltageAboveValue;
    QCheckBox *voltageBelow;
    QLineEdit *voltageBelowValue;
    QCheckBox *charge;
    QLineEdit *chargeValue;
    QCheckBox *energy;
    QLineEdit *energyValue;
    QCheckBox *time;
    QLineEdit *timeValue;
    QCheckBox *outputOff;
    // Says which value OK did not take.
    QLabel *problem;
    QDialogButtonBox *buttons;

private:
    StopConditions chosen;
    SetLimits limits;
};
