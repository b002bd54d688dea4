// One row of the performance table: what was measured, its ideal and their
// ratio, tab-separated, so that scripts/bench.sh can set the rows of every
// benchmark in one table.
#pragma once

class QString;

void reportRow(const QString &figure, double measured, double ideal, const QString &unit, int decimals = 2);
