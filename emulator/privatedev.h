// Programs that reach the emulator through the program's own port names run in
// a private /dev (see with-private-dev, installed beside every binary).
#pragma once

// True inside a private /dev made by with-private-dev.
bool inPrivateDev();

// Runs this program again through with-private-dev unless it already is in a
// private /dev; returns only in that case.
void enterPrivateDev(int argc, char *argv[]);
