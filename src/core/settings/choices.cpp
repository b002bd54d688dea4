/*
 * Turns stored item numbers into their meanings, with a fixed fallback for each list.
 */
#include "core/settings/choices.h"

int timeChoiceMs(int item)
{
    return choiceValue(timeChoices, item, 100);
}

int logPeriodMs(int item)
{
    return choiceValue(logPeriodChoices, item, 1000);
}

double axisMaximum(int item)
{
    return choiceValue(maxCurrentChoices, item, 1.0);
}
