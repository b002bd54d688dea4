/*
 * Turns a list position into its value through choiceValue().
 */
#include "core/sequences/choices.h"

int timeChoiceMs(int item)
{
    return choiceValue(timeChoices, item, 100);
}

double axisMaximum(int item)
{
    return choiceValue(maxCurrentChoices, item, 1.0);
}
