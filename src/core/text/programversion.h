// The program's version, as the project states it: what the tool prints and
// what the instrument's identity names, whichever program serves it.
#pragma once

class QString;

QString programVersion();
